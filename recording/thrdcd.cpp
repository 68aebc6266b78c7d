/*
 * Copies a range of disc blocks on a worker thread, one transfer at a time. Run settles the block
 * sizes and opens the output; then ReadChunk fills buffer_, ProbeBadRun may decide how far ahead
 * to fill without reading, and Store shrinks the buffer in place and writes it. driveBlockSize_ is
 * what the drive delivers per block, BlockSize what is kept of it. Failures travel through
 * ThreadStatus, which must be final before SetDone. CloseOutput completes a wave even after a
 * cancel or a read error.
 */
#include "recording/thrdcd.h"

#include "common/langtext.h"
#include "common/utility.h"
#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "rvl/rvfile.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/drives.h"
#include "virtual/format/mirel_format.h"
#include "virtual/format/rle_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr const char* kSource = "thrdcd";
constexpr int kSilenceTail = 2 * 2352;

std::atomic<std::int32_t> messageFlag{0};

// Case does not matter, and a dot in a folder name does not count: "a.wav" passes, "a.wav/b" does
// not.
bool EndsInWav(const std::string& name)
{
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find_first_of("\\/", dot) != std::string::npos)
        return false;
    std::string ext = name.substr(dot);
    return ext.size() == 4 && std::toupper(static_cast<unsigned char>(ext[1])) == 'W' &&
           std::toupper(static_cast<unsigned char>(ext[2])) == 'A' && std::toupper(static_cast<unsigned char>(ext[3])) == 'V';
}

// The blocks a bad-run probe tries first: language text 180, a comma-separated list
// of block addresses, read once per process.
const std::vector<int>& LandingList()
{
    static std::vector<int> list;
    static std::once_flag once;
    std::call_once(once, [] {
        std::string text = LangText(180);
        for (std::size_t at = 0; at < text.size();) {
            std::size_t comma = text.find(',', at);
            std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            char* end = nullptr;
            long value = std::strtol(item.c_str(), &end, 10);
            // Items without a leading number are dropped, so "100,,x,200" gives 100 and 200.
            if (end != item.c_str())
                list.push_back(static_cast<int>(value));
            at = comma == std::string::npos ? text.size() : comma + 1;
        }
    });
    return list;
}

// Each digit is held to 9, so damaged sub-channel bytes still give a number from 0 to 99: 0x7F
// becomes 79.
int BcdDigits(std::uint8_t v) { return std::min(v >> 4, 9) * 10 + std::min(v & 0x0F, 9); }

// Takes 0 to 99 only; 59 becomes 0x59.
std::uint8_t ToBcd(int v) { return static_cast<std::uint8_t>((v / 10) << 4 | v % 10); }

bool HasSound(const std::uint8_t* data, int bytes)
{
    for (int i = 0; i + 4 <= bytes; i += 4)
        if (platform::GetLe32(data + i) != 0)
            return true;
    return false;
}

} // namespace

TThreadReadCd::TThreadReadCd() : TDiscThread(true) { Clear(); }

TThreadReadCd::~TThreadReadCd()
{
    // The thread must be over before the output is deleted, because Run writes through out_.
    EndThread();
    CloseOutput();
}

std::atomic<std::int32_t>& TThreadReadCd::MessageFlag() { return messageFlag; }

// ErrMap and ReadErrors are not among the fields reset here, so results gathered earlier in
// ReadErrors stay.
void TThreadReadCd::Clear()
{
    Drive = nullptr;
    Address = Blocks = BlockSize = 0;
    File.clear();
    OutputFile = nullptr;
    ErrorMode = READ_ERROR_STOP;
    SkipSilence = false;
    SubchannelMap = nullptr;
    BlockTable = nullptr;
    DownSample = 1;
    ProbeAddress = 0;
    Retries = 0;
    TransferTime = 0;
    Message[0] = '\0';
    ClearStatus();
}

