#pragma once
// TThread: created suspended, started by Resume; Terminate only sets Terminated,
// which Execute polls. Synchronize runs a call on the main thread while the worker
// waits; the main thread serves such calls whenever it processes messages or waits
// in WaitFor, so a main thread that waits this way cannot deadlock.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/vcl/classes.h"

namespace vcl {

class TThread : public TObject {
public:
    // Threads of the suite are always created suspended; the flag is kept for the
    // VCL's signature, and false starts at once.
    explicit TThread(bool createSuspended = true);
    // Terminates, and waits for a running thread. A derived class must end its
    // thread in its own destructor (WaitFor), since Execute is its method.
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Resume();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    bool Suspended() const { return !started_; }
    bool Finished() const { return finished_; }
    // Waits for the end of Execute and gives ReturnValue; serves Synchronize calls
    // meanwhile when called on the main thread.
    int WaitFor();
    bool FreeOnTerminate() const { return freeOnTerminate_; }
    // The thread deletes itself on the main thread after Execute (and OnTerminate).
    void SetFreeOnTerminate(bool on) { freeOnTerminate_ = on; }
    // Runs on the main thread after Execute.
    TNotifyEvent OnTerminate;

protected:
    virtual void Execute() = 0;
    void Synchronize(const std::function<void()>& call);
    int ReturnValue = 0;

private:
    void Run();
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> exited_{false};   // after OnTerminate too
    bool freeOnTerminate_ = false;
    std::mutex lock_;
    std::condition_variable done_;
};

// Serves the calls worker threads wait for; returns true when one ran. Called by
// ProcessMessages; a main thread that waits for a worker calls it too.
bool CheckSynchronize();
// Runs call on the main thread and waits for it (direct when already there).
void SynchronizeCall(const std::function<void()>& call);
bool IsMainThread();

} // namespace vcl
