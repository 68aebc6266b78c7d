#pragma once
// One session of the exchange server: an accepted connection served by its own thread.
#include "pellix/server/addressees.h"
#include "pellix/server/datalist.h"
#include "pellix/server/settings.h"
#include "pellix/server/strings.h"
#include "pellix/server/users.h"
#include "rvl/rvnet.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class PELLIXPSD;

class PELLIXPS : public RVSocket {
public:
    explicit PELLIXPS(PELLIXPSD* service);
    ~PELLIXPS();
    PELLIXPS(const PELLIXPS&) = delete;
    PELLIXPS& operator=(const PELLIXPS&) = delete;

    // Accepts the next connection of the listener and starts the session thread.
    bool Start(SOCKET listening);
    bool IsFree() const { return !running_.load(); }
    // Ends the connection from another thread: a blocked receive or send returns.
    void Hangup();
    // Waits for the session thread to end.
    void Join();
    std::int64_t LastActivity() const { return lastActivity_.load(); }
    // Whether the connection has brought a request yet.
    bool HasRequested() const { return requested_.load(); }
    // Whether the session serves a client still connected: one that has closed its end
    // leaves a session that is only ending, whose place is free.
    bool ServesClient();

    void Log(const char* text);
    void Logf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int Receive(void* buffer, int size);
    int Transmit(const void* bytes, int length);

    bool DoRegist(STRINGS& lines);
    bool DoInquiry(STRINGS& lines);
    bool DoStatus(STRINGS& lines);
    bool DoList(STRINGS& lines);
    bool DoSend(STRINGS& lines);
    bool DoForward(STRINGS& lines);
    bool DoRecv(STRINGS& lines);
    bool DoDelete(STRINGS& lines);

private:
    void Run();
    void Serve();
    bool Dispatch(const STRING& command, STRINGS& lines, bool loggedIn);
    bool Account(STRINGS& lines, bool inquiry);
    // The rights of the connection's place, held for this session only.
    std::uint32_t SessionFlags() const;
    bool IsLocal() const { return local_; }
    // Whether the user sent the item, is one of its addressees, or it is for everyone.
    bool MayUse(const PELLIXD& item) const;
    // Whether a name is the update the server publishes, or that update's signature.
    bool IsPublished(const STRING& name) const;
    // Addressees of SEND and FORWARD checked and named by alias; false after a refusal.
    bool CheckAddressees(TOS& addressees);
    bool RefuseName();
    // The limits of SEND and FORWARD on a new item of the given size.
    bool CheckRoom(std::uint32_t size, bool countByName);
    // The new item of SEND and FORWARD: reserved, completed, or taken back.
    PELLIXD Reserve();
    bool Complete(PELLIXD& item, const STRING& fileName, const TOS& addressees, std::uint32_t size,
                  const STRING& comment, std::uint32_t flags);
    bool Finish(const PELLIXD& item, bool stored);
    void Touch();
    // Whether more sessions serve clients than the settings allow.
    bool OverLimit(std::int32_t active);

    PELLIXPSD* service_;
    PELLIXS settings_;
    std::uint32_t startTick_ = 0;
    std::atomic<std::int64_t> lastActivity_;
    std::atomic<bool> requested_{false};
    std::atomic<bool> refusing_{false};   // greeting BUSY: no client is served
    PELLIXU user_;
    bool local_ = false;
    int id_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::mutex handleLock_;
};
