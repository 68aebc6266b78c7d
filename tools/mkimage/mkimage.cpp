// mkimage: makes a disc image from files and folders the way the suite's dialogs do:
// creates the formatter, sets its parameters, resumes it, waits on its done event
// showing progress, and reads its status.
#include "common/langtext.h"
#include "disc/bootcfg2.h"
#include "disc/fixedtext.h"
#include "disc/formatter/Cdfsfmt.h"
#include "platform/byteorder.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/daemon.h"
#include "platform/fs.h"
#include "platform/hostfs.h"
#include "platform/module.h"
#include "tools/support/cli.h"
#include "tools/support/output.h"
#include "tools/support/progress.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace hostfs = platform::hostfs;

const char kUsage[] =
    "usage: mkimage [OPTION]... ITEM... OUTPUT\n"
    "Makes the CD image OUTPUT from the files and folders ITEM... (at least one).\n"
    "  --fs iso|dos|joliet|romeo  the file system (joliet)\n"
    "  --volume NAME              the volume label\n"
    "  --boot FLOPPY.IMG          a bootable image that starts this floppy image\n"
    "  --xa                       CD-ROM XA blocks\n"
    "  --min-blocks N             at least N blocks (300)\n"
    "  --start-block N            the image begins at disc block N\n"
    "  --split BYTES              parts OUTPUT.000, OUTPUT.001, ... of at most BYTES each\n"
    "  --on-the-fly               a list file that names large files instead of holding them\n"
    "  --exclude-hidden           leaves hidden files out\n"
    "  --exclude-dot              leaves names that begin with a dot out\n"
    "  --exclude-ext EXT          leaves files ending in .EXT out (may be repeated)\n"
    "  --force                    replaces an OUTPUT that is not a disc image (never a\n"
    "                             device or a folder)\n"
    "  -h, --help                 shows this text\n"
    "OUTPUT is written whole under a temporary name and takes its place only when the\n"
    "image is complete; an existing disc image there is replaced. With --split, the\n"
    "image takes at most 1000 parts (.000 to .999), and the higher-numbered parts an\n"
    "earlier, larger image left are taken away.\n";

struct Options {
    std::uint8_t fileSystem = FS_JOLIET;
    std::string volume, boot;
    bool xa = false, onTheFly = false, excludeHidden = false, excludeDot = false, force = false;
    long long minBlocks = 300, startBlock = -1, split = 0;
    std::vector<std::string> extensions, items;
    std::string output;
};

// The options, or the exit code of wrong usage.
int ParseArguments(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool takesValue = a == "--fs" || a == "--volume" || a == "--boot" || a == "--min-blocks" ||
                                a == "--start-block" || a == "--split" || a == "--exclude-ext";
        if (takesValue && i + 1 >= argc)
            return tool::WrongUsage(a + " needs a value");
        const std::string v = takesValue ? argv[++i] : "";
        if (a == "--fs") {
            if (v == "iso") o.fileSystem = FS_ISO9660;
            else if (v == "dos") o.fileSystem = FS_DOS;
            else if (v == "joliet") o.fileSystem = FS_JOLIET;
            else if (v == "romeo") o.fileSystem = FS_ROMEO;
            else return tool::WrongUsage("--fs takes iso, dos, joliet or romeo, not " + v);
        } else if (a == "--volume") {
            o.volume = v;
        } else if (a == "--boot") {
            o.boot = v;
        } else if (a == "--min-blocks") {
            if (!tool::ParseNumber(v, 0, 0x7FFFFFFF, o.minBlocks))
                return tool::WrongUsage("--min-blocks takes a number of blocks, not " + v);
        } else if (a == "--start-block") {
            if (!tool::ParseNumber(v, -1, 0x7FFFFFFF, o.startBlock))
                return tool::WrongUsage("--start-block takes a block number, not " + v);
            // The image's shortest length must still fit on the largest disc.
            const long long latest = tool::kLargestDiscBlocks - tool::kSmallestDiscBlocks;
            if (o.startBlock > latest)
                return tool::WrongUsage("--start-block " + v + " lies past the end of any disc; an image starts at "
                                        "block " + std::to_string(latest) + " at the latest");
        } else if (a == "--split") {
            if (!tool::ParseNumber(v, 0, 0xFFFFFFFFll, o.split))
                return tool::WrongUsage("--split takes a number of bytes below 4 GiB, not " + v);
        } else if (a == "--exclude-ext") {
            o.extensions.push_back(v);
        } else if (a == "--xa") {
            o.xa = true;
        } else if (a == "--on-the-fly") {
            o.onTheFly = true;
        } else if (a == "--exclude-hidden") {
            o.excludeHidden = true;
        } else if (a == "--exclude-dot") {
            o.excludeDot = true;
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--") {
            o.items.insert(o.items.end(), argv + i + 1, argv + argc);
            break;
        } else if (tool::IsOption(a)) {
            return tool::WrongUsage("unknown option " + a);
        } else {
            o.items.push_back(a);
        }
    }
    if (o.items.empty())
        return tool::WrongUsage("no ITEM and no OUTPUT given");
    if (o.items.size() == 1)
        return tool::WrongUsage("no OUTPUT given after the ITEM " + o.items[0]);
    o.output = o.items.back();
    o.items.pop_back();
    return tool::kSuccess;
}

