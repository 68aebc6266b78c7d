#pragma once
// TThreadReadCd: reads a range of blocks from a drive into a file (a WAV file with a
// 46-byte header when the name ends in ".WAV"), into a file lent by the caller, or
// only into its buffer. Unreadable blocks are handled by ErrorMode and marked in the
// thread's error map; a filled data block carries a sync pattern and its header.
#include "recording/discthread.h"
#include "virtual/format/vd_err_map.h"

#include <cstdint>
#include <string>
#include <vector>

class RVDrive;
class RVFile;

// ErrorMode, low five bits; the three high bits stay when the mode changes itself.
enum : std::uint8_t {
    READ_ERROR_STOP = 1,          // a failed transfer ends the run (0x8004)
    READ_ERROR_FILL_SKIP = 2,     // fill each bad block; a run above 32 switches to 8
    READ_ERROR_FILL = 4,          // fill each bad block and go on
    READ_ERROR_SKIP = 8,          // fill the rest of a bad transfer, probe for the run's end
    READ_ERROR_FILL_REST = 16,    // from the first bad block on, fill without reading
};

// Status reasons (THREAD_FAILED | n).
enum : std::uint32_t {
    READ_NO_SOURCE = 0x8001,
    READ_CANT_CREATE = 0x8003,
    READ_FAILED = 0x8004,
    READ_CANT_WRITE = 0x8005,
};

inline constexpr int WAV_HEADER_BYTES = 46;

class TThreadReadCd : public TDiscThread {
public:
    TThreadReadCd();
    ~TThreadReadCd() override;

    // Parameters to the state of a new object.
    void Clear();
    // The 46-byte header of a CD audio wave holding dataLength bytes.
    static void MakeWaveHeader(std::uint8_t* header, std::uint32_t dataLength, int downSample = 1);

    // Parameters.
    RVDrive* Drive = nullptr;
    std::int32_t Address = 0;
    std::int32_t Blocks = 0;
    std::int32_t BlockSize = 0;           // 0: the drive's
    std::string File;                     // empty: none
    RVFile* OutputFile = nullptr;         // lent, used without File, never closed here
    std::uint8_t ErrorMode = READ_ERROR_STOP;
    bool SkipSilence = false;
    // Pairs by block address: the absolute and the track-relative address read from
    // the Q sub-channel.
    std::int32_t* SubchannelMap = nullptr;
    // By block address: where each block's compressed record starts in the output.
    std::uint32_t* BlockTable = nullptr;
    std::int32_t DownSample = 1;          // WAV keeps one frame of 2, 3, 4 or 6

    // Results.
    VDErrMap ErrMap;
    // One byte per block address from 0, set to 1 for every block the run filled
    // because it could not be read; empty while no block was filled. The caller may
    // hand in what earlier runs gathered.
    std::vector<std::uint8_t> ReadErrors;
    std::atomic<std::int32_t> ProbeAddress{0};
    // Blocks read again one by one after a transfer failed.
    std::atomic<std::int32_t> Retries{0};
    std::atomic<std::uint32_t> TransferTime{0};
    bool IsWave = false;

protected:
    void Execute() override;
    std::atomic<std::int32_t>& MessageFlag() override;

private:
    bool Run();
    bool OpenOutput();
    void CloseOutput();
    // One transfer with the error handling: the count handled, 0 on failure.
    int ReadChunk(int address, int count);
    bool ReadBlocks(int address, int count, std::uint8_t* buffer);
    void FillBlock(std::uint8_t* buffer, int address);
    void FillAndMark(int address, int from, int count);
    void MarkUnreadable(int address);
    int ProbeBadRun(int block);
    bool ReadOne(int address);
    bool Store(int address, int count);
    int PackBlocks(int count);
    int DownSampled(int bytes);
    void SetMode(int mode) { ErrorMode = static_cast<std::uint8_t>((ErrorMode & 0xE0) | mode); }
    int Mode() const { return ErrorMode & 0x1F; }

    std::uint8_t buffer_[kBufferBytes] = {};
    std::uint8_t probe_[2448] = {};
    RVFile* out_ = nullptr;
    bool ownFile_ = false;
    int driveBlockSize_ = 0;
    int skipTo_ = 0;
    bool skipping_ = false;
    std::uint64_t written_ = 0;
    std::uint64_t kept_ = 0;
};
