/*
 * Writes one track to a recorder, from checking the parameters to closing the track and session.
 * Run settles sizes and addresses, then sends pre-gap and body; Finish adds the post-gap, pads,
 * flushes or recovers, and closes. Gaps and body pass through WriteCd, which advances DstAddress
 * and BlocksDone and turns a refused write into a status. ThreadStatus steers the rest: once it
 * leaves THREAD_RUNNING, later data is skipped but the clean-up in Finish still runs. Parameters
 * must be set after Clear and before the thread starts.
 */
#include "recording/thwrcd.h"

#include "common/langtext.h"
#include "common/rvlog2.h"
#include "common/utility.h"
#include "disc/aitem.h"
#include "disc/wave.h"
#include "disc/zvfile.h"
#include "platform/clock.h"
#include "platform/userpath.h"
#include "recording/threadwait.h"
#include "recording/thvrcd.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/drives.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

std::atomic<std::int32_t> messageFlag{0};

constexpr DWORD kBecomingReady = 0x020407;
constexpr DWORD kIllegalMode = 0x056400;
constexpr int kFlushMs = 180000;
constexpr std::uint32_t kPadMs = 180000;
constexpr int kLeadInPiece = 256;     // blocks of 96 bytes: 0x6000 bytes

} // namespace

bool TrackSourceShort(const std::string& file) { return WaveFileCutShort(file.c_str()); }

std::string ShortTrackSourceText(const AITEMS& items)
{
    // Items flagged as coming from a disc are passed over, and the first short file ends the
    // search, so the text names one file even if several are short.
    for (int i = 0; i < items.Count(); ++i)
        if (const AITEM* item = items.Item(i); item && !(item->Kind & AITEM_FROM_DISC) && TrackSourceShort(item->Path))
            return LangTextF(1743, platform::WinPathForUser(item->Path).c_str());
    return {};
}

TThreadWriteCd::TThreadWriteCd() : TDiscThread(true) { Clear(); }

TThreadWriteCd::~TThreadWriteCd() { EndThread(); }

std::atomic<std::int32_t>& TThreadWriteCd::MessageFlag() { return messageFlag; }

// A run changes its own parameters (DstAddress, WriteTrack, PreGap, Blocks and CdTextPacks among
// them), so they must be set afresh before the object is used for another track.
void TThreadWriteCd::Clear()
{
    ThreadLog("WriteCD->Initialize();\n");
    SrcDrive = nullptr;
    SrcAddress = 0;
    File.clear();
    SourceReader = nullptr;
    DstDrive = nullptr;
    WriteTrack = DstAddress = -1;
    Blocks = PreGap = PostGap = 0;
    Mode = 0;
    CdTextPacks = nullptr;
    BlockSize = RawBlockSize = 0;
    BlockMode = 0;
    Message[0] = '\0';
    ClearStatus();
}

// The first recorded reason wins: a flush or close that fails after a write error does not hide
// that error. Code that assigns ThreadStatus directly bypasses this rule.
void TThreadWriteCd::SetStatus(std::uint32_t status)
{
    if (ThreadStatus > THREAD_FAILED)
        return;
    ThreadStatus = status;
}

// The tests run from the most specific to the most general, so the listed sense codes win over the
// error class. Error 5 depends on the address: at -150 it gives WRITE_FAILED, at 1000 it gives
// WRITE_UNDERRUN.
std::uint32_t TThreadWriteCd::FailureStatus(std::uint32_t sense, int error, int address)
{
    if (sense == 0x0BBA00 || sense == 0x030C09 || sense == 0x052102)
        return WRITE_UNDERRUN;
    if (error == 3)
        return WRITE_MEDIUM_ERROR;
    if (error == 5 && address <= 0)
        return WRITE_FAILED;
    if (error == 5 || error == ASPI_BUSY)
        return WRITE_UNDERRUN;
    if (sense == kBecomingReady)
        return WRITE_UNDERRUN;
    return WRITE_FAILED;
}