void TThreadReadCd::MakeWaveHeader(std::uint8_t* h, std::uint32_t dataLength, int downSample)
{
    downSample = std::max(downSample, 1);
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 46 - 8 = 38 header bytes plus the data.
    platform::PutLe32(h + 4, dataLength + 38);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    platform::PutLe32(h + 16, 18);
    platform::PutLe16(h + 20, 1);
    platform::PutLe16(h + 22, 2);
    platform::PutLe32(h + 24, static_cast<std::uint32_t>(44100 / downSample));
    // Bytes per second at 75 blocks a second: with downSample 2, 1176 * 75 = 88200, which matches
    // 22050 frames of 4 bytes.
    platform::PutLe32(h + 28, static_cast<std::uint32_t>(2352 / downSample * 75));
    platform::PutLe16(h + 32, 4);
    platform::PutLe16(h + 34, 16);
    platform::PutLe16(h + 36, 0);
    std::memcpy(h + 38, "data", 4);
    platform::PutLe32(h + 42, dataLength);
}

void TThreadReadCd::Execute()
{
    if (!DoneEvent) {
        ThreadStatus = THREAD_FAILED;
        return;
    }
    Run();
    // Only a run that met no trouble still has THREAD_RUNNING here; a cancel or failure reason set
    // on the way is kept.
    if (ThreadStatus == THREAD_RUNNING)
        ThreadStatus = THREAD_DONE;
    SetDone();
}

bool TThreadReadCd::Run()
{
    if (Drive) {
        Drive->SetBlockMode(Drive->BlockMode, Drive->BlockSize);
        ThreadLog("ThreadReadCd->Drive        = %03X(%s)\n", Drive->DeviceId, Drive->DisplayName.c_str());
    } else {
        ThreadLog("ThreadReadCd->Drive        = NULL\n");
    }
    if (Drive && BlockSize == 0)
        BlockSize = Drive->BlockSize;
    if (!Drive || Blocks <= 0) {
        ThreadStatus = READ_NO_SOURCE;
        return false;
    }
    // A wave overrides the caller's block size, since it holds raw 2352-byte audio blocks.
    IsWave = EndsInWav(File);
    if (IsWave) {
        BlockSize = 2352;
        Drive->SetBlockMode(0x08, 2352);
    }
    if (SubchannelMap && Drive->BlockSize == 2352) {
        // Seeds the map with plain addresses, so blocks whose sub-channel is never read still have
        // an entry. The map is indexed by absolute address and needs 2 * (Address + Blocks)
        // entries.
        for (int i = 0; i < Blocks; ++i) {
            SubchannelMap[2 * (Address + i)] = Address + i;
            SubchannelMap[2 * (Address + i) + 1] = i;
        }
        Drive->SetBlockMode(Drive->BlockMode, 2448);
    }
    driveBlockSize_ = Drive->BlockSize;
    // Every transfer stays within the buffer and the adapter's transfer length.
    MaxXferBlocks = std::min(TransferBlocks(Drive, driveBlockSize_), kBufferBytes / std::max(driveBlockSize_, 1));
    ThreadLog("ThreadReadCd->Address      = %d\n", Address);
    ThreadLog("ThreadReadCd->Blocks       = %d\n", Blocks);
    ThreadLog("ThreadReadCd->BlockSize    = %d\n", BlockSize);
    ThreadLog("ThreadReadCd->File         = %s\n", File.empty() ? "NULL" : File.c_str());
    ThreadLog("ThreadReadCd->BlockMode    = %02X\n", Drive->BlockMode);
    ThreadLog("ThreadReadCd->MaxXferBlocks= %d\n", MaxXferBlocks);
    if (!OpenOutput())
        return false;

    BeginLogStretch("*** Begin read disc thread\n");
    Drive->SetBlockMode(Drive->BlockMode, driveBlockSize_);
    ThreadStatus = THREAD_RUNNING;
    skipTo_ = 0;
    skipping_ = IsWave && SkipSilence;
    const std::uint32_t start = platform::GetTickCount();
    const int end = Address + Blocks;
    for (int a = Address; a < end;) {
        if (Terminated()) {
            ThreadStatus = THREAD_CANCELLED;
            break;
        }
        const int n = std::min(MaxXferBlocks, end - a);
        bool probe;
        if (a < skipTo_) {
            const int filled = std::min(skipTo_ - a, n);
            FillAndMark(a, 0, filled);
            BlocksDone += filled;
            if (filled < n && ReadChunk(a + filled, n - filled) == 0)
                break;
            probe = filled < n;
        } else {
            if (ReadChunk(a, n) == 0)
                break;
            probe = Mode() == READ_ERROR_SKIP;
        }
        // A bad last block means the run may go on past this transfer, so its end is searched for.
        // The search reads into probe_, leaving buffer_ intact for Store below.
        const int last = a + n - 1;
        if (probe && last >= 0 && ErrMap.test(static_cast<std::uint32_t>(last)) &&
            ErrMap.run_length(static_cast<std::uint32_t>(last)) > 0)
            skipTo_ = ProbeBadRun(last);
        // Sets the exact count, replacing the steps ReadChunk added block by block while retrying.
        BlocksDone = a + n - Address;
        if (!Store(a, n))
            break;
        a += n;
    }
    EndLogStretch("*** End read disc thread\n");
    std::uint32_t time = platform::GetTickCount() - start;
    const int done = BlocksDone;
    // Adds the time of one more transfer at the average rate, as if the clock had missed one: 260
    // blocks in transfers of 26 and 9000 ms give 26 * 9000 / 234 = 1000 ms more. The test keeps
    // the divisor above zero.
    if (done > MaxXferBlocks)
        time += static_cast<std::uint32_t>(MaxXferBlocks) * time / static_cast<std::uint32_t>(done - MaxXferBlocks);
    TransferTime = time;

    CloseOutput();
    if (SubchannelMap)
        Drive->SetBlockMode(Drive->BlockMode, 2352);
    return ThreadStatus == THREAD_RUNNING;
}

