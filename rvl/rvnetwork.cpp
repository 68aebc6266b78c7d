/*
 * Browses network resources and shares, and converts paths between their drive form and their
 * \\server\share form. RVGetNetworkPath and RVGetLocalPath match a path against this computer's
 * share table, RVGetRemoteLocalPath can also ask another computer's, and RVIsSameFolder combines
 * the three. RVGetPathRoot underlies the fixed-drive, free-space and writable-folder tests. Path
 * results go into caller buffers of 260 bytes that are emptied first, so a false return leaves no
 * stale text. The last share and connection results are kept in shared atomics for later queries.
 */
#include "rvl/rvnetwork.h"

#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/roots.h"
#include "platform/wnet.h"
#include "rvl/rvpath.h"
#include "rvl/rvpathtext.h"
#include "rvl/rvstr.h"
#include "rvl/rvsys.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

using namespace rvpathtext;

namespace {

// Counts the NUL, so the longest path kept is 259 characters.
constexpr std::size_t kPathSize = 260;

std::atomic<RVNetDebugHook> debugHook{nullptr};
// Both results are shared by all threads: each holds the outcome of the latest call, whoever made
// it, so read it directly after the call.
std::atomic<DWORD> lastShareResult{0};
std::atomic<DWORD> lastConnectionResult{0};

// Copies a text into a 260-byte field; false (the field emptied) when it does not fit.
bool Put(char* out, const std::string& text)
{
    if (!out)
        return false;
    // An overlong path is refused rather than cut, since a shortened one could name another
    // folder.
    if (text.size() >= kPathSize) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

void CopyField(char* field, const std::string& text)
{
    // Unlike Put, this cuts long text to 259 characters, so an entry is kept even when one of its
    // fields is too long.
    std::snprintf(field, kPathSize, "%s", text.c_str());
}

std::string Normalized(std::string text)
{
    // Text too long for the fixed buffer comes back untouched, and the caller's Put or size test
    // then rejects it.
    if (text.size() >= kPathSize)
        return text;
    char buffer[kPathSize];
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    RVNormalizePath(buffer);
    return buffer;
}

// A share's folder with the rest of a network path below it.
std::string LocalOfShare(const std::string& sharePath, const std::string& rest)
{
    // A share folder "D:\Music" with the rest "a\b" is joined to "D:\Music\a\b"; an empty rest
    // adds no backslash.
    return Normalized(rest.empty() ? sharePath : sharePath + "\\" + rest);
}

// Building a std::string from null is undefined, so null becomes empty text.
std::string Clip(const char* text) { return text ? std::string(text) : std::string(); }

} // namespace

struct RVNetEnum::Resource : platform::NetResource {};

// --- Items -----------------------------------------------------------------------

std::string RVNetEnumItem::ShowText() const
{
    std::string text = "void RVNetEnumItem::Show();\n";
    text += Type == 1 ? "\nType: Disk" : Type == 2 ? "\nType: Printer" : "\nType: Unknown";
    static const char* const kinds[] = {"generic", "domain", "server", "share"};
    text += "\nDisplay type: ";
    // The range test guards the index: a value such as 5 prints Unknown instead of reading past
    // the table.
    text += DisplayType >= 0 && DisplayType <= 3 ? kinds[DisplayType] : "Unknown";
    // Empty fields get no line at all.
    auto line = [&text](const char* label, const char* value) {
        if (*value)
            text += std::string(label) + value;
    };
    line("\nLocal name:  ", LocalName);
    line("\nRemote name: ", RemoteName);
    line("\nComment:     ", Comment);
    line("\nProvider:    ", Provider);
    return text;
}

void RVNetEnumItem::Show() const
{
    if (RVNetDebugHook hook = debugHook.load())
        hook(ShowText().c_str());
}

void RVNetSetDebugHook(RVNetDebugHook hook) { debugHook.store(hook); }

int RVNetDebugMessageF(const char* format, ...)
{
    // Loaded once, so the hook tested is the hook called even when another thread changes it in
    // between.
    RVNetDebugHook hook = debugHook.load();
    if (!hook)
        return 0;
    char text[2048];
    va_list args;
    va_start(args, format);
    // Text beyond 2047 characters is cut.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return hook(text);
}

// --- Browsing --------------------------------------------------------------------

RVNetEnum::RVNetEnum(int type)
{
    // Type 0 leaves the list empty for a later Enumerate.
    if (type != 0)
        Enumerate(type);
}

RVNetEnum::~RVNetEnum() { Clear(); }

void RVNetEnum::Clear()
{
    items_.clear();
    errorText_.clear();
    domainName_.clear();
    serverName_.clear();
}

RVNetEnumItem* RVNetEnum::Item(int index) const
{
    return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

bool RVNetEnum::Enumerate(int type)
{
    Clear();
    // Kept in the object because each level of the recursion opens its enumeration with it.
    type_ = type;
    return EnumerateContainer(nullptr);
}

void RVNetEnum::SetError(DWORD code, const char* function)
{
    char text[4096];
    // For this code the actual reason lies with the network provider and is fetched by a second
    // call.
    if (code == platform::ERROR_EXTENDED_ERROR) {
        DWORD error = 0;
        std::string description, provider;
        DWORD result = platform::WNetGetLastError(error, description, provider);
        // The precision of 999 on both texts keeps the message within its 4096 bytes, whatever the
        // provider returns.
        if (result == platform::ERROR_SUCCESS)
            std::snprintf(text, sizeof text, "Extended Error: %.999s. Provider: %.999s", description.c_str(),
                          provider.c_str());
        else
            std::snprintf(text, sizeof text, "Failure in WNetGetLastError: %u", result);
    } else {
        std::snprintf(text, sizeof text, "Error number %u returned by %s", code, function);
    }
    errorText_ = text;
}

bool RVNetEnum::AddItem(const Resource& r)
{
    // A full list turns further items away without setting an error text, and the walk itself goes
    // on.
    if (Count() >= MaxItems)
        return false;
    auto item = std::make_unique<RVNetEnumItem>();
    item->Type = static_cast<std::int32_t>(r.type);
    item->DisplayType = static_cast<std::int32_t>(r.displayType);
    CopyField(item->LocalName, r.localName);
    CopyField(item->RemoteName, r.remoteName);
    CopyField(item->Comment, r.comment);
    CopyField(item->Provider, r.provider);
    // The names of the first domain and the first server added are kept; later ones do not replace
    // them.
    if (r.displayType == platform::RESOURCEDISPLAYTYPE_DOMAIN && domainName_.empty())
        domainName_ = item->RemoteName;
    if (r.displayType == platform::RESOURCEDISPLAYTYPE_SERVER && serverName_.empty())
        serverName_ = item->RemoteName;
    items_.push_back(std::move(item));
    return true;
}

// Lists one container, null being the root of the network, and calls itself for each container
// found. What lies below a container is added before the container itself, which is left out when
// its own enumeration returns false. An error between batches keeps the items found so far and
// leaves its text in errorText_.
bool RVNetEnum::EnumerateContainer(const Resource* container)
{
    platform::NETENUM handle = 0;
    DWORD result = platform::WNetOpenEnum(platform::RESOURCE_GLOBALNET, static_cast<DWORD>(type_),
                                          platform::RESOURCEUSAGE_ALL, container, handle);
    if (result != platform::ERROR_SUCCESS) {
        SetError(result, "WNetOpenEnum");
        return false;
    }
    // Each level takes its own deadline. It is tested after a batch, so the first batch is asked
    // for even with a limit of 0.
    const std::int64_t deadline = platform::WallClockSeconds() + timeLimit_;
    for (;;) {
        // All ones sets no limit on the number of entries, which leaves BufferSize to bound a
        // batch.
        DWORD count = 0xFFFFFFFFu;
        std::vector<platform::NetResource> got;
        result = platform::WNetEnumResource(handle, count, BufferSize, got);
        if (result == platform::ERROR_SUCCESS) {
            for (platform::NetResource& r : got) {
                Resource entry;
                static_cast<platform::NetResource&>(entry) = std::move(r);
                if (!(entry.usage & platform::RESOURCEUSAGE_CONTAINER)) {
                    AddItem(entry);
                } else if (EnumerateContainer(&entry) && AddItem(entry)) {
                    // AddItem appends, so the last item is the container just added, however the
                    // nested call has sorted those before it.
                    items_.back()->Show();
                }
            }
        } else if (result == platform::ERROR_NO_MORE_ITEMS) {
            break;
        } else {
            if (RVNetDebugHook hook = debugHook.load()) {
                char text[300];
                std::snprintf(text, sizeof text, "%s(%d)\nWNetEnumResource();", __FILE__, __LINE__);
                hook(text);
            }
            SetError(result, "WNetEnumResource");
            break;
        }
        if (platform::WallClockSeconds() >= deadline)
            break;
    }
    result = platform::WNetCloseEnum(handle);
    if (result != platform::ERROR_SUCCESS) {
        SetError(result, "WNetCloseEnum");
        return false;
    }
    // Nested calls sort the whole list too, but containers are appended after them, so the
    // outermost sort settles the final order.
    SortByRemoteName();
    return true;
}

void RVNetEnum::SortByRemoteName()
{
    // Stable, so that items of one name keep the order they were found in.
    std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
        // Bytes are compared, so case counts: "\\PCB" comes before "\\PCa".
        return std::strcmp(a->RemoteName, b->RemoteName) < 0;
    });
}

