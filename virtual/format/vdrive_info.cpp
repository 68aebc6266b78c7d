/*
 * Copies the 1024-byte little-endian record into typed fields and back. Read also keeps the raw
 * bytes in image_, and Write lays that image down first and the fields over it, so a record read
 * and written unchanged comes back byte for byte, gaps included. The two routines list the same
 * offsets and must be changed together. The path accessors work on the byte arrays that both
 * routines copy whole.
 */
#include "virtual/format/vdrive_info.h"

#include "platform/byteorder.h"
#include "virtual/format/text_fields.h"

#include <cstring>

using namespace vdformat;

VDriveInfo::VDriveInfo() = default;

void VDriveInfo::Read(const std::uint8_t* r)
{
    std::memcpy(image_.data(), r, Size);
    RecordSize = platform::GetLe16(r + 0);
    Version = platform::GetLe16(r + 2);
    Mode = platform::GetLe16(r + 4);
    DriveCount = r[8];
    EmulationMode = r[9];
    SerialReportPort = r[16];
    SerialReportLevel = r[17];
    ParallelReportPort = r[18];
    ParallelReportLevel = r[19];
    BeepReportLevel = r[20];
    // Held signed: byte 255 becomes -1 here, and the cast in Write makes it 255 again.
    PrintfEnabled = static_cast<std::int8_t>(r[21]);
    TraceCount = platform::GetLeI32(r + 24);
    TraceLimit = platform::GetLeI32(r + 28);
    // The full 260 bytes are taken, with whatever follows the NUL; the text is cut out only in
    // GetPath.
    std::memcpy(Path.data(), r + 32, PathBytes);
    Status = platform::GetLe16(r + 292);
    ErrorCode = platform::GetLe32(r + 300);
    std::memcpy(WaveFile.data(), r + 320, PathBytes);
    AudioRequest = r[583];
    PlayAddress = platform::GetLeI32(r + 584);
    PlayCount = platform::GetLeI32(r + 588);
    PlayOffset = platform::GetLeI32(r + 592);
    std::memcpy(Volume.data(), r + 596, Volume.size());
    ReadTick = platform::GetLe32(r + 612);
    LastReadAddress = platform::GetLeI32(r + 616);
    WatchBegin = platform::GetLeI32(r + 620);
    WatchEnd = platform::GetLeI32(r + 624);
    WatchBeginTick = platform::GetLe32(r + 628);
    WatchEndTick = platform::GetLe32(r + 632);
    TrackHeadTick = platform::GetLe32(r + 636);
    TrackTailTick = platform::GetLe32(r + 640);
    // 1024 - 676 = 348 bytes, which run exactly to the end of the record.
    std::memcpy(DriverText.data(), r + DriverTextOffset, DriverText.size());
}

void VDriveInfo::Write(std::uint8_t* r) const
{
    // Must come first: after the fields it would overwrite them with the values last read, or with
    // zeros if nothing was read.
    std::memcpy(r, image_.data(), Size);
    platform::PutLe16(r + 0, RecordSize);
    platform::PutLe16(r + 2, Version);
    platform::PutLe16(r + 4, Mode);
    r[8] = DriveCount;
    r[9] = EmulationMode;
    r[16] = SerialReportPort;
    r[17] = SerialReportLevel;
    r[18] = ParallelReportPort;
    r[19] = ParallelReportLevel;
    r[20] = BeepReportLevel;
    r[21] = static_cast<std::uint8_t>(PrintfEnabled);
    platform::PutLe32(r + 24, TraceCount);
    platform::PutLe32(r + 28, TraceLimit);
    std::memcpy(r + 32, Path.data(), PathBytes);
    platform::PutLe16(r + 292, Status);
    platform::PutLe32(r + 300, ErrorCode);
    std::memcpy(r + 320, WaveFile.data(), PathBytes);
    r[583] = AudioRequest;
    platform::PutLe32(r + 584, PlayAddress);
    platform::PutLe32(r + 588, PlayCount);
    platform::PutLe32(r + 592, PlayOffset);
    std::memcpy(r + 596, Volume.data(), Volume.size());
    platform::PutLe32(r + 612, ReadTick);
    platform::PutLe32(r + 616, LastReadAddress);
    platform::PutLe32(r + 620, WatchBegin);
    platform::PutLe32(r + 624, WatchEnd);
    platform::PutLe32(r + 628, WatchBeginTick);
    platform::PutLe32(r + 632, WatchEndTick);
    platform::PutLe32(r + 636, TrackHeadTick);
    platform::PutLe32(r + 640, TrackTailTick);
    std::memcpy(r + DriverTextOffset, DriverText.data(), DriverText.size());
}

namespace {

// A path field keeps its terminator: 259 bytes at the most.
bool SetPathField(std::array<std::uint8_t, VDriveInfo::PathBytes>& field, const std::string& path)
{
    if (path.size() >= field.size())
        return false;
    // The zero fill removes the tail of a longer earlier path, which would otherwise stay in the
    // record.
    PutText(field.data(), field.size(), path);
    return true;
}

} // namespace

// A field of 260 bytes without a NUL yields its first 259.
std::string VDriveInfo::GetPath() const { return GetText(Path.data(), PathBytes - 1); }
bool VDriveInfo::SetPath(const std::string& path) { return SetPathField(Path, path); }
std::string VDriveInfo::GetWaveFile() const { return GetText(WaveFile.data(), PathBytes - 1); }
bool VDriveInfo::SetWaveFile(const std::string& path) { return SetPathField(WaveFile, path); }
