#pragma once
// A sync to the disk that callers asking at about the same moment share: the first
// caller runs it for everyone waiting, and a caller that comes while one runs waits for
// the next (the running one may have started before the caller's change was written).
// So a burst of sessions that each finish a change pays one sync, not one each.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace pellix {

class SharedSync {
public:
    // Returns once a run of sync that began after this call has ended; false when that
    // run (or a later one that ended before this caller woke) failed.
    bool Run(const std::function<bool()>& sync);
    // Runs of sync so far: a caller's own run or a shared one.
    std::uint64_t Runs() const;
    // Callers waiting for a run to end (their own or one they share).
    int Waiting() const;

private:
    mutable std::mutex lock_;
    std::condition_variable ended_;
    std::uint64_t started_ = 0;     // number of the latest run begun
    std::uint64_t finished_ = 0;    // number of the latest run ended
    std::uint64_t lastFailed_ = 0;  // number of the latest run that failed
    bool running_ = false;
    int waiting_ = 0;
};

} // namespace pellix
