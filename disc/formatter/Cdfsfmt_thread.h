#pragma once
// The thread protocol the formatter's callers use: created suspended, parameters set,
// Resume starts Execute, Terminate only raises a flag that Execute polls, and the
// caller waits for the end and deletes the object.
#include <atomic>
#include <thread>

class CdfsThread {
public:
    CdfsThread() = default;
    virtual ~CdfsThread();
    CdfsThread(const CdfsThread&) = delete;
    CdfsThread& operator=(const CdfsThread&) = delete;

    // Starts Execute once; later calls do nothing.
    void Resume();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // Waits for the end of Execute (at once when it never started).
    void WaitFor();

protected:
    virtual void Execute() = 0;

private:
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    bool started_ = false;
};
