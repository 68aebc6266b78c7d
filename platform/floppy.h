#pragma once
// Raw reading of a floppy drive ("\\.\A:"): the whole volume read as sectors in
// cylinder and head order. HALVERD_FLOPPY names the host device of drive A: (a device
// such as /dev/fd0 or /dev/sdX, or an image file); other drives are /dev/fd0 and
// /dev/fd1 for A: and B:. Failures leave a Windows error number in GetLastError.
#include <cstddef>
#include <cstdint>
#include <string>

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
// Reads all bytes at offset, or fails (ERROR_CANTREAD where the volume ends first).
bool ReadFloppy(int floppy, std::uint64_t offset, void* buffer, std::size_t bytes);
bool CloseFloppy(int floppy);

} // namespace platform