// --- Shares ----------------------------------------------------------------------

RVNetWorkShareEnum::RVNetWorkShareEnum(const char* computer) { Enumerate(computer); }

RVNetWorkShareEnum::~RVNetWorkShareEnum() = default;

const RVNetWorkShareEnum::Entry* RVNetWorkShareEnum::Item(int index) const
{
    // The pointer leads into the table, whose entries the next Enumerate overwrites.
    return index >= 0 && index < count_ ? &table_[static_cast<std::size_t>(index)] : nullptr;
}

void RVNetWorkShareEnum::Add(const std::string& name, const std::string& path, DWORD uses)
{
    // Shares beyond MaxShares are left out of the table.
    if (count_ >= MaxShares)
        return;
    Entry& e = table_[static_cast<std::size_t>(count_++)];
    CopyField(e.Name, name);
    CopyField(e.Path, path);
    e.CurrentUses = uses;
}

bool RVNetWorkShareEnum::Enumerate(const char* computer)
{
    if (!table_)
        table_ = std::make_unique<Entry[]>(MaxShares);
    // Reset before the query, so a failed one leaves an empty table and not the shares of the
    // computer asked before.
    count_ = 0;
    const std::string name = computer ? std::string(computer) : platform::ComputerName();
    std::vector<platform::ShareEntry> shares;
    if (platform::NetShareEnum(name, shares) != platform::ERROR_SUCCESS)
        return false;
    // Use counts are not taken over on Windows 9x, where the field is set to 0.
    const bool nt = !RVIsWin9x();
    for (const platform::ShareEntry& s : shares)
        Add(s.name, s.path, nt ? s.currentUses : 0);
    // A computer that answers but has no shares gives false as well.
    return count_ > 0;
}

