// vdisc: looks into and makes virtual disc folders from the command line.
//   vdisc info FOLDER                        prints the header, one Field=Value per line,
//                                            then one line per track
//   vdisc blank FOLDER [BLOCKS]              makes FOLDER a blank disc of BLOCKS blocks
//   vdisc read FOLDER BLOCK COUNT OUTFILE    writes COUNT blocks from BLOCK to OUTFILE
//   vdisc image FOLDER IMAGE                 makes FOLDER a closed disc holding a 2048-byte
//                                            block image (an ISO image) as its one data track
//   vdisc build KIND SOURCE FOLDER           makes FOLDER a disc whose tracks are SOURCE's files
//   vdisc copy|move FOLDER DEST              copies or moves the disc into the folder DEST
//   vdisc iso FOLDER IMAGE                   saves a one-track data disc as an ISO image
//   vdisc export FOLDER ARCHIVE              packs the disc into an export archive
//   vdisc import ARCHIVE PARENT              unpacks an export archive into a new disc in PARENT
//   vdisc copy-from DRIVE FOLDER [options]   copies the CD in DRIVE into FOLDER (copy_from.cpp)
//   vdisc convert CCDFILE PARENT NAME        makes PARENT/NAME a disc from a CloneCD image
// What it makes is made whole beside its place and put there only when complete.
#include "platform/daemon.h"
#include "platform/hostfs.h"
#include "tools/support/cli.h"
#include "tools/support/discs/discs_in_use.h"
#include "tools/support/output.h"
#include "tools/support/progress.h"
#include "tools/vdisc/vdisc.h"
#include "tools/vdisc/copy_from.h"
#include "virtual/Vdcls.h"
#include "virtual/discinuse.h"
#include "virtual/format/header_file.h"
#include "virtual/format/image_disc.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

namespace hostfs = platform::hostfs;
using vdisc::AsTyped;
using vdisc::PlaceNew;
using vdisc::ReportError;

const char kUsage[] =
    "usage: vdisc info FOLDER\n"
    "       vdisc blank FOLDER [BLOCKS]\n"
    "       vdisc read [--force] FOLDER BLOCK COUNT OUTFILE\n"
    "       vdisc image [--force] FOLDER IMAGE\n"
    "       vdisc build audio|image|files SOURCE FOLDER\n"
    "       vdisc copy|move FOLDER DEST\n"
    "       vdisc iso [--force] FOLDER IMAGE\n"
    "       vdisc export [--force] FOLDER ARCHIVE\n"
    "       vdisc import ARCHIVE PARENT\n"
    "       vdisc copy-from DRIVE FOLDER [--raw] [--errors=MODE] [--compress-data]\n"
    "                       [--compress-audio=N] [--subchannel] [--wma] [--icon=ICOFILE]\n"
    "       vdisc convert CCDFILE PARENT NAME\n"
    "Looks into and makes virtual disc folders:\n"
    "  info   the disc's header, one Field=Value a line, and one line per track\n"
    "  blank  makes the new folder FOLDER a blank disc of BLOCKS blocks (358400 when not\n"
    "         given): a CD of at most 449999 blocks, or a larger disc of more than\n"
    "         450000, which a writer fills session at once\n"
    "  read   writes COUNT blocks from BLOCK into OUTFILE; an OUTFILE that is not a\n"
    "         disc image is replaced only with --force\n"
    "  image  makes FOLDER a closed disc holding the ISO image IMAGE; an existing disc\n"
    "         folder is replaced only with --force\n"
    "  build  makes the new folder FOLDER a disc whose tracks are the files of the folder\n"
    "         SOURCE, without copying them: WAV files (audio), one image file (image) or\n"
    "         files of one kind (files)\n"
    "  copy   copies the disc FOLDER, everything in it, into the folder DEST under its\n"
    "         disc name; move does the same and then removes FOLDER\n"
    "  iso    saves the disc FOLDER, one data track, as the ISO image IMAGE; an IMAGE\n"
    "         that is not a disc image is replaced only with --force\n"
    "  export packs the disc FOLDER into the export archive ARCHIVE (.QMU) to take to\n"
    "         another computer; an existing ARCHIVE is replaced only with --force\n"
    "  import unpacks the export archive ARCHIVE into a new disc folder in PARENT,\n"
    "         named after the disc (NAME-2, NAME-3, ... when that name is taken)\n"
    "  copy-from  copies the CD in DRIVE into the new disc folder FOLDER; --wma makes an\n"
    "         audio CD a disc of WMA files, --icon gives the disc the icon ICOFILE\n"
    "  convert makes the new folder PARENT/NAME a disc named NAME from the CloneCD\n"
    "         image whose control file is CCDFILE, its image beside it\n"
    "What is made takes its place only once it is complete. No output goes into the\n"
    "disc it is read from or a disc in a virtual drive, --force or not, and a disc in\n"
    "a drive is not moved or replaced.\n";

