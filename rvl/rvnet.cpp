/*
 * Wraps one TCP socket handle in blocking connect, accept, send and receive calls, with a
 * read-ahead buffer behind the receiving ones. Get and GetChar fill that buffer, and Recv hands
 * out what is left in it before going to the handle, so the three can be mixed without losing
 * bytes. The handle is atomic so that Abort can reach it from another thread while the owner is
 * blocked. A count of live objects starts Winsock with the first and cleans it up with the last.
 */
#include "rvl/rvnet.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Held across startup and cleanup as well as the count, so a new first socket cannot start up
// while the last one is still cleaning up.
std::mutex startupLock;
int liveSockets = 0;

void CopyName(char* target, const char* source)
{
    // The target must hold kNameSize bytes; longer text is cut to 259 characters and null becomes
    // empty.
    std::snprintf(target, RVSocket::kNameSize, "%s", source ? source : "");
}

} // namespace

void RVSocketAddr::SetPort(std::uint16_t port) { sin_port = platform::HostToNetwork16(port); }
void RVSocketAddr::SetAddress(std::uint32_t address) { sin_addr = platform::HostToNetwork32(address); }

RVSocket::RVSocket()
{
    std::lock_guard g(startupLock);
    if (liveSockets++ == 0)
        started_ = platform::WSAStartup(0x0101, &startup_) == 0;
    else
        started_ = true;
}

RVSocket::~RVSocket()
{
    Close();
    std::lock_guard g(startupLock);
    if (--liveSockets == 0)
        platform::WSACleanup();
}

bool RVSocket::Open(int type)
{
    // A handle of another type is replaced, while one of the same type is kept, so a Connect after
    // Bind works on the bound socket.
    if (handle_.load() != platform::INVALID_SOCKET && type_ != type)
        Close();
    if (started_ && handle_.load() == platform::INVALID_SOCKET)
        handle_.store(platform::socket(platform::AF_INET_, type, 0));
    if (handle_.load() != platform::INVALID_SOCKET) {
        type_ = type;
        return true;
    }
    // When startup failed no socket call was made, so the error is named here instead of asked
    // for.
    lastError_ = started_ ? platform::WSAGetLastError() : platform::WSANOTINITIALISED;
    return false;
}

bool RVSocket::Close()
{
    // The exchange gives the handle to one caller only, so two calls of Close cannot close it
    // twice.
    SOCKET h = handle_.exchange(platform::INVALID_SOCKET);
    if (h != platform::INVALID_SOCKET)
        platform::closesocket(h);
    type_ = 0;
    port_ = 0;
    peer_ = RVSocketAddr();
    connected_ = false;
    lastError_ = 0;
    hostName_[0] = addressText_[0] = '\0';
    DropBuffer();
    return true;
}

bool RVSocket::Connect(const char* host, std::uint16_t port)
{
    if (!host || std::strlen(host) >= kNameSize)
        return false;
    std::uint32_t dotted = platform::inet_addr(host);
    std::uint32_t address = dotted;
    char official[kNameSize];
    char text[128];
    // A dotted address connects even when no host name is found for it, as the lookup merely
    // improves hostName_. A name has to resolve.
    if (dotted != platform::INADDR_NONE_) {
        CopyName(addressText_, AddressText(dotted, text));
        CopyName(hostName_, host);
        std::uint32_t unused;
        if (GetHostByName(host, official, &unused))
            CopyName(hostName_, official);
    } else {
        if (!GetHostByName(host, official, &address))
            return false;
        CopyName(hostName_, official);
        CopyName(addressText_, AddressText(address, text));
    }
    // Send and RecvHandle clear connected_ on an error, so a connection that failed there is not
    // reused.
    if (connected_ && port == port_ && dotted == peer_.sin_addr && dotted != platform::INADDR_NONE_)
        return true;
    if (!Open(1))
        return false;
    port_ = port;
    peer_ = RVSocketAddr();
    peer_.SetPort(port);
    // Assigned directly, as SetAddress would swap bytes that are already in network order.
    peer_.sin_addr = address;
    if (platform::connect(handle_.load(), peer_) == 0) {
        connected_ = true;
        return true;
    }
    lastError_ = platform::WSAGetLastError();
    return false;
}

bool RVSocket::Bind(std::uint16_t port)
{
    if (!Open(1))
        return false;
    RVSocketAddr any;
    any.SetPort(port);
    // Address 0 binds to all local interfaces. With port 0 the system chooses one, which LocalPort
    // then reports.
    any.SetAddress(0);
    if (platform::bind(handle_.load(), any) != 0) {
        lastError_ = platform::WSAGetLastError();
        return false;
    }
    return true;
}

bool RVSocket::Listen(int backlog)
{
    if (platform::listen(handle_.load(), backlog) != 0) {
        lastError_ = platform::WSAGetLastError();
        return false;
    }
    return true;
}

// The stored handle is overwritten without being closed, so call this on an object that holds
// none. The listening handle is merely borrowed.
bool RVSocket::Accept(SOCKET listening)
{
    RVSocketAddr peer;
    SOCKET h = platform::accept(listening, &peer);
    handle_.store(h);
    if (h == platform::INVALID_SOCKET)
        return false;
    peer_ = peer;
    type_ = 1;
    // Bytes read ahead from an earlier connection must not appear in this one.
    DropBuffer();
    char text[128];
    CopyName(addressText_, AddressText(peer.sin_addr, text));
    port_ = 0;
    return true;
}

bool RVSocket::Shutdown(int how)
{
    if (platform::shutdown(handle_.load(), how) != 0) {
        lastError_ = platform::WSAGetLastError();
        return false;
    }
    return true;
}

