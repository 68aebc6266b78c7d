#pragma once
// The class library's TCP socket: blocking calls, no time-outs of its own, and the
// exchange programs' framing of texts ended by one NUL byte.
#include "platform/winsock.h"
#include "rvl/rvstr.h"

#include <atomic>
#include <cstdint>
#include <memory>

using SOCKET = platform::SOCKET;

// The 16-byte IPv4 socket address; port and address kept in network order.
class RVSocketAddr : public platform::SOCKADDR_IN {
public:
    RVSocketAddr() = default;
    void SetPort(std::uint16_t port);
    void SetAddress(std::uint32_t address);
};

// Texts are read through a buffer of the socket's own: a receive takes what has
// arrived, messages are cut at their NUL, and the bytes behind one stay for the next
// Get or Recv, so a body that follows its request is never lost.
class RVSocket {
public:
    enum { kNameSize = 260, kPutfSize = 8192, kReadAhead = 16384 };

    RVSocket();
    ~RVSocket();
    RVSocket(const RVSocket&) = delete;
    RVSocket& operator=(const RVSocket&) = delete;

    bool Open(int type);
    bool Close();
    bool Disconnect() { return Close(); }
    bool Connect(const char* host, std::uint16_t port);
    bool Bind(std::uint16_t port);
    bool Listen(int backlog);
    bool Accept(SOCKET listening);
    SOCKET Handle() const { return handle_.load(); }
    bool Shutdown(int how);
    int Send(const void* bytes, int length);
    bool Put(const char* text);
    bool Putf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int Recv(void* buffer, int size);
    bool RecvAll(void* buffer, int length);
    bool Get(char* buffer, int size);
    int GetChar();
    // Bytes already received and not yet taken.
    int Buffered() const { return inEnd_ - inStart_; }

    // Wakes a receive or send blocked on this socket in another thread; the socket
    // stays open until its owner closes it.
    void Abort();
    // The port the socket is bound to (the one chosen for a bind to port 0).
    std::uint16_t LocalPort() const;

    static const char* AddressText(std::uint32_t address, char* buffer);
    static bool GetHostByName(const char* host, char* officialName, std::uint32_t* address);

    bool Started() const { return started_; }
    int LastError() const { return lastError_; }
    int Type() const { return type_; }
    std::uint16_t Port() const { return port_; }
    bool Connected() const { return connected_; }
    const RVSocketAddr& PeerAddress() const { return peer_; }
    const char* HostName() const { return hostName_; }
    const char* AddressText() const { return addressText_; }

protected:
    // One receive call on the handle, past the buffer.
    int RecvHandle(void* buffer, int size);
    bool FillBuffer();
    void DropBuffer() { inStart_ = inEnd_ = 0; }

    bool started_ = false;
    int lastError_ = 0;
    platform::WSADATA startup_ {};
    int type_ = 0;
    std::uint16_t port_ = 0;
    bool connected_ = false;
    RVSocketAddr peer_;
    char hostName_[kNameSize] = {};
    char addressText_[kNameSize] = {};
    std::atomic<SOCKET> handle_{platform::INVALID_SOCKET};
    std::unique_ptr<char[]> in_;
    int inStart_ = 0;
    int inEnd_ = 0;
};

// The number of network adapters NetBIOS reports; 0 when it fails.
int RVNetAdapterCount();
// An adapter's address as "%02X-%02X-%02X-%02X-%02X-%02X"; for -1 the first one that is
// not the dial-up adapter (44-45-53-54-...). Empty when there is none or NetBIOS fails.
RVStr RVMacAddress(int adapter);