int TThreadWriteCd::FlushTimeout(std::uint32_t mode, int blocks)
{
    // On a large disc, 500,000 blocks give 180,000 + 13 * 40,000 = 700,000 ms.
    if (!(mode & WRITE_LARGE_DISC))
        return kFlushMs;
    // Thirteen milliseconds a block short of 540,000; a longer track gets the base.
    return kFlushMs + 13 * std::max(0, 540000 - blocks);
}

// Every three pack bytes become four six-bit symbols, so an 18-byte pack fills 24 bytes and four
// packs fill a 96-byte block. The bytes 80 12 34 (hex) become 20 01 08 34. Since the output size
// is a multiple of four, a group of symbols never runs past its end.
std::string TThreadWriteCd::LeadInSymbols(const std::uint8_t* packs, int blocks)
{
    std::string out(static_cast<std::size_t>(blocks) * 96, '\0');
    std::size_t at = 0;
    for (int pack = 0; at < out.size();) {
        const std::uint8_t* p = packs + pack * 18;
        for (int i = 0; i < 18 && at < out.size(); i += 3) {
            out[at++] = static_cast<char>(p[i] >> 2);
            out[at++] = static_cast<char>(((p[i] << 4) & 0x3F) | p[i + 1] >> 4);
            out[at++] = static_cast<char>(((p[i + 1] << 2) & 0x3C) | p[i + 2] >> 6);
            out[at++] = static_cast<char>(p[i + 2] & 0x3F);
        }
        ++pack;
        // Only the packs after the first are tested for the end mark, so the list must hold at
        // least one pack and the zero byte behind its last one.
        if (packs[pack * 18] == 0)
            pack = 0;
    }
    return out;
}

void TThreadWriteCd::Execute()
{
    ThreadLog("ThreadWriteCd Execute Begin(Tick=%d)\n", static_cast<int>(RVElapsedTicks()));
    // With no event there is nothing to signal, so the run is refused before the drive is touched.
    if (!DoneEvent) {
        ThreadStatus = THREAD_FAILED;
        return;
    }
    Run();
    ThreadLog("ThreadWriteCd Execute End(Tick=%d)\n", static_cast<int>(RVElapsedTicks()));
    SetDone();
}

