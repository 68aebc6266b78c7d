#pragma once
// The MMC recorder back-end of a drive object: speeds through page 2A and SET CD
// SPEED, the disc and track information caches, the write parameters page, cue
// sheets, power calibration, flushing, closing tracks and sessions, the buffer
// gauge and the disc-state questions of a recorder.
#include <cstdint>
#include <vector>

class RVDrive;

// The track layout of one write, filled by the write dialogs. Start is the LBA of
// a track's index 1; cue sheet times count frames from 00:00:00 (LBA + 150).
struct RVWItem {
    std::int32_t Track = 0;          // the low byte is used
    std::uint8_t BlockMode = 0;
    std::int32_t Start = 0;
    std::int32_t Length = 0;         // blocks
    char Isrc[13] = {};              // 12 characters, or empty
};

struct RVWItems {
    enum { kMaxItems = 100 };
    std::int32_t BeginAddress = 0;
    std::uint32_t Count = 0;
    RVWItem Items[kMaxItems];
    std::uint8_t CdText = 0;         // CD-TEXT in the lead-in
    char Mcn[14] = {};               // the media catalogue number, 13 digits, or empty
};

class RVScsi3 {
public:
    explicit RVScsi3(RVDrive* drive);
    ~RVScsi3();
    RVScsi3(const RVScsi3&) = delete;
    RVScsi3& operator=(const RVScsi3&) = delete;

    void InvalidateCache();
    bool ReadDiscInformation(void* buffer = nullptr);    // 162 bytes
    bool ReloadDiscInfo();
    bool ReadTrackInformation(int track, void* buffer = nullptr);   // 28 bytes

    int GetWriteSpeed();
    int GetReadSpeed();
    bool SetSpeed(int value);
    bool SetWriteSpeed(int factor);
    bool GetWriteSpeeds(std::vector<int>& speeds);
    bool GetReadSpeeds(std::vector<int>& speeds);
    bool CanReadAudio();

    // Writing.
    bool WriteParameters();
    bool PowerCalibration(const void* table, int length);
    bool SendCueSheet(const RVWItems* items);
    bool FlushCache(int ms);
    bool CloseTrack(int track);
    bool CloseSession();
    int GetBufferGauge();
    void SetUnderrunProtection(bool on) { underrun_ = on ? 1 : 0; }
    // The switch; until it is set, what the drive reports.
    bool UnderrunProtection();

    // Disc state.
    int GetNextWritableAddress();
    int GetNextWritableTrack();
    int GetFreeBlocks();
    int GetUsedBlocks();
    bool IsDamagedDisc();
    bool IsBlankDisc();
    bool IsClosedLastSession();
    bool AreTracksClosed();
    bool IsDiscClosed();
    bool IsErasableDisc();
    bool IsTrackDamaged(int track);
    bool IsDataTrack(int track);
    bool IsAudioTrack(int track);
    int GetLastTrack();
    int GetTrackStart(int track);
    int GetTrackLength(int track);
    int GetTrackBlockMode(int track);

private:
    int CurrentSpeed(int offset);
    bool ListSpeeds(std::vector<int>& speeds, int maximumOffset, bool write);
    bool ReadFresh(bool disc, int track);

    RVDrive* drive_;
    std::uint8_t discInfo_[162] = {};
    std::uint32_t discStamp_ = 0;
    std::uint8_t trackInfo_[28] = {};
    std::uint32_t trackStamp_ = 0;
    int trackNumber_ = 0;
    int savedInactivity_ = -1;
    int underrun_ = -1;              // -1: the drive's own answer, asked when first needed
};
