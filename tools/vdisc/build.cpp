// vdisc build KIND SOURCE FOLDER: a new disc whose tracks are the files of SOURCE,
// named by the disc and not copied, as the manager's build dialog makes it.
#include "common/langtext.h"
#include "common/utility.h"
#include "platform/daemon.h"
#include "platform/fs.h"
#include "platform/hostfs.h"
#include "platform/module.h"
#include "tools/support/cli.h"
#include "tools/support/output.h"
#include "tools/vdisc/vdisc.h"
#include "virtual/buildmirel.h"
#include "virtual/buildsource.h"
#include "virtual/format/disc_folder.h"

#include <cstdio>

namespace vdisc {

namespace {

namespace hostfs = platform::hostfs;

// Text 742 lists the kinds of file a file disc may hold, text 178 the image files.
void FindTexts()
{
    std::string win;
    if (platform::GetProgramFileName(win))
        SetProgramPath(win + ".EXE");
}

// Any reason not listed reads as a folder with no file to build from.
std::string RefusalText(int reason)
{
    switch (reason) {
    case BUILD_MIXED_EXTENSIONS: return "holds files of different kinds";
    case BUILD_UNKNOWN_KIND: return "holds a file without an extension or of a kind a disc cannot hold";
    case BUILD_FILE_TOO_LARGE: return "holds a file of 4 GiB or more";
    case BUILD_DISC_TOO_LARGE: return "would make a disc of 8 GiB or more";
    case BUILD_TOO_MANY_FILES: return "holds too many files (at most 98)";
    case BUILD_SUBFOLDER: return "holds a subfolder";
    default: return "holds no file to build a disc from";
    }
}

std::string StatusText(int status)
{
    switch (status) {
    case BUILD_TOO_MANY_ITEMS: return "a disc holds at most 98 files";
    case BUILD_NOT_A_WAVE: return "a file is not a 16-bit stereo PCM wave of 44100, 22050, 14700, 11025 or 7350 Hz";
    default: return "the disc could not be built";
    }
}

} // namespace

int Build(const std::vector<std::string>& args, bool)
{
    if (args.size() != 3)
        return tool::WrongUsage("build takes KIND, SOURCE and FOLDER");
    const std::string& kind = args[0];
    std::string source = args[1];
    const std::string& folder = args[2];
    if (kind != "audio" && kind != "image" && kind != "files")
        return tool::WrongUsage("KIND is audio, image or files, not " + kind);
    // Comes before LangText(742) is asked for below, as the texts have to be found first.
    FindTexts();
    // Paths are joined to source with a separator later, so "/music//" becomes "/music"; a lone
    // "/" is kept.
    while (source.size() > 1 && source.back() == '/')
        source.pop_back();
    hostfs::EntryInfo info;
    if (!hostfs::GetInfo(source, info))
        return tool::FailWithLastError(source);
    if (!info.directory)
        return tool::Fail(source, "is not a folder");
    // The force argument is unnamed and plays no part: whatever stands at folder ends the build
    // here.
    if (hostfs::GetLinkInfo(folder, info))
        return ReportError(VDERR_ALREADY_EXISTS, folder);
    if (!tool::MayMakeFolder(folder))
        return tool::kFailure;

    // Taken from the final folder, because the disc is built in staged.Work() and must not be
    // named after that place.
    const std::string name = DiscFolderName(DiscFolderOf(folder));
    BuildSource listing;
    // A path that was not taken brings its own name and error; the other reasons concern the
    // source folder as a whole.
    if (!ValidateBuildSource(source, name, false, LangText(742), listing))
        return listing.Reason == BUILD_PATH_NOT_TAKEN ? tool::Fail(listing.Path, platform::ErrorText(listing.PathError))
                                                      : tool::Fail(source, RefusalText(listing.Reason));
    std::string sourceWin;
    if (!platform::HostToWinPath(source, sourceWin))
        return tool::FailWithLastError(source);
    // One file with a listed extension makes an image disc. Two such files make a disc of kind
    // files.
    const bool image = !listing.HasWave && listing.Files.size() == 1 &&
                       IsListedExtension((sourceWin + "\\" + listing.Files[0]).c_str());
    const char* found = listing.HasWave ? "audio" : image ? "image" : "files";
    // KIND does not steer the build; it must agree with what the folder holds. Asking for image
    // with two image files ends in "makes a disc of kind files, not image".
    if (kind != found)
        return tool::Fail(source, std::string("makes a disc of kind ") + found + ", not " + kind);

    tool::StagedOutput staged(folder);
    if (!staged.Begin() || !hostfs::CreateFolder(staged.Work()))
        return tool::FailWithLastError(folder);
    TThreadBuildMirel thread;
    thread.Folder = staged.Work();
    thread.DiscName = thread.VolumeName = name;
    // Image and files discs share mode 2; the track count at the end tells them apart by image.
    thread.Mode = listing.HasWave ? 1 : 2;
    for (const std::string& file : listing.Files)
        thread.Items.AddPath((sourceWin + "\\" + file).c_str());
    // All the settings are made before this line, as the thread may read them from here on.
    thread.Resume();
    // The wait has a time limit so that a stop request is noticed during a long build. On a stop
    // the thread must have ended before Discard, or it could still be writing in the folder being
    // taken away.
    while (thread.DoneEvent.Wait(300) != platform::WaitResult::Signaled) {
        if (platform::TakeStopRequest()) {
            thread.Terminate();
            thread.WaitFor();
            staged.Discard();
            platform::EndForStopRequest();
        }
    }
    // Status and FailedItem are read only after the thread has ended.
    thread.WaitFor();
    // FailedItem is a path with backslashes; its last part is put after source so that the message
    // shows a host path.
    if (thread.Status == BUILD_WAVE_CUT_SHORT)
        return tool::Fail(source + "/" + thread.FailedItem.substr(thread.FailedItem.rfind('\\') + 1),
                          "holds less sound than its header says, so its track cannot be made whole; no disc "
                          "was made");
    if (thread.Status != BUILD_DONE)
        return tool::Fail(source, StatusText(thread.Status));
    // Catches a stop request that came after the last wait, before the disc takes its final place.
    staged.EndIfStopRequested();
    if (const int placed = PlaceNew(staged, folder); placed != tool::kSuccess)
        return placed;
    // A files disc has one track more than it has files, so 3 files give Tracks=4 and the limit of
    // 98 gives 99. Audio and image discs have one track for each file.
    std::printf("Folder=%s\nTracks=%d\n", DiscFolderOf(folder).c_str(),
                thread.Mode == 2 && !image ? int(listing.Files.size()) + 1 : int(listing.Files.size()));
    return tool::kSuccess;
}

} // namespace vdisc
