// Window endpoints are Unix datagram sockets in the private "windows" folder:
// "<handle>.sock" receives, "<handle>.win" (written after the socket is bound) names
// the owner's process, class and title. A socket nobody listens on any more refuses
// connections, which is how the endpoints of dead programs are recognised.
#include "platform/winmsg.h"

#include "platform/kernelobj_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

const std::uint32_t kMagic = 0x314D5748;   // "HWM1"
const std::uint32_t kPost = 1;
const std::uint32_t kSend = 2;
const std::size_t kWireSize = 32;
const std::size_t kLocalQueueLimit = 10000;   // a window's posted-message quota
const int kPostWaitMs = 1000;                 // how long a post waits on a full queue
const std::uint32_t kFirstHandle = 0x10000;

struct Message {
    std::uint32_t hwnd = 0;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

void PutU32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void PutU64(unsigned char* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t GetU32(const unsigned char* p)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

std::uint64_t GetU64(const unsigned char* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Wire form of a message: magic, kind, handle, msg, wParam, lParam, little-endian.
void Encode(const Message& m, std::uint32_t kind, unsigned char* out)
{
    PutU32(out, kMagic);
    PutU32(out + 4, kind);
    PutU32(out + 8, m.hwnd);
    PutU32(out + 12, m.msg);
    PutU64(out + 16, static_cast<std::uint64_t>(m.wParam));
    PutU64(out + 24, static_cast<std::uint64_t>(m.lParam));
}

bool Decode(const unsigned char* in, std::size_t size, Message& m, std::uint32_t& kind)
{
    if (size != kWireSize || GetU32(in) != kMagic)
        return false;
    kind = GetU32(in + 4);
    m.hwnd = GetU32(in + 8);
    m.msg = GetU32(in + 12);
    m.wParam = static_cast<WPARAM>(GetU64(in + 16));
    m.lParam = static_cast<LPARAM>(GetU64(in + 24));
    return kind == kPost || kind == kSend;
}

std::uint32_t Id(HWND hwnd) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(hwnd)); }
HWND Handle(std::uint32_t id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id)); }

std::string HexId(std::uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", id);
    return text;
}

// ---- the files of an endpoint ----------------------------------------------------

struct WindowInfo {
    std::uint32_t id = 0;
    std::uint32_t pid = 0;
    std::string className;
    std::string title;
};

std::string InfoBytes(const WindowInfo& info)
{
    std::string out(12, '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    PutU32(p, info.pid);
    PutU32(p + 4, static_cast<std::uint32_t>(info.className.size()));
    PutU32(p + 8, static_cast<std::uint32_t>(info.title.size()));
    return out + info.className + info.title;
}

bool ReadInfo(const std::string& folder, std::uint32_t id, WindowInfo& info)
{
    int fd = open((folder + "/" + HexId(id) + ".win").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    std::string bytes;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0 && bytes.size() < (1u << 20))
        bytes.append(chunk, static_cast<std::size_t>(n));
    close(fd);
    if (bytes.size() < 12)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::uint64_t classSize = GetU32(p + 4), titleSize = GetU32(p + 8);
    if (12 + classSize + titleSize != bytes.size())
        return false;
    info.id = id;
    info.pid = GetU32(p);
    info.className = bytes.substr(12, classSize);
    info.title = bytes.substr(12 + classSize, titleSize);
    return true;
}

bool WriteInfo(const std::string& folder, const WindowInfo& info)
{
    std::string temp = folder + "/" + HexId(info.id) + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        SetLastError(ErrnoToWinError(errno));
        return false;
    }
    std::string bytes = InfoBytes(info);
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), (folder + "/" + HexId(info.id) + ".win").c_str()) != 0) {
        SetLastError(ErrnoToWinError(errno));
        unlink(temp.c_str());
        return false;
    }
    return true;
}

void RemoveEndpoint(const std::string& folder, std::uint32_t id)
{
    unlink((folder + "/" + HexId(id) + ".win").c_str());
    unlink((folder + "/" + HexId(id) + ".sock").c_str());
}