void TThreadWriteCd::Run()
{
    if (!DstDrive) {
        Report("%s", LangText(1183));
        ThreadStatus = WRITE_NO_SOURCE;
        return;
    }
    BlockSize = DstDrive->BlockSize;
    RawBlockSize = DstDrive->RawBlockSize;
    BlockMode = DstDrive->BlockMode;
    writeType_ = DstDrive->WriteType;
    // The transfer size follows the source drive when it is of this type, otherwise the recorder.
    // It is then cut so that a piece fits both buffer_ and raw_ at the larger of the two block
    // sizes. The 1 prevents a division by zero, as the sizes are checked only further down.
    const RVDrive* family = SrcDrive && SrcDrive->IsDriveType(0x3F00) ? SrcDrive : DstDrive;
    MaxXferBlocks = std::min(TransferBlocks(family, RawBlockSize),
                             kBufferBytes / std::max({BlockSize, RawBlockSize, 1}));
    if (SrcDrive)
        ThreadLog("ThreadWriteCd->SrcDrive     = %03X\nThreadWriteCd->SrcAddress   = %d\n", SrcDrive->DeviceId,
                  SrcAddress);
    ThreadLog("ThreadWriteCd->File         = %s\n", File.empty() ? "(NULL)" : File.c_str());
    ThreadLog("ThreadWriteCd->DstDrive     = %03X\n", DstDrive->DeviceId);
    ThreadLog("ThreadWriteCd->WriteTrack   = %d\n", WriteTrack);
    ThreadLog("ThreadWriteCd->DstAddress   = %d\n", DstAddress);
    ThreadLog("ThreadWriteCd->BlockSize    = %d\n", BlockSize);
    ThreadLog("ThreadWriteCd->RawBlockSize = %d\n", RawBlockSize);
    ThreadLog("ThreadWriteCd->PreGap       = %d\n", PreGap);
    ThreadLog("ThreadWriteCd->Blocks       = %d\n", Blocks);
    ThreadLog("ThreadWriteCd->PostGap      = %d\n", PostGap);
    ThreadLog("ThreadWriteCd->Mode         = %04X\n", Mode);
    ThreadLog("ThreadWriteCd->BlockMode    = %02X\n", BlockMode);
    ThreadLog("ThreadWriteCd->MaxXferBlocks= %d\n", MaxXferBlocks);
    // Dropping the packs here makes WriteGap leave out the lead-in.
    if (CdTextPacks && !DstDrive->SupportsCdText())
        CdTextPacks = nullptr;
    if (!SrcDrive && File.empty() && !SourceReader) {
        Report("%s", LangText(1184));
        ThreadStatus = WRITE_NO_SOURCE;
        return;
    }
    if (BlockSize == 0 || RawBlockSize == 0) {
        Report("%s", LangText(1185));
        ThreadStatus = WRITE_NO_SOURCE;
        return;
    }
    // Moves the start past the first 150 blocks and shortens the pre-gap to match: address -150
    // with a pre-gap of 150 becomes address 0 with none.
    if ((Mode & WRITE_LARGE_DISC) && DstAddress < 0) {
        PreGap -= 150;
        DstAddress += 150;
    }
    if (DstAddress == -1) {
        DstAddress = DstDrive->GetNextSessionAddress();
        if (DstAddress == -1)
            DstAddress = DstDrive->GetNextTrackAddress();
        ThreadLog("ThreadWriteCd->DstAddress = %d\n", DstAddress);
        // For this drive type the pre-gap is set here, replacing the caller's, and the start moves
        // back by it. A next address of 11,400 with a pre-gap of 150 starts at 11,250, so the body
        // still lands on 11,400.
        if (DstAddress != -1 && DstDrive->IsDriveType(0x0501)) {
            PreGap = (DstDrive->BlockMode & 0x08) ? 150 : 145;
            DstAddress -= PreGap;
        }
    }
    if (WriteTrack == -1)
        WriteTrack = DstDrive->GetNextWritableTrack();
    if (DstAddress == -1) {
        Report("%s", LangText(1186));
        ThreadLog("WriteCdError: DstBlock = -1\n");
        ThreadStatus = WRITE_FAILED;
        return;
    }
    // A source cut short would leave a track that ends early: refused before any block.
    if (!SourceReader && TrackSourceShort(File)) {
        Report("%s", LangTextF(1742, platform::WinPathForUser(File).c_str()));
        ThreadStatus = WRITE_FILE_SHORT;
        return;
    }
    // Only write type 0 is prepared per track. The drive is told where the body starts, after the
    // pre-gap, and a length that includes the post-gap.
    if (writeType_ == 0 &&
        (!DstDrive->SetWriteMode() || !DstDrive->PreWrite(WriteTrack, DstAddress + PreGap, Blocks + PostGap))) {
        Report("%s", LangText(1187));
        ThreadStatus = WRITE_REFUSED;
        return;
    }
    BeginLogStretch("*** Begin write disc thread\n");
    ThreadStatus = THREAD_RUNNING;
    // Pad measures its time limit from here, so the time spent on gaps and body counts too.
    start_ = platform::GetTickCount();
    if (PreGap > 0) {
        ThreadLog("ThreadWriteCd WritePreGap(Tick=%d)\n", static_cast<int>(RVElapsedTicks()));
        WriteGap(PreGap);
    }
    // A pre-gap that failed or was cancelled skips the body but still reaches Finish, which has to
    // flush or recover the drive.
    if (Running()) {
        ThreadLog("ThreadWriteCd WriteBody Begin(Tick=%d)\n", static_cast<int>(RVElapsedTicks()));
        // A file or lent reader takes precedence over SrcDrive when both are set.
        if (!File.empty() || SourceReader) {
            WriteBodyFromFile();
        } else if (SrcDrive) {
            WriteBodyFromDrive();
        } else if (PreGap == 0 && PostGap == 0) {
            Report("%s", LangText(1188));
            ThreadStatus = WRITE_NO_SOURCE;
            EndLogStretch("*** End write disc thread\n");
            return;
        }
        ThreadLog("ThreadWriteCd WriteBody End(Tick=%d)\n", static_cast<int>(RVElapsedTicks()));
    }
    Finish();
}