void RVSocket::Abort()
{
    // The handle is neither closed nor cleared: closing it here could let the system give the same
    // number to a new socket while the other thread still uses it.
    SOCKET h = handle_.load();
    if (h != platform::INVALID_SOCKET)
        platform::shutdown(h, platform::SD_BOTH);
}

std::uint16_t RVSocket::LocalPort() const
{
    platform::SOCKADDR_IN a;
    if (handle_.load() == platform::INVALID_SOCKET || platform::getsockname(handle_.load(), &a) != 0)
        return 0;
    return platform::NetworkToHost16(a.sin_port);
}

int RVSocket::Send(const void* bytes, int length)
{
    // Starting from the error value makes a closed socket, or one of another type, fail and clear
    // connected_.
    int n = platform::SOCKET_ERROR;
    if (type_ == 1 && handle_.load() != platform::INVALID_SOCKET) {
        n = platform::send(handle_.load(), bytes, length, 0);
        if (n == platform::SOCKET_ERROR)
            lastError_ = platform::WSAGetLastError();
    }
    connected_ = n != platform::SOCKET_ERROR;
    return n;
}

bool RVSocket::Put(const char* text)
{
    if (!text)
        text = "";
    // The NUL is sent as the end mark Get looks for, so "OK" goes out as 3 bytes. A partial send
    // counts as failure.
    int length = static_cast<int>(std::strlen(text)) + 1;
    return Send(text, length) == length;
}

bool RVSocket::Putf(const char* format, ...)
{
    char buffer[kPutfSize];
    va_list args;
    va_start(args, format);
    // The result is the length of the full text, so 8192 or more means it did not fit with its
    // NUL. A null format is treated like a failed one.
    int n = format ? std::vsnprintf(buffer, sizeof buffer, format, args) : -1;
    va_end(args);
    // A text that does not fit is not sent cut short: the peer would act on half of it.
    if (n < 0 || n >= static_cast<int>(sizeof buffer))
        std::snprintf(buffer, sizeof buffer, "%s", "Error: bool RVSocket::Putf(const char *Data,...)");
    return Put(buffer);
}

int RVSocket::RecvHandle(void* buffer, int size)
{
    int n = platform::SOCKET_ERROR;
    if (type_ == 1 && handle_.load() != platform::INVALID_SOCKET) {
        n = platform::recv(handle_.load(), buffer, size, 0);
        if (n == platform::SOCKET_ERROR)
            lastError_ = platform::WSAGetLastError();
    }
    connected_ = n != platform::SOCKET_ERROR;
    return n;
}

// Call this with the buffer used up, since whatever it still holds is dropped.
bool RVSocket::FillBuffer()
{
    if (!in_)
        in_ = std::make_unique<char[]>(kReadAhead);
    DropBuffer();
    int n = RecvHandle(in_.get(), kReadAhead);
    if (n <= 0)
        return false;
    inEnd_ = n;
    return true;
}

int RVSocket::Recv(void* buffer, int size)
{
    // Buffered bytes are handed out without a further receive, so the call does not block while
    // some are left but may return fewer than asked.
    if (inStart_ == inEnd_ || size <= 0)
        return RecvHandle(buffer, size);
    int n = std::min(size, inEnd_ - inStart_);
    std::memcpy(buffer, in_.get() + inStart_, static_cast<std::size_t>(n));
    inStart_ += n;
    return n;
}

bool RVSocket::RecvAll(void* buffer, int length)
{
    char* p = static_cast<char*>(buffer);
    while (length > 0) {
        // One call may deliver less than asked, so the loop continues behind it. A close or error
        // midway returns false with the buffer partly filled.
        int n = Recv(p, length);
        if (n <= 0)
            return false;
        p += n;
        length -= n;
    }
    return true;
}

int RVSocket::GetChar()
{
    if (inStart_ == inEnd_ && !FillBuffer())
        return -1;
    // The cast keeps byte 0xFF at 255, distinct from the -1 that means no more data.
    return static_cast<unsigned char>(in_[inStart_++]);
}

bool RVSocket::Get(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return false;
    int stored = 0;
    while (stored < size) {
        if (inStart_ == inEnd_ && !FillBuffer()) {
            // The loop condition keeps stored below size, so the NUL fits and the part received
            // stays readable.
            buffer[stored] = '\0';
            return false;
        }
        const char* from = in_.get() + inStart_;
        int take = std::min(inEnd_ - inStart_, size - stored);
        // With "AB", a NUL and "CD" buffered, take becomes 3: "AB" and its NUL are copied and "CD"
        // stays for the next call.
        const void* nul = std::memchr(from, 0, static_cast<std::size_t>(take));
        if (nul)
            take = static_cast<int>(static_cast<const char*>(nul) - from) + 1;
        std::memcpy(buffer + stored, from, static_cast<std::size_t>(take));
        inStart_ += take;
        stored += take;
        if (nul)
            return true;
    }
    // A full buffer without its NUL is still terminated within the buffer.
    buffer[size - 1] = '\0';
    return true;
}

const char* RVSocket::AddressText(std::uint32_t address, char* buffer)
{
    // Network order puts the first number in the first byte of memory, so the bytes are printed as
    // they lie. The buffer must hold 128 bytes.
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    std::snprintf(buffer, 128, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return buffer;
}

bool RVSocket::GetHostByName(const char* host, char* officialName, std::uint32_t* address)
{
    // Not used as a socket: its constructor keeps the startup count above zero, so this static
    // call works when no other object exists.
    RVSocket keepStarted;
    std::string name;
    std::uint32_t a = 0;
    if (!platform::GetHostByName(host, name, a))
        return false;
    CopyName(officialName, name.c_str());
    if (address)
        *address = a;
    return true;
}
