#pragma once
// The vendor back-end of the one pre-MMC recorder the suite drives (DriveType
// 0x0501): the PMA and next writable addresses asked of the drive, block length,
// write mode, test write and speed through vendor mode pages, the track layout as
// sub-code records with address limits, fixation, freezing, laser calibration and
// the buffer. Its drive object creates it and forwards to it.
#include <cstdint>
#include <vector>

class RVDrive;
struct RVWItems;

class RVTeac {
public:
    explicit RVTeac(RVDrive* drive);
    void InvalidateCache();

    // Mode pages.
    bool ModeSense(int page, void* buffer, int length);
    bool ModeSelect(const void* page, int length);
    bool SetBlockLength(int size);
    bool SetBlockMode();
    bool SetWriteMode();
    bool SetTestWrite(bool on);
    bool GetCapabilities(void* buffer, int length);

    // Speeds in KB/s.
    int GetReadSpeed();
    int GetWriteSpeed();
    bool SetSpeed(int speed);
    bool CheckWriteSpeed(int speed);
    bool GetWriteSpeeds(std::vector<int>& speeds);
    bool GetReadSpeeds(std::vector<int>& speeds);

    // Disc and PMA.
    bool ReadPma(void* buffer, int length);
    bool ReadCapacity(void* buffer, bool capacityForm);
    int GetUsedBlocks();
    int GetFreeBlocks();
    int GetPmaLastAddress();
    int GetTocLastAddress();
    int GetPmaLastTrack();
    int GetTocLastTrack();
    int GetLastTrack();
    int GetNextWritableTrack();
    int GetTrackStart(int track);
    int GetTrackLength(int track);
    int GetTrackBlockMode(int track);
    bool IsDataTrack(int track);
    bool IsAudioTrack(int track);
    bool IsBlankDisc();
    bool IsDiscClosed();
    bool IsClosedLastSession();
    bool AreTracksClosed();
    bool IsDamagedDisc();
    bool ReloadDiscInfo();
    bool IsTrayClosed();
    int GetBufferSize();
    int GetBufferGauge();

    // Next writable addresses.
    int GetNextWritableAddressAt(int address);
    int GetPmaNextWritableAddress();
    int GetTocNextWritableAddress();
    int GetNextWritableAddress();

    // Writing (teac_write.cpp).
    bool SetSubcode(const RVWItems* items);
    bool PreWrite(int track, int address, int blocks);
    bool PostWrite(int track, int address, int blocks);
    bool WriteTrack(int track, int address, int blocks);
    bool CloseTrack(int track);
    bool CloseSession();
    bool Freeze(bool closeDisc);
    bool FixateTrack();
    bool PowerCalibration(bool force);
    bool FlushCache();
    bool SetLimit(int start, int count);
    bool SendSubcode(const void* data, int length);

    // One vendor command; true when it ended without sense.
    bool Send(const std::uint8_t* cdb, int cdbLength, int direction, void* data, std::uint32_t bytes, int seconds);
    enum { kNoData = 0, kIn = 1, kOut = 2 };

private:
    // The PMA entry (10 bytes) of a track in the cached PMA, or null.
    const std::uint8_t* PmaEntry(int track);
    bool Valid(std::uint32_t stamp);
    int Control() const;
    bool SendRecord(int flag, int control, int track, int index, const char* logPrefix);
    int NextWritableAfter(int last, const char* source, int& cache, std::uint32_t& stamp);
    // The limit and record of a track's own range, after 0xE4.
    bool LimitTrack(int track, int address, int blocks, int control);

    RVDrive* drive_;
    std::uint16_t deviceId_;
    bool prepared_ = false;
    int track_ = -1;
    int address_ = -1;
    int size_ = -1;
    std::uint8_t pma_[1200] = {};
    std::uint32_t pmaStamp_ = 0;
    int nwa_ = -1;
    int nwaAsked_ = 0;
    std::uint32_t nwaStamp_ = 0;
    int pmaNwa_ = -1;
    std::uint32_t pmaNwaStamp_ = 0;
    int tocNwa_ = -1;
    std::uint32_t tocNwaStamp_ = 0;
    std::uint8_t modeHeader_[12] = {};
    int bufferBlocks_ = 0;
    int speed_ = 706;
};

// Addresses in the PMA and sub-code tables: BCD bytes with each nibble kept to 9.
int TeacBcd(std::uint8_t value);
std::uint8_t TeacToBcd(int value);
