/*
 * Runs one image build from parameters to finished output, and holds the status, message and log
 * helpers it uses. Execute checks the boot image, sorts its own copy of the items, settles the
 * start block, opens the output, plans the layout and then writes, and a failure makes it skip the
 * phases that follow. Planning leaves sizes and block numbers in the entry lists and path tables,
 * and the writers depend on them. Reset has to come before the parameters are set, because it
 * overwrites many of them. Other threads follow a run through Status, Percent, Message and
 * DoneEvent.
 */
#include "disc/formatter/Cdfsfmt.h"

#include "common/rvlog2.h"
#include "disc/bootcfg2.h"
#include "disc/formatter/Cdfsfmt_internal.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/userpath.h"
#include "rvl/rvdate.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace {

// One word for the whole process: every formatter and every reader of Message.
std::atomic<std::int32_t> messageFlag{0};

} // namespace

TThreadCdfsFormatter::TThreadCdfsFormatter()
{
    Reset();
}

TThreadCdfsFormatter::~TThreadCdfsFormatter()
{
    // The thread uses the output and the tables, so it must have ended before they go. Waiting in
    // the base destructor would be too late: the members of this class are gone by then.
    WaitFor();
    CloseOutput();
    FreePathTables();
}

// Items, AltNames, TimeZone and the excluded paths and extensions keep their values, so a caller
// who reuses the object must set those himself.
void TThreadCdfsFormatter::Reset()
{
    resetTime_ = std::time_t(platform::WallClockSeconds());
    cdfs::LocalDate(resetTime_, resetDate_);
    CloseOutput();
    Status = 0;
    Percent = 0;
    TargetSession = 0;
    FreePathTables();
    fileCount_ = 0;
    filesDone_ = 0;
    MinimumBlocks = 300;
    TotalBlocks = 0;
    BlocksWritten = 0;
    lastSessionStart_ = -1;
    imageStart_ = 0;
    // Block 0 is a real address, so -1 stands for no start chosen; Execute turns it into 0 for a
    // new image.
    StartBlock = -1;
    currentBlock_ = 0;
    std::memset(primary_, 0, sizeof primary_);
    std::memset(joliet_, 0, sizeof joliet_);
    sessionFileSystem_ = FS_ISO9660;
    FileSystem = FS_ISO9660;
    strictIso_ = true;
    XaMode = false;
    OnTheFly = false;
    SortItems = true;
    InlineThreshold = 4096;
    PrimaryTemplate = nullptr;
    JolietTemplate = nullptr;
    ImageFile = nullptr;
    LeadBytes = 0;
    SplitSize = 0;
    BootImage = nullptr;
    bootImageBlock_ = -1;
    AppendDrive = nullptr;
    MaxDepth = 64;
    ExcludeHidden = false;
    ExcludeDotNames = false;
    dirs_.clear();
    jolietDirs_.clear();
    files_.clear();
    UnwrittenFiles.clear();
    sessionEnd_ = -1;
    droppedTwins_.clear();
    usedShortNames_.Clear();
    plannedFiles_.clear();
    DoneEvent.Reset();
}

// The sizes count used bytes while the vectors are padded to whole blocks, so both have to be
// cleared together.
void TThreadCdfsFormatter::FreePathTables()
{
    pathTable_.clear();
    jolietPathTable_.clear();
    pathTableSize_ = 0;
    jolietPathTableSize_ = 0;
}

// Taking never waits: the first caller swaps 0 for 1 and gets true, a second one finds 1 and gets
// false. Releasing stores 0 without asking who holds the flag, so only a caller whose take
// succeeded may do it.
bool TThreadCdfsFormatter::LockMessage(bool take)
{
    if (take) return platform::InterlockedExchange(messageFlag, 1) == 0;
    messageFlag.store(0);
    return true;
}

void TThreadCdfsFormatter::Report(const char* text)
{
    if (!text) return;
    // When the flag is held elsewhere, Message keeps its old text and this one goes to the log
    // alone.
    if (LockMessage(true)) {
        std::snprintf(Message, sizeof Message, "%s", text);
        LockMessage(false);
    }
    Log("Message: (%d%%)%s\n", int(Percent), text);
}

void TThreadCdfsFormatter::Log(const char* format, ...)
{
    if (!TheLog) return;
    va_list args;
    va_start(args, format);
    TheLog->VPrint(format, args);
    va_end(args);
}

