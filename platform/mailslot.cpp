/*
 * Turns slot names into UDP endpoints and moves datagrams through handles. SplitName cuts a name
 * into computer and slot, ComputerAddress finds the address and PortOf the port, so sender and
 * receiver reach the same endpoint without first talking to each other. CreateMailslot binds that
 * endpoint, while OpenMailslot gathers target addresses to send to. Both hand a Mailslot to
 * RegisterHandle, and the functions that take a handle get it back through Find. The address table
 * is read anew for each lookup, so edits count for later calls but not for the targets of open
 * handles.
 */
#include "platform/mailslot.h"

#include "platform/fs_internal.h"
#include "platform/roots.h"
#include "platform/shares.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr unsigned short DefaultBasePort = 47740;

// One type serves both directions: receive tells which, and targets stays empty on a receiving
// handle. The object owns fd, so the early returns in CreateMailslot and OpenMailslot close the
// socket through the destructor.
struct Mailslot final : KernelObject {
    int fd = -1;
    bool receive = false;
    DWORD maxMessageSize = 0;
    DWORD readTimeoutMs = 0;
    std::vector<sockaddr_in> targets;   // the send side's computers
    in_addr lastSender{};               // of the datagram read last
    ~Mailslot() override
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool Read(void* buffer, DWORD size, DWORD* bytesRead) override;
    bool Write(const void* buffer, DWORD size, DWORD* bytesWritten) override;
};

// Each process works out addresses and ports from this hash by itself, so programs that talk to
// each other must agree on it. Taking bytes as unsigned keeps codes above 127 from being
// sign-extended.
std::uint32_t Fnv1a(std::string_view text)
{
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool SameName(std::string_view a, std::string_view b)
{
    return fsi::SameNameIgnoringCase(fsi::AnsiToUtf8Name(a), fsi::AnsiToUtf8Name(b));
}

// "\\COMPUTER\mailslot\rest" split into the computer and "\mailslot\rest".
bool SplitName(std::string_view name, std::string& computer, std::string& slot)
{
    // \\PC1\mailslot\abc gives PC1 and \mailslot\abc. An empty computer, another prefix or nothing
    // after the prefix is refused, though the outputs may have been written by then.
    if (name.size() < 3 || name[0] != '\\' || name[1] != '\\')
        return false;
    std::size_t end = name.find('\\', 2);
    if (end == std::string_view::npos || end == 2)
        return false;
    computer.assign(name.substr(2, end - 2));
    slot.assign(name.substr(end));
    static constexpr std::string_view prefix = "\\mailslot\\";
    return slot.size() > prefix.size() && SameName(slot.substr(0, prefix.size()), prefix);
}

unsigned short BasePort()
{
    if (const char* env = std::getenv("HALVERD_MAILSLOT_PORT"); env && *env) {
        long port = std::strtol(env, nullptr, 10);
        // The upper bound leaves room for what PortOf adds, at most 401: 64999 becomes 65400. Text
        // that is not a number reads as 0 and falls to the default.
        if (port > 0 && port < 65000)
            return static_cast<unsigned short>(port);
    }
    return DefaultBasePort;
}

unsigned short PortOf(std::string_view slot)
{
    const std::string key = Upper(slot);
    if (key == "\\MAILSLOT\\KAVRINCO\\MEDIAINF")
        return BasePort();
    if (key == "\\MAILSLOT\\KAVRIN\\MEDAINFO\\SERVICE")
        return static_cast<unsigned short>(BasePort() + 1);
    // The hash spreads other names over 400 ports, 47742 to 48141 with the default base. key is in
    // upper case, so the case of ASCII letters does not move the port.
    return static_cast<unsigned short>(BasePort() + 2 + Fnv1a(key) % 400);
}

// The lines of $HALVERD_NET/addresses: computer name and IPv4 address.
std::vector<std::pair<std::string, std::string>> AddressTable()
{
    std::vector<std::pair<std::string, std::string>> table;
    const std::string net = NetworkRoot();
    if (net.empty())
        return table;
    std::ifstream in(net + "/addresses");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, address;
        if (fields >> name >> address && name[0] != '#')
            table.emplace_back(name, address);
    }
    return table;
}

std::string DerivedAddress(std::string_view computer)
{
    const std::string net = NetworkRoot();
    const std::uint32_t h = Fnv1a((net.empty() ? MachineRoot() : net) + "|" + Upper(computer));
    return "127." + std::to_string((h >> 16) & 0xFF) + "." + std::to_string((h >> 8) & 0xFF) + "." +
           std::to_string(1 + h % 253);
}

