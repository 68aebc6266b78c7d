// vdisc copy|move FOLDER DEST: the disc folder with everything in it goes into DEST
// under its disc name, as the manager's copy dialog copies it; a move removes FOLDER
// only once the copy is whole.
#include "platform/daemon.h"
#include "platform/hostfs.h"
#include "tools/support/cli.h"
#include "tools/support/discs/discs_in_use.h"
#include "tools/support/output.h"
#include "tools/support/progress.h"
#include "tools/vdisc/vdisc.h"
#include "virtual/copymirel.h"
#include "virtual/format/disc_folder.h"
#include "virtual/format/header_file.h"
#include "virtual/vd_paths.h"

#include <cstdio>

namespace vdisc {

namespace {

namespace hostfs = platform::hostfs;

std::string Canonical(const std::string& path)
{
    std::string canonical;
    hostfs::CanonicalPath(path, canonical);
    return canonical;
}

std::string StatusText(int status)
{
    switch (status) {
    case COPY_CANT_CREATE_TARGET: return "cannot be made";
    case COPY_CANT_OPEN_SOURCE: return "cannot be read";
    case COPY_CANT_CREATE_FILE: return "cannot be made";
    case COPY_READ_FAILED: return "could not be read whole";
    case COPY_WRITE_FAILED: return "could not be written whole";
    default: return "the copy was cancelled";
    }
}

int CopyOrMove(const std::vector<std::string>& args, bool move)
{
    if (args.size() != 2)
        return tool::WrongUsage(std::string(move ? "move" : "copy") + " takes FOLDER and DEST");
    const std::string source = Canonical(args[0]);
    const std::string dest = Canonical(args[1]);
    DiscInfo info;
    DiscError error;
    if (source.empty() || !ReadDiscInfo(source, info, error))
        return ReportError(error.Code ? error.Code : VDERR_UNREACHABLE, error.File.empty() ? args[0] : error.File);
    hostfs::EntryInfo entry;
    if (dest.empty() || !hostfs::GetInfo(dest, entry) || !entry.directory)
        return tool::Fail(args[1], "is not a folder");
    const std::string name = info.Header.DiscName();
    // The disc name comes from the header, which may have come from anywhere.
    if (!vdpaths::IsPlainName(name))
        return tool::Fail(args[0], "has a disc name that cannot name a folder");
    const std::string target = dest + "/" + name;
    if (target == source || dest.compare(0, source.size() + 1, source + "/") == 0 || dest == source)
        return tool::Fail(args[1], "lies inside the disc folder");
    if (hostfs::GetLinkInfo(target, entry))
        return ReportError(VDERR_ALREADY_EXISTS, target);
    if (!tool::MayMakeFolder(target))
        return tool::kFailure;
    // A drive would go on serving the copy that the move removes; a disc being
    // written is not whole yet.
    if ((move && !tool::NotInDrive(args[0])) || (!move && !tool::NotBeingWritten(args[0])))
        return tool::kFailure;
    // Only a source that can go is copied for a move: a copy made and then left beside
    // a source that stays would be a second disc the user never asked for.
    std::string blocked;
    if (move && !hostfs::MayRemoveTree(source, blocked))
        return tool::Fail(args[0], "cannot be moved, since " + blocked + " cannot be changed (" +
                                       platform::ErrorText(platform::GetLastError()) + "); nothing was copied");

    TThreadCopyMirel thread;
    thread.Source = source;
    thread.Target = target;
    thread.Resume();
    {
        tool::Progress progress("Copying", 100, "%");
        while (!thread.WaitDone(100)) {
            if (platform::TakeStopRequest()) {
                progress.End();
                thread.Terminate();
                thread.WaitFor();
                platform::EndForStopRequest();
            }
            progress.Show(thread.Percent());
        }
    }
    thread.WaitFor();
    if (thread.Status != COPY_DONE)
        return tool::Fail(thread.FailedPath(), StatusText(thread.Status));
    if (move && !hostfs::RemoveTree(source))
        return tool::Fail(args[0], "was copied whole to " + target + " but could not be removed (" +
                                       platform::ErrorText(platform::GetLastError()) + ")");
    std::printf("Folder=%s\n", target.c_str());
    return tool::kSuccess;
}

} // namespace

int Copy(const std::vector<std::string>& args, bool) { return CopyOrMove(args, false); }
int Move(const std::vector<std::string>& args, bool) { return CopyOrMove(args, true); }

} // namespace vdisc
