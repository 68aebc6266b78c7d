#pragma once
// The earlier session of a disc as the image formatter reads it, whether from a drive
// (scsi/drivesession.h) or from an image file (CdfsImageSession). Kept below both the
// drive layer and the formatter, so that neither includes the other.
#include <cstdint>

// What the formatter asks of the drive holding an earlier session.
class CdfsSessionSource {
public:
    virtual ~CdfsSessionSource() = default;
    virtual bool IsReady(int seconds) = 0;
    virtual int NextWritableAddress() = 0;       // -1 when none
    virtual int LastSession() = 0;               // 0 on a blank disc
    virtual int SessionStart(int session) = 0;   // start of its first track, -1 when none
    virtual std::uint8_t FileSystemType(int session) = 0;
    virtual bool SetBlockMode(int mode, int blockSize) = 0;
    virtual bool Read(int block, int count, void* buffer) = 0;
    // The first block after what the session's tracks hold (its lead-out, or before
    // the run-out blocks of a track written track-at-once), -1 when unknown.
    virtual int SessionEnd(int) { return -1; }
    virtual const char* ErrorText() = 0;
    // How the log names the drive.
    virtual const char* DisplayName() { return ""; }
};
