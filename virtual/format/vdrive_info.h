#pragma once
// The 1024-byte drive information record a virtual drive and the programs exchange
// with the vendor commands 0xE8 and 0xE9. Fields are read and written at their
// offsets; the bytes between them are kept as read.
#include <array>
#include <cstdint>
#include <string>

class VDriveInfo {
public:
    static constexpr std::size_t Size = 1024;
    static constexpr std::uint16_t CurrentVersion = 28;
    static constexpr std::size_t PathBytes = 260;
    static constexpr std::size_t DriverTextOffset = 676;

    // Status bits.
    enum : std::uint16_t {
        STATUS_LOADED = 0x0001,
        STATUS_LOCKED = 0x0002,
        STATUS_EMPTY_REQUEST = 0x0004,
        STATUS_READ_ACTIVITY = 0x0010,
        STATUS_WRITE_ACTIVITY = 0x0020,
        STATUS_TEST_WRITE = 0x0040,
    };

    // A new record: zero apart from Size, Version and PrintfEnabled 255.
    VDriveInfo();
    void Read(const std::uint8_t* record);   // Size bytes
    void Write(std::uint8_t* record) const;  // Size bytes

    // Texts of the two path fields, never more than 259 bytes; SetPath refuses (false,
    // field unchanged) a longer text.
    std::string GetPath() const;
    bool SetPath(const std::string& path);
    std::string GetWaveFile() const;
    bool SetWaveFile(const std::string& path);

    std::uint16_t RecordSize = Size;   // 0
    std::uint16_t Version = CurrentVersion;  // 2
    std::uint16_t Mode = 0;            // 4
    std::uint8_t DriveCount = 0;       // 8
    std::uint8_t EmulationMode = 0;    // 9
    std::uint8_t SerialReportPort = 0; // 16
    std::uint8_t SerialReportLevel = 0;
    std::uint8_t ParallelReportPort = 0;
    std::uint8_t ParallelReportLevel = 0;
    std::uint8_t BeepReportLevel = 0;  // 20
    std::int8_t PrintfEnabled = -1;    // 21: 255 in a new record
    std::int32_t TraceCount = 0;       // 24
    std::int32_t TraceLimit = 0;       // 28
    std::array<std::uint8_t, PathBytes> Path{};      // 32
    std::uint16_t Status = 0;          // 292
    std::uint32_t ErrorCode = 0;       // 300
    std::array<std::uint8_t, PathBytes> WaveFile{};  // 320
    std::uint8_t AudioRequest = 0;     // 583
    std::int32_t PlayAddress = 0;      // 584
    std::int32_t PlayCount = 0;        // 588
    std::int32_t PlayOffset = 0;       // 592
    std::array<std::uint8_t, 4> Volume{};  // 596
    std::uint32_t ReadTick = 0;        // 612
    std::int32_t LastReadAddress = 0;  // 616
    std::int32_t WatchBegin = 0;       // 620
    std::int32_t WatchEnd = 0;         // 624
    std::uint32_t WatchBeginTick = 0;  // 628
    std::uint32_t WatchEndTick = 0;    // 632
    std::uint32_t TrackHeadTick = 0;   // 636
    std::uint32_t TrackTailTick = 0;   // 640
    std::array<std::uint8_t, Size - DriverTextOffset> DriverText{};  // 676

private:
    std::array<std::uint8_t, Size> image_{};   // bytes no field covers
};
