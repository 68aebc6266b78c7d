// Messages travel as datagrams to the window's endpoint socket (see
// winmsg_endpoints.h); a sent message carries one end of a private socket pair on
// which the receiver answers.
#include "platform/winmsg.h"

#include "platform/byteorder.h"
#include "platform/kernelobj_files.h"
#include "platform/winmsg_endpoints.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

using namespace winmsg_detail;

namespace {

const std::uint32_t kMagic = 0x314D5748;   // "HWM1"
const std::uint32_t kPost = 1;
const std::uint32_t kSend = 2;
// Four 32-bit fields and two 64-bit ones: 4 * 4 + 2 * 8 = 32 bytes.
const std::size_t kWireSize = 32;
const std::size_t kQueueQuota = 10000;   // messages waiting per window, as on Windows
const DWORD kPostWaitMs = 1000;          // how long a post waits on a full socket

struct Message {
    std::uint32_t hwnd = 0;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Wire form of a message: magic, kind, handle, msg, wParam, lParam, little-endian.
void Encode(const Message& m, std::uint32_t kind, unsigned char* out)
{
    PutLe32(out, kMagic);
    PutLe32(out + 4, kind);
    PutLe32(out + 8, m.hwnd);
    PutLe32(out + 12, m.msg);
    PutLe64(out + 16, static_cast<std::uint64_t>(m.wParam));
    PutLe64(out + 24, static_cast<std::uint64_t>(m.lParam));
}

// The size must match exactly and the kind must be a known one; m may already be filled when this
// returns false, so callers must look at the result first.
bool Decode(const unsigned char* in, std::size_t size, Message& m, std::uint32_t& kind)
{
    if (size != kWireSize || GetLe32(in) != kMagic)
        return false;
    kind = GetLe32(in + 4);
    m.hwnd = GetLe32(in + 8);
    m.msg = GetLe32(in + 12);
    m.wParam = static_cast<WPARAM>(GetLe64(in + 16));
    m.lParam = static_cast<LPARAM>(GetLe64(in + 24));
    return kind == kPost || kind == kSend;
}

// A handle is the window's numeric id stored in a pointer and is not to be dereferenced. Id 0
// becomes the null handle, which stands for no window.
std::uint32_t Id(HWND hwnd) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(hwnd)); }
HWND Handle(std::uint32_t id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id)); }

// ---- this process's windows and queue ------------------------------------------

struct LocalWindow {
    // The folder the endpoint was made in. Later changes to the window use this one, since
    // WindowFolder() may give another by then.
    std::string folder;
    int socket = -1;
    // Shared, so that a procedure that destroys its own window stays alive until it returns:
    // ProcOf hands out a second reference.
    std::shared_ptr<WindowProc> proc;
    WindowInfo info;
};

// A message waiting in this process: posted (replyFd -1) or sent (answer on replyFd).
struct Pending {
    Message m;
    int replyFd = -1;
};

bool Receive(int socket, Message& m, std::uint32_t& kind, int& replyFd, bool& accepted);

// The process's message queue. A reader thread moves datagrams from the window
// sockets into `waiting` as they come, so that senders meet the queue's own quota
// rather than the socket's small backlog while this program is busy; `wake` is
// readable while messages wait.
struct Queue {
    // Guards the maps and the waiting messages against the reader thread. It is not recursive, so
    // it must not be held while calling ProcOf or a window procedure.
    std::mutex lock;
    int epoll = -1;
    int wake = -1;
    std::map<std::uint32_t, LocalWindow> windows;
    std::map<std::uint32_t, std::size_t> counts;   // messages waiting per window
    std::deque<Pending> waiting;

    // Call with the lock held. The first call makes the descriptors and starts the reader; after a
    // failure both are -1 again, so a later call can retry.
    bool Ready()
    {
        if (epoll >= 0)
            return true;
        epoll = epoll_create1(EPOLL_CLOEXEC);
        wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (epoll < 0 || wake < 0) {
            // Recorded before the closes below, which could change errno.
            SetLastError(ErrnoToWinError(errno));
            if (epoll >= 0)
                close(epoll);
            if (wake >= 0)
                close(wake);
            epoll = wake = -1;
            return false;
        }
        std::thread([this] { ReadSockets(); }).detach();
        return true;
    }

