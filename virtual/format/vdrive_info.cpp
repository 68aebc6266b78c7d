#include "virtual/format/vdrive_info.h"

#include "virtual/format/le_bytes.h"

#include <cstring>

using namespace vdformat;

VDriveInfo::VDriveInfo() = default;

void VDriveInfo::Read(const std::uint8_t* r)
{
    std::memcpy(image_.data(), r, Size);
    RecordSize = GetU16(r + 0);
    Version = GetU16(r + 2);
    Mode = GetU16(r + 4);
    DriveCount = r[8];
    EmulationMode = r[9];
    SerialReportPort = r[16];
    SerialReportLevel = r[17];
    ParallelReportPort = r[18];
    ParallelReportLevel = r[19];
    BeepReportLevel = r[20];
    PrintfEnabled = static_cast<std::int8_t>(r[21]);
    TraceCount = GetI32(r + 24);
    TraceLimit = GetI32(r + 28);
    std::memcpy(Path.data(), r + 32, PathBytes);
    Status = GetU16(r + 292);
    ErrorCode = GetU32(r + 300);
    std::memcpy(WaveFile.data(), r + 320, PathBytes);
    AudioRequest = r[583];
    PlayAddress = GetI32(r + 584);
    PlayCount = GetI32(r + 588);
    PlayOffset = GetI32(r + 592);
    std::memcpy(Volume.data(), r + 596, Volume.size());
    ReadTick = GetU32(r + 612);
    LastReadAddress = GetI32(r + 616);
    WatchBegin = GetI32(r + 620);
    WatchEnd = GetI32(r + 624);
    WatchBeginTick = GetU32(r + 628);
    WatchEndTick = GetU32(r + 632);
    TrackHeadTick = GetU32(r + 636);
    TrackTailTick = GetU32(r + 640);
    std::memcpy(DriverText.data(), r + DriverTextOffset, DriverText.size());
}

void VDriveInfo::Write(std::uint8_t* r) const
{
    std::memcpy(r, image_.data(), Size);
    PutU16(r + 0, RecordSize);
    PutU16(r + 2, Version);
    PutU16(r + 4, Mode);
    r[8] = DriveCount;
    r[9] = EmulationMode;
    r[16] = SerialReportPort;
    r[17] = SerialReportLevel;
    r[18] = ParallelReportPort;
    r[19] = ParallelReportLevel;
    r[20] = BeepReportLevel;
    r[21] = static_cast<std::uint8_t>(PrintfEnabled);
    PutI32(r + 24, TraceCount);
    PutI32(r + 28, TraceLimit);
    std::memcpy(r + 32, Path.data(), PathBytes);
    PutU16(r + 292, Status);
    PutU32(r + 300, ErrorCode);
    std::memcpy(r + 320, WaveFile.data(), PathBytes);
    r[583] = AudioRequest;
    PutI32(r + 584, PlayAddress);
    PutI32(r + 588, PlayCount);
    PutI32(r + 592, PlayOffset);
    std::memcpy(r + 596, Volume.data(), Volume.size());
    PutU32(r + 612, ReadTick);
    PutI32(r + 616, LastReadAddress);
    PutI32(r + 620, WatchBegin);
    PutI32(r + 624, WatchEnd);
    PutU32(r + 628, WatchBeginTick);
    PutU32(r + 632, WatchEndTick);
    PutU32(r + 636, TrackHeadTick);
    PutU32(r + 640, TrackTailTick);
    std::memcpy(r + DriverTextOffset, DriverText.data(), DriverText.size());
}

namespace {

// A path field keeps its terminator: 259 bytes at the most.
bool SetPathField(std::array<std::uint8_t, VDriveInfo::PathBytes>& field, const std::string& path)
{
    if (path.size() >= field.size())
        return false;
    PutText(field.data(), field.size(), path);
    return true;
}

} // namespace

std::string VDriveInfo::GetPath() const { return GetText(Path.data(), PathBytes - 1); }
bool VDriveInfo::SetPath(const std::string& path) { return SetPathField(Path, path); }
std::string VDriveInfo::GetWaveFile() const { return GetText(WaveFile.data(), PathBytes - 1); }
bool VDriveInfo::SetWaveFile(const std::string& path) { return SetPathField(WaveFile, path); }