// After the body: the post-gap, padding of a failed session, the flush or the
// recovery of an underrun, then the closing the caller asked for.
void TThreadWriteCd::Finish()
{
    if (Running()) {
        ThreadLog("ThreadWriteCd WritePostPause(Tick=%d)\n", static_cast<int>(RVElapsedTicks()));
        WriteGap(PostGap);
    }
    // A cancel alone leaves the status at THREAD_RUNNING, which is why Terminated() is tested
    // beside this flag.
    const bool failed = ThreadStatus != THREAD_RUNNING;
    if (writeType_ != 0 && (Terminated() || failed) && ThreadStatus != WRITE_UNDERRUN)
        Pad();
    // A successful track is flushed only if Mode asks for a flush or a track close; a failed or
    // cancelled one is always flushed or, after an underrun, recovered.
    if (Terminated() || (Mode & (WRITE_FLUSH | WRITE_CLOSE_TRACK)) || failed) {
        if (ThreadStatus == WRITE_UNDERRUN) {
            Underrun();
        } else {
            ThreadLog("ThreadWriteCd FlushCache Begin(Tick=%d)\n", static_cast<int>(RVElapsedTicks()));
            FlushCache(FlushTimeout(Mode, Blocks + PostGap));
            ThreadLog("ThreadWriteCd FlushCache End(Tick=%d)\n", static_cast<int>(RVElapsedTicks()));
        }
    }
    EndLogStretch("*** End write disc thread\n");
    // The pre-gap is taken off the count: 1,150 blocks done with a pre-gap of 150 are passed as
    // 1,000.
    if (writeType_ == 0)
        DstDrive->PostWrite(-1, -1, BlocksDone - PreGap);
    if (Mode & WRITE_CLOSE_TRACK) {
        Report("%s", LangText(1381));
        if (DstDrive->CloseTrack(WriteTrack)) {
            Report("%s", LangText(1382));
            // The session is closed only after a successful track close, so WRITE_CLOSE_SESSION
            // has no effect without WRITE_CLOSE_TRACK.
            if (Mode & WRITE_CLOSE_SESSION) {
                Report("%s", LangText(1383));
                // The 1 starts the thread at once. Its Result and SenseCode are final only after
                // the wait.
                auto close = std::make_unique<TThreadCloseSession>(DstDrive, 1);
                WaitDiscThreadQuietly(*close);
                if (close->Result) {
                    Report("%s", LangText(1384));
                } else {
                    SetStatus(WRITE_CLOSE_SESSION_FAILED);
                    SetSenseCode(close->SenseCode);
                    Report(LangText(1398), static_cast<unsigned>(close->SenseCode));
                }
            }
        } else {
            SetStatus(WRITE_CLOSE_TRACK_FAILED);
            SetSenseCode(AspiSenseCode());
            Report(LangText(1397), static_cast<unsigned>(AspiSenseCode()));
        }
    }
    // Assigned directly, because SetStatus would keep an earlier error.
    if (Terminated()) {
        ThreadStatus = THREAD_CANCELLED;
    } else if (ThreadStatus == THREAD_RUNNING) {
        if (LockMessage(true)) {
            Message[0] = '\0';
            LockMessage(false);
        }
        ThreadStatus = THREAD_DONE;
    }
}

