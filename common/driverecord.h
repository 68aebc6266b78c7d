#pragma once
// The record that remembers a CD drive's letter between runs ("Drive%d", 128 bytes,
// one per drive of the drive list), and the drive list as the settings see it.
#include <array>
#include <cstdint>
#include <string>

struct DriveRecord {
    enum : int { Size = 128, IdentSize = 32 };

    std::uint32_t DeviceId = 0;
    std::uint32_t Letter = 0;                  // character code, 0 when none
    char Ident[IdentSize] = {};               // identification text from INQUIRY
    std::uint16_t WriteSpeed = 0;              // KB/s
    std::uint16_t ReadSpeed = 0;               // KB/s

    // Field by field, little-endian; the rest of the 128 bytes is zero.
    std::array<std::uint8_t, Size> Encode() const;
    // From a value of exactly Size bytes.
    bool Decode(const std::uint8_t* data, int size);
    void SetIdent(const std::string& text);
};

// One CD drive as the settings and the development window use it. The drive list of
// the SCSI layer stands behind it.
class SettingsDrive {
public:
    virtual ~SettingsDrive() = default;
    virtual std::uint16_t GetDeviceId() = 0;
    virtual int GetDriveLetter() = 0;
    virtual void SetDriveLetter(int letter) = 0;
    // The identification text of the drive's INQUIRY data.
    virtual std::string GetIdent() = 0;
    virtual int GetWriteSpeed() = 0;
    virtual int GetReadSpeed() = 0;
    virtual int GetUsedBlocks() = 0;
    // One 2048-byte block.
    virtual bool Read(int block, void* buffer) = 0;
};

class SettingsDriveList {
public:
    virtual ~SettingsDriveList() = default;
    virtual int Count() = 0;
    virtual SettingsDrive* Item(int index) = 0;
    virtual SettingsDrive* FindByDeviceId(std::uint16_t deviceId) = 0;
    virtual SettingsDrive* FindByName(const char* name) = 0;
};

// The program's drive list; null until the program has one.
extern SettingsDriveList* TheSettingsDrives;

// Restores the letters of the drives from the records "Drive0" on (see the cpp).
void LoadDriveRecords();
// One record per drive, named by its index.
void SaveDriveRecords();
