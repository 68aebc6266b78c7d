#pragma once
// TThreadReadInfo: reads the layout of the disc in a drive into a track table:
// sessions, tracks with their start, length, block mode, raw read size, pre-gap and
// gaps, the media catalogue number, each track's ISRC, the CD-TEXT and the volume
// name. With AdjustLengths the table is made ready for copying the disc.
#include "recording/discthread.h"

#include <cstdint>
#include <memory>

class CDTRACK;
class CDTRACKS;
class RVDrive;
class RVDriveDisc;

// Status reasons (THREAD_FAILED | n); THREAD_FAILED alone also means no drive or
// table, an unknown track count or a track length that cannot be.
enum : std::uint32_t {
    INFO_NOT_READY = 0x8001,
    INFO_BLANK = 0x8002,
    INFO_MODE2_UNREADABLE = 0x8003,
    INFO_NO_TOC = 0x8004,
};

// The blocks between a track's end and the next track of a copy's table beyond the
// pause a recorder puts there itself: 150 within a session, else the lead-out and
// lead-in between the sessions (11,400 after the first session, 6,900 after others).
int TrackGap(const CDTRACK& track, const CDTRACK& next);

class TThreadReadInfo : public TDiscThread {
public:
    // Starts at once.
    TThreadReadInfo(RVDrive* drive, bool adjustLengths, CDTRACKS* tracks);
    ~TThreadReadInfo() override;

    RVDrive* Drive;
    CDTRACKS* Tracks;
    bool AdjustLengths;
    int MaxTrack = 100;
    std::atomic<int> TrackCount{0};
    std::atomic<int> TracksRead{0};

protected:
    void Execute() override;
    std::atomic<std::int32_t>& MessageFlag() override;

private:
    void Run();
    bool ReadTrack(int number, const std::uint8_t* descriptor, CDTRACK& track);
    bool Readable(int address, int mode, int size);
    void AdjustMode2Length(CDTRACK& track);
    void ComputeGaps();
    void ReadVolumeName();

    std::unique_ptr<RVDriveDisc> disc_;
    std::uint8_t fullToc_[5449] = {};
    std::uint8_t block_[5 * 2448] = {};
};
