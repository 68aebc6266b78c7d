#pragma once
// The MMC recorder back-end of a drive object: speeds through page 2A and SET CD
// SPEED, and what page 2A says the drive can do.
#include <vector>

class RVDrive;

class RVScsi3 {
public:
    explicit RVScsi3(RVDrive* drive);
    ~RVScsi3();
    RVScsi3(const RVScsi3&) = delete;
    RVScsi3& operator=(const RVScsi3&) = delete;

    void InvalidateCache();

    int GetWriteSpeed();
    int GetReadSpeed();
    bool SetSpeed(int value);
    bool SetWriteSpeed(int factor);
    bool GetWriteSpeeds(std::vector<int>& speeds);
    bool GetReadSpeeds(std::vector<int>& speeds);
    bool CanReadAudio();

private:
    int CurrentSpeed(int offset);
    bool ListSpeeds(std::vector<int>& speeds, int maximumOffset, bool write);

    RVDrive* drive_;
};
