#include "platform/scsi_client.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/daemon.h"
#include "platform/services.h"
#include "platform/sharedmem.h"
#include "platform/scsi_wire.h"
#include "platform/sysinfo.h"

namespace platform::scsi {

namespace {

// Room the adapter gets beyond the request's own time-out before we give up on it.
constexpr std::uint32_t kExecuteGraceMs = 5000;
// A stop request (Ctrl-C) ends a wait on an adapter silent for this long; a request
// that is merely under way answers well before.
constexpr std::uint32_t kStopAfterMs = 1000;
// Idle connections kept: one per thread that sends at the same time, as a rule.
constexpr std::size_t kMaxIdle = 4;

class Connection {
public:
    explicit Connection(const std::string& path) : fd_(wire::Connect(path)), errno_(errno) {}
    ~Connection()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }
    int error() const { return errno_; }

private:
    int fd_;
    int errno_;
};

std::string KeyOf(int target, int lun) { return std::to_string(target) + ":" + std::to_string(lun); }

bool ParseKey(const std::string& key, int& target, int& lun)
{
    auto colon = key.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= key.size())
        return false;
    target = 0;
    lun = 0;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (i == colon)
            continue;
        if (key[i] < '0' || key[i] > '9')
            return false;
        int& v = i < colon ? target : lun;
        v = v * 10 + (key[i] - '0');
        if (v > 255)
            return false;
    }
    return true;
}

// The socket file's identity; all zero when it is not there.
std::array<long long, 4> SocketStamp(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino),
            static_cast<long long>(st.st_ctim.tv_sec), static_cast<long long>(st.st_ctim.tv_nsec)};
}

std::uint64_t NowMs()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// An adapter found silent is taken so for one time limit, by every client of this
// process: the requests that follow fail at once instead of each waiting it out. An
// adapter started anew (another socket file) is asked at once.
struct SilentMark {
    std::mutex lock;
    std::string path;
    std::array<long long, 4> socket{};
    std::uint64_t until = 0;
};

SilentMark& Silence()
{
    static SilentMark mark;
    return mark;
}

bool KnownSilent(const std::string& path)
{
    SilentMark& m = Silence();
    std::lock_guard g(m.lock);
    return m.path == path && NowMs() < m.until && SocketStamp(path) == m.socket;
}

void MarkSilent(const std::string& path)
{
    SilentMark& m = Silence();
    std::lock_guard g(m.lock);
    m.path = path;
    m.socket = SocketStamp(path);
    m.until = NowMs() + AdapterWaitMs();
}

enum class Waited { Readable, Cancelled, Stopped, TimedOut, Silent };

// Until fd has something to read (or its peer closed it), a cancel, a stop request
// once the wait has lasted kStopAfterMs since silentSince, or ms (0: no limit).
Waited WaitReadable(int fd, std::uint32_t ms, const std::atomic<bool>* cancel, std::uint64_t silentSince)
{
    const std::uint64_t end = ms ? NowMs() + ms : 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 50);
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return Waited::Readable;
        if (cancel && cancel->load())
            return Waited::Cancelled;
        const std::uint64_t now = NowMs();
        if (now - silentSince >= kStopAfterMs && StopRequestPending())
            return Waited::Stopped;
        if (end && now >= end)
            return Waited::TimedOut;
    }
}

// A device list from the adapter. Silent: it accepts nobody, or answers nothing in
// the time limit; Stopped when a stop request ended the wait.
Waited AskList(const std::string& path, std::string& identifier, std::vector<wire::ListedDevice>& listed)
{
    if (KnownSilent(path))
        return Waited::Silent;
    Connection c(path);
    if (c.fd() < 0 && c.error() == EAGAIN) {
        MarkSilent(path);
        return Waited::Silent;
    }
    if (c.fd() < 0 || !wire::WriteMessage(c.fd(), wire::EncodeListRequest()))
        return Waited::TimedOut;
    // A list is only asked: a stop request ends its wait at once.
    const Waited waited = WaitReadable(c.fd(), AdapterWaitMs(), nullptr, 0);
    if (waited == Waited::TimedOut)
        MarkSilent(path);
    if (waited != Waited::Readable)
        return waited == Waited::TimedOut ? Waited::Silent : waited;
    wire::Kind kind;
    std::vector<std::uint8_t> body;
    const bool listedOk = wire::ReadMessage(c.fd(), kind, body, AdapterWaitMs()) && kind == wire::kListAnswer &&
                          wire::DecodeListAnswer(body, identifier, listed);
    return listedOk ? Waited::Readable : Waited::TimedOut;
}

