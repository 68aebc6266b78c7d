/*
 * Presents the host's IPv4 stream sockets through Windows Sockets calls and error numbers. A
 * typical wrapper converts the address with ToHost, makes the host call, and on failure passes
 * errno to Fail, which stores the translated number for WSAGetLastError on the same thread.
 * Success leaves the stored error as it was, so it means something only after a failed call.
 * WSAStartup has to precede socket(), the one call that checks the startup count.
 */
#include "platform/winsock.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

thread_local int lastError = 0;
// Shared by all threads, unlike lastError, hence atomic.
std::atomic<int> startups{0};

// Pass errno straight after the failing call, before anything can change it. Functions that return
// a SOCKET ignore the result and return INVALID_SOCKET.
int Fail(int error)
{
    lastError = WsaErrorFromErrno(error);
    return SOCKET_ERROR;
}

// Port and address are in network order on both sides, so they are copied without swapping. The
// caller's sin_family is not consulted.
sockaddr_in ToHost(const SOCKADDR_IN& a)
{
    sockaddr_in h {};
    h.sin_family = AF_INET;
    h.sin_port = a.sin_port;
    h.sin_addr.s_addr = a.sin_addr;
    return h;
}

// A null destination is allowed, for callers of accept that do not want the peer's address.
void FromHost(const sockaddr_in& h, SOCKADDR_IN* a)
{
    if (!a)
        return;
    *a = SOCKADDR_IN();
    a->sin_port = h.sin_port;
    a->sin_addr = h.sin_addr.s_addr;
}

} // namespace

int WSAStartup(std::uint16_t version, WSADATA* data)
{
    // The low byte is the major version: 0x0101 passes, while 0x0100 has major 0 and is refused.
    if ((version & 0xFF) < 1) {
        lastError = WSAVERNOTSUPPORTED;
        // The error code itself is returned here, not SOCKET_ERROR.
        return WSAVERNOTSUPPORTED;
    }
    if (data) {
        *data = WSADATA();
        data->wVersion = version;
        data->wHighVersion = 0x0202;
        std::strcpy(data->szDescription, "Sockets");
        std::strcpy(data->szSystemStatus, "Running");
    }
    ++startups;
    return 0;
}

// Only lowers the count; sockets already open are not closed.
int WSACleanup()
{
    if (startups.load() <= 0) {
        lastError = WSANOTINITIALISED;
        return SOCKET_ERROR;
    }
    --startups;
    return 0;
}

int WSAGetLastError() { return lastError; }
void WSASetLastError(int error) { lastError = error; }

int WsaErrorFromErrno(int error)
{
    switch (error) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    // A closed or bad descriptor is reported as "not a socket", the same as ENOTSOCK.
    case EBADF: return WSAENOTSOCK;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so a case of its own would not compile.
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    // EPIPE is what send gets on a broken connection once SIGPIPE is suppressed; callers see it as
    // a reset.
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    // An unlisted errno still yields an error number, so a failure is not mistaken for 0.
    default: return WSAEINVAL;
    }
}

SOCKET socket(int family, int type, int protocol)
{
    if (startups.load() <= 0) {
        lastError = WSANOTINITIALISED;
        return INVALID_SOCKET;
    }
    if (family != AF_INET_ || type != SOCK_STREAM_) {
        // When both arguments are unsupported, the family is the one reported.
        lastError = family != AF_INET_ ? WSAEAFNOSUPPORT : WSAEPROTOTYPE;
        return INVALID_SOCKET;
    }
    // The leading :: reaches the host's function; without it the name would resolve to this
    // wrapper. SOCK_CLOEXEC keeps the socket out of programs started with exec.
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, protocol);
    if (s < 0) {
        Fail(errno);
        return INVALID_SOCKET;
    }
    return s;
}

int bind(SOCKET s, const SOCKADDR_IN& address)
{
    int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in h = ToHost(address);
    if (::bind(s, reinterpret_cast<sockaddr*>(&h), sizeof h) != 0)
        return Fail(errno);
    return 0;
}

int listen(SOCKET s, int backlog)
{
    if (::listen(s, backlog) != 0)
        return Fail(errno);
    return 0;
}

SOCKET accept(SOCKET s, SOCKADDR_IN* peer)
{
    for (;;) {
        sockaddr_in h {};
        socklen_t length = sizeof h;
        // accept4 sets close-on-exec in the same step, leaving no gap in which another thread's
        // fork and exec could inherit the connection.
        int c = ::accept4(s, reinterpret_cast<sockaddr*>(&h), &length, SOCK_CLOEXEC);
        if (c >= 0) {
            FromHost(h, peer);
            return c;
        }
        // A connection that went away before it was taken is not the listener's failure.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        Fail(errno);
        return INVALID_SOCKET;
    }
}