bool RvNetShareAdd(const char* name, const char* path, const char* remark, int flags)
{
    // Shares are added on Windows 9x only; elsewhere no system call is made and the stored result
    // is ERROR_BAD_NETPATH.
    if (!RVIsWin9x()) {
        lastShareResult = platform::ERROR_BAD_NETPATH;
        return false;
    }
    platform::ShareEntry share;
    // A longer share name is cut to its first 12 characters, so the share may bear another name
    // than the one passed.
    share.name = Clip(name).substr(0, 12);
    share.path = Clip(path);
    share.remark = Clip(remark);
    share.access = static_cast<DWORD>(flags);
    DWORD result = platform::NetShareAdd(share);
    lastShareResult = result;
    return result == platform::ERROR_SUCCESS;
}

bool RvNetShareDel(const char* name)
{
    DWORD result = platform::NetShareDel(Clip(name));
    lastShareResult = result;
    return result == platform::ERROR_SUCCESS;
}

DWORD RvNetShareResult() { return lastShareResult.load(); }

bool RvNetAddConnection(const char* computer, const char* user, const char* password)
{
    platform::NetResource resource;
    resource.type = platform::RESOURCETYPE_ANY;
    // The computer name is expected without backslashes: "PC" becomes "\\PC".
    resource.remoteName = "\\\\" + Clip(computer);
    lastConnectionResult = platform::WNetAddConnection2(resource, password, user, 0);
    return lastConnectionResult == platform::ERROR_SUCCESS;
}

