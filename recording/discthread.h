#pragma once
// The frame of every disc worker thread: created suspended, its parameters set, then
// Resume; Terminate only asks, and Execute looks between transfers. The thread ends
// by setting its manual-reset done event; the caller waits for it, reads the status
// word, the first and last sense code and the counters, and deletes the thread.
#include "platform/sync.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class RVDrive;

// ThreadStatus values; a failure is THREAD_FAILED | reason.
enum : std::uint32_t {
    THREAD_NOT_STARTED = 0,
    THREAD_DONE = 1,
    THREAD_RUNNING = 2,
    THREAD_CANCELLED = 3,
    THREAD_FAILED = 0x8000,     // alone: the done event could not be made
};

class TDiscThread {
public:
    // Makes each thread's done event; null stands for an event that could not be made.
    static std::function<std::shared_ptr<platform::ManualResetEvent>()> MakeEvent;
    static constexpr int kMessageBytes = 516;
    // Blocks per transfer unless the drive says otherwise; one buffer of 24 blocks
    // of 2448 bytes.
    static constexpr int kXferBlocks = 24;
    static constexpr int kBufferBytes = kXferBlocks * 2448;

    virtual ~TDiscThread();
    TDiscThread(const TDiscThread&) = delete;
    TDiscThread& operator=(const TDiscThread&) = delete;

    // Starts Execute once.
    void Resume();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    bool Suspended() const { return !started_; }

    // True when the thread ended within ms milliseconds, or has no event to wait on.
    bool WaitDone(std::uint32_t ms);
    bool HasEvent() const { return DoneEvent != nullptr; }
    // Resets the status, the sense codes, the counters and the event.
    void ClearStatus();

    virtual void SetStatus(std::uint32_t status) { ThreadStatus = status; }
    // A non-zero code becomes the last one, and the first while there was none.
    void SetSenseCode(std::uint32_t code);

    // The message lock of the thread's class: take (true when it was free) or release.
    bool LockMessage(bool take);
    // Formats into Message when the lock can be taken; otherwise the text is dropped.
    void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Blocks per transfer for a drive of this block size: 24, but on the NT platform
    // as many as fit in 0x6000 bytes for the virtual drive family.
    static int TransferBlocks(const RVDrive* drive, int blockSize);

    std::atomic<std::uint32_t> ThreadStatus{THREAD_NOT_STARTED};
    std::atomic<std::uint32_t> FirstSenseCode{0};
    std::atomic<std::uint32_t> LastSenseCode{0};
    std::atomic<std::int32_t> BlocksDone{0};
    std::int32_t MaxXferBlocks = kXferBlocks;
    char Message[kMessageBytes] = {};

protected:
    // Makes the event and sets the priority the thread runs at.
    explicit TDiscThread(bool timeCritical);
    virtual void Execute() = 0;
    // The interlocked flag of the class: one per thread class, shared by its objects.
    virtual std::atomic<std::int32_t>& MessageFlag() = 0;
    // Ends the thread before the derived object goes (its destructor calls this):
    // a running thread is asked to stop and waited for; one never started never runs.
    void EndThread();
    void SetDone();
    // Pauses the log window's echo and stops the log's flushing, and resumes the echo.
    static void BeginLogStretch(const char* note);
    static void EndLogStretch(const char* note);

    std::shared_ptr<platform::ManualResetEvent> DoneEvent;

private:
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    bool started_ = false;
    bool timeCritical_;
};

// Lines of the program log (nothing without one).
void ThreadLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
