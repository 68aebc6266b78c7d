#pragma once
// The exchange server as a whole: settings, user and data lists, the listener, the
// session pool, the maintenance pass and the log.
#include "pellix/server/datalist.h"
#include "pellix/server/key.h"
#include "pellix/server/session.h"
#include "pellix/server/settings.h"
#include "pellix/server/users.h"
#include "platform/hostfs.h"
#include "rvl/rvnet.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PELLIXPSD : public KEY {
public:
    static constexpr int kMaxSessions = 128;
    // Idle limits in seconds: of a session, of one while every slot is taken (others
    // are being refused), and of a connection that has not sent its first request.
    static constexpr std::int64_t kIdleLimit = 60;
    static constexpr std::int64_t kIdleLimitWhenFull = 10;
    static constexpr std::int64_t kFirstRequestLimit = 5;
    static constexpr std::int64_t kMaintenanceInterval = 43200;
    static constexpr std::size_t kMaxLogLines = 10000;

    PELLIXPSD();
    ~PELLIXPSD();
    PELLIXPSD(const PELLIXPSD&) = delete;
    PELLIXPSD& operator=(const PELLIXPSD&) = delete;

    bool Configure(const PELLIXS& settings);
    bool Start();
    bool Pause();
    bool Stop();
    void Log(const char* text);
    void Logf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    PELLIXPS* FindFreeSession();
    // Sessions serving a client that is still connected.
    int SessionsServing();
    bool ItemAlive(const PELLIXD& item, const char* name);
    bool Maintain();

    // What the sessions reach through their service.
    PELLIXUS& Users() { return users_; }
    PELLIXDS& Items() { return items_; }
    const PELLIXS& Settings() const { return settings_; }
    bool IsStopping() const { return paused_.load() || maintaining_.load(); }
    std::atomic<std::int32_t>& ActiveSessions() { return active_; }
    int SessionCount() const { return sessionCount_.load(); }

    // The port being listened on, 0 while not listening.
    std::uint16_t ListeningPort() const { return listeningPort_.load(); }
    bool IsRunning() const { return running_.load(); }
    // The host folder of the lists that another running server holds, when that
    // refused the start; empty otherwise.
    const std::string& FolderInUse() const { return folderInUse_; }
    // A list named by a link whose end is no file, when that refused the start (the
    // server makes no file outside its folder), and where the link ends; empty otherwise.
    const std::string& LinkedList() const { return linkedList_; }
    const std::string& LinkEnd() const { return linkEnd_; }
    std::vector<STRING> LogLines();

private:
    void Run();
    void ConvertIds();
    void CloseIdleSessions();
    bool AtLimit();
    void RefuseBusy(const char* why);
    void EndThread();
    bool HoldListFolders();

    RVSocket listener_;
    std::atomic<bool> paused_{true};
    std::atomic<bool> maintaining_{false};
    std::atomic<bool> quit_{false};
    std::atomic<std::int32_t> active_{0};
    std::int64_t lastMaintenance_ = 0;
    std::vector<std::unique_ptr<PELLIXPS>> sessions_;
    std::mutex sessionsLock_;   // sessions_ as the session threads look at it
    std::atomic<int> sessionCount_{0};
    std::mutex logLock_;
    std::deque<STRING> log_;
    PELLIXS settings_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> ready_{false};
    std::atomic<std::uint16_t> listeningPort_{0};
    PELLIXDS items_;
    PELLIXUS users_;
    // The folders of the lists, and of the files they are when links name them, held
    // from the start until the next start or the service's end, so that no second
    // server works on the same lists.
    std::vector<std::unique_ptr<platform::hostfs::FolderHold>> holds_;
    std::string folderInUse_;
    std::string linkedList_;
    std::string linkEnd_;
};