bool TThreadReadCd::OpenOutput()
{
    written_ = kept_ = 0;
    // File wins over OutputFile. With neither, out_ stays null and Store writes nothing.
    if (File.empty()) {
        out_ = OutputFile;
        ownFile_ = false;
        return true;
    }
    out_ = new RVFile();
    ownFile_ = true;
    if (!out_->Open(File.c_str(), "wb")) {
        std::snprintf(Message, sizeof Message, "%s", FileNotFoundLine(File));
        ThreadStatus = READ_CANT_CREATE;
        CloseOutput();
        return false;
    }
    if (IsWave) {
        std::uint8_t header[WAV_HEADER_BYTES];
        // The length is provisional and holds the header's place; CloseOutput writes the real one
        // over it.
        MakeWaveHeader(header, static_cast<std::uint32_t>(Blocks) * static_cast<std::uint32_t>(BlockSize), DownSample);
        if (!out_->Write(header, sizeof header)) {
            ThreadStatus = READ_CANT_WRITE;
            CloseOutput();
            return false;
        }
    }
    return true;
}

// A wave ends with two blocks of silence after the last sound kept, and its data
// length is whole blocks.
void TThreadReadCd::CloseOutput()
{
    // A lent file is left alone, and a second call, such as the destructor's after Run, finds out_
    // null and does nothing.
    if (!ownFile_ || !out_)
        return;
    if (IsWave && out_->IsOpen()) {
        // Two blocks of tail plus one spare, so that rounding up to a whole block never reaches
        // past the bytes written.
        static const std::uint8_t zeros[kSilenceTail + 2352] = {};
        bool ok = out_->Write(zeros, sizeof zeros);
        kept_ += kSilenceTail;
        // With 10000 bytes kept, 10000 + 4704 = 14704 rounds up to 7 blocks, 16464 bytes.
        const std::uint32_t length = static_cast<std::uint32_t>((kept_ + 2351) / 2352 * 2352);
        std::uint8_t header[WAV_HEADER_BYTES];
        MakeWaveHeader(header, length, DownSample);
        // The seek must come last before SetEndOfFile, which cuts the file at the current position
        // and so drops the surplus zeros and trailing silence.
        ok = ok && out_->Rewind() && out_->Write(header, sizeof header) &&
             out_->Seek(static_cast<std::int32_t>(WAV_HEADER_BYTES + length), platform::FILE_BEGIN) &&
             platform::SetEndOfFile(out_->Handle());
        if (!ok && ThreadStatus == THREAD_RUNNING)
            ThreadStatus = READ_CANT_WRITE;
    }
    out_->Close();
    delete out_;
    out_ = nullptr;
    ownFile_ = false;
}

