#pragma once
// The network side of the class library: browsing the network's resources, the
// share table of a computer, adding and removing shares of this computer, and the
// conversions between a local path and its network (UNC) form. Paths are
// Windows-form texts; every output buffer holds 260 bytes and is left empty when a
// conversion fails.
#include "platform/winerror.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using DWORD = std::uint32_t;

// One network resource as the browser found it.
struct RVNetEnumItem {
    enum : int { TextSize = 260 };
    std::int32_t Type = 0;          // 1 disk, 2 printer, other unknown
    std::int32_t DisplayType = 0;   // 0 generic, 1 domain, 2 server, 3 share, other unknown
    char LocalName[TextSize] = {};
    char RemoteName[TextSize] = {};
    char Comment[TextSize] = {};
    char Provider[TextSize] = {};

    // The item as a debug text ("void RVNetEnumItem::Show();\n" and a line a field).
    std::string ShowText() const;
    // Shows ShowText through the debug message hook.
    void Show() const;
};

// Where RVNetEnumItem::Show sends its text (the forms layer shows it as a debug
// message); without a hook nothing is shown.
using RVNetDebugHook = int (*)(const char* text);
void RVNetSetDebugHook(RVNetDebugHook hook);
// Formats a debug text (at most 2047 bytes) and hands it to the hook; 0 without one.
int RVNetDebugMessageF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A browser of the whole network, one container at a time, each bounded by a time
// limit in seconds.
class RVNetEnum {
public:
    enum : int { MaxItems = 256, BufferSize = 16384 };

    explicit RVNetEnum(int type = 0);
    ~RVNetEnum();
    RVNetEnum(const RVNetEnum&) = delete;
    RVNetEnum& operator=(const RVNetEnum&) = delete;

    bool Enumerate(int type);
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    RVNetEnumItem* Item(int index) const;

    const std::string& ErrorText() const { return errorText_; }
    const std::string& DomainName() const { return domainName_; }
    const std::string& ServerName() const { return serverName_; }
    int TimeLimit() const { return timeLimit_; }

private:
    struct Resource;
    bool EnumerateContainer(const Resource* container);
    bool AddItem(const Resource& resource);
    void SetError(DWORD code, const char* function);
    void SortByRemoteName();

    std::vector<std::unique_ptr<RVNetEnumItem>> items_;
    int type_ = 0;
    int timeLimit_ = 30;
    std::string errorText_;
    std::string domainName_;
    std::string serverName_;
};

// The shares of one computer.
class RVNetWorkShareEnum {
public:
    enum : int { MaxShares = 512 };
    struct Entry {
        char Name[260] = {};
        char Path[260] = {};         // on the owning computer's own disk
        DWORD CurrentUses = 0;       // NT only
    };

    // Null: this computer.
    explicit RVNetWorkShareEnum(const char* computer = nullptr);
    ~RVNetWorkShareEnum();
    RVNetWorkShareEnum(const RVNetWorkShareEnum&) = delete;
    RVNetWorkShareEnum& operator=(const RVNetWorkShareEnum&) = delete;

    // True when the table holds any share afterwards.
    bool Enumerate(const char* computer);
    int Count() const { return count_; }
    const Entry* Item(int index) const;

private:
    void Add(const std::string& name, const std::string& path, DWORD uses);

    std::unique_ptr<Entry[]> table_;
    int count_ = 0;
};

// Shares a folder of this computer (the 9x share library only; on NT nothing is
// asked and the kept result is ERROR_BAD_NETPATH).
bool RvNetShareAdd(const char* name, const char* path, const char* remark, int flags);
bool RvNetShareDel(const char* name);
// The result code of the last add or remove.
DWORD RvNetShareResult();
bool RvNetAddConnection(const char* computer, const char* user, const char* password);
// The result code of the last connection attempt.
DWORD RvNetConnectionResult();
// The logged-on user's name, read from the system at most every 3000 ms; copied into
// buffer (260 bytes) when one is given. Returns the buffer, or the cache.
const char* RvGetUserName(char* buffer = nullptr);

bool RVGetNetworkPath(const char* path, char* out);
bool RVGetLocalPath(const char* path, char* out);
bool RVGetAlternatePath(const char* path, char* out);
bool RVGetRemoteLocalPath(const char* networkPath, char* out);
bool RVIsSameFolder(const char* a, const char* b);
bool RVIsNetworkPath(const char* path);
bool RVGetPathRoot(const char* path, char* out);
bool RVIsRemovableDrive(int letter);
bool RVIsFixedDrivePath(const char* path);
// The total bytes and the bytes free to the caller of the file system holding path:
// the folder itself, or its nearest existing parent; not the root of its drive, which
// may lie on another file system.
bool RVGetFolderSpace(const char* path, std::uint64_t* total, std::uint64_t* free);
std::uint64_t RVGetDiskFreeBytes(const char* path);
// True when a probe file can be made in the folder (not on a CD-ROM drive, free
// space reported).
bool RVIsWritableFolder(const char* folder);
