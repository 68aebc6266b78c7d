/*
 * Answers the WNet calls from the share list and the drive table. WNetOpenEnum builds and filters
 * the whole list for a container at once and files it under a new handle; WNetEnumResource hands
 * it out from the stored position on, and WNetCloseEnum drops it, so an open enumeration is a
 * snapshot that later changes do not reach. The open lists are shared between threads and touched
 * only under enumLock. WNetGetConnection turns a drive's folder back into a network name, while
 * WNetAddConnection2 merely checks that server and share exist.
 */
#include "platform/wnet.h"

#include "platform/drives.h"
#include "platform/fs_internal.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* kWorkgroup = "WORKGROUP";
constexpr const char* kProvider = "Network";

struct OpenEnum {
    std::vector<NetResource> items;
    std::size_t next = 0;
};

std::mutex enumLock;
std::map<NETENUM, OpenEnum> openEnums;
// Starts at 1 because WNetOpenEnum sets the handle to 0 when it fails.
NETENUM nextHandle = 1;

bool IsServerName(std::string_view remote)
{
    return remote.size() > 2 && remote[0] == '\\' && remote[1] == '\\' &&
           remote.find('\\', 2) == std::string_view::npos;
}

NetResource Container(DWORD displayType, const std::string& remote)
{
    NetResource r;
    r.scope = RESOURCE_GLOBALNET;
    r.type = RESOURCETYPE_ANY;
    r.displayType = displayType;
    r.usage = RESOURCEUSAGE_CONTAINER;
    r.remoteName = remote;
    r.provider = kProvider;
    return r;
}

// Whether a resource belongs in an enumeration of the given type: containers always,
// disks unless printers are asked for.
bool Wanted(const NetResource& r, DWORD type)
{
    // A printer request thus still gets the workgroup and the servers, but no shares, which
    // ChildrenOf lists as type disk.
    return (r.usage & RESOURCEUSAGE_CONTAINER) || type == RESOURCETYPE_ANY || r.type == type;
}

DWORD ChildrenOf(const NetResource* container, std::vector<NetResource>& items)
{
    // The name alone decides the level: no container gives the workgroup, the workgroup its
    // servers, a server its shares.
    if (!container) {
        items.push_back(Container(RESOURCEDISPLAYTYPE_DOMAIN, kWorkgroup));
        return ERROR_SUCCESS;
    }
    const std::string& remote = container->remoteName;
    if (fsi::SameNameIgnoringCase(remote, kWorkgroup)) {
        for (const std::string& computer : NetworkComputers())
            items.push_back(Container(RESOURCEDISPLAYTYPE_SERVER, "\\\\" + computer));
        return ERROR_SUCCESS;
    }
    if (!IsServerName(remote))
        return ERROR_NOT_CONTAINER;
    std::string server = remote.substr(2);
    std::vector<ShareEntry> shares;
    if (DWORD result = NetShareEnum(server, shares); result != ERROR_SUCCESS)
        return result;
    for (const ShareEntry& s : shares) {
        NetResource r;
        r.scope = RESOURCE_GLOBALNET;
        r.type = RESOURCETYPE_DISK;
        r.displayType = RESOURCEDISPLAYTYPE_SHARE;
        r.usage = RESOURCEUSAGE_CONNECTABLE;
        r.remoteName = remote + "\\" + s.name;
        r.comment = s.remark;
        r.provider = kProvider;
        items.push_back(std::move(r));
    }
    return ERROR_SUCCESS;
}

} // namespace

DWORD NetResourceBytes(const NetResource& r)
{
    // A server \\PC with the provider Network takes 32 + 5 + 8 = 45 bytes.
    DWORD bytes = 32;
    for (const std::string* text : {&r.localName, &r.remoteName, &r.comment, &r.provider})
        if (!text->empty())
            bytes += static_cast<DWORD>(text->size() + 1);
    return bytes;
}

DWORD WNetOpenEnum(DWORD scope, DWORD type, DWORD usage, const NetResource* container, NETENUM& handle)
{
    (void)usage;
    handle = 0;
    if (scope != RESOURCE_GLOBALNET)
        return ERROR_INVALID_PARAMETER;
    std::vector<NetResource> all;
    // The list is built before enumLock is taken, so a slow share query does not hold up other
    // enumerations.
    if (DWORD result = ChildrenOf(container, all); result != ERROR_SUCCESS)
        return result;
    OpenEnum e;
    for (NetResource& r : all)
        if (Wanted(r, type))
            e.items.push_back(std::move(r));
    std::lock_guard<std::mutex> hold(enumLock);
    handle = nextHandle++;
    openEnums[handle] = std::move(e);
    return ERROR_SUCCESS;
}

