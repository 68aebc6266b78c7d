#include "mediainfo/mediainfo.h"

#include "mediainfo/misserver.h"
#include "pellix/server/passhash.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/roots.h"
#include "rvl/rvfind.h"
#include "rvl/rvini.h"
#include "rvl/rvnetwork.h"
#include "rvl/rvpathtext.h"
#include "rvl/rvstr.h"
#include "virtual/Vdcls.h"
#include "virtual/quarns.h"

#include <algorithm>
#include <cstdlib>

using rvpathtext::EqualNoCase;

namespace {

RVMediaInfo* theCatalogue = nullptr;

std::time_t Now() { return static_cast<std::time_t>(platform::WallClockSeconds()); }

std::string Join(const std::string& folder, const char* name)
{
    return folder.empty() || folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

std::string NetworkForm(const std::string& path)
{
    char network[260] = {};
    return RVGetNetworkPath(path.c_str(), network) ? std::string(network) : path;
}

// The computer a network path names; empty for a path with a drive letter.
std::string ComputerOf(const std::string& path)
{
    if (path.rfind("\\\\", 0) != 0)
        return {};
    return path.substr(2, path.find('\\', 2) == std::string::npos ? std::string::npos : path.find('\\', 2) - 2);
}

bool IsFolder(const std::string& path)
{
    const DWORD attributes = platform::GetFileAttributes(path);
    return attributes != platform::INVALID_FILE_ATTRIBUTES && (attributes & platform::FILE_ATTRIBUTE_DIRECTORY);
}

std::string Read(RVIniCtrl& ini, const std::string& section, const char* key, const std::string& fallback = {})
{
    char value[RVIniCtrl::StrBufferSize];
    return ini.GetStr(section.c_str(), key, value, sizeof value) ? std::string(value) : fallback;
}

int ReadNumber(RVIniCtrl& ini, const std::string& section, const char* key, int fallback)
{
    const std::string text = Read(ini, section, key);
    return text.empty() ? fallback : std::atoi(text.c_str());
}

void WriteNumber(RVIniCtrl& ini, const std::string& section, const char* key, long long value)
{
    ini.WriteString(section.c_str(), key, std::to_string(value).c_str());
}

} // namespace

RVMediaInfo* TheMediaInfo() { return theCatalogue; }

bool IsMediaInfoFolder(const std::string& path)
{
    if (path.empty())
        return false;
    std::string folder = path;
    const DWORD attributes = platform::GetFileAttributes(folder);
    if (attributes != platform::INVALID_FILE_ATTRIBUTES && !(attributes & platform::FILE_ATTRIBUTE_DIRECTORY))
        folder = folder.substr(0, folder.rfind('\\'));
    const DWORD catalogue = platform::GetFileAttributes(Join(folder, MEDIAINFO_CATALOGUE));
    return IsFolder(folder) && catalogue != platform::INVALID_FILE_ATTRIBUTES &&
           !(catalogue & platform::FILE_ATTRIBUTE_DIRECTORY);
}

// --- Entries -----------------------------------------------------------------------

RVMediaItem::~RVMediaItem()
{
    if (inUse_ && catalogue_)
        catalogue_->ReleaseItem(this);
}

RVMediaItem& RVMediaItem::operator=(RVQuarn& disc)
{
    Name = disc.DiscName();
    Owner = disc.Owner().empty() ? platform::ComputerName() : disc.Owner();
    Folder = NetworkForm(disc.Folder());
    Version = 28;
    TotalBytes = static_cast<double>(disc.TotalBytes());
    RealBytes = static_cast<double>(disc.RealBytes());
    Type = CdTypeName(disc.GetCdType());
    Stamp = disc.Stamp() ? static_cast<std::time_t>(disc.Stamp()) : Now();
    AccessLimit = disc.AccessLimit();
    SetPassword(disc.Password());
    BuildId();
    return *this;
}

void RVMediaItem::BuildId() { Id = Name + "@" + Owner; }

void RVMediaItem::SetPassword(const std::string& password)
{
    passwordHash_ = password.empty() ? std::string() : std::string(HashPassword((Owner + Name + password).c_str()));
}

bool RVMediaItem::CheckPassword(const std::string& password) const
{
    return passwordHash_.empty() || ::CheckPassword(passwordHash_.c_str(), (Owner + Name + password).c_str());
}

bool RVMediaItem::IsOwnItem() const { return EqualNoCase(Owner, platform::ComputerName()); }

bool RVMediaItem::Acquire() { return catalogue_ && catalogue_->AcquireItem(this); }
bool RVMediaItem::Release() { return catalogue_ && catalogue_->ReleaseItem(this); }

void RVMediaItem::ReadSection(const std::string& file, const std::string& section)
{
    RVIniCtrl ini(file.c_str());
    Id = section;
    Folder = Read(ini, section, "Path");
    Name = Read(ini, section, "Name");
    Owner = Read(ini, section, "Owner", ComputerOf(Folder).empty() ? platform::ComputerName() : ComputerOf(Folder));
    Type = Read(ini, section, "Type");
    Version = ReadNumber(ini, section, "Version", 0);
    RealBytes = std::atof(Read(ini, section, "RealBytes", Read(ini, section, "Size", "0")).c_str());
    TotalBytes = std::atof(Read(ini, section, "TotalBytes", Read(ini, section, "Size", "0")).c_str());
    Stamp = ini.ReadTime(section.c_str(), "Stamp");
    DeadTime = ini.ReadTime(section.c_str(), "DeadTime");
    AccessLimit = ReadNumber(ini, section, "AccessLimit", NoAccessLimit);
    AccessCount = ReadNumber(ini, section, "AccessCount", 0);
    const std::string stored = Read(ini, section, "Password");
    // Only the hashed form is taken; an old reversible value is not trusted to hold.
    if (IsPasswordHash(stored.c_str()))
        passwordHash_ = stored;
    Computers.clear();
    RVStrs keys;
    ini.ReadKeys(section.c_str(), keys);
    for (int i = 0; i < keys.Count(); ++i) {
        const std::string key = keys[i];
        if (key.rfind("Computer", 0) == 0 && key.size() > 8)
            Computers.push_back(key.substr(8) + "|" + Read(ini, section, key.c_str()));
    }
}

void RVMediaItem::WriteSection(const std::string& file) const
{
    RVIniCtrl ini(file.c_str());
    const char* s = Id.c_str();
    ini.WriteString(s, "Path", Folder.c_str());
    ini.WriteString(s, "Owner", Owner.c_str());
    ini.WriteString(s, "Name", Name.c_str());
    WriteNumber(ini, Id, "Version", Version);
    ini.WriteString(s, "Size", std::to_string(RealBytes).c_str());
    ini.WriteString(s, "TotalBytes", std::to_string(TotalBytes).c_str());
    ini.WriteString(s, "RealBytes", std::to_string(RealBytes).c_str());
    ini.WriteString(s, "Type", Type.c_str());
    ini.WriteTime(s, "Stamp", Stamp);
    WriteNumber(ini, Id, "AccessLimit", AccessLimit);
    ini.WriteString(s, "Password", passwordHash_.c_str());
}

// --- The catalogue -------------------------------------------------------------

RVMediaInfo::RVMediaInfo()
{
    if (!theCatalogue)
        theCatalogue = this;
}

RVMediaInfo::RVMediaInfo(const std::string& path) : RVMediaInfo() { Load(path); }

RVMediaInfo::~RVMediaInfo()
{
    Clear();
    if (theCatalogue == this)
        theCatalogue = nullptr;
}

bool RVMediaInfo::Fail(int code)
{
    lastError_ = code;
    return false;
}

std::string RVMediaInfo::CatalogueFile() const { return Join(folder_, MEDIAINFO_CATALOGUE); }
std::string RVMediaInfo::LockFolder() const { return Join(folder_, MEDIAINFO_LOCK); }

void RVMediaInfo::Clear()
{
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if ((*it)->inUse_)
            ReleaseItem(it->get());
    items_.clear();
    folder_.clear();
    reportedBy_.clear();
    lastError_ = 0;
    lockCount_ = 0;
    lockTime_ = 0;
    loaded_ = false;
}

bool RVMediaInfo::SetPath(const std::string& path, bool allowRemoteLookup)
{
    if (!path.empty() && !EqualNoCase(path, folder_)) {
        Clear();
        std::string folder = path;
        if (!IsMediaInfoFolder(folder) && IsMediaInfoFolder(folder.substr(0, folder.rfind('\\'))))
            folder = folder.substr(0, folder.rfind('\\'));
        if (IsMediaInfoFolder(folder)) {
            folder_ = NetworkForm(folder);
        } else if (!allowRemoteLookup) {
            return Fail(MEDIAINFO_NOT_A_FOLDER);
        } else {
            // The answer of the computer the path names decides, and the user is told
            // whose answer it was.
            std::string reported;
            const std::string computer = ComputerOf(path);
            if (!computer.empty() && MediainfoServer() && MediainfoServer()->GetMediaInfoPath(computer, reported) &&
                !reported.empty()) {
                folder_ = reported;
                reportedBy_ = computer;
            } else {
                folder_ = folder;
            }
        }
    }
    return !folder_.empty();
}

bool RVMediaInfo::IsOwnFolder() const
{
    if (folder_.rfind("\\\\", 0) != 0)
        return !folder_.empty();
    return EqualNoCase(ComputerOf(folder_), platform::ComputerName());
}

// The lock is ours while its folder stands and names us; another computer may have
// removed it as stale.
bool RVMediaInfo::LockHeld() const
{
    if (lockCount_ <= 0 || !IsFolder(LockFolder()))
        return false;
    RVIniCtrl ini(CatalogueFile().c_str());
    return EqualNoCase(Read(ini, "CONFIG", "Locked"), platform::ComputerName());
}

bool RVMediaInfo::Lock(bool take, int seconds)
{
    if (folder_.empty())
        return Fail(MEDIAINFO_NO_FOLDER);
    if (!take) {
        if (lockCount_ <= 0 || !IsFolder(LockFolder()))
            return false;
        bool released = true;
        if (lockCount_ == 1) {
            if (!SaveLocked())
                return false;
            RVIniCtrl ini(CatalogueFile().c_str());
            ini.Select("CONFIG");
            ini.DeleteKey("Locked");
            released = platform::RemoveDirectory(LockFolder());
        }
        if (released && --lockCount_ == 0)
            lockTime_ = 0;
        return released;
    }
    if (lockCount_ > 0 && !LockHeld()) {
        lockCount_ = 0;   // lost meanwhile: take it afresh
        lockTime_ = 0;
    }
    const std::uint64_t start = platform::GetTickCount64();
    bool denied = false;
    for (;;) {
        if (lockCount_ > 0 || platform::CreateDirectory(LockFolder())) {
            if (lockCount_++ == 0)
                lockTime_ = Now();
            RVIniCtrl ini(CatalogueFile().c_str());
            ini.WriteString("CONFIG", "Locked", platform::ComputerName().c_str());
            return true;
        }
        denied = platform::GetLastError() == platform::ERROR_ACCESS_DENIED;
        FindFileData lock;
        const std::time_t made = RVFindFirstDirectory(LockFolder().c_str(), &lock) ? lock.writeTime : 0;
        if (made != 0 && Now() - made > StaleLockSeconds && platform::RemoveDirectory(LockFolder()))
            continue;
        if (platform::GetTickCount64() - start >= static_cast<std::uint64_t>(seconds) * 1000)
            break;
        platform::Sleep(500);
    }
    return Fail(denied ? MEDIAINFO_NO_CATALOGUE : MEDIAINFO_LOCK_TIMEOUT);
}

// Uses older than a day are dropped, whoever made them; the count follows the uses.
void RVMediaInfo::ExpireStamps(const std::string& section)
{
    RVIniCtrl ini(CatalogueFile().c_str());
    RVStrs keys;
    ini.ReadKeys(section.c_str(), keys);
    int uses = 0;
    for (int i = 0; i < keys.Count(); ++i) {
        const std::string key = keys[i];
        if (key.rfind("Computer", 0) != 0 || key.size() <= 8)
            continue;
        const std::time_t stamp = ini.ReadTime(section.c_str(), key.c_str());
        if (stamp <= 0 || Now() - stamp > StampSeconds) {
            ini.Select(section.c_str());
            ini.DeleteKey(key.c_str());
        } else {
            ++uses;
        }
    }
    if (ReadNumber(ini, section, "AccessCount", 0) != uses)
        WriteNumber(ini, section, "AccessCount", uses);
}

// A folder given or set before, holding a catalogue file.
bool RVMediaInfo::Ready(const std::string& path)
{
    if (!path.empty())
        SetPath(path);
    if (folder_.empty())
        return Fail(MEDIAINFO_NO_FOLDER);
    if (!IsMediaInfoFolder(folder_))
        return Fail(MEDIAINFO_NO_CATALOGUE);
    return true;
}

bool RVMediaInfo::Load(const std::string& path)
{
    if (!Ready(path) || !Lock(true))
        return false;
    RVIniCtrl ini(CatalogueFile().c_str());
    owner_ = Read(ini, "CONFIG", "Owner", ComputerOf(folder_).empty() ? platform::ComputerName() : ComputerOf(folder_));
    name_ = Read(ini, "CONFIG", "Name", "Media information");
    comment_ = Read(ini, "CONFIG", "Comment");
    RVStrs sections;
    ini.ReadSections(sections);
    std::vector<std::string> names;
    for (int i = 0; i < sections.Count(); ++i)
        names.emplace_back(sections[i]);
    std::erase_if(items_, [&](const std::unique_ptr<RVMediaItem>& item) {
        return !item->IsWithdrawn() &&
               std::none_of(names.begin(), names.end(), [&](const std::string& n) { return EqualNoCase(n, item->Id); });
    });
    for (const std::string& section : names) {
        if (section.find('@') == std::string::npos || Read(ini, section, "Path").empty())
            continue;
        ExpireStamps(section);
        RVMediaItem* item = FindById(section);
        if (!item) {
            items_.push_back(std::make_unique<RVMediaItem>());
            item = items_.back().get();
        }
        const bool inUse = item->inUse_;
        item->ReadSection(CatalogueFile(), section);
        item->catalogue_ = this;
        const std::string mine = "Computer" + platform::ComputerName();
        item->inUse_ = inUse || ini.ReadTime(section.c_str(), mine.c_str()) > 0;
        if (item->inUse_)
            ini.WriteTime(section.c_str(), mine.c_str(), Now());
    }
    loaded_ = true;
    Lock(false);
    return true;
}

bool RVMediaInfo::Save(const std::string& path)
{
    // The last release of the lock writes the catalogue.
    if (!Ready(path) || !Lock(true))
        return false;
    if (lockCount_ > 1) {
        const bool saved = SaveLocked();
        Lock(false);
        return saved;
    }
    return Lock(false);
}

// Writes this computer's entries (and, in its own folder, the header); the caller
// holds the lock.
bool RVMediaInfo::SaveLocked()
{
    if (!LockHeld())
        return Fail(MEDIAINFO_LOCK_TIMEOUT);
    RVIniCtrl ini(CatalogueFile().c_str());
    if (IsOwnFolder()) {
        ini.WriteString("CONFIG", "Path", folder_.c_str());
        ini.WriteString("CONFIG", "Owner", (owner_.empty() ? platform::ComputerName() : owner_).c_str());
        ini.WriteString("CONFIG", "Name", name_.c_str());
        ini.WriteString("CONFIG", "Comment", comment_.c_str());
    } else if (Read(ini, "CONFIG", "Owner").empty()) {
        return true;
    }
    for (const auto& item : items_) {
        if (!item->IsOwnItem() && !(IsOwnFolder() && item->IsWithdrawn()))
            continue;
        if (item->IsWithdrawn())
            ini.DeleteSection(item->Id.c_str());
        else if (item->DeadTime == 0)
            item->WriteSection(CatalogueFile());
    }
    return true;
}

RVMediaItem* RVMediaInfo::AddItem(std::unique_ptr<RVMediaItem> item)
{
    if (item->Id.empty())
        item->BuildId();
    if (FindById(item->Id)) {
        Fail(MEDIAINFO_LISTED);
        return nullptr;
    }
    item->catalogue_ = this;
    items_.push_back(std::move(item));
    RVMediaItem* added = items_.back().get();
    if (lockCount_ == 0 && !Save()) {
        items_.pop_back();
        return nullptr;
    }
    return added;
}

RVMediaItem* RVMediaInfo::AddDisc(RVQuarn& disc)
{
    auto item = std::make_unique<RVMediaItem>();
    *item = disc;
    return AddItem(std::move(item));
}

RVMediaItem* RVMediaInfo::FindById(const std::string& id)
{
    for (const auto& item : items_)
        if (EqualNoCase(item->Id, id))
            return item.get();
    return nullptr;
}

RVMediaItem* RVMediaInfo::FindByPath(const std::string& path, const char* owner)
{
    if (!loaded_ && !folder_.empty())
        Load();
    const std::string network = NetworkForm(path);
    for (const auto& item : items_) {
        if (owner && !EqualNoCase(item->Owner, *owner ? std::string(owner) : platform::ComputerName()))
            continue;
        if (EqualNoCase(item->Folder, path) || EqualNoCase(item->Folder, network) || EqualNoCase(item->Id, path))
            return item.get();
    }
    return nullptr;
}

RVMediaItem* RVMediaInfo::GetItem(int index) const
{
    return index >= 0 && index < Count() ? items_[index].get() : nullptr;
}

bool RVMediaInfo::AcquireItem(RVMediaItem* item)
{
    if (!item || item->catalogue_ != this || item->inUse_)
        return item && item->inUse_;
    if (!Lock(true))
        return false;
    RVIniCtrl ini(CatalogueFile().c_str());
    const std::string& section = item->Id;
    const std::string mine = "Computer" + platform::ComputerName();
    bool ok = true;
    if (ini.ReadTime(section.c_str(), "PermitLevel") > 0)
        ok = Fail(MEDIAINFO_NOT_PERMITTED);
    else if (ini.ReadTime(section.c_str(), "Stamp") == 0)
        ok = Fail(MEDIAINFO_NOT_PUBLISHED);
    if (ok) {
        ExpireStamps(section);
        if (ini.ReadTime(section.c_str(), mine.c_str()) > 0) {
            item->inUse_ = true;
        } else if (ReadNumber(ini, section, "AccessCount", 0) >= ReadNumber(ini, section, "AccessLimit", RVMediaItem::NoAccessLimit)) {
            ok = Fail(MEDIAINFO_LIMIT);
        } else if (!LockHeld()) {
            ok = Fail(MEDIAINFO_LOCK_TIMEOUT);
        } else {
            WriteNumber(ini, section, "AccessCount", ReadNumber(ini, section, "AccessCount", 0) + 1);
            item->inUse_ = true;
        }
        if (item->inUse_)
            ini.WriteTime(section.c_str(), mine.c_str(), Now());
    }
    Lock(false);
    return item->inUse_;
}

bool RVMediaInfo::ReleaseItem(RVMediaItem* item)
{
    if (!item || item->catalogue_ != this || !item->inUse_)
        return item && !item->inUse_;
    if (Lock(true)) {
        RVIniCtrl ini(CatalogueFile().c_str());
        const std::string mine = "Computer" + platform::ComputerName();
        if (ini.ReadTime(item->Id.c_str(), mine.c_str()) > 0 && LockHeld()) {
            WriteNumber(ini, item->Id, "AccessCount", std::max(0, ReadNumber(ini, item->Id, "AccessCount", 0) - 1));
            ini.Select(item->Id.c_str());
            ini.DeleteKey(mine.c_str());
        }
        Lock(false);
    }
    item->inUse_ = false;
    return true;
}

bool RVMediaInfo::Withdraw(int index)
{
    RVMediaItem* item = GetItem(index);
    if (!item || !Lock(true))
        return false;
    Load();
    bool ok = true;
    RVIniCtrl ini(CatalogueFile().c_str());
    if (ReadNumber(ini, item->Id, "AccessCount", 0) != 0) {
        ok = Fail(MEDIAINFO_IN_USE);
    } else {
        item->withdrawMark_ = 1;
        ok = SaveLocked();
        items_.erase(std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == item; }));
    }
    Lock(false);
    return ok;
}