void PrintInfo(const DiscInfo& info)
{
    const MirelHeader& h = info.Header;
    std::printf("HeaderSize=%d\n", h.HeaderSize);
    std::printf("Magic=%s\n", h.MagicText().c_str());
    std::printf("Version=%u\n", h.Version);
    std::printf("Name=%s\n", h.DiscName().c_str());
    std::printf("Flags=0x%04X\n", h.Status);
    std::printf("Sessions=%u\n", h.SessionCount);
    std::printf("Tracks=%u\n", h.TrackCount);
    std::printf("NextWritable=%d\n", h.NextWritableAddress);
    std::printf("Compression=%u\n", h.OldCompressed);
    std::printf("SplitExponent=%u\n", h.SplitShift);
    std::printf("Capacity=%d\n", h.Capacity);
    std::printf("BlockTableOffset=%u\n", h.AccessTableOffset);
    std::printf("CdTextOffset=%u\n", h.CdTextOffset);
    std::printf("ErrorMapOffset=%u\n", h.ErrMapOffset);
    std::printf("CodesOffset=%u\n", h.TitlesOffset);
    for (int i = 0; i < h.TrackCount; ++i) {
        const MirelTrack& t = h.Tracks[i];
        std::printf("Track=%d Mode=0x%02X Session=%u Number=%u Offset=%u BlockSize=%d Storage=%u "
                    "Start=%d Length=%d\n",
                    i, t.Mode, t.Session, t.Number, t.Offset, t.BlockSize, t.Storage, t.Start,
                    t.Count);
    }
}

int Info(const std::string& folder)
{
    if (int code = vdisc::CheckDiscNamed(folder))
        return code;
    DiscInfo info;
    DiscError error;
    if (!ReadDiscInfo(folder, info, error))
        return ReportError(error.Code, error.File);
    PrintInfo(info);
    return tool::kSuccess;
}

// The one size the recorder cannot write: from 450,000 blocks on the drive reads a
// disc's data from DISCDATA parts (a split exponent of 0 counts as 19 there), but a
// disc becomes large, with its data written into such parts, only above it.
constexpr long long kUnwritableBlocks = MIREL_LARGE_BLOCKS;

int Blank(const std::string& folder, const std::string* blocksText)
{
    long long blocks = 0;
    if (blocksText && !tool::ParseNumber(*blocksText, 0, 0x7fffffff, blocks))
        return tool::WrongUsage("BLOCKS is a number of blocks, not " + *blocksText);
    // 0 would read as "no size given" and make a disc of the default size.
    if (blocksText && blocks < tool::kSmallestDiscBlocks)
        return tool::WrongUsage("a disc has at least " + std::to_string(tool::kSmallestDiscBlocks) +
                                " blocks, the shortest track, not " + *blocksText + " (without BLOCKS a disc has " +
                                std::to_string(MIREL_BLANK_CAPACITY) + ")");
    if (blocks == kUnwritableBlocks)
        return tool::WrongUsage("a disc of " + *blocksText + " blocks cannot be written in the virtual recorder: "
                                "a CD takes at most " + std::to_string(kUnwritableBlocks - 1) +
                                ", a larger disc more than " + *blocksText);
    hostfs::EntryInfo info;
    if (hostfs::GetLinkInfo(folder, info))
        return ReportError(VDERR_ALREADY_EXISTS, folder);
    if (!tool::MayMakeFolder(folder))
        return tool::kFailure;
    tool::StagedOutput staged(folder);
    if (!staged.Begin())
        return tool::FailWithLastError(folder);
    const std::string& work = staged.Work();
    const std::size_t slash = work.rfind('/');
    RVQuarn disc;
    if (!disc.Create(work.substr(0, slash), work.substr(slash + 1), static_cast<std::int32_t>(blocks)))
        return ReportError(disc.LastError(), AsTyped(disc.LastErrorFile(), staged, folder));
    staged.EndIfStopRequested();
    if (const int placed = PlaceNew(staged, folder); placed != tool::kSuccess)
        return placed;
    std::printf("Folder=%s\nCapacity=%d\n", DiscFolderOf(folder).c_str(), disc.Capacity);
    return tool::kSuccess;
}

