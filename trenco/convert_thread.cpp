/*
 * Runs one image conversion on a worker thread and leaves its outcome in atomics that another
 * thread polls. The thread is created suspended; a start method stores paths, disc name and mode,
 * then resumes it. Execute converts, records fault and success, and removes the target folder
 * unless the conversion succeeded.
 */
#include "trenco/convert_thread.h"

#include "platform/fs.h"
#include "platform/vcl/paths.h"
#include "rvl/rvfind.h"

TThreadConvert::TThreadConvert() : TThread(true) {}

TThreadConvert::~TThreadConvert()
{
    // A worker that was never started has no run to wait for.
    if (!Suspended())
        WaitFor();
}

void TThreadConvert::StartCloneCd(const RVPath& image, const RVPath& folder)
{
    Start(image, folder, ModeCloneCd);
}

void TThreadConvert::StartFcd(const RVPath& image, const RVPath& folder)
{
    Start(image, folder, ModeFcd);
}

void TThreadConvert::Start(const RVPath& image, const RVPath& folder, Mode mode)
{
    ended_ = false;
    progress_.Total = 0;
    progress_.Done = 0;
    source_ = image;
    target_ = folder;
    const std::string path = folder.CStr();
    // "C:\Discs\Game" gives "Game"; with no backslash, npos + 1 wraps to 0 and the whole path is
    // the name.
    discName_ = path.substr(path.find_last_of('\\') + 1);
    mode_ = mode;
    Resume();
}

void TThreadConvert::Execute()
{
    // What an FCD image should become is not known yet: it fails, writing nothing.
    CloneCdFault fault = CloneCdFault::ImageUnreadable;
    if (mode_ == ModeCloneCd)
        fault = ConvertCloneCdImage(vcl::HostPath(source_.CStr()), vcl::HostPath(target_.CStr()), discName_,
                                    progress_, [this] { return Terminated(); });
    fault_ = fault;
    // A cancel that arrives as the conversion finishes still counts as failure, so the folder
    // goes.
    succeeded_ = fault == CloneCdFault::None && !Terminated();
    if (!succeeded_)
        RemoveTarget();
    else
        progress_.Done = progress_.Total.load();
    // Set last: whoever polls this then reads a settled result and fault.
    ended_ = true;
}

// Only the disc's own files: anything else in the folder keeps it in place.
void TThreadConvert::RemoveTarget()
{
    RVFileNameEnum files(target_.CStr(), "*.*");
    for (int i = 0; i < files.Count(); ++i) {
        const FindFileData* entry = files[i];
        if (!entry->IsDotEntry() && !entry->IsDirectory())
            platform::DeleteFile(target_.Concat(entry->Name()).CStr());
    }
    platform::RemoveDirectory(target_.CStr());
}