// A socket address for a file in the folder; paths too long for sun_path go
// through the folder's descriptor under /proc/self/fd.
class SocketAddress {
public:
    SocketAddress(const std::string& folder, const std::string& name)
    {
        std::string path = folder + "/" + name;
        if (path.size() >= sizeof addr_.sun_path) {
            dirFd_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            path = "/proc/self/fd/" + std::to_string(dirFd_) + "/" + name;
        }
        addr_.sun_family = AF_UNIX;
        ok_ = path.size() < sizeof addr_.sun_path;
        if (ok_)
            std::memcpy(addr_.sun_path, path.c_str(), path.size() + 1);
    }
    ~SocketAddress()
    {
        if (dirFd_ >= 0)
            close(dirFd_);
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;
    bool ok() const { return ok_; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
    socklen_t size() const { return sizeof addr_; }

private:
    sockaddr_un addr_ {};
    int dirFd_ = -1;
    bool ok_ = false;
};

// A socket connected to the window's endpoint, or -1 with the reason set; an
// endpoint whose program died is removed on the way.
int ConnectTo(const std::string& folder, std::uint32_t id)
{
    std::string name = HexId(id) + ".sock";
    struct stat st {};
    if (lstat((folder + "/" + name).c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    SocketAddress address(folder, name);
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || !address.ok()) {
        SetLastError(ErrnoToWinError(errno));
        if (fd >= 0)
            close(fd);
        return -1;
    }
    if (connect(fd, address.get(), address.size()) != 0) {
        int err = errno;
        close(fd);
        if (err == ECONNREFUSED)
            RemoveEndpoint(folder, id);
        SetLastError(err == ECONNREFUSED || err == ENOENT ? ERROR_INVALID_WINDOW_HANDLE : ErrnoToWinError(err));
        return -1;
    }
    return fd;
}

bool IsLive(const std::string& folder, std::uint32_t id)
{
    int fd = ConnectTo(folder, id);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

std::string WindowFolder() { return kobj::PrivateFolder("windows"); }

// Every registered endpoint, newest first (the highest handle is the newest, as
// handles are handed out in rising order).
std::vector<WindowInfo> ListWindows(const std::string& folder)
{
    std::vector<WindowInfo> found;
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return found;
    DIR* dir = fdopendir(dirFd);
    std::vector<std::uint32_t> ids;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        unsigned id = 0;
        char tail[8] = {};
        if (name.size() == 12 && std::sscanf(name.c_str(), "%8x%4s", &id, tail) == 2 &&
            std::strcmp(tail, ".win") == 0)
            ids.push_back(id);
    }
    closedir(dir);
    std::sort(ids.rbegin(), ids.rend());
    for (std::uint32_t id : ids) {
        WindowInfo info;
        if (ReadInfo(folder, id, info))
            found.push_back(std::move(info));
    }
    return found;
}

// ---- this process's windows and queue ------------------------------------------

struct LocalWindow {
    int socket = -1;
    std::shared_ptr<WindowProc> proc;
    WindowInfo info;
};

struct Queue {
    std::mutex lock;
    int epoll = -1;
    int wake = -1;   // eventfd: messages this process posted to its own windows
    std::map<std::uint32_t, LocalWindow> windows;
    std::map<std::uint32_t, std::size_t> localCounts;
    std::deque<Message> local;

    bool Ready()
    {
        if (epoll >= 0)
            return true;
        epoll = epoll_create1(EPOLL_CLOEXEC);
        wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event ev {};
        ev.events = EPOLLIN;
        ev.data.u32 = 0;
        if (epoll < 0 || wake < 0 || epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &ev) != 0) {
            SetLastError(ErrnoToWinError(errno));
            if (epoll >= 0)
                close(epoll);
            if (wake >= 0)
                close(wake);
            epoll = wake = -1;
            return false;
        }
        return true;
    }
};

Queue& TheQueue()
{
    static Queue queue;
    return queue;
}

std::uint32_t AllocateId(const std::string& folder)
{
    int fd = kobj::OpenLockFile(folder + "/.next");
    if (fd < 0)
        return 0;
    unsigned char bytes[4] = {};
    std::uint32_t next = pread(fd, bytes, 4, 0) == 4 ? GetU32(bytes) : kFirstHandle;
    struct stat st {};
    for (int tries = 0; tries < 1 << 20; ++tries, ++next) {
        if (next < kFirstHandle)
            next = kFirstHandle;
        std::string base = folder + "/" + HexId(next);
        if (lstat((base + ".sock").c_str(), &st) != 0 && lstat((base + ".win").c_str(), &st) != 0)
            break;
    }
    PutU32(bytes, next + 1);
    bool ok = pwrite(fd, bytes, 4, 0) == 4;
    close(fd);
    return ok ? next : 0;
}

// Receives one datagram from a window socket; false when none waits. Descriptors
// that came with it are closed unless the message is a send from this user.
bool Receive(int socket, Message& m, std::uint32_t& kind, int& replyFd, bool& accepted)
{
    unsigned char data[kWireSize + 1];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * 4)];
    iovec iov {data, sizeof data};
    msghdr header {};
    header.msg_iov = &iov;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t n = recvmsg(socket, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0)
        return false;
    replyFd = -1;
    bool sameUser = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET)
            continue;
        if (c->cmsg_type == SCM_CREDENTIALS) {
            ucred cred {};
            std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
            sameUser = cred.uid == getuid();
        } else if (c->cmsg_type == SCM_RIGHTS) {
            std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                if (replyFd < 0)
                    replyFd = fd;
                else
                    close(fd);
            }
        }
    }
    accepted = sameUser && (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0 &&
               Decode(data, static_cast<std::size_t>(n), m, kind) && (kind == kPost) == (replyFd < 0);
    if (!accepted && replyFd >= 0) {
        close(replyFd);
        replyFd = -1;
    }
    return true;
}

