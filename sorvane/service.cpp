/*
 * Answers media information requests from settings and disc lists kept in the machine's registry.
 * SetRegistryBase has to come first, because each registry read here is built on that base.
 * RVMirels::Load then gathers the lists, and the Do... methods search them, turn paths into their
 * network form and reply. Pause and Continue hold the server back through ServerLock, while Start
 * and Stop open and close its main slot.
 */
#include "sorvane/service.h"

#include "mediainfo/mediainfo.h"

#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/roots.h"
#include "rvl/rvnetwork.h"
#include "rvl/rvpathtext.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

using rvpathtext::EqualNoCase;

namespace {

std::string registryBase;

// An empty base must not leave a leading backslash, so the key then stands alone.
std::string Below(const std::string& key) { return registryBase.empty() ? key : registryBase + "\\" + key; }

// A string (or, for a multi-string, its parts) of a machine key; false when missing.
bool ReadValue(const std::string& key, const char* name, std::vector<std::string>& parts)
{
    using namespace platform;
    HKEY handle = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    bool ok = RegQueryValueEx(handle, name, &type, nullptr, &size) == ERROR_SUCCESS;
    // The two spare zero bytes end the text, and the list of a multi-string, even if the stored
    // data lacks its terminators.
    std::vector<BYTE> data(size + 2, 0);
    ok = ok && RegQueryValueEx(handle, name, &type, data.data(), &size) == ERROR_SUCCESS;
    RegCloseKey(handle);
    if (!ok)
        return false;
    parts.clear();
    if (type == REG_DWORD && size >= 4) {
        // Numbers become decimal text, low byte first: the bytes 00 02 00 00 give "512". ReadInt
        // can so read numbers and strings alike.
        parts.push_back(std::to_string(data[0] | data[1] << 8 | data[2] << 16 | static_cast<unsigned>(data[3]) << 24));
        return true;
    }
    // A multi-string holding "a" and "b" gives two parts and ends at the empty string after them;
    // other types stop after the first.
    for (std::size_t at = 0; at < size && data[at] != 0;) {
        std::string part(reinterpret_cast<const char*>(data.data() + at));
        at += part.size() + 1;
        parts.push_back(part);
        if (type != REG_MULTI_SZ)
            break;
    }
    // A value that exists but is empty still gives one part, so callers may take parts[0] whenever
    // the result is true.
    if (parts.empty())
        parts.emplace_back();
    return true;
}

std::string ReadString(const std::string& key, const char* name, const std::string& fallback = {})
{
    std::vector<std::string> parts;
    // The fallback stands in only for a missing value; one stored as empty is returned empty.
    return ReadValue(key, name, parts) ? parts[0] : fallback;
}

int ReadInt(const std::string& key, const char* name, int fallback)
{
    std::vector<std::string> parts;
    return ReadValue(key, name, parts) && !parts[0].empty() ? std::atoi(parts[0].c_str()) : fallback;
}

std::string LocalForm(const std::string& path)
{
    char local[260] = {};
    return RVGetLocalPath(path.c_str(), local) ? std::string(local) : std::string();
}

std::string NetworkForm(const std::string& path)
{
    char network[260] = {};
    return RVGetNetworkPath(path.c_str(), network) ? std::string(network) : std::string();
}

bool IsExistingFolder(const std::string& path)
{
    const DWORD attributes = platform::GetFileAttributes(path);
    return attributes != platform::INVALID_FILE_ATTRIBUTES && (attributes & platform::FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

void SetRegistryBase(const std::string& base)
{
    // Leading backslashes are dropped, and a base made of nothing else becomes empty, because min
    // turns npos into the length.
    registryBase = base.substr(std::min(base.find_first_not_of('\\'), base.size()));
}
const std::string& RegistryBase() { return registryBase; }

bool ReadUserSetting(const char* name, std::string& value)
{
    value = ReadString(registryBase, name);
    // An empty value counts as missing, so the key of the user named in LastUser is tried next. If
    // that fails too, value is left empty.
    if (value.empty()) {
        const std::string user = ReadString(registryBase, "LastUser");
        if (!user.empty())
            value = ReadString(Below("Users\\" + user), name);
    }
    return !value.empty();
}

// --- The disc list -----------------------------------------------------------------

bool RVMirel::IsLocal() const { return Owner.empty() || EqualNoCase(Owner, platform::ComputerName()); }

bool RVMirel::IsSameFolder(const std::string& path) const
{
    // Local forms decide as soon as either path has one. Network forms are compared only when
    // neither has, and must not be empty, or two paths that cannot be resolved would count as the
    // same folder.
    const std::string mine = LocalForm(Path), theirs = LocalForm(path);
    if (!mine.empty() || !theirs.empty())
        return EqualNoCase(mine, theirs);
    return EqualNoCase(NetworkForm(Path), NetworkForm(path)) && !NetworkForm(path).empty();
}

void RVMirels::Load()
{
    // Loading again replaces the list, so pointers that FindByPath gave out earlier are no longer
    // valid.
    items_.clear();
    std::vector<std::string> users;
    platform::HKEY key = nullptr;
    const std::string usersKey = Below("Users");
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, usersKey.c_str(),
                               platform::KEY_READ, &key) == platform::ERROR_SUCCESS) {
        users = platform::RegSubkeyNames(key);
        platform::RegCloseKey(key);
    }
    // The empty name stands for the Users key itself. It comes last, so an equal disc in a user's
    // own list is found before it.
    users.emplace_back();
    for (const std::string& user : users)
        LoadUser(user);
}

void RVMirels::LoadUser(const std::string& user)
{
    const std::string key = Below(user.empty() ? std::string("Users") : "Users\\" + user);
    // The names run from Disc000 to Disc511 at most; a negative count reads nothing.
    const int count = std::min<int>(ReadInt(key, "DiscCount", 0), MaxDiscs);
    char name[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "Disc%03d", i);
        const std::string disc = key + "\\" + name;
        RVMirel entry;
        entry.Path = ReadString(disc, "Path");
        // An entry without a path is skipped, and the numbers after it are still read.
        if (entry.Path.empty())
            continue;
        entry.User = user;
        entry.Name = ReadString(disc, "Name");
        entry.Password = ReadString(disc, "Password").substr(0, 8);
        entry.AccessLimit = ReadInt(disc, "AccessLimit", 0x7fffffff);
        entry.Stamp = ReadInt(disc, "Stamp", 0);
        entry.DeadTime = ReadInt(disc, "DeadTime", 0);
        // A missing owner means this computer, while one stored as empty stays empty, which
        // IsLocal also takes as local.
        entry.Owner = ReadString(disc, "Owner", platform::ComputerName());
        entry.ShareName = ReadString(disc, "ShareName");
        ReadValue(disc, "Mediainfo", entry.Mediainfo);
        // Loading has an effect outside the list: each disc with a share name is passed to
        // RvNetShareAdd on every load. The result is not looked at, so the disc is listed either
        // way.
        if (!entry.ShareName.empty())
            RvNetShareAdd(entry.ShareName.c_str(), entry.Path.c_str(), entry.Name.c_str(), 1);
        items_.push_back(std::move(entry));
    }
}

