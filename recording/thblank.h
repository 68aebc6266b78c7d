#pragma once
// TThreadBlank: erases a rewritable disc with the BLANK command, quickly (the table
// of contents only, the drive answering at once) or fully, then waits until the
// drive can report the disc again. The erase dialog polls EraseState and Done.
#include "recording/discthread.h"

#include <atomic>
#include <cstdint>

class RVDrive;

enum : int {
    ERASE_NOT_STARTED = 0,
    ERASE_SENDING = 1,
    ERASE_ACCEPTED = 2,
    ERASE_CANCELLED = 3,
    ERASE_FINISHED = 4,
    ERASE_FAILED = -1,
};

// The BLANK command's type byte.
enum : int {
    BLANK_QUICK = 0x11,   // minimal blanking, immediate
    BLANK_FULL = 0x00,
};

class TThreadBlank : public TDiscThread {
public:
    TThreadBlank();
    ~TThreadBlank() override;

    // The one drive the user confirmed; the thread refuses to erase any other.
    RVDrive* Drive = nullptr;
    std::uint16_t ConfirmedDeviceId = 0;
    int BlankType = BLANK_QUICK;
    std::int32_t BlankAddress = 0;
    int TimeOut = 0;                       // seconds; 0 means 4800
    std::atomic<int> EraseState{ERASE_NOT_STARTED};
    std::atomic<bool> Done{false};
    // The sense the BLANK command ended with (the sense of this thread's request).
    std::atomic<std::uint32_t> SenseCode{0};
    std::atomic<int> Error{0};

protected:
    void Execute() override;
    std::atomic<std::int32_t>& MessageFlag() override;

private:
    bool Erase();
    bool WaitUntil(std::int64_t end, bool untilReadable);
};