DWORD RvNetConnectionResult() { return lastConnectionResult.load(); }

const char* RvGetUserName(char* buffer)
{
    // The cache is shared by the main thread and the media information server's
    // thread, so it is filled and copied under a lock.
    static std::mutex lock;
    static char cache[kPathSize];
    static bool filled = false;
    static std::uint32_t readTick = 0;
    std::lock_guard<std::mutex> hold(lock);
    const std::uint32_t now = platform::GetTickCount();
    // The unsigned difference survives a wrap of the tick counter: read at 0xFFFFFF00 and asked at
    // 0x100, the name is 512 ms old and still served from the cache. The flag covers the first
    // call, when readTick holds no reading yet.
    if (!filled || now - readTick > 3000) {
        CopyField(cache, platform::GetUserName());
        readTick = now;
        filled = true;
    }
    if (!buffer)
        return cache;
    // The cache holds at most 259 characters, so a caller's buffer of 260 bytes suffices.
    std::memcpy(buffer, cache, std::strlen(cache) + 1);
    return buffer;
}

// --- Paths -----------------------------------------------------------------------

bool RVIsNetworkPath(const char* path)
{
    if (!path)
        return false;
    if (RVHasDriveLetter(path)) {
        // GetDriveType takes a root with its backslash, so "Z:\Music\a" is asked about as "Z:\".
        const char root[4] = {path[0], ':', '\\', '\0'};
        return platform::GetDriveType(root) == platform::DRIVE_REMOTE;
    }
    return RVIsUncPath(path);
}

// Since out is emptied before path is read, the two must not be the same buffer. A mapped drive is
// resolved through its connection, other paths through the shares of this computer.
bool RVGetNetworkPath(const char* path, char* out)
{
    Put(out, "");
    if (!path || !out)
        return false;
    const std::string text = path;
    if (RVHasDriveLetter(path) && !RVIsLocalDrivePath(path)) {
        std::string remote;
        if (platform::WNetGetConnection(text.substr(0, 2), remote) != platform::ERROR_SUCCESS)
            return false;
        // With "Z:" connected to "\\PC\Music", "Z:\a" is joined to "\\PC\Music\a".
        return Put(out, Normalized(remote + text.substr(2)));
    }
    // A path already in network form is its own answer unless a share below matches it.
    bool result = RVIsNetworkPath(path) && Put(out, text);
    const std::string computer = platform::ComputerName();
    RVNetWorkShareEnum shares(nullptr);
    std::size_t longest = 0;
    for (int i = 0; i < shares.Count(); ++i) {
        const RVNetWorkShareEnum::Entry* share = shares.Item(i);
        std::size_t length = std::strlen(share->Path);
        // A shared drive root ends in the very backslash the boundary test looks for. Taking "C:\"
        // as 2 characters makes text[2] that backslash in "C:\a".
        if (length == 3 && share->Path[1] == ':' && share->Path[2] == '\\')
            length = 2;
        // The share's folder must end where a path component ends: "C:\Data" covers "C:\Data\a"
        // but not "C:\Database", whose character at index 7 is "b". Requiring a longer match than
        // the last makes the deepest share win.
        if (length == 0 || length <= longest || text.size() < length ||
            ComparePrefixNoCase(text, share->Path, length) != 0 ||
            (text.size() > length && text[length] != '\\'))
            continue;
        // Names from the share table are bounded: a form that would not fit is no form.
        const std::string network = Normalized("\\\\" + computer + "\\" + share->Name + "\\" + text.substr(length));
        // Skipping leaves longest as it was, so a share higher up can still supply a form that
        // fits.
        if (network.size() >= kPathSize)
            continue;
        Put(out, network);
        longest = length;
        result = true;
    }
    return result;
}