    // Queues a message under the lock; false when the window's quota is used up.
    bool Add(const Pending& p)
    {
        std::size_t& count = counts[p.m.hwnd];
        if (count >= kQueueQuota)
            return false;
        ++count;
        waiting.push_back(p);
        // Adds one to the event counter, which keeps `wake` readable until DispatchPendingMessages
        // reads it.
        std::uint64_t one = 1;
        (void)write(wake, &one, sizeof one);
        return true;
    }

private:
    void ReadSockets()
    {
        for (;;) {
            epoll_event events[16];
            // Waits without the lock, so the rest of the process can use the queue while no
            // datagrams come. A failed wait gives -1, and the loop below then does nothing.
            int count = epoll_wait(epoll, events, 16, -1);
            bool full = false;
            std::lock_guard<std::mutex> guard(lock);
            for (int i = 0; i < count; ++i) {
                // Events carry the window's id rather than its descriptor, so a window removed
                // between the wait and the lock is simply not found.
                auto it = windows.find(events[i].data.u32);
                if (it == windows.end())
                    continue;   // destroyed meanwhile
                // Leave what does not fit in the socket, where senders find it full.
                while (counts[it->first] < kQueueQuota) {
                    Pending p;
                    std::uint32_t kind = 0;
                    bool accepted = false;
                    if (!Receive(it->second.socket, p.m, kind, p.replyFd, accepted))
                        break;
                    // The window whose socket received the datagram decides the target, whatever
                    // handle the datagram itself names.
                    p.m.hwnd = it->first;
                    // A rejected datagram has already been taken off the socket, so it is dropped
                    // here and the loop goes on to the next.
                    if (accepted)
                        Add(p);
                }
                full = full || counts[it->first] >= kQueueQuota;
            }
            if (full) {
                // The unread datagrams keep the socket readable, so epoll_wait would return at
                // once and spin. The pause gives DispatchPendingMessages time to take the lock and
                // empty the queue; the lock is then retaken because guard still expects to release
                // it.
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                lock.lock();
            }
        }
    }
};

// Never destroyed: the reader thread runs until the process ends.
Queue& TheQueue()
{
    static Queue* queue = new Queue;
    return *queue;
}

// Receives one datagram from a window socket; false when none waits. Descriptors
// that came with it are closed unless the message is a send from this user.
bool Receive(int socket, Message& m, std::uint32_t& kind, int& replyFd, bool& accepted)
{
    // One byte more than a message, so that a longer datagram arrives as 33 bytes and fails
    // Decode's size check instead of looking like a whole one.
    unsigned char data[kWireSize + 1];
    // Room for the sender's credentials and four descriptors; anything beyond that sets
    // MSG_CTRUNC, and the datagram is rejected.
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
            // The kernel supplies the credentials because the socket has SO_PASSCRED set. Without
            // them sameUser stays false and the message is refused.
            sameUser = cred.uid == getuid();
        } else if (c->cmsg_type == SCM_RIGHTS) {
            // cmsg_len includes the header. On 64-bit Linux, two descriptors give a length of 24,
            // and (24 - 16) / 4 = 2.
            std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                // Received descriptors now belong to this process: the first is kept as the reply
                // channel, and the others must be closed or they would leak.
                if (replyFd < 0)
                    replyFd = fd;
                else
                    close(fd);
            }
        }
    }
    // A post must come without a descriptor and a send must bring one; the last comparison refuses
    // both mismatches.
    accepted = sameUser && (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0 &&
               Decode(data, static_cast<std::size_t>(n), m, kind) && (kind == kPost) == (replyFd < 0);
    if (!accepted && replyFd >= 0) {
        close(replyFd);
        replyFd = -1;
    }
    // True even for a refused datagram: the result says that one was read, `accepted` whether to
    // use it. Returning false would end the reader's loop with datagrams still waiting.
    return true;
}

// Gives null for a window of another process, which is how callers tell local windows from remote
// ones. The lock is released on return, so the procedure can be run without it.
std::shared_ptr<WindowProc> ProcOf(std::uint32_t id)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    auto it = q.windows.find(id);
    return it == q.windows.end() ? nullptr : it->second.proc;
}

// Fails a change to a window this process does not own.
bool NotOurs(HWND hwnd);