// Uses the lent SourceReader from its current position, or opens File with a reader of its own
// that is released on return.
bool TThreadWriteCd::WriteBodyFromFile()
{
    std::unique_ptr<ZvFile> own;
    ZvFile* reader = SourceReader;
    if (!reader) {
        own = std::make_unique<ZvFile>();
        if (!own->Open(File.c_str())) {
            Report("%s", FileNotFoundLine(File));
            ThreadStatus = WRITE_NO_FILE;
            return false;
        }
        reader = own.get();
    }
    // Rounds up to whole blocks: 20,481 bytes at 2048 a block give 11. The sum is made in 64 bits
    // so that a size near the 32-bit limit does not wrap.
    if (Blocks == 0)
        Blocks = static_cast<std::int32_t>((static_cast<std::uint64_t>(reader->Size()) + BlockSize - 1) / BlockSize);
    for (int left = Blocks; left > 0 && !Terminated();) {
        const int n = std::min(MaxXferBlocks, left);
        const std::uint32_t want = static_cast<std::uint32_t>(n * BlockSize);
        const std::uint32_t got = reader->Read(buffer_, want);
        if (got < want) {
            // Only the last transfer may end early, and by less than one block.
            if (n != left || got < static_cast<std::uint32_t>((n - 1) * BlockSize) || !reader->LastError.empty()) {
                ThreadLog("WriteCdError: ReadSize = %d\n", static_cast<int>(got));
                if (!reader->LastError.empty())
                    Report("Error: %s.", reader->LastError.c_str());
                ThreadStatus = WRITE_FILE_SHORT;
                return false;
            }
            // Overwrites what the previous transfer left in the buffer, so the missing end of the
            // last block is written as zeros. When 4 blocks of 2048 bytes are asked for, 7,000
            // bytes read leave 1,192 to fill.
            std::memset(buffer_ + got, 0, sizeof buffer_ - got);
        }
        if (!WriteCd(DstAddress, n, buffer_))
            return false;
        left -= n;
    }
    return true;
}

bool TThreadWriteCd::WriteBodyFromDrive()
{
    ThreadLog("WriteCd: CdToCd mode. BeginAddress=%d\n", DstAddress);
    for (int left = Blocks; left > 0 && !Terminated();) {
        const int n = std::min(MaxXferBlocks, left);
        if (!SrcDrive->Read(SrcAddress, n, BlockSize, buffer_)) {
            ThreadLog("Error: ThreadWriteCd->ReadCd(); Block=%d, SenseCode=%06X\n", SrcAddress,
                      static_cast<unsigned>(AspiSenseCode()));
            ThreadStatus = WRITE_SOURCE_FAILED;
            SetSenseCode(AspiSenseCode());
            return false;
        }
        // Advanced before the write: if that fails, SrcAddress is already past the piece while
        // DstAddress still points at its start.
        SrcAddress += n;
        if (!WriteCd(DstAddress, n, buffer_)) {
            ThreadLog("WriteCd: CdToCd mode. ErrorAddress=%d\n", DstAddress);
            return false;
        }
        left -= n;
    }
    return true;
}

bool TThreadWriteCd::WriteGap(int count)
{
    ThreadLog("WriteCd->WriteGap(%d); Begin\n", count);
    // The lead-in goes out first because its blocks lie directly before address -150, and the
    // recorder is fed in ascending order.
    if (DstAddress == -150 && CdTextPacks && !WriteLeadIn())
        return false;
    std::memset(buffer_, 0, sizeof buffer_);
    for (int left = count; left > 0 && !Terminated();) {
        const int n = std::min(MaxXferBlocks, left);
        if (!WriteCd(DstAddress, n, buffer_))
            return false;
        left -= n;
    }
    ThreadLog("WriteCd->WriteGap(); End\n");
    return true;
}

