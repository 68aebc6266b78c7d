#pragma once
// TThreadVerifyCd reads blocks just written and compares them with the image they
// came from or with a source drive (or only reads them); TThreadCloseSession closes
// a recorder's open session, trying other block modes and the close-disc flag when
// the drive refuses.
#include "recording/discthread.h"

#include <cstdint>
#include <string>
#include <vector>

class RVDrive;

// Verify status reasons (THREAD_FAILED | n).
enum : std::uint32_t {
    VERIFY_NO_SOURCE = 0x8001,
    VERIFY_FILE_SHORT = 0x8002,
    VERIFY_NO_FILE = 0x8003,
    VERIFY_READ_FAILED = 0x8004,
    VERIFY_FILE_FAILED = 0x8005,
    VERIFY_DIFFERENT = 0x8006,
};

class TThreadVerifyCd : public TDiscThread {
public:
    TThreadVerifyCd();
    ~TThreadVerifyCd() override;
    void Clear();

    RVDrive* Drive = nullptr;
    RVDrive* SrcDrive = nullptr;
    std::int32_t Address = 0;            // advanced as blocks are compared
    std::int32_t Blocks = 0;
    std::string File;                    // "NULL" or empty: none
    std::string FailedFile;              // the source behind File that could not be read

protected:
    void Execute() override;
    std::atomic<std::int32_t>& MessageFlag() override;

private:
    void Run();
};

class TThreadCloseSession : public TDiscThread {
public:
    // Starts at once when start is 1.
    TThreadCloseSession(RVDrive* drive, int start);
    ~TThreadCloseSession() override;

    RVDrive* Drive = nullptr;
    std::atomic<bool> Result{false};
    // The sense code the last try ended with (the drive's outcome is the thread's own).
    std::atomic<std::uint32_t> SenseCode{0};

protected:
    void Execute() override;
    std::atomic<std::int32_t>& MessageFlag() override;
};
