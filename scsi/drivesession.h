#pragma once
// The earlier session of a disc in a drive, as the image formatter reads it when it
// carries that session forward into a new one.
#include "disc/sessionsource.h"

class RVDrive;

class RVDriveSession : public CdfsSessionSource {
public:
    explicit RVDriveSession(RVDrive* drive) : drive_(drive) {}

    bool IsReady(int seconds) override;
    int NextWritableAddress() override;
    int LastSession() override;
    int SessionStart(int session) override;
    int SessionEnd(int session) override;
    std::uint8_t FileSystemType(int session) override;
    bool SetBlockMode(int mode, int blockSize) override;
    bool Read(int block, int count, void* buffer) override;
    const char* ErrorText() override;
    const char* DisplayName() override;

private:
    RVDrive* drive_;
};