int Read(const std::string& folder, const std::string& blockText, const std::string& countText,
         const std::string& outFile, bool force)
{
    long long block = 0, count = 0;
    if (!tool::ParseNumber(blockText, 0, 0x7fffffff, block))
        return tool::WrongUsage("BLOCK is a block number, not " + blockText);
    if (!tool::ParseNumber(countText, 1, 0x7fffffff, count))
        return tool::WrongUsage("COUNT is a number of blocks from 1, not " + countText);
    if (int code = vdisc::CheckDiscNamed(folder))
        return code;
    RVQuarn disc;
    if (!disc.Load(folder))
        return ReportError(disc.LastError(), disc.LastErrorFile());
    const MirelTrack* track = disc.GetTrack(block);
    if (!track || !disc.GetTrack(block + count - 1))
        return tool::Fail(folder, "blocks " + std::to_string(block) + " to " + std::to_string(block + count - 1) +
                                      " are not all on the disc");
    if (!tool::MayWriteImage(outFile, force, {&disc, folder}))
        return tool::kFailure;
    tool::StagedOutput staged(outFile);
    hostfs::File out;
    if (!staged.Begin() || !out.Open(staged.Work(), hostfs::kWrite | hostfs::kCreateNew))
        return tool::FailWithLastError(outFile);
    // In runs, so that a long read needs no buffer of its size.
    const int blockSize = track->BlockSize;
    const long long run = 256;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(run) * (blockSize > 0 ? blockSize : 1));
    tool::Progress progress("Reading", count, "blocks");
    for (long long done = 0; done < count;) {
        int n = static_cast<int>(count - done < run ? count - done : run);
        if (!disc.ReadBlocks(block + done, n, buffer.data(), buffer.size()))
            return ReportError(disc.LastError(), disc.LastErrorFile());
        const std::size_t bytes = static_cast<std::size_t>(n) * blockSize;
        if (!out.WriteAt(static_cast<std::uint64_t>(done) * blockSize, buffer.data(), bytes))
            return tool::FailWithLastError(outFile);
        done += n;
        progress.Show(done);
        staged.EndIfStopRequested();
    }
    out.Close();
    if (!staged.Commit())
        return tool::FailWithLastError(outFile);
    return tool::kSuccess;
}

int Image(const std::string& folder, const std::string& imageFile, bool force)
{
    hostfs::EntryInfo info;
    if (!hostfs::GetInfo(imageFile, info))
        return tool::FailWithLastError(imageFile);
    if (!tool::IsReadableFile(imageFile, "a disc is made from an ISO image file"))
        return tool::kFailure;
    if (info.size == 0 || info.size % 2048 != 0)
        return tool::Fail(imageFile, "is not an ISO image (a whole number of 2048-byte blocks)");
    if (IsDiscHeaderFile(imageFile))
        return tool::Fail(imageFile, "is the header file of a virtual disc, not an ISO image");
    std::vector<std::string> names;
    bool replacing = false;
    if (hostfs::GetInfo(folder, info)) {
        if (!info.directory)
            return tool::Fail(folder, "exists and is not a folder");
        DiscInfo old;
        DiscError oldError;
        const bool isDisc = ReadDiscInfo(folder, old, oldError);
        if (!hostfs::ListFolder(folder, names))
            return tool::FailWithLastError(folder);
        if (!names.empty() && !isDisc)
            return tool::Fail(folder, "holds files and is not a virtual disc; choose a new folder");
        if (isDisc && !force)
            return tool::Fail(folder, "is a virtual disc already (--force replaces it)");
        // The drive would go on serving the disc that was replaced.
        if (isDisc && !tool::NotInDrive(folder))
            return tool::kFailure;
        // The folder is replaced whole: what the user keeps there would go with it.
        RVQuarn disc;
        const std::string foreign = isDisc && disc.Load(folder) ? ForeignEntryOf(disc) : "";
        if (!foreign.empty())
            return tool::Fail(folder, "holds " + foreign + ", which is not of the disc; move it away first");
        replacing = isDisc;
    } else if (!tool::MayMakeFolder(folder)) {
        return tool::kFailure;
    }
    tool::StagedOutput staged(folder);
    if (!staged.Begin())
        return tool::FailWithLastError(folder);
    tool::Progress progress("Copying", 0, "MB");
    DiscError error;
    DiscInfo made;
    const auto shown = [&](std::uint64_t done, std::uint64_t total) {
        progress.SetTotal(static_cast<std::int64_t>(total >> 20));
        progress.Show(static_cast<std::int64_t>(done >> 20));
        staged.EndIfStopRequested();
    };
    if (!MakeImageDisc(staged.Work(), imageFile, error, shown) || !ReadDiscInfo(staged.Work(), made, error))
        return ReportError(error.Code, AsTyped(error.File, staged, folder));
    progress.End();
    // Only the disc --force was given for is replaced: a disc another run made there
    // meanwhile stays.
    if (replacing ? !staged.Commit() : PlaceNew(staged, folder) != tool::kSuccess)
        return replacing ? tool::FailWithLastError(folder) : tool::kFailure;
    std::printf("Folder=%s\nBlocks=%d\n", DiscFolderOf(folder).c_str(), made.Header.Tracks[0].Count);
    return tool::kSuccess;
}

} // namespace