const RVMirel* RVMirels::FindByPath(const std::string& path, const char* owner) const
{
    if (path.empty())
        return nullptr;
    auto ownerFits = [&](const RVMirel& m) {
        return !owner || EqualNoCase(m.Owner, *owner ? std::string(owner) : platform::ComputerName());
    };
    // The first pass compares the text as given, then its local form, then the folders themselves.
    // The first entry that also fits the owner wins.
    const std::string local = LocalForm(path);
    for (const RVMirel& m : items_)
        if ((EqualNoCase(path, m.Path) || (!local.empty() && EqualNoCase(local, m.Path)) || m.IsSameFolder(path)) &&
            ownerFits(m))
            return &m;
    // Only text that does not look like a path is tried as a disc name: "C:\Discs" and
    // "\\host\discs" are not, "Music" is.
    const bool isPath = path[0] == '\\' || (path.size() > 1 && path[1] == ':');
    for (const RVMirel& m : items_)
        if (!isPath && EqualNoCase(path, m.Name) && ownerFits(m))
            return &m;
    return nullptr;
}

// --- The service's server ------------------------------------------------------------

TThreadService::TThreadService()
{
    // Set before Resume, so the thread cannot run with another wait time.
    SlotWaitMs = 5000;
    Resume();
}

TThreadService::~TThreadService()
{
    // A paused server waits for the lock held here, so it must be given back before Join, or Join
    // would not return.
    if (paused_)
        Continue();
    Join();
    if (MainSlot.RVMailslotRecv::IsOpen())
        Stop();
}