// Tries the whole transfer first and goes block by block only when that fails. A result of 0 makes
// Run leave its loop, with ThreadStatus already set.
int TThreadReadCd::ReadChunk(int a, int n)
{
    const std::size_t ds = static_cast<std::size_t>(driveBlockSize_);
    if (Mode() == READ_ERROR_FILL_REST && n > 1 && FirstSenseCode != 0) {
        FillAndMark(a, 0, n);
        return n;
    }
    if (ReadBlocks(a, n, buffer_))
        return n;
    // A timeout of the whole transfer ends the run in every mode; a timeout of a single block
    // further down only stops further reading.
    if (Mode() == READ_ERROR_STOP || AspiError() == ASPI_TIMEOUT) {
        SetSenseCode(AspiSenseCode());
        ThreadStatus = READ_FAILED;
        return 0;
    }
    // Block by block, with few retries of the drive's own.
    std::uint8_t page[64] = {};
    // Page 1 holds the drive's error recovery settings, with the read retry count in byte 3. The
    // old count is put back after the loop; if the page can't be read, the drive's setting is left
    // as it is.
    const bool havePage = Drive->ModeSense(1, page, sizeof page);
    const std::uint8_t retries = page[3];
    if (havePage) {
        page[3] = 2;
        Drive->ModeSelect(page, page[1] + 2, 3);
    }
    for (int i = 0; i < n && !Terminated(); ++i) {
        std::uint8_t* block = buffer_ + static_cast<std::size_t>(i) * ds;
        ++Retries;
        if (ReadBlocks(a + i, 1, block)) {
            ++BlocksDone;
            continue;
        }
        SetSenseCode(AspiSenseCode());
        ThreadLog("ThreadReadCd: Read error Addr=%d, Code=%06X\n", a + i, static_cast<unsigned>(AspiSenseCode()));
        // The block has to be in the error map before the length of its run is asked for below.
        MarkUnreadable(a + i);
        if (AspiError() == ASPI_TIMEOUT)
            SetMode(READ_ERROR_FILL_REST);
        const std::uint32_t run = a + i >= 0 ? ErrMap.run_length(static_cast<std::uint32_t>(a + i)) : 0;
        // Read after the possible switch above, so a timeout already fills from this block on.
        const int mode = Mode();
        // In skip mode the first bad blocks of a run are still tried singly; once the run exceeds
        // 3, the rest of the transfer is filled unread. That marks the last block too, which sets
        // off the probe in Run.
        if (mode == READ_ERROR_FILL_REST || (mode == READ_ERROR_SKIP && run > 3)) {
            FillAndMark(a, i, n - i);
            break;
        }
        if (mode == READ_ERROR_FILL_SKIP || mode == READ_ERROR_SKIP) {
            // The switch takes effect at the next bad block; this one is still filled by itself.
            if (run > 32)
                SetMode(READ_ERROR_SKIP);
            FillBlock(block, a + i);
            ++BlocksDone;
        } else if (mode == READ_ERROR_FILL) {
            FillBlock(block, a + i);
            ++BlocksDone;
        }
    }
    if (havePage) {
        page[3] = retries;
        Drive->ModeSelect(page, page[1] + 2, 3);
    }
    return n;
}

