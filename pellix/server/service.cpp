/*
 * Runs the exchange server on one service thread, which loads the lists, listens, hands
 * connections to pooled sessions, hangs up idle ones and runs the maintenance pass. Configure
 * begins that thread, Start waits until it listens and then lets requests through, and Stop ends
 * the thread before the sessions. Sessions run on threads of their own and reach the lists through
 * this object, so list work is done under the lists' keys. Pausing and maintenance close no
 * connection; they raise flags that sessions ask about at each request.
 */
#include "pellix/server/service.h"

#include "pellix/server/listfile.h"
#include "pellix/server/names.h"
#include "pellix/server/protocol.h"
#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace {

std::int64_t Now() { return platform::WallClockSeconds(); }

// Real-time waits: threads end in real time whatever clock the rules run on.
void WaitReal(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Bounds one wait for a connection, and so how long a quit or an idle session can go unnoticed
// while nobody connects.
constexpr int kPollMs = 200;

} // namespace

PELLIXPSD::PELLIXPSD() = default;

PELLIXPSD::~PELLIXPSD()
{
    Pause();
    // Sessions end before the lists they work on go away.
    Stop();
}

// A service already running takes the new settings without a new thread. The port and the list
// files are read once, as the thread begins, so a change to those needs Stop first.
bool PELLIXPSD::Configure(const PELLIXS& settings)
{
    settings_ = settings;
    SetItemMaximum(settings.MaxItems);
    if (!running_.load()) {
        // The last thread may have ended by itself, after a failed bind for one, and still be
        // joinable; assigning a new thread over it would end the program.
        if (thread_.joinable())
            thread_.join();
        quit_ = false;
        ready_ = false;
        // Set before the thread exists: a Start called right after would otherwise find nothing
        // running, and a thread that fails at once must be able to clear it last.
        running_ = true;
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (...) {
            running_ = false;
        }
    }
    return running_.load();
}

bool PELLIXPSD::Start()
{
    // The service thread is given the time to load its lists and listen, or to fail.
    for (int i = 0; i < 600 && running_.load() && !ready_.load(); ++i)
        WaitReal(50);
    // The wait is at most 600 times 50 ms, 30 seconds. Only running_ is asked here, so a service
    // still loading its lists by then counts as started.
    if (!running_.load()) {
        Log("### Service cannot be started.");
        return false;
    }
    paused_ = false;
    Log("### Service is started.");
    return true;
}

bool PELLIXPSD::Pause()
{
    // Connections are still accepted and greeted while paused; a session answers the next request
    // with ERROR STOPPING and ends.
    paused_ = true;
    Log("### Service is under stop.");
    return true;
}

bool PELLIXPSD::Stop()
{
    Log("### Service is stopped.");
    // quit_ goes up before the listener is aborted, so the service loop finds it set when its wait
    // returns. The listener is closed after the join, because the loop uses its handle until then.
    quit_ = true;
    listener_.Abort();
    if (thread_.joinable())
        thread_.join();
    listener_.Close();
    std::vector<std::unique_ptr<PELLIXPS>> sessions;
    {
        std::lock_guard g(sessionsLock_);
        sessions.swap(sessions_);
    }
    // All are hung up before the first is destroyed. A session's destructor waits for its thread,
    // so the threads can wind down together instead of one after another.
    for (auto& session : sessions)
        session->Hangup();
    // Outside the lock: an ending session may still be counting the others.
    sessions.clear();
    sessionCount_ = 0;
    Log("### Service was stopped.");
    return true;
}

void PELLIXPSD::Log(const char* text)
{
    std::lock_guard g(logLock_);
    log_.emplace_back(text ? text : "");
    // Nothing reads old lines; the log keeps the latest only.
    while (log_.size() > kMaxLogLines)
        log_.pop_front();
}

void PELLIXPSD::Logf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    STRING text = LogText(format, args);
    va_end(args);
    Log(text.c_str());
}

std::vector<STRING> PELLIXPSD::LogLines()
{
    std::lock_guard g(logLock_);
    return std::vector<STRING>(log_.begin(), log_.end());
}