bool ComputerAddress(std::string_view given, std::string& address)
{
    const std::string computer = given == "." ? ComputerName() : std::string(given);
    // The table is searched first, so a line in it overrides the derived address.
    for (const auto& [name, addr] : AddressTable())
        if (SameName(name, computer)) {
            address = addr;
            return true;
        }
    for (const std::string& name : NetworkComputers())
        if (SameName(name, computer)) {
            // Derived from the listed name, not the given one, so each spelling SameName accepts
            // leads to one address.
            address = DerivedAddress(name);
            return true;
        }
    return false;
}

// Every computer of the network, each once: the table's, then the folders'.
std::vector<std::string> AllAddresses()
{
    std::vector<std::string> names;
    std::vector<std::string> addresses;
    // A name already taken is skipped, so a computer in both lists keeps its table address and is
    // sent one datagram, not two.
    auto add = [&](const std::string& name, const std::string& address) {
        for (const std::string& known : names)
            if (SameName(known, name))
                return;
        names.push_back(name);
        addresses.push_back(address);
    };
    for (const auto& [name, addr] : AddressTable())
        add(name, addr);
    for (const std::string& name : NetworkComputers())
        add(name, DerivedAddress(name));
    return addresses;
}

bool MakeAddress(const std::string& address, unsigned short port, sockaddr_in& out)
{
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    // Only a dotted IPv4 address passes, since inet_pton looks up no host names.
    return ::inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

std::shared_ptr<Mailslot> Find(HANDLE handle)
{
    auto object = std::dynamic_pointer_cast<Mailslot>(LookupHandle(handle));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// The size of the datagram at the head of the queue; false when none waits.
bool PeekSize(int fd, DWORD& size)
{
    char probe = 0;
    ssize_t n;
    do {
        // MSG_PEEK leaves the datagram queued, and MSG_TRUNC makes recv give its full length
        // although probe holds one byte. An empty datagram gives 0 and still counts as waiting.
        n = ::recv(fd, &probe, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return false;
    size = static_cast<DWORD>(n);
    return true;
}

// The size of the datagram at the head of the queue, waiting for one up to the
// handle's time-out; false when none came.
bool NextDatagram(const Mailslot& slot, DWORD& size)
{
    // The result of poll is not needed: PeekSize looks at the queue anyway and gives false if
    // nothing came in time. poll takes -1 as no limit.
    if (slot.readTimeoutMs != 0) {
        pollfd p{slot.fd, POLLIN, 0};
        const int wait = slot.readTimeoutMs == MAILSLOT_WAIT_FOREVER ? -1 : static_cast<int>(slot.readTimeoutMs);
        while (::poll(&p, 1, wait) < 0 && errno == EINTR) {
        }
    }
    return PeekSize(slot.fd, size);
}

} // namespace

bool NetworkReachesThisComputer()
{
    const std::string net = NetworkRoot();
    if (net.empty())
        return false;
    for (const auto& [name, addr] : AddressTable())
        if (SameName(name, ComputerName()))
            return true;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(net, ec))
        if (entry.is_directory(ec) && IsThisComputer(fsi::Utf8ToAnsiName(entry.path().filename().string())))
            return true;
    return false;
}

bool MailslotAddress(std::string_view computer, std::string_view slotName, std::string& address,
                     unsigned short& port)
{
    if (!ComputerAddress(computer, address)) {
        SetLastError(ERROR_BAD_NETPATH);
        return false;
    }
    port = PortOf(slotName);
    return true;
}

HANDLE CreateMailslot(const char* name, DWORD maxMessageSize, DWORD readTimeoutMs)
{
    std::string computer, slot;
    if (!name || !SplitName(name, computer, slot) || computer != ".") {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    std::string address;
    unsigned short port = 0;
    sockaddr_in local{};
    if (!MailslotAddress(".", slot, address, port) || !MakeAddress(address, port, local)) {
        SetLastError(ERROR_BAD_NETPATH);
        return INVALID_HANDLE_VALUE;
    }
    auto object = std::make_unique<Mailslot>();
    object->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (object->fd < 0) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE;
    }
    // The bind is also the claim to the name: the socket asks for no address reuse, so a second
    // bind to the same endpoint fails with EADDRINUSE.
    if (::bind(object->fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        SetLastError(errno == EADDRINUSE ? ERROR_ALREADY_EXISTS : ERROR_BAD_NETPATH);
        return INVALID_HANDLE_VALUE;
    }
    object->receive = true;
    object->maxMessageSize = maxMessageSize;
    object->readTimeoutMs = readTimeoutMs;
    return RegisterHandle(std::move(object));
}

HANDLE OpenMailslot(const char* name)
{
    std::string computer, slot;
    if (!name || !SplitName(name, computer, slot)) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    auto object = std::make_unique<Mailslot>();
    const unsigned short port = PortOf(slot);
    std::vector<std::string> addresses;
    if (computer == "*") {
        addresses = AllAddresses();
    } else {
        std::string address;
        if (!ComputerAddress(computer, address)) {
            SetLastError(ERROR_BAD_NETPATH);
            return INVALID_HANDLE_VALUE;
        }
        addresses.push_back(address);
    }
    for (const std::string& address : addresses) {
        sockaddr_in target{};
        // An address that does not parse is left out. A send to all can thus open with no targets,
        // and Write then fails.
        if (MakeAddress(address, port, target))
            object->targets.push_back(target);
    }
    if (computer == ".") {
        // A local slot must exist: its port is free when nobody holds it.
        int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Only EADDRINUSE proves a holder. errno is read before close can change it, and a probe
        // that does bind is closed at once to free the port.
        bool held = probe >= 0 && !object->targets.empty() &&
                    ::bind(probe, reinterpret_cast<const sockaddr*>(&object->targets[0]), sizeof(sockaddr_in)) != 0 &&
                    errno == EADDRINUSE;
        if (probe >= 0)
            ::close(probe);
        if (!held) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
    }
    object->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (object->fd < 0) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE;
    }
    // Sent from this computer's own address, which tells the receiver who sent.
    std::string own;
    sockaddr_in source{};
    // Port 0 lets the kernel pick a free port; only the address tells the receiver who sent.
    if (ComputerAddress(".", own) && MakeAddress(own, 0, source))
        ::bind(object->fd, reinterpret_cast<const sockaddr*>(&source), sizeof source);
    return RegisterHandle(std::move(object));
}

// Compares the address alone, since the port a sender uses is picked by the kernel.
bool MailslotLastFromThisComputer(HANDLE mailslot)
{
    auto slot = Find(mailslot);
    std::string own;
    sockaddr_in mine{};
    return slot && ComputerAddress(".", own) && MakeAddress(own, 0, mine) &&
           mine.sin_addr.s_addr == slot->lastSender.s_addr;
}

bool Mailslot::Read(void* buffer, DWORD size, DWORD* bytesRead)
{
    if (!receive) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    DWORD next = 0;
    if (!NextDatagram(*this, next)) {
        SetLastError(ERROR_SEM_TIMEOUT);
        return false;
    }
    // Checked before receiving, because recvfrom would cut the datagram to the buffer and lose the
    // rest. With 300 bytes waiting and room for 100, the read fails and a larger buffer can fetch
    // it later.
    if (next > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    ssize_t n;
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    do {
        n = ::recvfrom(fd, buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromSize);
    } while (n < 0 && errno == EINTR);
    lastSender = from.sin_addr;
    // The queue can be empty again by now, for example when another thread read through the same
    // handle; MSG_DONTWAIT makes that an error instead of a wait.
    if (n < 0) {
        SetLastError(ERROR_SEM_TIMEOUT);
        return false;
    }
    if (bytesRead)
        *bytesRead = static_cast<DWORD>(n);
    return true;
}

bool Mailslot::Write(const void* buffer, DWORD size, DWORD* bytesWritten)
{
    if (receive) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    bool sent = false;
    // One complete send is enough for success, and a target that fails does not stop the others.
    // Success means the kernel took the datagram, not that anyone read it; bytesWritten gives size
    // once, however many targets there are.
    for (const sockaddr_in& target : targets) {
        ssize_t n;
        do {
            n = ::sendto(fd, buffer, size, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
        } while (n < 0 && errno == EINTR);
        sent = sent || n == static_cast<ssize_t>(size);
    }
    if (!sent) {
        SetLastError(ERROR_BAD_NETPATH);
        return false;
    }
    if (bytesWritten)
        *bytesWritten = size;
    return true;
}

bool GetMailslotInfo(HANDLE mailslot, DWORD* maxMessageSize, DWORD* nextSize, DWORD* messageCount,
                     DWORD* readTimeoutMs)
{
    auto slot = Find(mailslot);
    if (!slot)
        return false;
    if (!slot->receive) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    DWORD size = 0;
    // Looks without waiting, whatever the read time-out. An empty datagram gives nextSize 0 with a
    // count of 1, which keeps it apart from MAILSLOT_NO_MESSAGE.
    const bool waiting = PeekSize(slot->fd, size);
    if (maxMessageSize)
        *maxMessageSize = slot->maxMessageSize;
    if (nextSize)
        *nextSize = waiting ? size : MAILSLOT_NO_MESSAGE;
    if (messageCount)
        *messageCount = waiting ? 1 : 0;
    if (readTimeoutMs)
        *readTimeoutMs = slot->readTimeoutMs;
    return true;
}

} // namespace platform