// A local drive path is returned as it stands. Anything else is brought to network form first, and
// then a share of this computer with that name gives the folder. As above, path and out must be
// separate buffers.
bool RVGetLocalPath(const char* path, char* out)
{
    Put(out, "");
    if (!path || !out)
        return false;
    if (RVIsLocalDrivePath(path))
        return Put(out, path);
    char network[kPathSize] = {};
    if (RVIsUncPath(path)) {
        if (!Put(network, path))
            return false;
    } else if (!RVGetNetworkPath(path, network)) {
        return false;
    }
    const NetParts parts = NetworkParts(network);
    if (parts.share.empty() || !platform::IsThisComputer(parts.server))
        return false;
    RVNetWorkShareEnum shares(nullptr);
    for (int i = 0; i < shares.Count(); ++i) {
        const RVNetWorkShareEnum::Entry* share = shares.Item(i);
        if (!EqualNoCase(share->Name, parts.share))
            continue;
        return Put(out, LocalOfShare(share->Path, parts.rest));
    }
    return false;
}

bool RVGetAlternatePath(const char* path, char* out)
{
    // A mapped drive counts as a network path here, so it goes to its local form and not to its
    // \\server\share form.
    return RVIsNetworkPath(path) ? RVGetLocalPath(path, out) : RVGetNetworkPath(path, out);
}

bool RVGetRemoteLocalPath(const char* networkPath, char* out)
{
    Put(out, "");
    if (!networkPath || !out)
        return false;
    if (RVIsLocalDrivePath(networkPath))
        return Put(out, networkPath);
    // Tried first because this computer's own shares can be resolved without asking another one.
    if (RVGetLocalPath(networkPath, out))
        return true;
    if (!RVIsUncPath(networkPath))
        return false;
    const std::string text = networkPath;
    // A bare "\\PC" names no share and so has no folder behind it.
    if (text.find('\\', 2) == std::string::npos)
        return false;
    const NetParts parts = NetworkParts(text);
    if (parts.server.empty() || parts.share.empty())
        return false;
    RVNetWorkShareEnum shares(parts.server.c_str());
    for (int i = 0; i < shares.Count(); ++i) {
        const RVNetWorkShareEnum::Entry* share = shares.Item(i);
        // Without a known folder on its computer a share has no local form.
        if (!EqualNoCase(share->Name, parts.share) || share->Path[0] == '\0')
            continue;
        return Put(out, LocalOfShare(share->Path, parts.rest));
    }
    return false;
}

// Compares up to three forms in turn: the local paths, the network paths, and at last the folders
// behind two shares of one server.
bool RVIsSameFolder(const char* a, const char* b)
{
    char localA[kPathSize], localB[kPathSize];
    RVGetLocalPath(a, localA);
    RVGetLocalPath(b, localB);
    // When just one side has a local form the other text is empty, and the folders count as
    // different.
    if (localA[0] || localB[0])
        return RVPath(localA).Equals(localB);
    char netA[kPathSize], netB[kPathSize];
    RVGetNetworkPath(a, netA);
    RVGetNetworkPath(b, netB);
    if (netA[0] && RVPath(netA).Equals(netB))
        return true;
    if (!netA[0] || !netB[0])
        return false;
    // Two shares can lead to one folder: with "Music" on "D:\Music" and "D" on "D:\", both
    // "\\PC\Music" and "\\PC\D\Music" come to "D:\Music".
    const NetParts partsA = NetworkParts(netA), partsB = NetworkParts(netB);
    if (!RVIsUncPath(netA) || !RVIsUncPath(netB) || !EqualNoCase(partsA.server, partsB.server))
        return false;
    char remoteA[kPathSize], remoteB[kPathSize];
    RVGetRemoteLocalPath(netA, remoteA);
    RVGetRemoteLocalPath(netB, remoteB);
    return remoteA[0] && remoteB[0] && RVPath(remoteA).Equals(remoteB);
}