// Hands out a free session, or makes one while fewer than kMaxSessions exist; null means the pool
// is full. The search needs no lock, since the pool changes only here, on the service thread, and
// in Stop after that thread has been joined. The push is locked because session threads walk the
// vector in SessionsServing.
PELLIXPS* PELLIXPSD::FindFreeSession()
{
    for (auto& session : sessions_)
        if (session->IsFree())
            return session.get();
    if (sessions_.size() >= static_cast<std::size_t>(kMaxSessions))
        return nullptr;
    std::lock_guard g(sessionsLock_);
    sessions_.push_back(std::make_unique<PELLIXPS>(this));
    sessionCount_ = static_cast<int>(sessions_.size());
    return sessions_.back().get();
}

int PELLIXPSD::SessionsServing()
{
    // The pool's lock is taken first and each session's handle lock inside it. A session must
    // therefore not hold its handle lock when it calls this.
    std::lock_guard g(sessionsLock_);
    int n = 0;
    for (auto& session : sessions_)
        if (session->ServesClient())
            ++n;
    return n;
}

void PELLIXPSD::CloseIdleSessions()
{
    std::int64_t now = Now();
    // Counts running session threads, including those whose clients have gone.
    bool full = active_.load() >= settings_.MaxServiceThread;
    for (auto& session : sessions_) {
        if (session->IsFree())
            continue;
        // The limit must be passed, not just met: with 60 a session idle for 60 seconds stays and
        // one idle for 61 is hung up. Its own thread then closes the socket and ends.
        std::int64_t limit = !session->HasRequested() ? kFirstRequestLimit : full ? kIdleLimitWhenFull : kIdleLimit;
        if (now - session->LastActivity() > limit)
            session->Hangup();
    }
}

// Whether every place is taken by a client being served. Asked before a session is
// started: a flood of clients trying again must not cost a thread each.
bool PELLIXPSD::AtLimit()
{
    const int limit = settings_.MaxServiceThread;
    // The cheap count is asked first, as SessionsServing probes sockets. With a limit of 10, ten
    // threads and two clients gone, 8 are being served and a new client gets in.
    return active_.load() >= limit && SessionsServing() >= limit;
}

// A full pool, or the limit of sessions reached: the client learns that the server is
// busy, greeted from here without a session of its own.
void PELLIXPSD::RefuseBusy(const char* why)
{
    RVSocket refused;
    // The connection has to be taken from the queue even to be refused, or the listener would stay
    // readable and the loop would meet the same client again.
    if (!refused.Accept(listener_.Handle()))
        return;
    refused.Putf("%s %s ERROR BUSY", pellix::kProtocol, pellix::kProtocolVersion);
    refused.Shutdown(platform::SD_SEND);
    Log(why);
}

bool PELLIXPSD::ItemAlive(const PELLIXD& item, const char* name)
{
    return ::ItemAlive(item, name, settings_, Now());
}

// Replaces user IDs in senders and addressees by aliases, with "Unknown" where no alias is found.
// It needs both lists loaded and runs before the port is opened, so no session sees a
// half-converted list. A name not of the ID form is left alone, which makes a second run harmless.
void PELLIXPSD::ConvertIds()
{
    Log("### Data information is adjusting.");
    AUTOKEY lock(items_.Key());
    for (std::size_t i = 0; i < items_.Count(); ++i) {
        PELLIXD item = items_[i];
        bool changed = false;
        auto aliasOf = [this](const STRING& id) {
            STRING alias;
            {
                AUTOKEY userLock(users_.Key());
                // The users' key is taken inside the items' key, and held for the lookup only.
                alias = users_.Find(id.c_str()).Alias;
            }
            return alias.IsEmpty() ? STRING("Unknown") : alias;
        };
        if (IsUserId(item.Sender.c_str())) {
            STRING alias = aliasOf(item.Sender);
            Logf("Conversion-%d: %s to %s", static_cast<int>(i), item.Sender.c_str(), alias.c_str());
            item.Sender = alias;
            changed = true;
        }
        for (std::size_t k = 0; k < item.To.Count(); ++k) {
            TO& to = item.To.Item(k);
            if (!IsUserId(to.Name.c_str()))
                continue;
            STRING alias = aliasOf(to.Name);
            Logf("Conversion: %s to %s", to.Name.c_str(), alias.c_str());
            to.Name = alias;
            changed = true;
        }
        if (changed)
            items_.Update(item);
    }
}