// The CD-TEXT of the lead-in as R-W sub-channel symbols, ending just before the
// first block of the pre-gap.
bool TThreadWriteCd::WriteLeadIn()
{
    ThreadLog("WriteCd->WriteGap(%d); Write CD-Text data.\n", PreGap);
    std::uint8_t info[162] = {};
    if (AspiReadDiscInformation(DstDrive->DeviceId, info) != 0) {
        SetSenseCode(AspiSenseCode());
        ThreadStatus = WRITE_REFUSED;
        return false;
    }
    // Bytes 17 to 19 give the lead-in's start as minutes, seconds and frames, counted up to 100
    // minutes (450,000 frames). A start of 97:30:00 is 438,750, which leaves 11,250 blocks.
    const int blocks = 450000 - (info[17] * 4500 + info[18] * 75 + info[19]);
    const std::string symbols = LeadInSymbols(CdTextPacks, std::max(blocks, 0));
    for (int left = blocks; left > 0;) {
        const int n = std::min(kLeadInPiece, left);
        const char* from = symbols.data() + static_cast<std::size_t>(blocks - left) * 96;
        // DstAddress stays put while left shrinks: from -150 with 11,250 blocks, the first piece
        // goes to -11,400 and the last ends at -151. The drive is called directly because these
        // blocks have 96 bytes and must not count in BlocksDone.
        if (!DstDrive->Write(DstAddress - left, n, n * 96, from)) {
            SetSenseCode(AspiSenseCode());
            ThreadStatus = WRITE_FAILED;
            return false;
        }
        left -= n;
    }
    return true;
}

// Sends one piece, converting it from BlockSize to RawBlockSize where they differ. Callers pass
// DstAddress as the address and must keep count within MaxXferBlocks, the limit both buffers are
// sized for.
bool TThreadWriteCd::WriteCd(int address, int count, const std::uint8_t* data)
{
    int bytes = RawBlockSize * count;
    const std::uint8_t* out = data;
    // A virtual recorder gets the blocks as they were read, without conversion.
    if (DstDrive->IsVirtualRecorder()) {
        bytes = DstDrive->BlockSize * count;
    } else if (RawBlockSize != BlockSize) {
        // Cleared so that the parts of a raw block that the copy leaves out are zeros.
        std::memset(raw_, 0, sizeof raw_);
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* from = data + static_cast<std::size_t>(i) * BlockSize;
            std::uint8_t* to = raw_ + static_cast<std::size_t>(i) * RawBlockSize;
            // A 2048-byte target takes the user data behind the 16 bytes of sync and header.
            // Blocks above 2324 bytes are copied from their start, so 2352 into 2448 leaves 96
            // zero bytes at the end. Smaller ones go behind 8 zero bytes: 2324 into 2336 fills
            // bytes 8 to 2331.
            if (RawBlockSize == 2048)
                std::memcpy(to, from + 16, 2048);
            else if (BlockSize > 2324)
                std::memcpy(to, from, static_cast<std::size_t>(std::min(BlockSize, RawBlockSize)));
            else
                std::memcpy(to + 8, from, static_cast<std::size_t>(std::min(BlockSize, RawBlockSize - 8)));
        }
        out = raw_;
    }
    if (DstDrive->Write(address, count, bytes, out)) {
        DstAddress += count;
        BlocksDone += count;
        return true;
    }
    // Both codes are saved first, since the wait below sends the drive further commands that can
    // replace them.
    const DWORD sense = AspiSenseCode();
    const int error = AspiError();
    ThreadLog("Error: ThreadWriteCd->WriteCd(); Tick=%d, Block=%d, SenseCode=%06X\n", static_cast<int>(RVElapsedTicks()),
              address, static_cast<unsigned>(sense));
    Report("Write: %s(%06X)", AspiErrorText(), static_cast<unsigned>(sense));
    SetStatus(FailureStatus(sense, error, address));
    SetSenseCode(sense);
    // The wait gives the drive time to settle before Finish sends more commands; its outcome does
    // not matter, as the write has failed either way. It is left out when the drive is gone.
    if (!AspiDriveGone(sense))
        WaitDiscInfo(DstDrive->IsDriveType(0x0501) && writeType_ != 0 ? 4500 : 180);
    return false;
}