void TThreadCdfsFormatter::LogTime(const char* format)
{
    if (!TheLog) return;
    RVDateTime now{static_cast<std::time_t>(platform::WallClockSeconds())};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    TheLog->Print(format, now.Format("%a %b %d %H:%M:%S %Y"));
#pragma GCC diagnostic pop
}

// Text is cut to 1023 bytes here, and Report cuts it again to the 511 that Message holds; the log
// gets the longer form.
void TThreadCdfsFormatter::ReportF(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    Report(buffer);
}

void TThreadCdfsFormatter::ReportFile(const char* format, const std::string& winPath)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The converted path is a temporary that lives until ReportF returns, which keeps its c_str()
    // valid for the call.
    ReportF(format, platform::WinPathForUser(winPath).c_str());
#pragma GCC diagnostic pop
}

// The first code above 3 stays: after CDFS_TOO_DEEP (27), a later CDFS_CANT_CREATE (6) changes
// nothing. The result is the status in force, which may differ from the code passed in.
std::int32_t TThreadCdfsFormatter::SetStatus(std::int32_t code)
{
    if (Status <= 3) Status = code;
    return Status;
}

const char* TThreadCdfsFormatter::FileSystemName(int kind)
{
    switch (kind) {
    case FS_ISO9660: return "ISO 9660";
    case FS_DOS: return "DOS";
    case FS_JOLIET: return "Joliet";
    case FS_ROMEO: return "Romeo";
    default: return "Unknown file system";
    }
}