// Volume identifiers: the primary one in d-characters, the Joliet one in UCS-2.
void VolumeTemplates(const std::string& name, std::uint8_t* primary, std::uint8_t* joliet)
{
    std::memset(primary + 40, ' ', 32);
    for (std::size_t i = 0; i < name.size() && i < 32; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        primary[40 + i] = std::isalnum(c) && c < 0x80 ? char(std::toupper(c)) : '_';
    }
    const std::u16string wide = platform::AnsiToUtf16(name);
    for (int i = 0; i < 16; ++i) {
        const char16_t c = i < int(wide.size()) ? wide[std::size_t(i)] : u' ';
        platform::PutBe16(joliet + 40 + 2 * i, c);
    }
}

// The formatter names files by their Windows form; messages name them as the user
// typed them. Each pair: a Windows form and the path typed for it.
class TypedPaths {
public:
    // The Windows form of path, which messages show as typed.
    bool Add(const std::string& path, const std::string& typed, std::string& win)
    {
        if (!platform::HostToWinPath(path, win))
            return false;
        while (win.size() > 3 && win.back() == '\\')
            win.pop_back();
        std::string shown = typed;
        while (shown.size() > 1 && shown.back() == '/')
            shown.pop_back();
        pairs_.emplace_back(win, shown);
        // The longest form first, so that an item inside another is found as itself.
        std::stable_sort(pairs_.begin(), pairs_.end(),
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        return true;
    }

    // A formatter message with each known Windows path, and the rest of that path up
    // to its closing quote or bracket, in the typed form.
    std::string Show(std::string message) const
    {
        for (std::size_t at = 0; at < message.size(); ++at) {
            for (const auto& [win, shown] : pairs_) {
                if (message.compare(at, win.size(), win) != 0)
                    continue;
                message.replace(at, win.size(), shown);
                std::size_t end = at + shown.size();
                for (; end < message.size() && message[end] != '"' && message[end] != ']'; ++end)
                    if (message[end] == '\\')
                        message[end] = '/';
                at = end;
                break;
            }
        }
        return message;
    }

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

std::string PartName(const std::string& path, int n)
{
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03d", n);
    std::string name = path;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    return name + suffix;
}

// An item, a boot image or an output that cannot be used fails before any work.
int CheckSources(const Options& o)
{
    hostfs::EntryInfo info;
    for (const std::string& item : o.items) {
        if (!hostfs::GetInfo(item, info))
            return tool::FailWithLastError(item);
        if (!tool::IsFileOrFolder(item, info, "only files and folders go on a disc"))
            return tool::kFailure;
    }
    if (!o.boot.empty()) {
        if (!hostfs::GetInfo(o.boot, info))
            return tool::FailWithLastError(o.boot);
        if (!tool::IsFileOrFolder(o.boot, info, "a disc boots only from a floppy image file"))
            return tool::kFailure;
        if (!info.regular)
            return tool::Fail(o.boot, "the boot image is not a file");
        if (info.size == 0)
            return tool::Fail(o.boot, "the boot image is empty");
        // The boot catalogue starts the image as a 1.44 MB floppy; nothing else boots.
        if (info.size != FLOPPY_IMAGE_BYTES)
            return tool::Fail(o.boot, "the boot image has " + std::to_string(info.size) +
                                          " bytes; a disc boots only from a 1.44 MB floppy image of " +
                                          std::to_string(int(FLOPPY_IMAGE_BYTES)) + " bytes");
    }
    if (o.split == 0)
        return tool::MayWriteImage(o.output, o.force) ? tool::kSuccess : tool::kFailure;
    // Parts go under numbered names; the first of an earlier set says what the set is.
    if (!tool::MayWriteImage(PartName(o.output, 0), o.force))
        return tool::kFailure;
    for (int n = 1; n < 1000; ++n) {
        hostfs::EntryInfo part;
        if (!hostfs::GetLinkInfo(PartName(o.output, n), part))
            break;
        if (!tool::MayWriteFile(PartName(o.output, n)))
            return tool::kFailure;
    }
    return tool::kSuccess;
}

// How many parts the formatter made under the name path.
int PartsMade(const std::string& path)
{
    hostfs::EntryInfo info;
    int n = 0;
    while (hostfs::GetInfo(PartName(path, n), info))
        ++n;
    return n;
}

std::string FormatterMessage(TThreadCdfsFormatter& formatter)
{
    std::string message;
    if (TThreadCdfsFormatter::LockMessage(true)) {
        message = formatter.Message;
        TThreadCdfsFormatter::LockMessage(false);
    }
    if (message.rfind("Error: ", 0) == 0)
        message.erase(0, 7);
    return message;
}

} // namespace

// The language search looks beside the program, which only an application object
// knows; this tool has none and names itself.
void FindTexts()
{
    std::string win;
    if (platform::GetProgramFileName(win)) SetProgramPath(win + ".EXE");
}

int main(int argc, char** argv)
{
    tool::SetProgram("mkimage", kUsage);
    if (tool::AsksForHelp(argc, argv))
        return tool::Help();
    Options o;
    if (int code = ParseArguments(argc, argv, o))
        return code;
    if (int code = CheckSources(o))
        return code;
    // Stop requests wait for this thread, which takes the unfinished image away.
    platform::HoldStopRequests();
    FindTexts();

    tool::StagedOutput staged(o.output);
    if (!staged.Begin())
        return tool::FailWithLastError(o.output);
    // The formatter writes under the temporary name; messages show the output's.
    TypedPaths typed;
    std::string imageWin, bootWin;
    if (!typed.Add(staged.Work(), o.output, imageWin))
        return tool::FailWithLastError(o.output);
    if (!o.boot.empty() && !typed.Add(o.boot, o.boot, bootWin))
        return tool::FailWithLastError(o.boot);
    RVList<DITEM> items;
    for (const auto& p : o.items) {
        std::string win;
        if (!typed.Add(p, p, win))
            return tool::FailWithLastError(p);
        // A drive's top folder (a disc's folder while a drive holds it, or "/") has no
        // name to go on the disc under.
        if (win.size() == 3 && win[1] == ':' && win[2] == '\\')
            return tool::Fail(p, std::string("is the top folder of drive ") + win.substr(0, 2) +
                                     ", which has no name to go on a disc under; name what it holds instead (" +
                                     (p.back() == '/' ? p : p + "/") + "*)");
        DITEM* item = items.Add();
        SetFixedText(item->SourcePath, win);
        // Each item knows its type, as a data project's items do.
        if (!item->IsFile()) item->IsFolder();
    }
    std::uint8_t primary[2048] = {}, joliet[2048] = {};
    const std::string volume = platform::ConsoleToAnsi(o.volume);
    if (!volume.empty()) VolumeTemplates(volume, primary, joliet);

    TThreadCdfsFormatter formatter;
    formatter.Items = &items;
    formatter.FileSystem = o.fileSystem;
    formatter.XaMode = o.xa;
    formatter.MinimumBlocks = std::int32_t(o.minBlocks);
    formatter.StartBlock = std::int32_t(o.startBlock);
    formatter.SplitSize = std::uint32_t(o.split);
    formatter.OnTheFly = o.onTheFly;
    formatter.ExcludeHidden = o.excludeHidden;
    formatter.ExcludeDotNames = o.excludeDot;
    for (const auto& e : o.extensions) formatter.ExcludedExtensions.Add(e);
    formatter.ImageFile = imageWin.c_str();
    formatter.BootImage = bootWin.empty() ? nullptr : bootWin.c_str();
    if (!volume.empty()) {
        formatter.PrimaryTemplate = primary;
        formatter.JolietTemplate = joliet;
    }
    formatter.Resume();
    {
        tool::Progress progress("Writing", 0, "blocks");
        while (formatter.DoneEvent.Wait(200) != platform::WaitResult::Signaled) {
            if (platform::TakeStopRequest()) {
                progress.End();
                formatter.Terminate();
                formatter.WaitFor();
                staged.Discard();
                platform::EndForStopRequest();
            }
            progress.SetTotal(std::max(formatter.TotalBlocks - std::max(formatter.StartBlock.load(), 0), 0));
            progress.Show(formatter.BlocksWritten);
        }
        if (formatter.Status == CDFS_DONE) {
            progress.SetTotal(formatter.TotalBlocks);
            progress.Show(formatter.TotalBlocks);
        }
    }
    formatter.WaitFor();
    if (formatter.Status == CDFS_DISK_FULL)
        return tool::Fail(o.output, "cannot be written whole: the disk is full or the file would grow past "
                                    "the size allowed");
    if (formatter.Status == CDFS_TOO_MANY_PARTS) {
        const std::uint64_t most = TThreadCdfsFormatter::MaxParts;
        return tool::Fail(o.output, "--split " + std::to_string(o.split) + " would make more than " +
                                        std::to_string(most) + " parts; the smallest part size for this image is " +
                                        std::to_string((formatter.ImageBytes + most - 1) / most));
    }
    if (formatter.Status != CDFS_DONE) {
        const std::string message = platform::AnsiToConsole(typed.Show(FormatterMessage(formatter)));
        // The formatter's own sentence names the file and the reason; its status number tells a user nothing more.
        return tool::Fail("", message.empty() ? "the image could not be made (status " +
                                                      std::to_string(int(formatter.Status)) + ")"
                                              : message);
    }
    staged.EndIfStopRequested();
    const int parts = o.split != 0 ? PartsMade(staged.Work()) : 0;
    if (!staged.Commit())
        return tool::FailWithLastError(o.output);
    if (o.split != 0)
        tool::RemovePartsFrom(o.output, parts);
    std::printf("done: %d blocks from block %d\n", int(formatter.TotalBlocks), int(formatter.StartBlock));
    return tool::kSuccess;
}