std::shared_ptr<WindowProc> ProcOf(std::uint32_t id)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    auto it = q.windows.find(id);
    return it == q.windows.end() ? nullptr : it->second.proc;
}

void Reply(int replyFd, LRESULT result)
{
    unsigned char bytes[8];
    PutU64(bytes, static_cast<std::uint64_t>(result));
    (void)send(replyFd, bytes, sizeof bytes, MSG_DONTWAIT | MSG_NOSIGNAL);
    close(replyFd);
}

} // namespace

HWND CreateWindowEndpoint(const std::string& className, const std::string& title, WindowProc proc)
{
    std::string folder = WindowFolder();
    if (folder.empty())
        return nullptr;
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> guard(q.lock);
        if (!q.Ready())
            return nullptr;
    }
    LocalWindow window;
    window.proc = std::make_shared<WindowProc>(std::move(proc));
    window.info.pid = static_cast<std::uint32_t>(getpid());
    window.info.className = className;
    window.info.title = title;
    {
        kobj::GuardLock guard(folder + "/.guard");
        if (!guard.ok())
            return nullptr;
        window.info.id = AllocateId(folder);
        if (window.info.id == 0)
            return nullptr;
        window.socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        int on = 1;
        SocketAddress address(folder, HexId(window.info.id) + ".sock");
        if (window.socket < 0 || setsockopt(window.socket, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
            !address.ok() || bind(window.socket, address.get(), address.size()) != 0) {
            SetLastError(ErrnoToWinError(errno));
            if (window.socket >= 0)
                close(window.socket);
            return nullptr;
        }
        if (!WriteInfo(folder, window.info)) {
            close(window.socket);
            RemoveEndpoint(folder, window.info.id);
            return nullptr;
        }
    }
    std::uint32_t id = window.info.id;
    std::lock_guard<std::mutex> guard(q.lock);
    epoll_event ev {};
    ev.events = EPOLLIN;
    ev.data.u32 = id;
    if (epoll_ctl(q.epoll, EPOLL_CTL_ADD, window.socket, &ev) != 0) {
        SetLastError(ErrnoToWinError(errno));
        close(window.socket);
        RemoveEndpoint(folder, id);
        return nullptr;
    }
    q.windows[id] = std::move(window);
    SetLastError(ERROR_SUCCESS);
    return Handle(id);
}

