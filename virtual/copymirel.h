#pragma once
// TThreadCopyMirel: copies a disc folder, with everything below it, to a new folder.
// Every byte is accounted for: a read or write that fails, or a file whose copy does
// not end at its size, fails the copy. The copy is made beside the target under a
// marked name and takes the target's name only once whole, so a copy that fails, is
// cancelled or is killed leaves nothing under that name. A VDAltRecord that names a file inside the disc folder is
// pointed at the copy of that file, so the copy is whole without its source.
#include "disc/formatter/Cdfsfmt_thread.h"
#include "platform/sync.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

enum CopyMirelStatus : std::uint8_t {
    COPY_RUNNING = 0,
    COPY_DONE = 1,
    COPY_CANCELLED = 2,
    COPY_CANT_CREATE_TARGET = 3,
    COPY_CANT_OPEN_SOURCE = 4,
    COPY_CANT_CREATE_FILE = 5,
    COPY_READ_FAILED = 6,
    COPY_WRITE_FAILED = 7,
};

// Points the VDAltRecords of the disc in made that name files inside source at the same
// files inside target, where made is to go (made may be source itself); false when a
// record cannot be rewritten.
bool RetargetAltRecords(const std::string& source, const std::string& made, const std::string& target);

class TThreadCopyMirel : public CdfsThread {
public:
    TThreadCopyMirel() = default;
    ~TThreadCopyMirel() override;

    // Parameters (host form): the disc folder and the new folder to copy it to.
    std::string Source;
    std::string Target;

    // Results, read by the caller while the thread runs.
    std::atomic<std::uint64_t> Copied{0};
    std::atomic<std::uint64_t> Total{0};   // bytes of every file below the source
    std::atomic<std::uint8_t> Status{COPY_RUNNING};
    platform::ManualResetEvent DoneEvent;

    // True when the thread has ended within ms milliseconds.
    bool WaitDone(std::uint32_t ms) { return DoneEvent.Wait(ms) == platform::WaitResult::Signaled; }
    // The path a failure concerns (Status 3 to 7).
    std::string FailedPath();
    // The percentage copied; 100 for a disc without bytes.
    int Percent() const;

protected:
    void Execute() override;

private:
    bool CopyFolder(const std::string& from, const std::string& to);
    bool CopyOneFile(const std::string& from, const std::string& to);
    bool Fail(std::uint8_t status, const std::string& path);

    std::mutex lock_;
    std::string failedPath_;
    std::string work_;   // where the copy is made before it takes its place
};