// The answer to a request begins, or why none will: a request the adapter is slow
// with is waited for while the adapter answers a list on a connection of its own.
Waited AwaitAnswer(int fd, const std::string& path, std::uint32_t waitMs, const std::atomic<bool>* cancel)
{
    const std::uint64_t start = NowMs();
    const std::uint64_t end = waitMs ? start + waitMs : 0;
    for (;;) {
        std::uint64_t slice = AdapterWaitMs();
        if (end) {
            const std::uint64_t now = NowMs();
            if (now >= end)
                return Waited::TimedOut;
            slice = std::min<std::uint64_t>(slice, end - now);
        }
        const Waited waited = WaitReadable(fd, static_cast<std::uint32_t>(slice), cancel, start);
        if (waited != Waited::TimedOut)
            return waited;
        std::string identifier;
        std::vector<wire::ListedDevice> listed;
        const Waited asked = AskList(path, identifier, listed);
        if (asked == Waited::Silent || asked == Waited::Stopped)
            return asked;
    }
}

// The process's id, asked of the system again only in a child after a fork.
std::atomic<long> knownPid{0};

long ProcessId()
{
    static const bool registered = [] {
        ::pthread_atfork(nullptr, nullptr, [] { knownPid.store(0); });
        return true;
    }();
    (void)registered;
    long pid = knownPid.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = ::getpid();
        knownPid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

// A kept connection the adapter has closed (it stopped) reads as ended at once.
bool PeerClosed(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) != 0;
}

} // namespace

std::uint32_t AdapterWaitMs()
{
    const char* text = std::getenv("HALVERD_ADAPTER_WAIT");
    if (text && *text) {
        char* end = nullptr;
        const unsigned long ms = std::strtoul(text, &end, 10);
        if (*end == 0 && ms > 0 && ms <= 3600000)
            return static_cast<std::uint32_t>(ms);
    }
    return 5000;
}

AdapterClient::AdapterClient(std::string socketPath) : socketPath_(std::move(socketPath)) {}

AdapterClient::~AdapterClient()
{
    if (idleOwner_ == ProcessId())
        for (int fd : idle_)
            ::close(fd);
}

int AdapterClient::TakeConnection(const std::string& path)
{
    {
        std::lock_guard g(idleLock_);
        const long self = ProcessId();
        if (idleOwner_ != self || idlePath_ != path) {
            // Another adapter now, or the parent's connections after a fork.
            if (idleOwner_ == self)
                for (int fd : idle_)
                    ::close(fd);
            idle_.clear();
            idlePath_ = path;
            idleOwner_ = self;
        }
        while (!idle_.empty()) {
            int fd = idle_.back();
            idle_.pop_back();
            if (!PeerClosed(fd))
                return fd;
            ::close(fd);
        }
    }
    return wire::Connect(path);
}

void AdapterClient::KeepConnection(int fd, const std::string& path)
{
    {
        std::lock_guard g(idleLock_);
        if (idleOwner_ == ProcessId() && idlePath_ == path && idle_.size() < kMaxIdle) {
            idle_.push_back(fd);
            return;
        }
    }
    ::close(fd);
}

std::string AdapterClient::Path() const { return socketPath_.empty() ? wire::AdapterSocketPath() : socketPath_; }

std::string AdapterClient::Identifier() const
{
    // On the 9x platform the adapter's port driver is the one the ASPI manager
    // names, whichever host serves the drives.
    if (IsWin9xPlatform())
        return "gavlin";
    std::lock_guard g(lock_);
    return identifier_;
}

bool AdapterClient::Serving() { return Ask() == AdapterAnswer::Serving; }

AdapterAnswer AdapterClient::Ask()
{
    std::string identifier;
    std::vector<wire::ListedDevice> listed;
    switch (AskList(Path(), identifier, listed)) {
    case Waited::Readable: return AdapterAnswer::Serving;
    case Waited::Silent: return AdapterAnswer::Silent;
    default: return AdapterAnswer::Absent;
    }
}

std::vector<BackendDevice> AdapterClient::List()
{
    // The adapter scans its bus once, when it starts serving: its list holds for as
    // long as the socket it made then, and is asked for again only of a new one.
    const std::string path = Path();
    const std::array<long long, 4> stamp = SocketStamp(path);
    {
        std::lock_guard g(lock_);
        if (stamp != std::array<long long, 4>{} && stamp == listedFrom_)
            return listed_;
        listedFrom_ = {};
    }
    std::vector<BackendDevice> out;
    std::string identifier;
    std::vector<wire::ListedDevice> listed;
    if (AskList(path, identifier, listed) != Waited::Readable)
        return out;
    for (auto& d : listed) {
        BackendDevice b;
        b.key = KeyOf(d.target, d.lun);
        b.sortKey = {0, 0, d.target, d.lun};
        b.target = d.target;
        b.lun = d.lun;
        b.inquiry = d.inquiry;
        out.push_back(b);
    }
    std::lock_guard g(lock_);
    identifier_ = identifier;
    listedFrom_ = stamp;
    listed_ = out;
    return out;
}

