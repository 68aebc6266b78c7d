#pragma once
// Raw reading of a floppy drive ("\\.\A:"): the whole volume read as sectors in
// cylinder and head order. HALVERD_FLOPPY names the host device of drive A: (a device
// such as /dev/fd0 or /dev/sdX, or an image file); other drives are /dev/fd0 and
// /dev/fd1 for A: and B:. Failures leave a Windows error number in GetLastError; a
// read that fails in the drive gives the number the floppy controller reports.
#include "platform/winerror.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The host device behind a floppy drive (1 = A:).
std::string FloppyDevice(int drive);

struct FloppyGeometry {
    int sectorsPerTrack = 0;
    int heads = 0;
    int bytesPerSector = 0;
};

// Opens the drive (1 = A:) for reading; a handle of 0 or more, else -1.
int OpenFloppy(int drive);
// The geometry the device reports; false where it tells none (an image file).
bool GetFloppyGeometry(int floppy, FloppyGeometry& geometry);
enum : DWORD {
    ERROR_CRC = 23,   // a data error the controller's check found
};

// Reads all bytes at offset, or fails: ERROR_CANTREAD where the volume ends first,
// ERROR_NOT_READY without a disk, ERROR_CRC where the data cannot be read.
bool ReadFloppy(int floppy, std::uint64_t offset, void* buffer, std::size_t bytes);
// The floppy's faults as a test needs them: the next reads of any floppy fail with
// these error numbers, one each and in order, before reads reach the device again.
// An empty list takes pending faults away.
void SetFloppyReadFaults(std::vector<DWORD> errors);
bool CloseFloppy(int floppy);

} // namespace platform
