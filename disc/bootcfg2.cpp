/*
 * Reads a floppy through a raw drive handle and writes it track by track to an image file. Open
 * has to succeed first, since it also fetches the geometry from which ReadSectors works out byte
 * offsets. A failed read leaves its error number in LastError, and ReadFloppyImage passes that on
 * with the position and a text. The first failure ends the copying and the partial image is
 * deleted.
 */
#include "disc/bootcfg2.h"

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/floppy.h"
#include "platform/fs.h"
#include "rvl/rvsys.h"

#include <cstring>

namespace {

// This counts the first attempt too, so a block of sectors is read at most three times.
const int kReadTries = 3;

// The faults a read on Windows 9x is tried again for; a drive that is not ready
// (0x15) is not among them.
bool IsPassingReadFault(std::int32_t error)
{
    switch (error) {
    case 0x05: case 0x17: case 0x19: case 0x1B: case 0x1D: case 0x1E: case 0x1F: return true;
    default: return false;
    }
}

} // namespace

bool RVDiskIo::Open(int drive)
{
    if (Handle >= 0) return false;
    if (drive >= 'a' && drive <= 'z') drive -= 'a' - 'A';
    // Letters and numbers end up as 1 to 26: 'b' becomes 'B', then 2. The two forms cannot clash,
    // since 'A' is 65.
    if (drive >= 'A' && drive <= 'Z') drive = drive - 'A' + 1;
    if (drive < 1 || drive > 26) return false;
    Handle = platform::OpenFloppy(drive);
    if (Handle < 0) {
        LastError = std::int32_t(platform::GetLastError());
        return false;
    }
    Drive = drive;
    // Zero forces a real query. Within 100 ms of an earlier one, GetDeviceParameters would return
    // early without filling SavedParameters for this drive.
    ParametersTime = 0;
    GetDeviceParameters(SavedParameters);
    return true;
}

// Can be called again at any time, as the destructor does: once Handle is -1 there is nothing left
// to close.
bool RVDiskIo::Close()
{
    if (Handle >= 0) {
        SetDeviceParameters(SavedParameters);
        Unlock();
        platform::CloseFloppy(Handle);
    }
    Handle = -1;
    Drive = -1;
    return true;
}

bool RVDiskIo::GetDeviceParameters(std::uint8_t* block)
{
    if (Handle < 0) return false;
    const std::uint32_t now = platform::GetTickCount();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms.
    if (ParametersTime != 0 && now - ParametersTime < 100) return true;
    ++Requests;
    platform::FloppyGeometry geometry;
    // If the query fails, the last known geometry stays in use, at first the 1.44 MB defaults, and
    // the call still returns true.
    if (platform::GetFloppyGeometry(Handle, geometry)) {
        sectorsPerTrack_ = geometry.sectorsPerTrack;
        heads_ = geometry.heads;
        bytesPerSector_ = geometry.bytesPerSector;
    }
    std::memset(Bpb, 0, sizeof Bpb);
    // Only the sector size, sectors per track and heads are filled in; the other bytes stay zero.
    // The caller's block gets the same bytes from offset 7 on.
    platform::PutLe16(Bpb, static_cast<std::uint16_t>(bytesPerSector_));
    Bpb[13] = std::uint8_t(sectorsPerTrack_);
    Bpb[15] = std::uint8_t(heads_);
    if (block) {
        std::memset(block, 0, 296);
        std::memcpy(block + 7, Bpb, sizeof Bpb);
    }
    // Zero means that no parameters were read yet, so a tick count of 0 is stored as 1.
    ParametersTime = now == 0 ? 1 : now;
    return true;
}