int setsockopt(SOCKET s, int level, int name, const void* value, int length)
{
    // Other options are refused with WSAENOPROTOOPT, not silently accepted.
    if (level != IPPROTO_TCP_ || name != TCP_NODELAY_)
        return Fail(ENOPROTOOPT);
    if (!value || length < static_cast<int>(sizeof(int)))
        return Fail(EFAULT);
    // Normalises the flag: a value of 5 is passed on as 1.
    int on = *static_cast<const int*>(value) != 0;
    if (::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
        return Fail(errno);
    return 0;
}

int connect(SOCKET s, const SOCKADDR_IN& address)
{
    sockaddr_in h = ToHost(address);
    if (::connect(s, reinterpret_cast<sockaddr*>(&h), sizeof h) != 0)
        return Fail(errno);
    return 0;
}

int send(SOCKET s, const void* bytes, int length, int flags)
{
    // A negative length would turn into a huge size_t in the cast below.
    if (length < 0) {
        lastError = WSAEINVAL;
        return SOCKET_ERROR;
    }
    for (;;) {
        // May accept fewer bytes than asked; the count is returned as is, so the caller has to
        // send the rest.
        ssize_t n = ::send(s, bytes, static_cast<std::size_t>(length), flags | MSG_NOSIGNAL);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno != EINTR)
            return Fail(errno);
    }
}

int recv(SOCKET s, void* buffer, int length, int flags)
{
    if (length < 0) {
        lastError = WSAEINVAL;
        return SOCKET_ERROR;
    }
    for (;;) {
        // Only the peek flag is translated; other bits are dropped. For a nonzero length, a result
        // of 0 means the peer has finished sending.
        ssize_t n = ::recv(s, buffer, static_cast<std::size_t>(length), (flags & MSG_PEEK_) ? MSG_PEEK : 0);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno != EINTR)
            return Fail(errno);
    }
}

int shutdown(SOCKET s, int how)
{
    // A value other than SD_RECEIVE or SD_SEND shuts down both directions.
    int h = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR;
    if (::shutdown(s, h) != 0)
        return Fail(errno);
    return 0;
}

int closesocket(SOCKET s)
{
    // Not retried on EINTR: Linux has released the descriptor by then, and a second close could
    // hit a number another thread was just given.
    if (::close(s) != 0)
        return Fail(errno);
    return 0;
}

int getsockname(SOCKET s, SOCKADDR_IN* address)
{
    sockaddr_in h {};
    socklen_t length = sizeof h;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&h), &length) != 0)
        return Fail(errno);
    FromHost(h, address);
    return 0;
}

int WaitReadable(SOCKET s, int timeoutMs)
{
    pollfd p {};
    p.fd = s;
    p.events = POLLIN;
    for (;;) {
        int n = ::poll(&p, 1, timeoutMs);
        // A hang-up or socket error also counts as ready, so the next recv or accept reports it.
        // POLLNVAL means the descriptor is not open and gives WSAENOTSOCK.
        if (n > 0)
            return (p.revents & POLLNVAL) ? Fail(EBADF) : 1;
        if (n == 0)
            return 0;
        if (errno != EINTR)
            return Fail(errno);
    }
}

std::uint16_t HostToNetwork16(std::uint16_t value) { return htons(value); }
std::uint32_t HostToNetwork32(std::uint32_t value) { return htonl(value); }
std::uint16_t NetworkToHost16(std::uint16_t value) { return ntohs(value); }

std::uint32_t inet_addr(const char* text)
{
    in_addr a {};
    if (!text || ::inet_aton(text, &a) == 0)
        return INADDR_NONE_;
    return a.s_addr;
}

bool GetHostByName(const char* host, std::string& officialName, std::uint32_t& address)
{
    addrinfo hints {};
    // Limiting results to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    // Any resolver failure, even a temporary one, becomes WSAHOST_NOT_FOUND, and the outputs stay
    // untouched.
    if (!host || ::getaddrinfo(host, nullptr, &hints, &result) != 0 || !result) {
        lastError = WSAHOST_NOT_FOUND;
        return false;
    }
    // Copied before the list is freed, since the name belongs to it; without a canonical name the
    // requested one is used.
    officialName = result->ai_canonname ? result->ai_canonname : host;
    address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(result);
    return true;
}

} // namespace platform
