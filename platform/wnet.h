#pragma once
// The network as the WNet calls browse and connect it. The network is one
// workgroup, "WORKGROUP", whose servers are the computers of NetworkComputers()
// (platform/shares.h); a server's resources are the disk shares NetShareEnum
// reports for it. Network drives are drive letters of type remote (platform/drives.h)
// whose folder lies below the network root, $HALVERD_NET/COMPUTER/SHARE[/dir].
#include "platform/shares.h"
#include "platform/winerror.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum : DWORD {
    RESOURCE_CONNECTED = 1,
    RESOURCE_GLOBALNET = 2,
    RESOURCE_REMEMBERED = 3,

    RESOURCETYPE_ANY = 0,
    RESOURCETYPE_DISK = 1,
    RESOURCETYPE_PRINT = 2,

    RESOURCEUSAGE_CONNECTABLE = 0x1,
    RESOURCEUSAGE_CONTAINER = 0x2,
    RESOURCEUSAGE_ALL = 0x13,

    RESOURCEDISPLAYTYPE_GENERIC = 0,
    RESOURCEDISPLAYTYPE_DOMAIN = 1,
    RESOURCEDISPLAYTYPE_SERVER = 2,
    RESOURCEDISPLAYTYPE_SHARE = 3,

    ERROR_BAD_DEVICE = 1200,
    ERROR_NOT_CONTAINER = 1207,
    ERROR_EXTENDED_ERROR = 1208,
    ERROR_NOT_CONNECTED = 2250,
};

// One network resource (NETRESOURCE); texts in the system code page, empty when absent.
struct NetResource {
    DWORD scope = 0;
    DWORD type = 0;
    DWORD displayType = 0;
    DWORD usage = 0;
    std::string localName;
    std::string remoteName;
    std::string comment;
    std::string provider;
};

// The bytes a resource takes in an enumeration buffer: the fixed record of 32 bytes
// and each non-empty text with its terminator.
DWORD NetResourceBytes(const NetResource& resource);

using NETENUM = std::intptr_t;

// Opens an enumeration of a container (null: the network's root). Results: 0;
// ERROR_BAD_NETPATH for a server the network does not have; ERROR_NOT_CONTAINER for
// a resource that holds nothing; ERROR_INVALID_PARAMETER for another scope.
DWORD WNetOpenEnum(DWORD scope, DWORD type, DWORD usage, const NetResource* container, NETENUM& handle);
// Hands out up to count resources that fit bufferSize bytes; count is set to the
// number handed out. ERROR_NO_MORE_ITEMS when none are left; ERROR_MORE_DATA when
// the next one alone does not fit.
DWORD WNetEnumResource(NETENUM handle, DWORD& count, DWORD bufferSize, std::vector<NetResource>& out);
DWORD WNetCloseEnum(NETENUM handle);
// The extended error of the last WNet call: this network has none (0, empty texts).
DWORD WNetGetLastError(DWORD& error, std::string& description, std::string& provider);

// The network name of a connected drive ("X:"). ERROR_BAD_DEVICE for a name that is
// no drive of the table; ERROR_NOT_CONNECTED for a drive that is not a network drive.
DWORD WNetGetConnection(std::string_view localName, std::string& remoteName);
// Connects to a resource ("\\COMPUTER" or "\\COMPUTER\SHARE"); nothing is kept.
// ERROR_BAD_NETPATH for a computer, ERROR_BAD_NET_NAME for a share the network does
// not have.
DWORD WNetAddConnection2(const NetResource& resource, const char* password, const char* user, DWORD flags);

// GetUserName: $HALVERD_USERNAME, else the host's login name.
std::string GetUserName();

} // namespace platform
