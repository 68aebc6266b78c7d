/*
 * Runs two background jobs on a disc drive: comparing written blocks with their source, and
 * closing a session. The verify job reads a piece from Drive, reads the same piece from File or
 * SrcDrive, and stops at the first failure or difference, leaving the reason in ThreadStatus. The
 * close job repeats the close with changed drive settings and leaves its outcome in Result and
 * SenseCode. Both signal completion last, so a waiting caller finds the results in place.
 */
#include "recording/thvrcd.h"

#include "common/rvlog2.h"
#include "common/utility.h"
#include "disc/zvfile.h"
#include "scsi/aspi2.h"
#include "scsi/drives.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kSource = "thvrcd";

std::atomic<std::int32_t> verifyFlag{0};
std::atomic<std::int32_t> closeFlag{0};

// The block modes a close refused with an illegal mode is tried with, in turn.
constexpr int kCloseModes[] = {0x08, 0x10, 0x20};
constexpr DWORD kIllegalMode = 0x056400;
constexpr DWORD kCannotAppend = 0x053009;

} // namespace

TThreadVerifyCd::TThreadVerifyCd() : TDiscThread(true) { Clear(); }

// The thread is ended here because the members Run uses are destroyed before the base destructor
// starts.
TThreadVerifyCd::~TThreadVerifyCd() { EndThread(); }

std::atomic<std::int32_t>& TThreadVerifyCd::MessageFlag() { return verifyFlag; }

void TThreadVerifyCd::Clear()
{
    Drive = SrcDrive = nullptr;
    Address = Blocks = 0;
    File.clear();
    FailedFile.clear();
    Message[0] = '\0';
    ClearStatus();
}

void TThreadVerifyCd::Execute()
{
    Run();
    if (DoneEvent)
        SetDone();
}

void TThreadVerifyCd::Run()
{
    const int size = Drive ? Drive->BlockSize : 0;
    // Worked out before the checks below, hence the zero size passed for a missing drive.
    MaxXferBlocks = TransferBlocks(Drive, size);
    if (TheLog)
        TheLog->autoFlush = 0;
    ThreadLog("ThreadVerifyCd->Drive     = %03X\n", Drive ? Drive->DeviceId : 0);
    ThreadLog("ThreadVerifyCd->Address   = %d\n", Address);
    ThreadLog("ThreadVerifyCd->Blocks    = %d\n", Blocks);
    ThreadLog("ThreadVerifyCd->BlockSize = %d\n", size);
    ThreadLog("ThreadVerifyCd->File      = %s\n", File.empty() ? "(NULL)" : File.c_str());
    if (!DoneEvent) {
        ThreadStatus = THREAD_FAILED;
        return;
    }
    // The text "NULL" in any letter case means no file, yet it passes the next check without a
    // SrcDrive. The run then only proves that the blocks can be read.
    const bool haveFile = !File.empty() && strcasecmp(File.c_str(), "NULL") != 0;
    if (!Drive || (File.empty() && !SrcDrive) || size <= 0 || Blocks <= 0) {
        ThreadStatus = VERIFY_NO_SOURCE;
        return;
    }
    ZvFile reader;
    if (haveFile && !reader.Open(File.c_str())) {
        Report("%s", FileNotFoundLine(File));
        ThreadStatus = VERIFY_NO_FILE;
        return;
    }
    // Sized by the block size compared, which may be a raw one.
    const std::size_t piece = static_cast<std::size_t>(MaxXferBlocks) * static_cast<std::size_t>(size);
    std::vector<std::uint8_t> disc(piece), source(piece);
    ThreadStatus = THREAD_RUNNING;
    ThreadLog("ThreadVerifyCd: Begin loop\n");
    BeginLogStretch("*** Begin verify thread\n");
    for (int left = Blocks; left > 0 && !Terminated();) {
        const int n = std::min(MaxXferBlocks, left);
        if (!Drive->Read(Address, n, size, disc.data())) {
            ThreadStatus = VERIFY_READ_FAILED;
            SetSenseCode(AspiSenseCode());
            ThreadLog("%s(%d) Read error. Address=%d Blocks=%d SenseCode=%X\n", kSource, __LINE__, Address, n,
                      static_cast<unsigned>(AspiSenseCode()));
            break;
        }
        std::size_t length = 0;
        if (haveFile) {
            length = reader.Read(source.data(), static_cast<std::uint32_t>(n * size));
            // A piece fails if its last block got no bytes at all. With 16 blocks of 2048 bytes,
            // 30,720 bytes or fewer fail, while 30,721 pass and only those bytes are compared.
            if (length <= static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(size)) {
                ThreadStatus = reader.IsEof() ? VERIFY_FILE_SHORT : VERIFY_FILE_FAILED;
                FailedFile = reader.FailedFile;
                break;
            }
        } else if (SrcDrive) {
            if (!SrcDrive->Read(Address, n, size, source.data())) {
                ThreadStatus = VERIFY_READ_FAILED;
                SetSenseCode(AspiSenseCode());
                break;
            }
            length = static_cast<std::size_t>(n) * static_cast<std::size_t>(size);
        }
        // A zero length means there is nothing to compare with, as in a read-only run.
        if (length && std::memcmp(source.data(), disc.data(), length) != 0) {
            ThreadLog("%s(%d) Compare error. Address=%d\n", kSource, __LINE__, Address);
            if (TheLog) {
                TheLog->HexDump(source.data(), static_cast<int>(length), "SrcData\n");
                TheLog->HexDump(disc.data(), static_cast<int>(length), "DstData\n");
            }
            ThreadStatus = VERIFY_DIFFERENT;
            break;
        }
        // Moved only after a match, so on a failure Address still names the first block of the
        // failing piece.
        Address += n;
        BlocksDone += n;
        left -= n;
    }
    EndLogStretch("*** End verify thread\n");
    reader.Close();
    // A cancel replaces any failure found before it.
    if (Terminated())
        ThreadStatus = THREAD_CANCELLED;
    else if (ThreadStatus == THREAD_RUNNING)
        ThreadStatus = THREAD_DONE;
}

TThreadCloseSession::TThreadCloseSession(RVDrive* drive, int start) : TDiscThread(false), Drive(drive)
{
    if (start == 1)
        Resume();
}

TThreadCloseSession::~TThreadCloseSession() { EndThread(); }

std::atomic<std::int32_t>& TThreadCloseSession::MessageFlag() { return closeFlag; }

void TThreadCloseSession::Execute()
{
    if (!DoneEvent)
        return;
    if (!Drive) {
        Result = false;
        SetDone();
        return;
    }
    // With -1 here no close is tried, and Result stays false.
    const int free = Drive->GetFreeBlocks();
    for (int attempt = 0; attempt < 4 && free != -1; ++attempt) {
        Result = Drive->CloseSession();
        SenseCode = Result ? 0 : AspiSenseCode();
        if (Result)
            break;
        if (attempt == 3)
            break;
        if (SenseCode == kIllegalMode && attempt < 3) {
            // The mode is picked by attempt number: a refusal of the first try selects 0x08, of
            // the second 0x10, of the third 0x20. A try spent on the close-disc flag therefore
            // skips its mode.
            Drive->SetRecordingMode(kCloseModes[attempt], false, -1);
            continue;
        }
        // Other refusals are retried only when little room is left: with 20,000 free blocks the
        // loop ends, with 12,000 the close-disc flag is set and the close repeated.
        if (SenseCode != kCannotAppend && free > 15000)
            break;
        Drive->SetCloseDisc(true);
    }
    SetDone();
}
