#pragma once
// Windows Sockets 1.1 as the class library uses it, over the host's IPv4 sockets.
// Errors are the Windows Sockets numbers (WSAGetLastError), kept per thread, because
// the client shows them. Sends never raise SIGPIPE. A receive or accept blocked in
// one thread is woken by shutdown() from another; closesocket() is left to the
// thread that owns the socket, so that a descriptor is never reused under a waiter.
#include <cstdint>
#include <string>

namespace platform {

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET_ = 2;
constexpr int SOCK_STREAM_ = 1;
constexpr int MSG_PEEK_ = 2;   // recv: look at the data, leave it queued
constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;
// A listen backlog that asks for the most the system allows.
constexpr int SOMAXCONN_ = 0x7FFFFFFF;
// The one socket option the suite sets: sending small messages at once.
constexpr int IPPROTO_TCP_ = 6;
constexpr int TCP_NODELAY_ = 1;

enum : int {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAEOPNOTSUPP = 10045,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    WSASYSNOTREADY = 10091,
    WSAVERNOTSUPPORTED = 10092,
    WSANOTINITIALISED = 10093,
    WSAHOST_NOT_FOUND = 11001,
};

// The 16-byte IPv4 address record: family, port and address in network order.
struct SOCKADDR_IN {
    std::uint16_t sin_family = AF_INET_;
    std::uint16_t sin_port = 0;
    std::uint32_t sin_addr = 0;
    std::uint8_t sin_zero[8] = {};
};

struct WSADATA {
    std::uint16_t wVersion = 0;
    std::uint16_t wHighVersion = 0;
    char szDescription[257] = {};
    char szSystemStatus[129] = {};
};

int WSAStartup(std::uint16_t version, WSADATA* data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);
// The Windows Sockets number of a host errno value.
int WsaErrorFromErrno(int error);

SOCKET socket(int family, int type, int protocol);
// Binding a stream socket reuses the address, so a restarted server can bind while
// connections of its previous run wait out their time.
int bind(SOCKET s, const SOCKADDR_IN& address);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, SOCKADDR_IN* peer);
int connect(SOCKET s, const SOCKADDR_IN& address);
int send(SOCKET s, const void* bytes, int length, int flags);
int recv(SOCKET s, void* buffer, int length, int flags);
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);
// The locally bound address of a socket (the port chosen for port 0).
int getsockname(SOCKET s, SOCKADDR_IN* address);
// An option of the given level and name, with its Windows numbers; WSAENOPROTOOPT for
// an option the stand-in does not know.
int setsockopt(SOCKET s, int level, int name, const void* value, int length);
// Waits until the socket can be read (a listener: can accept): 1 ready, 0 time-out,
// SOCKET_ERROR on failure.
int WaitReadable(SOCKET s, int timeoutMs);

// Host to network byte order.
std::uint16_t HostToNetwork16(std::uint16_t value);
std::uint32_t HostToNetwork32(std::uint32_t value);
std::uint16_t NetworkToHost16(std::uint16_t value);
// Dotted text to a network-order address; INADDR_NONE (0xFFFFFFFF) when not dotted.
std::uint32_t inet_addr(const char* text);
constexpr std::uint32_t INADDR_NONE_ = 0xFFFFFFFFu;
// Host lookup (thread-safe): the official name and the first IPv4 address in network
// order; false (last error WSAHOST_NOT_FOUND) when the host is unknown.
bool GetHostByName(const char* host, std::string& officialName, std::uint32_t& address);

} // namespace platform
