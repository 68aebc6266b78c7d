#pragma once
// The estimate of how many seconds a write will take, shown by the write dialogs.
// The caller sets the members between construction and GetTime.
#include <cstdint>

class RVDrive;

class RVGetProgressTime {
public:
    explicit RVGetProgressTime(RVDrive* drive);
    ~RVGetProgressTime() = default;
    int GetTime();

    RVDrive* Drive;
    std::uint8_t Closing = 1;
    int BlockCount = 0;
    int StartSession = 1;
    int SessionCount = 0;
    int TrackCount = 0;
    int Speed = 1;             // a factor, or KB/s from 176 on
    std::uint8_t WriteType = 0;
    std::uint8_t TestWrite = 0;
    std::uint8_t Rewritable = 0;
};
