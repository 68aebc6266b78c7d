#pragma once
// TThreadWriteCd: writes one track to a recorder: the pre-gap (with the CD-TEXT of
// the lead-in on a blank disc), the body from a file or from a source drive, the
// post-gap, then the cache flush, the track's and the session's closing as asked.
#include "recording/discthread.h"

#include <cstdint>
#include <string>

class AITEMS;
class RVDrive;
class ZvFile;

// Mode bits.
enum : std::uint32_t {
    WRITE_FLUSH = 0x01,
    WRITE_CLOSE_TRACK = 0x02,
    WRITE_CLOSE_SESSION = 0x04,
    WRITE_FIRST_TRACK = 0x80,
    WRITE_LARGE_DISC = 0x10000000,   // the disc holds more than 450,000 blocks
};

// Status reasons (THREAD_FAILED | n).
enum : std::uint32_t {
    WRITE_REFUSED = 0x8001,
    WRITE_NO_SOURCE = 0x8002,
    WRITE_NO_FILE = 0x8004,
    WRITE_SOURCE_FAILED = 0x8005,
    WRITE_FILE_SHORT = 0x8006,
    WRITE_UNDERRUN = 0x8007,
    WRITE_FAILED = 0x8008,
    WRITE_FLUSH_FAILED = 0x8009,
    WRITE_CLOSE_TRACK_FAILED = 0x800A,
    WRITE_CLOSE_SESSION_FAILED = 0x800B,
    WRITE_MEDIUM_ERROR = 0x800E,
};

// True when a track's source file holds less than its header promises (a WAV file
// cut short): such a track cannot be written whole, and a write refuses it before
// it writes anything. Every writer asks this of each file before its first track.
bool TrackSourceShort(const std::string& file);
// The error a writer shows before its first track when a file of its audio list is
// so cut short, naming the file by its host path; empty when every file is whole.
std::string ShortTrackSourceText(const AITEMS& items);

class TThreadWriteCd : public TDiscThread {
public:
    TThreadWriteCd();
    ~TThreadWriteCd() override;

    void Clear();
    // An error status stays; only the end of a cancelled run replaces it.
    void SetStatus(std::uint32_t status) override;
    // The flush's time-out: 180 s, more on a disc above 450,000 blocks, never less.
    static int FlushTimeout(std::uint32_t mode, int blocks);
    // The R-W sub-channel bytes of a lead-in of blocks blocks carrying the packs
    // (18 bytes each, a zero byte after the last), cycled: 96 bytes a block.
    static std::string LeadInSymbols(const std::uint8_t* packs, int blocks);
    // The status of a failed write by its sense code, AspiError and block address:
    // the underrun class, a medium error, or another failure.
    static std::uint32_t FailureStatus(std::uint32_t sense, int error, int address);

    // Parameters.
    RVDrive* SrcDrive = nullptr;
    std::int32_t SrcAddress = 0;
    std::string File;
    ZvFile* SourceReader = nullptr;       // lent
    RVDrive* DstDrive = nullptr;
    std::int32_t WriteTrack = -1;         // -1: the drive's next writable track
    std::int32_t DstAddress = -1;         // -1: the next writable address; advanced
    std::int32_t Blocks = 0;              // 0: the source file's size
    std::int32_t PreGap = 0;
    std::int32_t PostGap = 0;
    std::uint32_t Mode = 0;
    const std::uint8_t* CdTextPacks = nullptr;

    // Taken from DstDrive when the run starts.
    std::int32_t BlockSize = 0;
    std::int32_t RawBlockSize = 0;
    std::uint8_t BlockMode = 0;

protected:
    void Execute() override;
    std::atomic<std::int32_t>& MessageFlag() override;

private:
    void Run();
    void Finish();
    bool WriteBodyFromFile();
    bool WriteBodyFromDrive();
    bool WriteGap(int count);
    bool WriteLeadIn();
    bool WriteCd(int address, int count, const std::uint8_t* data);
    bool FlushCache(int ms);
    void Underrun();
    void Pad();
    bool WaitDiscInfo(int seconds);
    bool Running() const { return ThreadStatus == THREAD_RUNNING && !Terminated(); }

    std::uint8_t buffer_[kBufferBytes] = {};
    std::uint8_t raw_[kBufferBytes] = {};
    std::uint32_t start_ = 0;
    int writeType_ = 0;
};