void PELLIXPSD::Run()
{
    Log("### Under acquisition of a parameter.");
    // Comes before any list is read: a server that is refused here has not touched the files
    // another one is working on.
    if (!HoldListFolders()) {
        if (!linkedList_.empty())
            Logf("### Error: The list \"%s\" is a link to \"%s\", which does not exist.", linkedList_.c_str(),
                 linkEnd_.c_str());
        else
            Logf("### Error: The folder \"%s\" is used by another server.", folderInUse_.c_str());
        EndThread();
        return;
    }
    Logf("### The \"%s\" is read.", settings_.DataListFile.c_str());
    items_.Load(settings_.DataListFile.c_str(), settings_.DataPath.c_str());
    Logf("### The \"%s\" is read.", settings_.UserListFile.c_str());
    users_.Load(settings_.UserListFile.c_str());
    ConvertIds();
    for (const STRING& path : items_.RemoveUnnamedFiles())
        Logf("### Data file of no item removed: %s", path.c_str());
    if (!listener_.Bind(settings_.Port)) {
        Log("### Error: bind unsuccessful.");
        listener_.Close();
        EndThread();
        return;
    }
    // A burst of clients waits in the queue of accepted connections, none dropped.
    if (!listener_.Listen(platform::SOMAXCONN_)) {
        Log("### Error: listen unsuccessful.");
        listener_.Close();
        EndThread();
        return;
    }
    listeningPort_ = listener_.LocalPort();
    Log("### Service is started.");
    // Set once clients can connect; Start waits for this.
    ready_ = true;
    while (!quit_.load() && listener_.Handle() != platform::INVALID_SOCKET) {
        // lastMaintenance_ begins at 0, so the first round of the loop normally runs a pass. The
        // pass runs on this thread, and clients that connect meanwhile wait in the listener's
        // queue.
        if (Now() - lastMaintenance_ > kMaintenanceInterval && active_.load() <= 1)
            Maintain();
        int ready = platform::WaitReadable(listener_.Handle(), kPollMs);
        // Asked again because Stop may have come during the wait.
        if (quit_.load())
            break;
        // Idle connections are looked for all the time, not only when one arrives.
        CloseIdleSessions();
        if (ready == 0)
            continue;
        if (ready < 0) {
            Log("### Error: Unable to accept connection..");
            break;
        }
        if (AtLimit()) {
            RefuseBusy("### Error: It is the limit of service.");
            continue;
        }
        PELLIXPS* session = FindFreeSession();
        if (!session) {
            RefuseBusy("### Error: No session is free.");
            continue;
        }
        if (!session->Start(listener_.Handle())) {
            Log("### Error: Unable to accept connection..");
            break;
        }
    }
    Log("### Service was ended.");
    EndThread();
}

void PELLIXPSD::EndThread()
{
    // The port is cleared first, so whoever sees running_ false also finds no port.
    listeningPort_ = 0;
    running_ = false;
}

// Two servers on one folder would each write the lists over the other's; so would two
// whose lists are links to the same files, whose folders are held as well. A folder
// that cannot be held for another reason (missing, a file system without locks) does
// not stop the start.
bool PELLIXPSD::HoldListFolders()
{
    namespace hostfs = platform::hostfs;
    // Holds and messages of an earlier start are dropped first; Run goes by the texts to tell why
    // a start was refused.
    holds_.clear();
    folderInUse_.clear();
    linkedList_.clear();
    linkEnd_.clear();
    std::vector<std::string> held;
    std::vector<std::string> folders;
    for (const STRING* list : {&settings_.UserListFile, &settings_.DataListFile}) {
        if (list->IsEmpty())
            continue;
        const std::string path = pellix::HostPath(list->c_str());
        std::string place;
        hostfs::EntryInfo info;
        if (!hostfs::ReplacementPlace(path, place))
            place = path;
        // A link that names no file would have the list made wherever it points.
        if (place != path && !hostfs::GetInfo(place, info) && linkedList_.empty()) {
            linkedList_ = path;
            linkEnd_ = place;
        }
        // Both the folder of the link and the folder of the file it leads to are held; without a
        // link the two are the same.
        for (const std::string& file : {path, place}) {
            const std::size_t slash = file.rfind('/');
            // "/srv/a/list" gives "/srv/a", "/list" gives "/", and "list" gives ".".
            folders.push_back(slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash));
        }
    }
    for (const std::string& folder : folders) {
        std::string canonical;
        if (!hostfs::CanonicalPath(folder, canonical))
            continue;
        // Canonical names are compared, so a folder that both lists share, or reach by different
        // paths, is held once.
        if (std::find(held.begin(), held.end(), canonical) != held.end())
            continue;
        auto hold = std::make_unique<hostfs::FolderHold>();
        if (!hostfs::HoldFolder(canonical, *hold)) {
            if (platform::GetLastError() != platform::ERROR_SHARING_VIOLATION)
                continue;
            holds_.clear();
            // Run reports a broken link before a folder in use, so the link is forgotten here to
            // let the folder be named.
            linkedList_.clear();
            linkEnd_.clear();
            folderInUse_ = folder;
            return false;
        }
        held.push_back(canonical);
        holds_.push_back(std::move(hold));
    }
    if (linkedList_.empty())
        return true;
    // The broken link is judged after all folders were tried; a refused start keeps no hold.
    holds_.clear();
    return false;
}

