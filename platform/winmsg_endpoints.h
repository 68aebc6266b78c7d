#pragma once
// The files behind window endpoints, in the private "windows" folder:
// "<handle>.sock" is the window's datagram socket and "<handle>.win" (written after
// the socket is bound) names the owner's process, class and title. A socket that
// refuses connections belongs to a program that died.
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <vector>

namespace platform::winmsg_detail {

struct WindowInfo {
    std::uint32_t id = 0;
    std::uint32_t pid = 0;
    std::string className;
    std::string title;
};

std::string WindowFolder();
std::string HexId(std::uint32_t id);

bool ReadInfo(const std::string& folder, std::uint32_t id, WindowInfo& info);
// Replaces the window's record in one step (write aside, then rename).
bool WriteInfo(const std::string& folder, const WindowInfo& info);
void RemoveEndpoint(const std::string& folder, std::uint32_t id);
// Every registered endpoint, newest first (handles are handed out in rising order).
std::vector<WindowInfo> ListWindows(const std::string& folder);
// The next free handle; call under the folder's guard. 0 on failure.
std::uint32_t AllocateId(const std::string& folder);

// A socket connected to the window's endpoint, or -1 with the reason set; the
// endpoint of a program that died is removed on the way.
int ConnectTo(const std::string& folder, std::uint32_t id);
bool IsLive(const std::string& folder, std::uint32_t id);

// A socket address for a file in the folder; paths too long for sun_path go
// through the folder's descriptor under /proc/self/fd.
class SocketAddress {
public:
    SocketAddress(const std::string& folder, const std::string& name);
    ~SocketAddress();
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

} // namespace platform::winmsg_detail