bool RVDiskIo::ReadSectors(int cylinder, int head, void* buffer, int sectors, int firstSector)
{
    if (Handle < 0 || sectors <= 0) return false;
    // Windows 9x asks the device its parameters before each read and reads a track
    // again after a passing fault of the medium.
    const bool win9x = RVIsWin9x();
    if (win9x && !GetDeviceParameters()) return false;
    // Sectors count from 0 here. Cylinder 1, head 1, sector 0 with 2 heads, 18 sectors and 512
    // bytes gives (1 * 2 + 1) * 18 * 512 = 27648.
    const std::int64_t at = (std::int64_t(cylinder) * heads_ + head) * sectorsPerTrack_ * bytesPerSector_ +
                            std::int64_t(firstSector) * bytesPerSector_;
    const std::size_t bytes = std::size_t(sectors) * std::size_t(bytesPerSector_);
    if (at < 0) {
        LastError = std::int32_t(platform::ERROR_INVALID_PARAMETER);
        return false;
    }
    for (int tries = 1;; ++tries) {
        ++Requests;
        if (platform::ReadFloppy(Handle, std::uint64_t(at), buffer, bytes)) break;
        LastError = std::int32_t(platform::GetLastError());
        // Outside Windows 9x the first fault ends the read. LastError keeps the fault of the last
        // attempt.
        if (!win9x || tries == kReadTries || !IsPassingReadFault(LastError)) return false;
    }
    // A good read renews the time, so the next read within 100 ms skips the parameter query.
    ParametersTime = platform::GetTickCount();
    return true;
}

bool ReadFloppyImage(int drive, const char* path, const std::function<bool(int, int)>& step,
                     FloppyReadFailure* failure)
{
    FloppyReadFailure local;
    FloppyReadFailure& f = failure ? *failure : local;
    // A struct left over from an earlier run must be cleared, since the loops below go on only
    // while its kind is NONE.
    f = FloppyReadFailure();
    auto fail = [&](FloppyReadFailure::Kind kind, const std::string& text) {
        f.kind = kind;
        f.text = text;
        return false;
    };
    RVDiskIo disk;
    if (!disk.Open(drive)) return fail(FloppyReadFailure::OPEN, "Error: Can't open the floppy drive");
    if (!disk.SetFormat(FLOPPY_FORMAT_144)) return fail(FloppyReadFailure::FORMAT, "Error: Can't set format");
    // The file is created only after the drive has opened, so a missing floppy drive leaves an
    // existing image untouched.
    const platform::HANDLE file = platform::CreateFile(path, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
    if (file == platform::INVALID_HANDLE_VALUE)
        return fail(FloppyReadFailure::FILE, std::string("Error: Can't open file ") + path);
    // One track is 18 * 512 = 9216 bytes, and 160 of them make up the image.
    std::uint8_t track[FLOPPY_SECTORS * FLOPPY_SECTOR_BYTES];
    for (int cylinder = 0; cylinder < FLOPPY_CYLINDERS && f.kind == FloppyReadFailure::NONE; ++cylinder) {
        for (int head = 0; head < FLOPPY_HEADS && f.kind == FloppyReadFailure::NONE; ++head) {
            const int position = cylinder * 2 + head;
            f.cylinder = cylinder;
            f.head = head;
            // The percentage counts the track about to be read: position 0 gives 0, 79 gives 50
            // and 159 gives 100.
            if (step && !step(position, (position * 100 + 100) / 160)) {
                fail(FloppyReadFailure::CANCELLED, "cancelled");
            } else if (!disk.ReadSectors(cylinder, head, track, FLOPPY_SECTORS, 0)) {
                f.code = disk.LastError;
                fail(FloppyReadFailure::READ, "Error reading cylinder " + std::to_string(cylinder) + ", head " +
                                                  std::to_string(head) + " (" + std::to_string(disk.LastError) + ")");
            } else if (!platform::WriteFile(file, track, sizeof track)) {
                fail(FloppyReadFailure::WRITE, std::string("Error: Can't write file ") + path);
            }
        }
    }
    // The file is closed before the delete below, because Windows does not delete a file that is
    // held open without sharing.
    platform::CloseHandle(file);
    disk.Close();
    if (f.kind != FloppyReadFailure::NONE) platform::DeleteFile(path);
    return f.kind == FloppyReadFailure::NONE;
}