bool PELLIXPSD::Maintain()
{
    AUTOKEY serviceLock(*this);
    Log("### User information is maintained.");
    // From here IsStopping is true and sessions turn new requests away.
    maintaining_ = true;
    std::int64_t now = Now();
    // Requests already being served get the time to finish.
    platform::Sleep(3000);
    Log("### User information is maintained.");
    {
        AUTOKEY lock(users_.Key());
        // Walked from the end, so deleting entry n does not move the entries still to come.
        for (std::size_t n = users_.Count(); n-- > 0;) {
            if (n % 64 == 0)
                Logf("*** User information is maintained. Remainder %d items.", static_cast<int>(n));
            PELLIXU user = users_[n];
            std::int64_t idle = now - static_cast<std::int64_t>(user.LastAccess);
            // idle is in seconds and compared with the settings as they are, so these must be in
            // seconds too. The mark is written once, and a later successful REGIST takes it off
            // again.
            if (idle > settings_.DaysKeepindUser && !(user.Flags & PELLIXU::FlagCandidate)) {
                Logf("### Candidate for maintenance: %s", user.Alias.c_str());
                user.Flags |= PELLIXU::FlagCandidate;
                users_.Update(user);
            }
            // A user past both limits is marked and deleted in the same pass.
            if (idle > settings_.DaysManagementUser) {
                Logf("### Maintenance effluxion of time: %s", user.Alias.c_str());
                users_.Delete(n);
            }
        }
        users_.Save(true);
    }
    Log("### Data information is maintained.");
    {
        AUTOKEY lock(items_.Key());
        for (std::size_t n = items_.Count(); n-- > 0;) {
            if (n % 64 == 0)
                Logf("*** Data information is maintained. Remainder %d items.", static_cast<int>(n));
            PELLIXD item = items_[n];
            bool changed = false;
            // The user list has just been pruned, so addressees whose users were deleted above
            // already count as unknown here.
            for (std::size_t k = item.To.Count(); k-- > 0;) {
                const TO& to = item.To.Item(k);
                if (IsReservedAddressee(to.Name.c_str()))
                    break;
                // An addressee with a Time set stays, even when its user is gone.
                if (to.Time)
                    continue;
                std::int64_t age = now - static_cast<std::int64_t>(item.Posted);
                if (!users_.Exists(to.Name.c_str()) && age > settings_.DaysKeepingDataUnknownUser) {
                    Logf("### Delete: %s", item.FileName.c_str());
                    // The name is passed as a copy, since to refers into the very list that Remove
                    // changes.
                    item.To.Remove(STRING(to.Name).c_str());
                    changed = true;
                }
            }
            // Judged on the copy with the removals made, so an item can go in the same pass as its
            // addressees. An item that stays is written back only if it changed.
            if (!::ItemAlive(item, nullptr, settings_, now)) {
                Logf("### Delete: %s", item.FileName.c_str());
                items_.Delete(n);
            } else if (changed) {
                items_.Update(item);
            }
        }
        items_.Save(true);
    }
    // A pass ends its own stopping period only: a paused service stays paused.
    maintaining_ = false;
    // Taken anew after the work, so the 43200 seconds, 12 hours, run from the end of the pass.
    lastMaintenance_ = Now();
    Log("### Maintenance was ended. Service is started.");
    return true;
}