// Waits for the disc state in one-second steps, so that a cancel ends the wait.
bool TThreadWriteCd::WaitDiscInfo(int seconds)
{
    // The state is asked for before the first sleep, so a limit of 0 still makes one check, and
    // 180 makes up to 181.
    for (int waited = 0;; ++waited) {
        if (DstDrive->WaitDiscInfo(0))
            return true;
        // A recorder whose adapter went away does not come back within the wait.
        if (waited >= seconds || Terminated() || AspiDriveGone(AspiSenseCode()))
            return false;
        platform::Sleep(1000);
    }
}

bool TThreadWriteCd::FlushCache(int ms)
{
    Report("%s", LangText(1385));
    bool ok = DstDrive->FlushCache(ms);
    DWORD sense = AspiSenseCode();
    if (!ok) {
        // The drive may still be writing out its buffer: the disc state tells when
        // it is done. The wait is the time-out's seconds, and a cancel ends it.
        if (sense == kBecomingReady || sense == kIllegalMode)
            ok = WaitDiscInfo(ms / 1000);
        // For a session written at once, the disc state decides after any flush error, not just
        // the two codes above.
        if (writeType_ != 0)
            ok = WaitDiscInfo(ms / 1000);
        if (ok)
            sense = 0;
    }
    if (!ok) {
        Report(LangText(1399), static_cast<unsigned>(sense));
        ThreadLog("ThreadWriteCd FlushCache error %06X(Tick=%d)\n", static_cast<unsigned>(sense),
                  static_cast<int>(RVElapsedTicks()));
        SetSenseCode(sense);
        // Goes through SetStatus, so an earlier write error remains the reported reason.
        SetStatus(WRITE_FLUSH_FAILED);
        return false;
    }
    Report("%s", LangText(1386));
    return true;
}

// Takes the place of the flush after an underrun: it waits for the drive, then allows removal and
// locks the tray again. Both tray commands are sent even if the drive is not ready, and the empty
// report at the end clears the message.
void TThreadWriteCd::Underrun()
{
    Report("%s", LangText(1189));
    ThreadLog("ThreadWriteCd Underrun process Begin(Tick=%d)\n", static_cast<int>(RVElapsedTicks()));
    ThreadLog("ThreadWriteCd Underrun process End1(Tick=%d)\n", static_cast<int>(RVElapsedTicks()));
    const bool ready = DstDrive->IsReady(180);
    ThreadLog("Drive is %sready.\n", ready ? "" : "not ");
    ThreadLog("ThreadWriteCd Underrun process End2(Tick=%d)\n", static_cast<int>(RVElapsedTicks()));
    DstDrive->LoadEject(TRAY_ALLOW_REMOVAL);
    DstDrive->LoadEject(TRAY_LOAD_LOCK);
    ThreadLog("ThreadWriteCd Underrun process End3(Tick=%d)\n", static_cast<int>(RVElapsedTicks()));
    Report("%s", "");
}

// A session written at once that failed or was cancelled is carried to block 1500,
// so that the recorder can finish it, but never after three minutes of writing.
void TThreadWriteCd::Pad()
{
    ThreadLog("ThreadWriteCd Padding(Tick=%d)\n", static_cast<int>(RVElapsedTicks()));
    std::memset(buffer_, 0, sizeof buffer_);
    // A track already at or past block 1500 gets no padding. From 1000 with 32 blocks a transfer,
    // 15 full writes and one of 20 reach the mark.
    while (DstAddress < 1500 && platform::GetTickCount() - start_ < kPadMs) {
        const int n = std::min(MaxXferBlocks, 1500 - DstAddress);
        // Written directly, not through WriteCd, so that a failure here just ends the padding
        // without a new status or another long wait.
        if (!DstDrive->Write(DstAddress, n, n * (DstDrive->IsVirtualRecorder() ? BlockSize : RawBlockSize), buffer_))
            break;
        DstAddress += n;
        BlocksDone += n;
    }
}