namespace vdisc {

// A known error is told in words alone; only an unknown one is given by number.
int ReportError(std::uint32_t code, const std::string& file)
{
    const std::string text = DiscErrorText(code);
    if (!text.empty())
        return tool::Fail(file, text);
    char number[48];
    std::snprintf(number, sizeof number, "failed with error 0x%08X", code);
    return tool::Fail(file, number);
}

int CheckDiscNamed(const std::string& folder)
{
    hostfs::EntryInfo entry;
    if (!hostfs::GetLinkInfo(folder, entry)) {
        const platform::DWORD error = platform::GetLastError();
        return error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND
                   ? tool::Fail(folder, "does not exist")
                   : tool::FailWithLastError(folder);
    }
    if (!entry.directory && !entry.link && !IsDiscHeaderFile(folder))
        return tool::Fail(folder, "is not a disc folder (a virtual disc is a folder; this is a file)");
    return tool::kSuccess;
}

int PlaceNew(tool::StagedOutput& staged, const std::string& folder)
{
    if (staged.CommitNew())
        return tool::kSuccess;
    if (platform::GetLastError() != platform::ERROR_ALREADY_EXISTS)
        return tool::FailWithLastError(folder);
    return tool::Fail(folder, "was made by another run meanwhile; what that run made stays, and this run's disc "
                              "was not put in its place");
}

std::string AsTyped(const std::string& path, const tool::StagedOutput& staged, const std::string& typed)
{
    const std::string& work = staged.Work();
    if (path.compare(0, work.size(), work) != 0)
        return path;
    std::string shown = typed;
    while (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    return shown + path.substr(work.size());
}

} // namespace vdisc

int main(int argc, char** argv)
{
    tool::SetProgram("vdisc", kUsage);
    if (argc > 1 && std::string(argv[1]) == "copy-from") {
        // Stop requests wait for the copy, which takes away what it wrote.
        platform::HoldStopRequests();
        return CopyFrom(std::vector<std::string>(argv + 2, argv + argc));
    }
    tool::CommandLine line;
    if (int code = tool::ReadCommandLine(argc, argv, line); code >= 0)
        return code;
    const std::string& command = line.command;
    const std::vector<std::string>& a = line.args;
    // Commands in files of their own.
    const std::map<std::string, int (*)(const std::vector<std::string>&, bool)> more = {
        {"build", vdisc::Build}, {"copy", vdisc::Copy},     {"move", vdisc::Move},
        {"iso", vdisc::Iso},     {"export", vdisc::Export}, {"import", vdisc::Import},
        {"convert", vdisc::Convert}};
    if (command != "info" && command != "blank" && command != "read" && command != "image" && !more.count(command))
        return tool::WrongUsage("unknown command " + command);
    if (line.force && command != "read" && command != "image" && command != "iso" && command != "export")
        return tool::WrongUsage("--force is for read, image, iso and export");
    if (command == "info")
        return a.size() == 1 ? Info(a[0]) : tool::WrongUsage("info takes one FOLDER");
    // Stop requests wait for the program, which takes what it was making away.
    platform::HoldStopRequests();
    if (command == "blank")
        return a.size() == 1 || a.size() == 2 ? Blank(a[0], a.size() == 2 ? &a[1] : nullptr)
                                              : tool::WrongUsage("blank takes FOLDER and, if you like, BLOCKS");
    if (more.count(command))
        return more.at(command)(a, line.force);
    if (command == "read")
        return a.size() == 4 ? Read(a[0], a[1], a[2], a[3], line.force)
                             : tool::WrongUsage("read takes FOLDER, BLOCK, COUNT and OUTFILE");
    return a.size() == 2 ? Image(a[0], a[1], line.force) : tool::WrongUsage("image takes FOLDER and IMAGE");
}
