// mkimage: makes a disc image from files and folders the way the suite's dialogs do:
// creates the formatter, sets its parameters, resumes it, waits on its done event
// showing progress, and reads its status.
#include "common/langtext.h"
#include "disc/fixedtext.h"
#include "disc/formatter/Cdfsfmt.h"
#include "platform/byteorder.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/module.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: mkimage [--fs iso|dos|joliet|romeo] [--volume NAME] [--boot FLOPPY.IMG] [--xa]\n"
                 "               [--min-blocks N] [--start-block N] [--split BYTES] [--on-the-fly]\n"
                 "               [--exclude-hidden] [--exclude-dot] [--exclude-ext EXT]... ITEM... OUTPUT\n");
    return 2;
}

bool ToWin(const std::string& host, std::string& win)
{
    if (!platform::HostToWinPath(host, win)) {
        std::fprintf(stderr, "mkimage: cannot use the path %s\n", host.c_str());
        return false;
    }
    return true;
}

bool Number(const char* text, long long& out)
{
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return end && *end == '\0' && end != text;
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
    FindTexts();
    std::uint8_t fileSystem = FS_JOLIET;
    std::string volume, boot;
    bool xa = false, onTheFly = false, excludeHidden = false, excludeDot = false;
    long long minBlocks = 300, startBlock = -1, split = 0;
    std::vector<std::string> extensions, paths;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--fs" && hasValue) {
            const std::string v = argv[++i];
            if (v == "iso") fileSystem = FS_ISO9660;
            else if (v == "dos") fileSystem = FS_DOS;
            else if (v == "joliet") fileSystem = FS_JOLIET;
            else if (v == "romeo") fileSystem = FS_ROMEO;
            else return Usage();
        } else if (a == "--volume" && hasValue) {
            volume = argv[++i];
        } else if (a == "--boot" && hasValue) {
            boot = argv[++i];
        } else if (a == "--xa") {
            xa = true;
        } else if (a == "--min-blocks" && hasValue) {
            if (!Number(argv[++i], minBlocks) || minBlocks < 0 || minBlocks > 0x7FFFFFFF) return Usage();
        } else if (a == "--start-block" && hasValue) {
            if (!Number(argv[++i], startBlock) || startBlock > 0x7FFFFFFF || startBlock < -1) return Usage();
        } else if (a == "--split" && hasValue) {
            if (!Number(argv[++i], split) || split < 0 || split > 0xFFFFFFFFll) return Usage();
        } else if (a == "--on-the-fly") {
            onTheFly = true;
        } else if (a == "--exclude-hidden") {
            excludeHidden = true;
        } else if (a == "--exclude-dot") {
            excludeDot = true;
        } else if (a == "--exclude-ext" && hasValue) {
            extensions.push_back(argv[++i]);
        } else if (a == "--") {
            for (++i; i < argc; ++i) paths.push_back(argv[i]);
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return Usage();
        } else {
            paths.push_back(a);
        }
    }
    if (paths.empty()) return Usage();

    std::string output, bootWin;
    if (!ToWin(paths.back(), output)) return 1;
    paths.pop_back();
    if (!boot.empty() && !ToWin(boot, bootWin)) return 1;
    RVList<DITEM> items;
    for (const auto& p : paths) {
        std::string win;
        if (!ToWin(p, win)) return 1;
        while (win.size() > 3 && win.back() == '\\') win.pop_back();
        DITEM* item = items.Add();
        SetFixedText(item->SourcePath, win);
        // Each item knows its type, as a data project's items do.
        if (!item->IsFile()) item->IsFolder();
    }
    std::uint8_t primary[2048] = {}, joliet[2048] = {};
    if (!volume.empty()) VolumeTemplates(volume, primary, joliet);

    TThreadCdfsFormatter formatter;
    formatter.Items = &items;
    formatter.FileSystem = fileSystem;
    formatter.XaMode = xa;
    formatter.MinimumBlocks = std::int32_t(minBlocks);
    formatter.StartBlock = std::int32_t(startBlock);
    formatter.SplitSize = std::uint32_t(split);
    formatter.OnTheFly = onTheFly;
    formatter.ExcludeHidden = excludeHidden;
    formatter.ExcludeDotNames = excludeDot;
    for (const auto& e : extensions) formatter.ExcludedExtensions.Add(e);
    formatter.ImageFile = output.c_str();
    formatter.BootImage = bootWin.empty() ? nullptr : bootWin.c_str();
    if (!volume.empty()) {
        formatter.PrimaryTemplate = primary;
        formatter.JolietTemplate = joliet;
    }
    formatter.Resume();
    std::string shown;
    while (formatter.DoneEvent.Wait(300) != platform::WaitResult::Signaled) {
        std::string message;
        if (TThreadCdfsFormatter::LockMessage(true)) {
            message = formatter.Message;
            TThreadCdfsFormatter::LockMessage(false);
        }
        const int written = formatter.BlocksWritten;
        char line[700];
        if (written > 0) std::snprintf(line, sizeof line, "%d blocks %s", written, message.c_str());
        else std::snprintf(line, sizeof line, "%d%% %s", int(formatter.Percent), message.c_str());
        if (shown != line) {
            std::fprintf(stderr, "%s\n", line);
            shown = line;
        }
    }
    formatter.WaitFor();
    if (formatter.Status != CDFS_DONE) {
        std::string message;
        if (TThreadCdfsFormatter::LockMessage(true)) {
            message = formatter.Message;
            TThreadCdfsFormatter::LockMessage(false);
        }
        std::fprintf(stderr, "mkimage: failed (status %d): %s\n", int(formatter.Status),
                     platform::AnsiToUtf8(message).c_str());
        return 1;
    }
    std::fprintf(stderr, "done: %d blocks from block %d\n", int(formatter.TotalBlocks), int(formatter.StartBlock));
    return 0;
}