// On success the caller owns the descriptor and must close it.
int ConnectToWindow(std::uint32_t id)
{
    std::string folder = WindowFolder();
    if (folder.empty() || id == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    return ConnectTo(folder, id);
}

// Bounds how long a send waits on a receiver's full socket; the flags to send with.
int SendFlags(int fd, DWORD waitMs)
{
    // Zero needs its own case, because a zero SO_SNDTIMEO means no time limit at all.
    if (waitMs == 0)
        return MSG_NOSIGNAL | MSG_DONTWAIT;
    // For example, 1500 ms becomes 1 second and 500000 microseconds.
    timeval wait {static_cast<time_t>(waitMs / 1000), static_cast<suseconds_t>((waitMs % 1000) * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    return MSG_NOSIGNAL;
}

// Takes over replyFd and closes it in every case. A failed send is ignored, since the sender may
// have stopped waiting.
void Reply(int replyFd, LRESULT result)
{
    unsigned char bytes[8];
    PutLe64(bytes, static_cast<std::uint64_t>(result));
    (void)send(replyFd, bytes, sizeof bytes, MSG_DONTWAIT | MSG_NOSIGNAL);
    close(replyFd);
}

} // namespace

// Starts the queue first, then builds the endpoint under the folder's guard, and last registers
// the window with the reader. A null result means that no window was registered.
HWND CreateWindowEndpoint(const std::string& className, const std::string& title, WindowProc proc)
{
    std::string folder = WindowFolder();
    if (folder.empty())
        return nullptr;
    Queue& q = TheQueue();
    {
        // Held only for this check: ProcOf below takes the same lock and would block for good if
        // it were still held.
        std::lock_guard<std::mutex> guard(q.lock);
        if (!q.Ready())
            return nullptr;
    }
    LocalWindow window;
    window.folder = folder;
    window.proc = std::make_shared<WindowProc>(std::move(proc));
    window.info.pid = static_cast<std::uint32_t>(getpid());
    window.info.className = className;
    window.info.title = title;
    {
        // Held from the choice of the id until its record is written, so that others who take this
        // guard do not meet a half-made endpoint.
        kobj::GuardLock guard(folder + "/.guard");
        if (!guard.ok())
            return nullptr;
        // A handle this process still holds under an earlier runtime folder is skipped:
        // the process's windows are keyed by handle alone.
        do
            window.info.id = AllocateId(folder);
        while (window.info.id != 0 && ProcOf(window.info.id) != nullptr);
        if (window.info.id == 0)
            return nullptr;
        window.socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        int on = 1;
        SocketAddress address(folder, HexId(window.info.id) + ".sock");
        // SO_PASSCRED is set before bind gives the socket its address, so it is in force before
        // the first datagram can arrive.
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
    // Copied out because `window` is moved from below.
    std::uint32_t id = window.info.id;
    // One lock covers both the epoll registration and the map entry, so the reader cannot handle
    // an event for this window before it can find it.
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

// Messages already queued for the window stay in the queue. DispatchPendingMessages finds no
// procedure for them and closes their reply descriptors, which ends the senders' wait.
bool DestroyWindow(HWND hwnd)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    auto it = q.windows.find(Id(hwnd));
    if (it == q.windows.end())
        return NotOurs(hwnd);
    epoll_ctl(q.epoll, EPOLL_CTL_DEL, it->second.socket, nullptr);
    close(it->second.socket);
    RemoveEndpoint(it->second.folder, it->first);
    q.windows.erase(it);
    return true;
}

bool SetWindowText(HWND hwnd, const std::string& title)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    auto it = q.windows.find(Id(hwnd));
    if (it == q.windows.end())
        return NotOurs(hwnd);
    // Works on a copy, so that the title kept in memory stays as it was when the record cannot be
    // written.
    WindowInfo info = it->second.info;
    info.title = title;
    if (!WriteInfo(it->second.folder, info))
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
        // The listing can hold records of windows that are no longer live, so each is checked
        // before the callback sees it.
        if (IsLive(folder, info.id) && !callback(info))
            return false;
    }
    return true;
}

} // namespace

// A null or empty argument matches any window, and both given arguments must match, ignoring case.
// The callback's true means "go on", so the walk ends at the first match, the newest one.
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
    // A record alone is not enough, since it can outlast its window; the endpoint must be live as
    // well.
    return !folder.empty() && Id(hwnd) != 0 && ReadInfo(folder, Id(hwnd), info) && IsLive(folder, Id(hwnd));
}