bool AdapterClient::ListStamp(std::string& stamp)
{
    const std::array<long long, 4> now = SocketStamp(Path());
    if (now == std::array<long long, 4>{}) {
        stamp = "none";
        return true;
    }
    std::lock_guard g(lock_);
    if (now != listedFrom_)
        return false;
    stamp.clear();
    for (long long v : now)
        stamp += std::to_string(v) + ".";
    return true;
}

bool AdapterClient::Execute(const std::string& key, Request& request, Result& result)
{
    int target, lun;
    if (!ParseKey(key, target, lun)) {
        result.error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    const std::string path = Path();
    const bool silent = KnownSilent(path);
    int fd = silent ? -1 : TakeConnection(path);
    if (fd < 0 && (silent || errno == EAGAIN)) {
        MarkSilent(path);
        result.error = ERROR_SERVICE_REQUEST_TIMEOUT;
        return false;
    }
    if (fd < 0) {
        // The adapter is gone: its drives are gone with it.
        result.error = ErrnoToWinError(errno == ECONNREFUSED ? ENOENT : errno);
        return false;
    }
    // Any failure leaves the connection in an unknown state: it is not kept.
    struct Closer {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{fd};
    wire::ExecuteRequest q;
    q.target = static_cast<std::uint8_t>(target);
    q.lun = static_cast<std::uint8_t>(lun);
    q.direction = request.direction;
    q.cdbLength = request.cdbLength;
    q.cdb = request.cdb;
    q.timeoutMs = request.timeoutMs;
    // A buffer in named shared memory is named too: an adapter may keep to it.
    if (request.length)
        FindSharedAddress(request.data, request.length, q.sharedName, q.sharedOffset);
    if (!wire::WriteMessage(fd, wire::EncodeExecuteRequest(q, request.data, request.length))) {
        result.error = ERROR_DEVICE_NOT_CONNECTED;
        return false;
    }
    std::uint32_t wait = request.timeoutMs ? request.timeoutMs + kExecuteGraceMs : 0;
    const std::uint64_t sent = NowMs();
    const Waited waited = AwaitAnswer(fd, path, wait, request.cancel);
    if (waited == Waited::Silent || waited == Waited::Stopped) {
        // A stopped or wedged adapter: said so after the time limit, or at once on
        // an interrupt the program then takes.
        result.error = waited == Waited::Silent ? DWORD(ERROR_SERVICE_REQUEST_TIMEOUT) : DWORD(ERROR_GEN_FAILURE);
        if (waited == Waited::Stopped)
            result.hostStatus = kHostAborted;
        return false;
    }
    if (wait) {
        // What is left of the wait for the rest of the answer.
        const std::uint64_t used = NowMs() - sent;
        wait = used >= wait ? 1 : static_cast<std::uint32_t>(wait - used);
    }
    // Only what the device may have written comes back, straight into the caller's buffer.
    const bool in = request.direction == Direction::In;
    wire::ExecuteAnswer a;
    const wire::AnswerRead read =
        wire::ReadExecuteAnswer(fd, a, in ? request.data : nullptr, in ? request.length : 0, wait, request.cancel);
    if (read == wire::AnswerRead::Malformed) {
        result.error = ERROR_IO_DEVICE;
        return false;
    }
    if (read != wire::AnswerRead::Answered) {
        if (request.cancel && request.cancel->load()) {
            result.hostStatus = kHostAborted;
            result.error = ERROR_GEN_FAILURE;
        } else {
            result.error = ERROR_DEVICE_NOT_CONNECTED;
        }
        return false;
    }
    KeepConnection(fd, path);
    closer.fd = -1;
    result.scsiStatus = a.scsiStatus;
    result.hostStatus = a.hostStatus;
    result.senseLength = std::min<std::uint8_t>(a.senseLength, kMaxSense);
    std::copy(a.sense.begin(), a.sense.begin() + result.senseLength, result.sense.begin());
    result.transferred = std::min(a.transferred, request.length);
    if (a.error) {
        result.error = a.error;
        return false;
    }
    return true;
}

} // namespace platform::scsi
