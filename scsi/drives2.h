#pragma once
// The TOC back-end that every drive object owns: sessions, tracks and capacity
// from READ TOC formats 0, 2 and 3, the real end of a track probed by reading, the
// vendor speed page and the block length of drives that are not MMC recorders.
// Also a fixed list of drive pointers that forms use to hold a selection.
#include <cstdint>
#include <vector>

class RVDrive;

class RVScsi2 {
public:
    explicit RVScsi2(RVDrive* drive);
    void InvalidateCache() {}

    bool IsClosedLastSession();
    bool IsDiscClosed();
    int GetSessionStart(int session);
    int GetTrackStart(int track);
    int GetTrackLength(int track);
    bool ProbeTrackEnd(int start, int length, int blockSize);
    int GetUsedBlocks();
    int GetFreeBlocks();

    bool GetReadSpeeds(std::vector<int>& speeds);
    bool GetSpeedPage(int& speed);
    bool SetSpeed(int speed);

    bool SetBlockMode();
    bool SetBlockLength(int length);

private:
    bool LearnSpeedForm(const std::uint8_t* page);
    // The B0 descriptor of the last session, copied; false when there is none.
    bool LastSessionB0(std::uint8_t* b0, int& lastSession);

    RVDrive* drive_;
    int speedForm_ = 0;        // 0 unknown, 2 byte 2, 3 high nibble of byte 3, 4 unusable
    std::uint8_t endProbe_ = 0;
    std::uint8_t blockMode_;
};

// Up to 32 drives, not owned.
class RVDrives {
public:
    enum : int { kCapacity = 32 };
    RVDrives() = default;
    ~RVDrives() = default;
    void Add(RVDrive* drive);
    RVDrive* Get(int index) const;
    int Count() const { return count_; }

private:
    RVDrive* drives_[kCapacity] = {};
    int count_ = 0;
};
