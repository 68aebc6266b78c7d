#pragma once
// PELLIXNSC: keeps this computer's address registered with the name service under
// the own server's my-server name while the own server runs, and withdraws it at the end.
#include "pellix/server/pstring.h"
#include "rvl/rvnet.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class PELLIXNSC : public RVSocket {
public:
    static constexpr int kCycleSeconds = 300;

    PELLIXNSC() = default;
    ~PELLIXNSC();

    // Starts the refresh thread for a name and its password unless one runs; true when
    // a refresh thread runs afterwards.
    bool Start(const char* domain, const char* password);
    // Ends the refresh thread; it is always ended when this returns.
    bool Stop();
    bool ConnectNameServer();

    bool Running() const { return running_.load(); }
    STRING HostInUse() const;
    STRING LastRegistered() const;

private:
    void RefreshThread();
    void Cycle();
    // Waits up to ms for the stop flag; true when it was set.
    bool WaitForStop(int ms);

    STRING hostInUse_;
    STRING domain_;
    STRING password_;
    STRING lastRegistered_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::thread thread_;
};