bool TThreadReadCd::ReadBlocks(int a, int n, std::uint8_t* buffer)
{
    // With the sub-channel, each block arrives as 2352 data bytes followed by 96 sub-channel
    // bytes.
    if (!SubchannelMap || driveBlockSize_ != 2448)
        return Drive->Read(a, n, driveBlockSize_, buffer);
    if (!Drive->Read(a, n, 2448, buffer)) {
        // Only a failed read starting at block 0 gives up the sub-channel; elsewhere it counts as
        // an ordinary read error.
        if (a != 0)
            return false;
        // The drive reads no sub-channel: the map goes, the blocks are read plainly.
        SubchannelMap = nullptr;
        Drive->SetBlockMode(Drive->BlockMode, BlockSize);
        driveBlockSize_ = Drive->BlockSize;
        return Drive->Read(a, n, driveBlockSize_, buffer);
    }
    for (int i = 0; i < n; ++i) {
        const std::uint8_t* sub = buffer + static_cast<std::size_t>(i) * 2448 + 2352;
        std::uint8_t q[12] = {};
        // Bit 6 of each byte belongs to Q; the 96 bits are packed highest first into 12 bytes.
        // Byte 9, for example, lands in q[1] as 0x40.
        for (int bit = 0; bit < 96; ++bit)
            if (sub[bit] & 0x40)
                q[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
        const int absolute = BcdDigits(q[7]) * 4500 + BcdDigits(q[8]) * 75 + BcdDigits(q[9]);
        const int relative = BcdDigits(q[3]) * 4500 + BcdDigits(q[4]) * 75 + BcdDigits(q[5]);
        // Absolute disc time starts 150 frames before block 0, so 00:02:00 gives address 0.
        SubchannelMap[2 * (a + i)] = absolute - 150;
        SubchannelMap[2 * (a + i) + 1] = relative;
    }
    return true;
}

void TThreadReadCd::FillBlock(std::uint8_t* block, int address)
{
    std::memset(block, 0, static_cast<std::size_t>(driveBlockSize_));
    const int mode = Drive->BlockMode;
    // Without a data mode the block stays all zeros, which is silence for audio.
    if (!(mode & 0x30) || driveBlockSize_ < 2352)
        return;
    std::memset(block + 1, 0xFF, 10);
    // Address 16 gives 166 frames, so the header reads 00:02:16.
    const int frames = address + 150;
    block[12] = ToBcd(frames / 4500 % 100);
    block[13] = ToBcd(frames / 75 % 60);
    block[14] = ToBcd(frames % 75);
    block[15] = (mode & 0x38) == 0x10 ? 1 : 2;
}

// The address a belongs to the start of buffer_, and from counts blocks within it, so block i has
// address a + i.
void TThreadReadCd::FillAndMark(int a, int from, int count)
{
    for (int i = from; i < from + count; ++i) {
        FillBlock(buffer_ + static_cast<std::size_t>(i) * static_cast<std::size_t>(driveBlockSize_), a + i);
        MarkUnreadable(a + i);
    }
}

void TThreadReadCd::MarkUnreadable(int address)
{
    // A negative address would turn into a huge index when cast.
    if (address < 0)
        return;
    ErrMap.set(static_cast<std::uint32_t>(address));
    if (static_cast<std::uint32_t>(address) >= READ_ERROR_FILE_BYTES)
        return;
    // The table is made at the first bad block; one handed in with another size is replaced and
    // its marks are lost.
    if (ReadErrors.size() != READ_ERROR_FILE_BYTES)
        ReadErrors.assign(READ_ERROR_FILE_BYTES, 0);
    ReadErrors[static_cast<std::size_t>(address)] = 1;
}

bool TThreadReadCd::ReadOne(int address)
{
    if (Drive->Read(address, 1, driveBlockSize_, probe_))
        return true;
    ThreadLog("%s(%d) AspiSenseCode=0x%06x\n", kSource, __LINE__, static_cast<unsigned>(AspiSenseCode()));
    return false;
}

// Where the run of bad blocks that holds block ends: forward in growing steps to a
// readable block, then back to the first readable one after the run.
int TThreadReadCd::ProbeBadRun(int start)
{
    const int end = Address + Blocks;
    int b = start;
    // The steps double up to 512: from block 100 the probes fall on 132, 196, 324, 580, 1092,
    // unless a listed landing block lies nearer or the range ends.
    for (int step = 32;;) {
        if (b >= end || Terminated()) {
            ProbeAddress = 0;
            return end;
        }
        int candidate = std::min(b + step, end - 1);
        for (int landing : LandingList())
            if (landing > b && landing < b + step && landing < candidate)
                candidate = landing;
        // The last block of the range failed already: nothing readable follows.
        if (candidate <= b) {
            ProbeAddress = 0;
            return end;
        }
        b = candidate;
        ProbeAddress = b;
        if (ReadOne(b))
            break;
        step = std::min(step * 2, 512);
    }
    int result = start + 1;
    // Walks down from the readable block to the nearest bad one and returns the block after it.
    // Run fills everything before that unread, including readable blocks the big steps jumped
    // over.
    for (int x = b - 1; x > start; --x) {
        if (Terminated()) {
            result = end;
            break;
        }
        ProbeAddress = x;
        if (!ReadOne(x)) {
            result = x + 1;
            break;
        }
    }
    ProbeAddress = 0;
    return result;
}

// The transfer's bytes, packed, down-sampled and without leading silence, to the output.
bool TThreadReadCd::Store(int a, int n)
{
    // Both steps rewrite buffer_ in place, so they run once per transfer and in this order:
    // down-sampling needs the blocks already packed.
    int bytes = PackBlocks(n);
    bytes = DownSampled(bytes);
    const std::uint8_t* data = buffer_;
    if (skipping_) {
        int first = 0;
        while (first + 4 <= bytes && platform::GetLe32(data + first) == 0)
            first += 4;
        // An entirely silent transfer is dropped and the search for the first sound goes on with
        // the next one.
        if (first + 4 > bytes)
            return true;
        data += first;
        bytes -= first;
        skipping_ = false;
    }
    if (bytes <= 0 || !out_)
        return true;
    bool ok = true;
    if (BlockTable) {
        std::uint8_t record[RLE_MAX_RECORD];
        for (int i = 0; i < n && ok; ++i) {
            CompressSector(data + static_cast<std::size_t>(i) * static_cast<std::size_t>(BlockSize),
                           static_cast<std::size_t>(BlockSize), record);
            // The offset is taken before the write. A record's length is the low 12 bits of its
            // first word plus the 2 bytes of that word.
            BlockTable[a + i] = static_cast<std::uint32_t>(out_->Tell());
            ok = out_->Write(record, (platform::GetLe16(record) & 0xFFF) + 2u);
        }
    } else {
        ok = out_->Write(data, static_cast<DWORD>(bytes));
    }
    if (!ok) {
        ThreadStatus = READ_CANT_WRITE;
        return false;
    }
    written_ += static_cast<std::uint64_t>(bytes);
    // Silence is judged by whole transfers: one with any sound is kept to its end, while silent
    // ones count only if sound follows.
    if (IsWave && (!SkipSilence || HasSound(data, bytes)))
        kept_ = written_;
    return true;
}

// Blocks read larger than kept: a Mode 2 sub-header or the sub-channel goes.
int TThreadReadCd::PackBlocks(int n)
{
    const int ds = driveBlockSize_;
    if (BlockSize >= ds)
        return n * ds;
    // A difference of 8 means the extra bytes lie in front, as from 2336 to 2328; otherwise they
    // are cut from the end, as from 2448 to 2352.
    const int skip = ds - BlockSize == 8 ? 8 : 0;
    // Going upwards is required: each block moves to a lower or equal place, so no later block is
    // overwritten before its turn.
    for (int i = 0; i < n; ++i)
        std::memmove(buffer_ + static_cast<std::size_t>(i) * BlockSize, buffer_ + static_cast<std::size_t>(i) * ds + skip,
                     static_cast<std::size_t>(BlockSize));
    return n * BlockSize;
}

int TThreadReadCd::DownSampled(int bytes)
{
    const int f = DownSample;
    // Any other factor leaves the data unchanged.
    if (f != 2 && f != 3 && f != 4 && f != 6)
        return bytes;
    const int frames = bytes / 4;
    int out = 0;
    // Each group of f frames becomes one averaged frame; a block's 588 frames divide evenly by all
    // four factors. The write position never passes the read position, so one buffer is enough.
    for (int g = 0; g + f <= frames; g += f, ++out) {
        int left = 0, right = 0, count = 0;
        // Factor 6 averages only frames 0, 2 and 4 of its group, hence the separate count.
        for (int k = 0; k < f; k += f == 6 ? 2 : 1, ++count) {
            const std::uint8_t* frame = buffer_ + static_cast<std::size_t>(g + k) * 4;
            left += platform::GetLeI16(frame);
            right += platform::GetLeI16(frame + 2);
        }
        std::uint8_t* to = buffer_ + static_cast<std::size_t>(out) * 4;
        platform::PutLe16(to, static_cast<std::uint16_t>(static_cast<std::int16_t>(left / count)));
        platform::PutLe16(to + 2, static_cast<std::uint16_t>(static_cast<std::int16_t>(right / count)));
    }
    return out * 4;
}