void TThreadCdfsFormatter::Execute()
{
    static const char* const rule = "==================================================\n";
    // Assigned directly, since SetStatus would keep a failure left by an earlier run.
    Status = CDFS_RUNNING;
    listings_.clear();
    Log("%s", rule);
    Log("=====  CDFS Formatter loging start.          =====\n");
    Log("%s", rule);
    LogTime("Open: %s\n");
    // A Joliet image has two trees: the primary one with FS_DOS names and the Joliet one beside
    // it. A jolietKind_ of 0 tells the layout that there is no second tree.
    primaryKind_ = FileSystem == FS_JOLIET ? std::uint8_t(FS_DOS) : FileSystem;
    jolietKind_ = FileSystem == FS_JOLIET ? std::uint8_t(FS_JOLIET) : std::uint8_t(0);
    strictIso_ = FileSystem == FS_ISO9660;
    lastSession_ = TargetSession >= 100;
    if (TheLog) TheLog->SetEcho(false, "*** Begin CDFS formatter thread\n");

    // Failures clear ok instead of returning, so closing the output, the final status and
    // DoneEvent are still reached.
    bool ok = true;
    if (BootImage) {
        const platform::DWORD a = platform::GetFileAttributes(BootImage);
        if (a == platform::INVALID_FILE_ATTRIBUTES || (a & platform::FILE_ATTRIBUTE_DIRECTORY)) {
            ReportFile("Error: File %s not found.", BootImage);
            Status = CDFS_NOT_FOUND;
            ok = false;
        } else if (FileSize(BootImage) != FLOPPY_IMAGE_BYTES) {
            // The catalogue says 1.44 MB floppy emulation; any other size would not start.
            ReportF("Error: File %s is not a 1.44 MB floppy image of 1474560 bytes.",
                    platform::WinPathForUser(BootImage).c_str());
            Status = CDFS_NOT_FOUND;
            ok = false;
        } else {
            bootImageSize_ = std::uint32_t(FileSize(BootImage));
        }
    }
    if (ok) {
        // The caller's list keeps its order; the formatter sorts its own copy.
        items_.clear();
        // Pointers are copied, not items, so the caller's items must stay alive for the whole run.
        if (Items)
            for (int i = 0; i < Items->Count(); ++i) items_.push_back(Items->Item(i));
        if (SortItems)
            std::stable_sort(items_.begin(), items_.end(), [](DITEM* a, DITEM* b) {
                // Names that differ in case alone compare equal, and the stable sort leaves them
                // in the caller's order.
                return cdfs::Upper(DiscNameOf(*a)) < cdfs::Upper(DiscNameOf(*b));
            });
        for (DITEM* item : items_) Log("Source entry = %s(%04X)\n", item->SourcePath, unsigned(item->Flags));
        Log("Image filename [%s]\n", ImageFile ? ImageFile : "");
    }
    if (ok) {
        if (AppendDrive) {
            Log("Append file to %s\n", AppendDrive->DisplayName());
            AppendDrive->SetBlockMode(0x10, 2048);
            ok = GetSessionInfo();
            if (ok && TargetSession != 0) ok = LoadSession();
            imageStart_ = StartBlock;
        } else {
            // A negative start becomes 0, and the value is stored back so that the caller can read
            // the block really used.
            imageStart_ = StartBlock > 0 ? StartBlock.load() : 0;
            StartBlock = imageStart_;
        }
    }
    if (ok && !OpenOutput()) {
        SetStatus(CDFS_CANT_CREATE);
        ReportFile("Error: Can't create [%s] file.", ImageFile ? ImageFile : "");
        ok = false;
    }
    if (ok) {
        // The order matters: the sizes need the entry table, and the block numbers need both the
        // directory sizes and the path table sizes.
        ok = BuildEntryTable() && (FileSystem != FS_JOLIET || CalcDirSize(FS_DOS)) && CalcDirSize(FileSystem) &&
             (FileSystem != FS_JOLIET || MakePathTable(FS_DOS)) && MakePathTable(FileSystem) &&
             CalcPathTableLocation();
    }
    if (ok) {
        // TotalBlocks is still the block after the last one, so the start is taken off first. From
        // 0 to 200 with a minimum of 300 gives 300 + 2 = 302 blocks, or 618496 bytes without lead
        // bytes.
        const std::int32_t blocks = std::max<std::int32_t>(TotalBlocks - imageStart_, MinimumBlocks) + cdfs::TRAILING_BLOCKS;
        ImageBytes = LeadBytes + std::uint64_t(blocks) * 2048;
        // Refused before anything is written; an on-the-fly list's size is not known yet.
        if (SplitSize != 0 && !OnTheFly && (ImageBytes + SplitSize - 1) / SplitSize > MaxParts) {
            // Parts are counted rounded up: with a SplitSize of 1000000, an image of 1000000000
            // bytes makes 1000 parts and passes, while one byte more makes 1001 and ends here.
            SetStatus(CDFS_TOO_MANY_PARTS);
            ReportF("Error: Parts of %u bytes would number more than %u.", unsigned(SplitSize), unsigned(MaxParts));
            ok = false;
        }
    }
    if (ok) {
        Log("Format information.\n");
        Log("Last session address = %ld\n", long(lastSessionStart_));
        Log("Next session address = %ld\n", long(imageStart_));
        for (DITEM* item : items_) Log("Source path          = %s\n", item->SourcePath);
        Log("Path table size      = %ld Bytes\n", long(pathTableSize_));
        Log("Total Blocks         = %ld Blocks\n", long(TotalBlocks));
        Log("Root directory Block = %ld\n", long(dirs_.empty() ? 0 : dirs_[0]->Extent));
        Log("Distination file     = %s\n", ImageFile ? ImageFile : "");
        currentBlock_ = imageStart_;
        // This order must match the one in which CalcPathTableLocation counted the blocks, or the
        // recorded extents would point at other data.
        ok = WriteSystemArea() && WriteVolumeDescriptors() && WritePathTables(pathTable_, pathTableSize_) &&
             WritePathTables(jolietPathTable_, jolietPathTableSize_) && (!BootImage || WriteBootImage()) &&
             WriteData();
        // From here TotalBlocks is a count and no longer an end address: start 5000 and end 5200
        // give 200, raised to a minimum of 300. The trailing blocks are not in it.
        if (ok) TotalBlocks = std::max<std::int32_t>(TotalBlocks - imageStart_, MinimumBlocks);
    }
    CloseOutput();
    listings_.clear();
    // Cancelling replaces even an earlier error code. A step that fails must have set a status
    // itself, because one still at CDFS_RUNNING becomes CDFS_DONE whatever ok says.
    if (Terminated())
        Status = CDFS_CANCELLED;
    else if (Status == CDFS_RUNNING)
        Status = CDFS_DONE;
    Log("%s", rule);
    Log("=====  CDFS Formatter loging end.            =====\n");
    Log("%s", rule);
    if (TheLog) TheLog->SetEcho(true, "*** End CDFS formatter thread\n");
    // Set last, so that a waiting thread wakes to the final status and after CloseOutput has run.
    DoneEvent.Set();
}