bool DestroyWindow(HWND hwnd)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    auto it = q.windows.find(Id(hwnd));
    if (it == q.windows.end()) {
        SetLastError(IsWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    epoll_ctl(q.epoll, EPOLL_CTL_DEL, it->second.socket, nullptr);
    close(it->second.socket);
    RemoveEndpoint(WindowFolder(), it->first);
    q.windows.erase(it);
    return true;
}

bool SetWindowText(HWND hwnd, const std::string& title)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    auto it = q.windows.find(Id(hwnd));
    if (it == q.windows.end()) {
        SetLastError(IsWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    WindowInfo info = it->second.info;
    info.title = title;
    if (!WriteInfo(WindowFolder(), info))
        return false;
    it->second.info = info;
    return true;
}

namespace {

// Calls back with every live window, newest first, until the callback says stop.
bool ForEachLiveWindow(const std::function<bool(const WindowInfo&)>& callback)
{
    std::string folder = WindowFolder();
    if (folder.empty())
        return false;
    for (const WindowInfo& info : ListWindows(folder)) {
        if (IsLive(folder, info.id) && !callback(info))
            return false;
    }
    return true;
}

} // namespace

HWND FindWindow(const char* className, const char* title)
{
    HWND found = nullptr;
    ForEachLiveWindow([&](const WindowInfo& info) {
        if ((className && *className && !kobj::SameIgnoringCase(info.className, className)) ||
            (title && *title && !kobj::SameIgnoringCase(info.title, title)))
            return true;
        found = Handle(info.id);
        return false;
    });
    SetLastError(found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return found;
}

bool EnumWindows(const std::function<bool(HWND)>& callback)
{
    return ForEachLiveWindow([&](const WindowInfo& info) { return callback(Handle(info.id)); });
}

bool IsWindow(HWND hwnd)
{
    std::string folder = WindowFolder();
    WindowInfo info;
    return !folder.empty() && Id(hwnd) != 0 && ReadInfo(folder, Id(hwnd), info) && IsLive(folder, Id(hwnd));
}

namespace {

int CopyOut(const std::string& text, char* buffer, int size)
{
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    int length = static_cast<int>(std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1)));
    std::memcpy(buffer, text.data(), static_cast<std::size_t>(length));
    buffer[length] = '\0';
    SetLastError(ERROR_SUCCESS);
    return length;
}

bool InfoOf(HWND hwnd, WindowInfo& info)
{
    std::string folder = WindowFolder();
    if (folder.empty() || Id(hwnd) == 0 || !ReadInfo(folder, Id(hwnd), info) || !IsLive(folder, Id(hwnd))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

} // namespace

int GetWindowText(HWND hwnd, char* buffer, int size)
{
    WindowInfo info;
    return InfoOf(hwnd, info) ? CopyOut(info.title, buffer, size) : 0;
}

int GetClassName(HWND hwnd, char* buffer, int size)
{
    WindowInfo info;
    return InfoOf(hwnd, info) ? CopyOut(info.className, buffer, size) : 0;
}

DWORD GetWindowProcessId(HWND hwnd)
{
    WindowInfo info;
    return InfoOf(hwnd, info) ? info.pid : 0;
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Message m {Id(hwnd), msg, wParam, lParam};
    {
        Queue& q = TheQueue();
        std::lock_guard<std::mutex> guard(q.lock);
        if (q.windows.count(m.hwnd)) {
            std::size_t& count = q.localCounts[m.hwnd];
            if (count >= kLocalQueueLimit) {
                SetLastError(ERROR_NOT_ENOUGH_QUOTA);
                return false;
            }
            ++count;
            q.local.push_back(m);
            std::uint64_t one = 1;
            (void)write(q.wake, &one, sizeof one);
            return true;
        }
    }
    std::string folder = WindowFolder();
    if (folder.empty() || m.hwnd == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    int fd = ConnectTo(folder, m.hwnd);
    if (fd < 0)
        return false;
    timeval wait {kPostWaitMs / 1000, (kPostWaitMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    unsigned char bytes[kWireSize];
    Encode(m, kPost, bytes);
    ssize_t n = send(fd, bytes, sizeof bytes, MSG_NOSIGNAL);
    int err = errno;
    close(fd);
    if (n == static_cast<ssize_t>(sizeof bytes))
        return true;
    SetLastError(err == EAGAIN || err == EWOULDBLOCK ? ERROR_NOT_ENOUGH_QUOTA
                 : err == ECONNREFUSED            ? ERROR_INVALID_WINDOW_HANDLE
                                                  : ErrnoToWinError(err));
    return false;
}

bool SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result)
{
    Message m {Id(hwnd), msg, wParam, lParam};
    if (auto proc = ProcOf(m.hwnd)) {
        LRESULT r = (*proc)(hwnd, msg, wParam, lParam);
        if (result)
            *result = r;
        return true;
    }
    std::string folder = WindowFolder();
    if (folder.empty() || m.hwnd == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    int fd = ConnectTo(folder, m.hwnd);
    if (fd < 0)
        return false;
    // The reply comes back on a private pair handed over with the request; a sequenced
    // pair reports the receiver's end closing, so a receiver that dies ends the wait.
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        SetLastError(ErrnoToWinError(errno));
        close(fd);
        return false;
    }
    unsigned char bytes[kWireSize];
    Encode(m, kSend, bytes);
    iovec iov {bytes, sizeof bytes};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header {};
    header.msg_iov = &iov;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&header);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &pair[1], sizeof(int));
    timeval wait {kPostWaitMs / 1000, (kPostWaitMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    ssize_t sent = sendmsg(fd, &header, MSG_NOSIGNAL);
    int err = errno;
    close(fd);
    close(pair[1]);
    if (sent != static_cast<ssize_t>(sizeof bytes)) {
        close(pair[0]);
        SetLastError(err == EAGAIN || err == EWOULDBLOCK ? ERROR_TIMEOUT : ErrnoToWinError(err));
        return false;
    }
    pollfd p {pair[0], POLLIN, 0};
    int ready;
    do
        ready = poll(&p, 1, timeoutMs == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(timeoutMs, 0x7FFFFFFF)));
    while (ready < 0 && errno == EINTR);
    unsigned char reply[8];
    ssize_t n = ready > 0 ? recv(pair[0], reply, sizeof reply, MSG_DONTWAIT) : -1;
    close(pair[0]);
    if (ready == 0) {
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    if (n != static_cast<ssize_t>(sizeof reply)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (result)
        *result = static_cast<LRESULT>(GetU64(reply));
    return true;
}

int MessageQueueFd()
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    return q.Ready() ? q.epoll : -1;
}

int DispatchPendingMessages()
{
    struct Pending {
        Message m;
        int replyFd;   // -1 for a posted message
    };
    Queue& q = TheQueue();
    std::vector<Pending> pending;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        if (!q.Ready())
            return 0;
        epoll_event events[64];
        int count = epoll_wait(q.epoll, events, 64, 0);
        for (int i = 0; i < count; ++i) {
            std::uint32_t id = events[i].data.u32;
            if (id == 0) {
                std::uint64_t drained;
                (void)read(q.wake, &drained, sizeof drained);
                for (const Message& m : q.local)
                    pending.push_back({m, -1});
                q.local.clear();
                q.localCounts.clear();
                continue;
            }
            auto it = q.windows.find(id);
            if (it == q.windows.end())
                continue;
            // A bounded batch per window, so that a flood cannot starve the caller.
            for (int n = 0; n < 256; ++n) {
                Message m;
                std::uint32_t kind = 0;
                int replyFd = -1;
                bool accepted = false;
                if (!Receive(it->second.socket, m, kind, replyFd, accepted))
                    break;
                if (!accepted)
                    continue;
                m.hwnd = id;
                pending.push_back({m, replyFd});
            }
        }
    }
    // Procedures run without the lock: they may post, send, create or destroy windows.
    int dispatched = 0;
    for (const Pending& p : pending) {
        auto proc = ProcOf(p.m.hwnd);
        if (!proc) {
            if (p.replyFd >= 0)
                close(p.replyFd);
            continue;
        }
        LRESULT result = (*proc)(Handle(p.m.hwnd), p.m.msg, p.m.wParam, p.m.lParam);
        ++dispatched;
        if (p.replyFd >= 0)
            Reply(p.replyFd, result);
    }
    return dispatched;
}

bool WaitMessage(DWORD timeoutMs)
{
    int fd = MessageQueueFd();
    if (fd < 0)
        return false;
    pollfd p {fd, POLLIN, 0};
    int ready;
    do
        ready = poll(&p, 1, timeoutMs == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(timeoutMs, 0x7FFFFFFF)));
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

} // namespace platform