// The root of a UNC path is its shortest leading part that is a directory: "\\PC\Share\a" is tried
// as "\\PC", then "\\PC\Share". A drive path gives its drive root without a test that it exists.
bool RVGetPathRoot(const char* path, char* out)
{
    Put(out, "");
    if (!path || !out)
        return false;
    if (RVHasDriveLetter(path)) {
        const char root[4] = {path[0], ':', '\\', '\0'};
        return Put(out, root);
    }
    if (!RVIsUncPath(path))
        return false;
    const std::string text = path;
    for (std::size_t at = text.find('\\', 2); at != std::string::npos; at = text.find('\\', at + 1)) {
        const std::string part = text.substr(0, at);
        if (RVIsDirectory(part.c_str()))
            return Put(out, part);
    }
    // The loop stops short of the last component, so the whole path is still to be tried.
    return RVIsDirectory(path) && Put(out, text);
}

bool RVIsRemovableDrive(int letter)
{
    // Tested before the narrowing to char below, so a larger value cannot turn into a letter.
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')))
        return false;
    const char root[4] = {static_cast<char>(letter), ':', '\\', '\0'};
    return platform::GetDriveType(root) == platform::DRIVE_REMOVABLE;
}

bool RVIsFixedDrivePath(const char* path)
{
    char root[kPathSize];
    return RVGetPathRoot(path, root) && RVIsDirectory(root) && platform::GetDriveType(root) == platform::DRIVE_FIXED;
}

bool RVGetFolderSpace(const char* path, std::uint64_t* total, std::uint64_t* free)
{
    char root[kPathSize] = {};
    if (!path || !RVGetPathRoot(path, root))
        return false;
    const std::size_t rootLength = std::strlen(root);
    std::string folder = path;
    // A folder may lie on another file system than its drive's root (one mounted there):
    // the folder asks, or the nearest parent that exists when it is still to be made.
    for (;;) {
        if (platform::GetDiskFreeSpaceEx(folder, free, total, nullptr))
            return true;
        // Each pass shortens the folder, so the search ends here at the latest when the root
        // itself gives no answer.
        if (folder.size() <= rootLength)
            return false;
        const std::size_t cut = folder.find_last_of("\\/");
        // For "C:\A\B" the tries are "C:\A\B", "C:\A" and "C:\". Cutting the last step at index 2
        // would leave "C:", which means the current folder of that drive, so the root is put in
        // whole.
        if (cut == std::string::npos || cut + 1 <= rootLength)
            folder = root;
        else
            folder.resize(cut);
    }
}

// A result of 0 stands for a full disk as well as for no answer, and RVIsWritableFolder takes both
// as not writable.
std::uint64_t RVGetDiskFreeBytes(const char* path)
{
    std::uint64_t free = 0;
    if (RVGetFolderSpace(path, nullptr, &free))
        return free;
    // A name without a root is in the current folder.
    return path && !RVHasDriveLetter(path) && !RVIsUncPath(path) && platform::GetDiskFreeSpaceEx(".", &free, nullptr, nullptr)
               ? free
               : 0;
}

bool RVIsWritableFolder(const char* folder)
{
    char root[kPathSize];
    if (!folder || !RVGetPathRoot(folder, root) || platform::GetDriveType(root) == platform::DRIVE_CDROM)
        return false;
    if (RVGetDiskFreeBytes(folder) == 0)
        return false;
    // The probe goes into the folder asked about, not the root of its drive: a
    // read-only folder on a writable drive is not writable, and the other way round.
    for (unsigned n = 0; n < 1000; ++n) {
        char probe[64];
        std::snprintf(probe, sizeof probe, "WV$$$$$$.%u", n);
        const RVPath path = RVPath(folder).Concat(probe);
        // A result no longer than the folder means the probe's name was not added, so there is no
        // file name to test with.
        if (std::strlen(path.CStr()) <= std::strlen(folder))
            return false;
        // A name already taken moves on to the next number; when all 1000 are taken the answer is
        // false.
        if (path.Exists())
            continue;
        // A new file only: a name that appeared meanwhile is never truncated.
        platform::HANDLE file = platform::CreateFile(path.CStr(), platform::GENERIC_WRITE, 0, platform::CREATE_NEW);
        if (file == platform::INVALID_HANDLE_VALUE)
            return false;
        // The file was opened without sharing, so it has to be closed before it can be deleted.
        platform::CloseHandle(file);
        platform::DeleteFile(path.CStr());
        return true;
    }
    return false;
}