bool TThreadService::Start()
{
    // Only the main slot decides the result. Hello follows whether or not it opened, once the
    // sending side has been opened.
    const bool opened = MainSlot.OpenRetry(MIS_MAILSLOT, SlotWaitMs);
    ServiceSlot.OpenRetry(MIS_SERVICE_MAILSLOT, SlotWaitMs);
    MainSlot.RVMailslotSend::Open(MIS_MAILSLOT);
    Hello();
    return opened;
}

bool TThreadService::Stop()
{
    // Bye goes out while the slot is still open; ServiceSlot is left as it is.
    Bye();
    return MainSlot.RVMailslotRecv::Close();
}

bool TThreadService::Pause()
{
    // Enter returns once the server thread is outside the lock. The calling thread then holds it,
    // so the same thread has to call Continue.
    paused_ = true;
    return ServerLock.Enter();
}

bool TThreadService::Continue()
{
    // The lock is left without a look at paused_, so each call needs a Pause before it.
    ServerLock.Leave();
    paused_ = false;
    return true;
}

std::string TThreadService::ServicePath()
{
    // The registry is asked once, and even an empty result is kept, so later changes to these
    // settings do not show here.
    if (!havePath_) {
        if (!ReadUserSetting("LocalMediaInformation", servicePath_))
            ReadUserSetting("MediaInfoPath", servicePath_);
        havePath_ = true;
    }
    return servicePath_;
}

bool TThreadService::DoGetMediaInfoPath(MISMessage& m)
{
    std::string folder;
    // The local setting is read afresh for each request and must name an existing folder;
    // otherwise the remembered path is used. Without a network form the reply is still a success,
    // but carries no path.
    if (!ReadUserSetting("LocalMediaInformation", folder) || !IsExistingFolder(folder))
        folder = ServicePath();
    const std::string network = folder.empty() ? std::string() : NetworkForm(folder);
    return network.empty() ? Reply(m, MIS_SUCCESS) : Reply(m, MIS_SUCCESS, {network});
}

bool TThreadService::DoGetComputerInfo(MISMessage& m)
{
    std::vector<std::string> strings{"U=Media information server"};
    std::string folder;
    // Here the first setting found is sent as stored, with no check that the folder exists.
    if (ReadUserSetting("LocalMediaInformation", folder) || ReadUserSetting("MediaInfoPath", folder))
        strings.push_back("M=" + folder);
    return Reply(m, MIS_SUCCESS, strings);
}

bool TThreadService::DoListSharedDiscs(MISMessage& m)
{
    std::vector<std::string> paths;
    for (const RVMirel& disc : Discs.Items()) {
        const std::string network = NetworkForm(disc.Path);
        // A disc whose path has no network form is left out, as other computers could not reach
        // it.
        if (!network.empty())
            paths.push_back(network);
    }
    return ReplySeries(m, paths);
}

bool TThreadService::DoQueryDiscOwner(MISMessage& m)
{
    const std::string path = m.GetString(1);
    const RVMirel* disc = Discs.FindByPath(path, nullptr);
    // The search accepts any owner, but a disc of another computer is answered with a failure.
    if (!disc || !disc->IsLocal())
        return ReplyFailure(m);
    return Reply(m, MIS_SUCCESS, {disc->Owner, "P=" + path});
}

// The owner's check of a published disc's password while the manager is away, from
// the catalogue of the folder it uses.
bool TThreadService::DoQueryMediaItem(MISMessage& m)
{
    const std::string path = m.GetString(1);
    bool admitted = false;
    for (const char* setting : {"MediaInfoPath", "LocalMediaInformation"}) {
        std::string folder;
        // The second folder is asked only if the first did not admit the path and password; an
        // empty path is refused by both.
        if (!admitted && !path.empty() && ReadUserSetting(setting, folder))
            admitted = RVMediaInfo::FileAdmits(folder, path, m.GetString(2));
    }
    // The first string is empty where DoQueryDiscOwner puts the owner, which keeps "P=" in second
    // place.
    return admitted ? Reply(m, MIS_SUCCESS, {"", "P=" + path}) : ReplyFailure(m);
}
bool TThreadService::DoQueryMountedDrive(MISMessage& m) { return ReplyFailure(m); }
