#pragma once
// The floppy a bootable disc's El Torito image comes from: raw reading of the floppy
// drive, and making the 1.44 MB image file from it. The volume is only ever read,
// never locked.
#include <cstdint>
#include <functional>
#include <string>

enum : int {
    FLOPPY_CYLINDERS = 80,
    FLOPPY_HEADS = 2,
    FLOPPY_SECTORS = 18,
    FLOPPY_SECTOR_BYTES = 512,
    FLOPPY_IMAGE_BYTES = FLOPPY_CYLINDERS * FLOPPY_HEADS * FLOPPY_SECTORS * FLOPPY_SECTOR_BYTES,   // 1,474,560
    FLOPPY_FORMAT_144 = 3,
};

class RVDiskIo {
public:
    RVDiskIo() = default;
    ~RVDiskIo() { Close(); }
    RVDiskIo(const RVDiskIo&) = delete;
    RVDiskIo& operator=(const RVDiskIo&) = delete;

    // A drive letter ('A') or number (1 = A:). False when already open.
    bool Open(int drive);
    bool Close();
    bool Unlock() { return true; }   // nothing was locked
    bool GetDeviceParameters(std::uint8_t* block = nullptr);
    bool SetDeviceParameters(const std::uint8_t*) { return true; }
    bool SetFormat(int) { return true; }   // the device keeps its own format
    bool ReadSectors(int cylinder, int head, void* buffer, int sectors, int firstSector);

    int Drive = -1;
    int Handle = -1;
    std::uint32_t ParametersTime = 0;
    std::uint8_t Bpb[31] = {};
    std::uint8_t SavedParameters[296] = {};
    std::int32_t LastError = 0;   // a Windows error number
    // Device requests issued, parameter reads and reads (a parameter read within 100 ms
    // reuses the last one).
    int Requests = 0;

private:
    int bytesPerSector_ = FLOPPY_SECTOR_BYTES;
    int sectorsPerTrack_ = FLOPPY_SECTORS;
    int heads_ = FLOPPY_HEADS;
};

// Why a floppy could not be read into an image file.
struct FloppyReadFailure {
    enum Kind { NONE, OPEN, FORMAT, FILE, READ, WRITE, CANCELLED } kind = NONE;
    int cylinder = 0;
    int head = 0;
    std::int32_t code = 0;   // the drive's last error after a failed read
    std::string text;
};

// Reads the floppy of a drive track by track into an image file. step(position,
// percent) is called before each of the 160 tracks and returns false to cancel.
// On failure or cancel no image file is left; failure (when given) says why.
bool ReadFloppyImage(int drive, const char* path, const std::function<bool(int, int)>& step,
                     FloppyReadFailure* failure);