namespace {

// Cuts the text to fit and still reports success: "Notepad" with size 5 gives "Note" plus the
// terminator and returns 4. An empty text returns 0 with ERROR_SUCCESS, which tells it from a
// failure.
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

// DestroyWindow and SetWindowText call this with the queue's lock held, so nothing in here may
// take that lock.
bool NotOurs(HWND hwnd)
{
    SetLastError(IsWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return false;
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

// A window of this process gets the message straight into the queue, and any other through its
// socket. True means that the message was handed over, not that its procedure has run.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Message m {Id(hwnd), msg, wParam, lParam};
    {
        // The block ends the lock before the socket path, where a full receiver can hold up the
        // send for as long as kPostWaitMs.
        Queue& q = TheQueue();
        std::lock_guard<std::mutex> guard(q.lock);
        if (q.windows.count(m.hwnd)) {
            if (q.Add({m, -1}))
                return true;
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return false;
        }
    }
    int fd = ConnectToWindow(m.hwnd);
    if (fd < 0)
        return false;
    unsigned char bytes[kWireSize];
    Encode(m, kPost, bytes);
    ssize_t n = send(fd, bytes, sizeof bytes, SendFlags(fd, kPostWaitMs));
    // Saved at once, because close may change errno.
    int err = errno;
    close(fd);
    if (n == static_cast<ssize_t>(sizeof bytes))
        return true;
    // A socket still full after the wait is reported like a full queue; a refused connection means
    // that nobody holds the endpoint any more.
    SetLastError(err == EAGAIN || err == EWOULDBLOCK ? ERROR_NOT_ENOUGH_QUOTA
                 : err == ECONNREFUSED            ? ERROR_INVALID_WINDOW_HANDLE
                                                  : ErrnoToWinError(err));
    return false;
}

bool SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result)
{
    Message m {Id(hwnd), msg, wParam, lParam};
    // A window of this process is called directly on the calling thread, ahead of messages still
    // queued for it, and timeoutMs does not limit that call.
    if (auto proc = ProcOf(m.hwnd)) {
        LRESULT r = (*proc)(hwnd, msg, wParam, lParam);
        if (result)
            *result = r;
        return true;
    }
    int fd = ConnectToWindow(m.hwnd);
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
    // The wait for room in the receiver's socket is capped at one second, even with INFINITE; only
    // the wait for the answer below can last longer.
    ssize_t sent = sendmsg(fd, &header, SendFlags(fd, std::min<DWORD>(timeoutMs, kPostWaitMs)));
    int err = errno;
    close(fd);
    // The receiver gets its own copy of this end. Ours must be closed, or the pair would stay open
    // after the receiver's end is gone and the wait below would not notice.
    close(pair[1]);
    if (sent != static_cast<ssize_t>(sizeof bytes)) {
        close(pair[0]);
        SetLastError(err == EAGAIN || err == EWOULDBLOCK ? ERROR_TIMEOUT : ErrnoToWinError(err));
        return false;
    }
    pollfd p {pair[0], POLLIN, 0};
    int ready;
    // poll takes a signed int, so longer times are cut to 0x7FFFFFFF; a larger value would turn
    // negative and mean no limit.
    do
        ready = poll(&p, 1, timeoutMs == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(timeoutMs, 0x7FFFFFFF)));
    while (ready < 0 && errno == EINTR);
    unsigned char reply[8];
    ssize_t n = ready > 0 ? recv(pair[0], reply, sizeof reply, MSG_DONTWAIT) : -1;
    close(pair[0]);
    // Tested before n, which is -1 after a timeout as well.
    if (ready == 0) {
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    // A receiver that closes its end without answering makes recv return 0, so a window destroyed
    // before its turn is reported as an invalid handle.
    if (n != static_cast<ssize_t>(sizeof reply)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (result)
        *result = static_cast<LRESULT>(GetLe64(reply));
    return true;
}

// The descriptor is for polling in an event loop and stays the queue's: callers must neither close
// nor read it.
int MessageQueueFd()
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    return q.Ready() ? q.wake : -1;
}

int DispatchPendingMessages()
{
    Queue& q = TheQueue();
    std::deque<Pending> now;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        if (!q.Ready())
            return 0;
        // One read takes the whole counter back to zero, however many messages were added. It
        // shares the lock with the swap, so a message added afterwards makes `wake` readable
        // again.
        std::uint64_t drained;
        (void)read(q.wake, &drained, sizeof drained);
        // Takes the present batch only. What the procedures post meanwhile waits for the next
        // call, so a procedure that posts to itself cannot keep this loop running.
        now.swap(q.waiting);
        q.counts.clear();
    }
    // Procedures run without the lock: they may post, send, create or destroy windows.
    int dispatched = 0;
    for (const Pending& p : now) {
        // Looked up for each message, since an earlier procedure in the batch may have destroyed
        // the window.
        auto proc = ProcOf(p.m.hwnd);
        if (!proc) {
            // Closing without an answer tells the waiting sender at once that the window is gone.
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

// Only waits and takes nothing from the queue, so it returns true again until
// DispatchPendingMessages has run. A timeout of 0 just asks whether messages are waiting.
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