DWORD WNetEnumResource(NETENUM handle, DWORD& count, DWORD bufferSize, std::vector<NetResource>& out)
{
    out.clear();
    std::lock_guard<std::mutex> hold(enumLock);
    auto it = openEnums.find(handle);
    if (it == openEnums.end()) {
        count = 0;
        return ERROR_INVALID_HANDLE;
    }
    OpenEnum& e = it->second;
    DWORD used = 0;
    // count comes in as the limit. With a bufferSize of 100 and resources of 45 bytes, two are
    // handed out (90) and the third waits for the next call.
    while (e.next < e.items.size() && out.size() < count) {
        DWORD bytes = NetResourceBytes(e.items[e.next]);
        if (used + bytes > bufferSize)
            break;
        used += bytes;
        out.push_back(e.items[e.next++]);
    }
    count = static_cast<DWORD>(out.size());
    // Success even when more is left. An empty result with items left means that the next one did
    // not fit or that count was 0.
    if (!out.empty())
        return ERROR_SUCCESS;
    return e.next < e.items.size() ? ERROR_MORE_DATA : ERROR_NO_MORE_ITEMS;
}

DWORD WNetCloseEnum(NETENUM handle)
{
    std::lock_guard<std::mutex> hold(enumLock);
    return openEnums.erase(handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

DWORD WNetGetLastError(DWORD& error, std::string& description, std::string& provider)
{
    error = 0;
    description.clear();
    provider.clear();
    return ERROR_SUCCESS;
}

DWORD WNetGetConnection(std::string_view localName, std::string& remoteName)
{
    remoteName.clear();
    DriveEntry drive;
    if (localName.size() != 2 || localName[1] != ':' || !LookupDrive(localName[0], drive))
        return ERROR_BAD_DEVICE;
    const std::string net = NetworkRoot();
    // The length test comes before the indexing, and the slash test keeps a root of /net from
    // matching a folder /network/PC.
    if (drive.type != DRIVE_REMOTE || net.empty() || drive.folder.size() <= net.size() + 1 ||
        drive.folder.compare(0, net.size(), net) != 0 || drive.folder[net.size()] != '/')
        return ERROR_NOT_CONNECTED;
    // COMPUTER/SHARE[/dir...] below the network root.
    std::vector<std::string> parts;
    std::string rest = drive.folder.substr(net.size() + 1);
    // Empty pieces are skipped, so PC//DATA gives PC and DATA.
    for (std::size_t at = 0; at <= rest.size();) {
        std::size_t slash = rest.find('/', at);
        if (slash == std::string::npos)
            slash = rest.size();
        if (slash > at)
            parts.push_back(fsi::Utf8ToAnsiName(rest.substr(at, slash - at)));
        at = slash + 1;
    }
    if (parts.size() < 2)
        return ERROR_NOT_CONNECTED;
    // One backslash here and one before each part: PC and DATA become \\PC\DATA, and deeper
    // folders follow in the same way.
    remoteName = "\\";
    for (const std::string& part : parts)
        remoteName += "\\" + part;
    return ERROR_SUCCESS;
}

DWORD WNetAddConnection2(const NetResource& resource, const char* password, const char* user, DWORD flags)
{
    (void)password;
    (void)user;
    (void)flags;
    const std::string& remote = resource.remoteName;
    if (remote.size() < 3 || remote[0] != '\\' || remote[1] != '\\')
        return ERROR_BAD_NETPATH;
    const std::size_t slash = remote.find('\\', 2);
    const std::string server = remote.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    std::vector<ShareEntry> shares;
    if (NetShareEnum(server, shares) != ERROR_SUCCESS)
        return ERROR_BAD_NETPATH;
    if (slash == std::string::npos)
        return ERROR_SUCCESS;
    // Only the piece after the server counts: \\PC\DATA\SUB gives DATA. Without a further
    // backslash the computed length is huge and substr stops at the end.
    const std::string share = remote.substr(slash + 1, remote.find('\\', slash + 1) - slash - 1);
    for (const ShareEntry& s : shares)
        if (fsi::SameNameIgnoringCase(fsi::AnsiToUtf8Name(s.name), fsi::AnsiToUtf8Name(share)))
            return ERROR_SUCCESS;
    return ERROR_BAD_NET_NAME;
}

std::string GetUserName()
{
    const char* configured = std::getenv("HALVERD_USERNAME");
    if (configured && *configured)
        return configured;
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // The name lies in buffer, so it must leave as a std::string copy; a user id without an entry
    // leaves found null and ends at USER.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return "USER";
}

} // namespace platform
