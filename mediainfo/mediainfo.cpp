/*
 * Keeps a list of discs and links to other catalogues in step with an ini file in a folder that
 * several computers can share. A lock folder beside that file guards loading and saving:
 * Lock(true) calls nest, and the last Lock(false) saves through SaveLocked before it lets go. Load
 * merges the file's sections into the list, probes their folders and expires old use stamps.
 * FindById and FindByPath may start the first load themselves. AcquireItem and ReleaseItem count
 * uses per computer in the file. The lock folder works between computers, listLock_ between
 * threads.
 */
#include "mediainfo/mediainfo.h"

#include "mediainfo/catalogue_text.h"
#include "mediainfo/misserver.h"
#include "platform/roots.h"
#include "rvl/rvfind.h"
#include "rvl/rvpathtext.h"
#include "rvl/rvstr.h"
#include "disc/disckind.h"
#include "virtual/Vdcls.h"
#include "virtual/format/disc_folder.h"
#include "virtual/vd_paths.h"

#include <algorithm>

using namespace mediainfo_text;
using rvpathtext::EqualNoCase;

namespace {

// The first instance built, not owned here. Later instances do not replace it, and its destructor
// clears it.
RVMediaInfo* theCatalogue = nullptr;

bool HasCatalogue(const std::string& folder) { return IsFolder(folder) && IsFile(Join(folder, MEDIAINFO_CATALOGUE)); }

} // namespace

RVMediaInfo* TheMediaInfo() { return theCatalogue; }

bool IsMediaInfoFolder(const std::string& path)
{
    if (path.empty())
        return false;
    const std::string folder = FolderOf(path);
    if (HasCatalogue(folder))
        return true;
    // The error code is that of the failed probe just above, so no other call may come between.
    // Only a network path can be helped by a connection.
    if (platform::GetLastError() != platform::ERROR_ACCESS_DENIED || ComputerOf(folder).empty())
        return false;
    // Access denied: the computer may let an anonymous connection read it.
    return RvNetAddConnection(ComputerOf(folder).c_str(), nullptr, nullptr) && HasCatalogue(folder);
}

RVMediaInfo::RVMediaInfo()
{
    if (!theCatalogue)
        theCatalogue = this;
}

// The result of Load is dropped here; a caller learns of a failure from the state of the object,
// such as lastError_.
RVMediaInfo::RVMediaInfo(const std::string& path) : RVMediaInfo() { Load(path); }

RVMediaInfo::~RVMediaInfo()
{
    // Clear runs first because releasing entries in use still writes to the catalogue file.
    Clear();
    if (theCatalogue == this)
        theCatalogue = nullptr;
}

// Records the code and returns false, so that a failing method can report and leave in one
// statement. Methods that return a pointer call it and then return nullptr.
bool RVMediaInfo::Fail(int code)
{
    lastError_ = code;
    return false;
}

std::string RVMediaInfo::CatalogueFile() const { return Join(folder_, MEDIAINFO_CATALOGUE); }
std::string RVMediaInfo::LockFolder() const { return Join(folder_, MEDIAINFO_LOCK); }
std::string RVMediaInfo::IconFile(const RVMediaItem& item) const { return Join(folder_, item.Id + MEDIAINFO_ICON); }

void RVMediaInfo::Clear()
{
    {
        std::lock_guard<std::recursive_mutex> guard(listLock_);
        // Entries in use are released while folder_ is still set, since ReleaseItem needs it to
        // find the file and the lock. The mutex is recursive because those calls take it again.
        // Once released, the entries have no use left to give back when the list is emptied.
        for (auto it = items_.rbegin(); it != items_.rend(); ++it)
            if ((*it)->inUse_)
                ReleaseItem(it->get());
        items_.clear();
    }
    folder_.clear();
    reportedBy_.clear();
    name_ = "Media information";
    owner_.clear();
    comment_.clear();
    lastError_ = 0;
    lockCount_ = 0;
    lockTime_ = 0;
    lastLoad_ = 0;
    folderDeadTime_ = 0;
}

// An empty path keeps the present folder, and the result then tells whether there is one. Naming
// the same folder again keeps the list but sets lastLoad_ to 0, so the next Refresh loads.
bool RVMediaInfo::SetPath(const std::string& path, bool allowRemoteLookup)
{
    if (!path.empty()) {
        lastLoad_ = 0;
        // folder_ holds the network form where there is one, so a local path to the same folder
        // counts as a change and drops the list.
        if (!EqualNoCase(path, folder_)) {
            Clear();
            const std::string folder = FolderOf(path);
            if (IsMediaInfoFolder(folder)) {
                folder_ = NetworkForm(folder);
            } else if (!allowRemoteLookup) {
                // By now Clear has run: a refused path leaves the catalogue empty and without a
                // folder.
                return Fail(MEDIAINFO_NOT_A_FOLDER);
            } else {
                // The answer of the computer the path names decides, and the user is
                // told whose answer it was.
                std::string reported;
                const std::string computer = ComputerOf(path);
                if (!computer.empty() && MediainfoServer() &&
                    MediainfoServer()->GetMediaInfoPath(computer, reported) && !reported.empty()) {
                    folder_ = reported;
                    reportedBy_ = computer;
                } else {
                    // With no answer the folder is kept although no catalogue was seen there;
                    // Ready tests it again before each load or save.
                    folder_ = folder;
                }
            }
        }
        // Zero means that the catalogue file was there at the last look; otherwise this is the
        // time it was found missing.
        folderDeadTime_ = IsFile(CatalogueFile()) ? 0 : Now();
    }
    return !folder_.empty();
}

bool RVMediaInfo::IsOwnFolder() const
{
    // A path without leading backslashes is on this computer. For "\\HOST\Media" the name "HOST"
    // is compared as text, so another name for the same computer makes the folder count as
    // foreign.
    if (folder_.rfind("\\\\", 0) != 0)
        return !folder_.empty();
    return EqualNoCase(ComputerOf(folder_), platform::ComputerName());
}

// The lock is ours while its folder stands and names us; another computer may have
// removed it as stale.
bool RVMediaInfo::LockHeld() const
{
    // The count alone proves nothing about the disk, but when it is 0 the disk need not be asked.
    if (lockCount_ <= 0 || !IsFolder(LockFolder()))
        return false;
    RVIniCtrl ini(CatalogueFile().c_str());
    return EqualNoCase(Read(ini, "CONFIG", "Locked"), platform::ComputerName());
}

// Takes or releases one level of the lock. Each Lock(true) that succeeds needs its own
// Lock(false), and the last of these writes the catalogue.
bool RVMediaInfo::Lock(bool take, int seconds)
{
    if (folder_.empty())
        return Fail(MEDIAINFO_NO_FOLDER);
    const bool done = take ? TakeLock(seconds) : ReleaseLock();
    folderDeadTime_ = done || IsFile(CatalogueFile()) ? 0 : Now();
    return done;
}

bool RVMediaInfo::ReleaseLock()
{
    if (lockCount_ <= 0 || !IsFolder(LockFolder()))
        return false;
    bool released = true;
    if (lockCount_ == 1) {
        // The save needs the lock, so it comes before the release. It fails when the lock is no
        // longer ours; the count then stays until the next TakeLock notices and starts afresh.
        if (!SaveLocked())
            return false;
        RVIniCtrl ini(CatalogueFile().c_str());
        ini.Select("CONFIG");
        // Our name goes before the folder does. The other way round, another computer could take
        // the lock and write its name in between, and this would delete it.
        ini.DeleteKey("Locked");
        released = platform::RemoveDirectory(LockFolder());
    }
    // An inner release only counts down. When the folder could not be removed the count stays at
    // 1, but with the name gone LockHeld already says no.
    if (released && --lockCount_ == 0)
        lockTime_ = 0;
    return released;
}

bool RVMediaInfo::TakeLock(int seconds)
{
    if (lockCount_ > 0 && !LockHeld()) {
        lockCount_ = 0;   // lost meanwhile: take it afresh
        lockTime_ = 0;
    }
    const std::uint64_t start = platform::GetTickCount64();
    bool denied = false;
    for (;;) {
        // Creating a folder succeeds for one computer only and fails while the folder exists,
        // which is what makes it a lock. A lock already held just counts up.
        if (lockCount_ > 0 || platform::CreateDirectory(LockFolder())) {
            // The time is set by the outermost take, so nested calls share one budget instead of
            // each starting a new one.
            if (lockCount_++ == 0)
                lockTime_ = Now();
            RVIniCtrl ini(CatalogueFile().c_str());
            ini.WriteString("CONFIG", "Locked", platform::ComputerName().c_str());
            return true;
        }
        // Read at once, before the calls below can change the error code. The value from the last
        // attempt picks the error reported at the end.
        denied = platform::GetLastError() == platform::ERROR_ACCESS_DENIED;
        FindFileData lock;
        const std::time_t made = RVFindFirstDirectory(LockFolder().c_str(), &lock) ? lock.writeTime : 0;
        // A lock folder older than StaleLockSeconds is taken to be left behind; once it is removed
        // the next attempt follows without a pause.
        if (made != 0 && Now() - made > StaleLockSeconds && platform::RemoveDirectory(LockFolder()))
            continue;
        // The time is tested after an attempt, so 0 seconds still makes one. With 2 seconds and
        // quick calls there are five, at 0, 500, 1000, 1500 and 2000 ms.
        if (platform::GetTickCount64() - start >= static_cast<std::uint64_t>(seconds) * 1000)
            break;
        platform::Sleep(500);
    }
    return Fail(denied ? MEDIAINFO_NO_CATALOGUE : MEDIAINFO_LOCK_TIMEOUT);
}

// True until a load has been tried, and then only on the thread recorded in maker_; a search on
// another thread uses the list as it stands.
bool RVMediaInfo::MayLoadFirst() const
{
    return lastLoad_ == 0 && !folder_.empty() && std::this_thread::get_id() == maker_;
}

// Counted from the outermost take of the lock; without a lock lockTime_ is 0 and nothing is over
// budget. The loops of LoadLocked and SaveLocked stop on it, so that others get their turn at the
// lock.
bool RVMediaInfo::OverBudget() const { return lockTime_ != 0 && Now() - lockTime_ >= BudgetSeconds; }

// Uses older than a day are dropped, whoever made them; the count follows the uses.
void RVMediaInfo::ExpireStamps(const std::string& section)
{
    RVIniCtrl ini(CatalogueFile().c_str());
    RVStrs keys;
    ini.ReadKeys(section.c_str(), keys);
    int uses = 0;
    for (int i = 0; i < keys.Count(); ++i) {
        const std::string key = keys[i];
        // "Computer" has 8 letters, so a key counts as a use only with a name behind it:
        // "ComputerHOST" does, "Computer" alone does not.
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
    // The stamps decide and the count is corrected to them, which also repairs it after a computer
    // that went away without releasing.
    if (ReadNumber(ini, section, "AccessCount", 0) != uses)
        WriteNumber(ini, section, "AccessCount", uses);
}

// A folder given or set before, holding a catalogue file.
bool RVMediaInfo::Ready(const std::string& path)
{
    // The result can be ignored: SetPath fails only after clearing folder_, which the next test
    // catches.
    if (!path.empty())
        SetPath(path);
    if (folder_.empty())
        return Fail(MEDIAINFO_NO_FOLDER);
    if (!IsMediaInfoFolder(folder_))
        return Fail(MEDIAINFO_NO_CATALOGUE);
    return true;
}

// Loading needs the lock because it also writes: stamps, dead times and counts. When this is the
// outermost lock, its release saves the catalogue too.
bool RVMediaInfo::Load(const std::string& path)
{
    if (!Ready(path) || !Lock(true))
        return false;
    const bool loaded = LoadLocked();
    Lock(false);
    return loaded;
}

bool RVMediaInfo::LoadLocked()
{
    // After a long pause every computer gets a new chance; on the first load lastLoad_ is 0, so
    // this applies then as well.
    if (Now() - lastLoad_ > UnreachableSeconds)
        unreachable_.clear();
    RVIniCtrl ini(CatalogueFile().c_str());
    owner_ = Read(ini, "CONFIG", "Owner", ComputerOf(folder_).empty() ? platform::ComputerName() : ComputerOf(folder_));
    name_ = Read(ini, "CONFIG", "Name", "Media information");
    comment_ = Read(ini, "CONFIG", "Comment");
    // Must come before the sections are read: LoadSection calls FindById, which would start
    // another load while lastLoad_ is 0.
    lastLoad_ = std::max<std::time_t>(lastLoad_, 1);
    RVStrs sections;
    ini.ReadSections(sections);
    std::vector<std::string> names;
    for (int i = 0; i < sections.Count(); ++i)
        names.emplace_back(sections[i]);
    // Entries gone from the file leave the list. Withdrawn ones stay, as their section was deleted
    // on purpose and Restore may still want them.
    for (int i = Count() - 1; i >= 0; --i) {
        const RVMediaItem* item = GetItem(i);
        if (!item->IsWithdrawn() &&
            std::none_of(names.begin(), names.end(), [&](const std::string& n) { return EqualNoCase(n, item->Id); }))
            Erase(item);
    }
    const bool ownFolder = IsOwnFolder();
    for (const std::string& section : names) {
        if (OverBudget())
            break;
        LoadSection(section, ownFolder);
    }
    RemoveDuplicates();
    // A time of 0 means the file cannot be reached. The load then fails and lastLoad_ is not
    // renewed, so Refresh tries again soon.
    const std::time_t fileTime = RVGetFileTime(CatalogueFile().c_str());
    if (fileTime != 0)
        lastLoad_ = Now();
    return fileTime != 0;
}

void RVMediaInfo::ProbeFolder(RVMediaItem& item)
{
    if (IsFolder(item.Folder)) {
        item.DeadTime = 0;
        RemoveUnreachable(item.Folder);
    } else if (platform::GetLastError() == platform::ERROR_BAD_NETPATH) {
        // The first failure's time is kept, because LoadSection measures from it how long the
        // folder has been dead. Errors other than a bad network path leave the state as it was.
        if (item.DeadTime == 0)
            item.DeadTime = Now();
        AddUnreachable(item.Folder);
    }
}

void RVMediaInfo::LoadSection(const std::string& section, bool ownFolder)
{
    RVIniCtrl ini(CatalogueFile().c_str());
    if (section.find('@') == std::string::npos || Read(ini, section, "Path").empty()) {
        DeleteIcon(section);   // a stray icon of no entry
        return;
    }
    // Expired before the section is read, so that the entry does not start with outdated uses.
    ExpireStamps(section);
    // An entry already listed is read again in place, which keeps its address and its inUse_ for
    // callers that hold it.
    RVMediaItem* item = FindById(section);
    if (!item) {
        std::lock_guard<std::recursive_mutex> guard(listLock_);
        items_.push_back(std::make_unique<RVMediaItem>());
        item = items_.back().get();
    }
    item->catalogue_ = this;
    item->ReadSection(CatalogueFile(), section);
    const std::time_t deadRead = item->DeadTime;

    // Computers known to be gone are not asked again; own entries and live ones are.
    if (item->DeadTime == 0 && item->Version != 0 && IsUnreachable(item->Folder))
        item->DeadTime = Now();
    else if (item->DeadTime == 0 || item->Version == 0 || item->IsOwnItem())
        ProbeFolder(*item);

    // A type that is no disc kind must be a link, whose header is the other catalogue's file.
    // Anything else gets DeadTime 1, a moment so long ago that in another computer's folder the
    // entry is dropped below.
    if (DiscKindFromName(item->Type.c_str()) == 0) {
        if (EqualNoCase(item->Type, MEDIAINFO_LINK_TYPE))
            item->HeaderPath = Join(item->Folder, MEDIAINFO_CATALOGUE);
        else
            item->DeadTime = 1;
    } else if (item->DeadTime == 0) {
        item->Check(false);
    }
    // Written here because SaveLocked skips dead entries and would not record the time.
    if (item->DeadTime != deadRead)
        ini.WriteTime(section.c_str(), "DeadTime", item->DeadTime);
    // Only the entry in memory and the icon go; the section stays in the file. The name comes from
    // the caller's own list, so it is still valid after Erase.
    if (!ownFolder && item->DeadTime != 0 && Now() - item->DeadTime > DeadDropSeconds) {
        Erase(item);
        DeleteIcon(section);
        return;
    }
    if (item->Icon.IsEmpty())
        LoadIcon(*item);

    const std::string mine = "Computer" + platform::ComputerName();
    // A stamp of ours in the file means a use that began earlier, perhaps in a previous run, and
    // it is taken over. Renewing it at each load keeps ExpireStamps from dropping a use that lasts
    // longer than a day.
    item->inUse_ = item->inUse_ || ini.ReadTime(section.c_str(), mine.c_str()) > 0;
    if (item->inUse_)
        ini.WriteTime(section.c_str(), mine.c_str(), Now());
    item->Validate();
}

bool RVMediaInfo::Save(const std::string& path)
{
    // The last release of the lock writes the catalogue.
    if (!Ready(path) || !Lock(true))
        return false;
    // An outer holder is still at work, so its release would come too late for a caller who wants
    // the file written now. Otherwise the release below does the saving, and doing it here would
    // save twice.
    if (lockCount_ > 1) {
        const bool saved = SaveLocked();
        Lock(false);
        return saved;
    }
    return Lock(false);
}

// Writes this computer's entries (and, in its own folder, the header and the others'
// withdrawals); the caller holds the lock.
bool RVMediaInfo::SaveLocked()
{
    // Asked again although the caller took the lock, as another computer may have removed it as
    // stale since then.
    if (!LockHeld())
        return Fail(MEDIAINFO_LOCK_TIMEOUT);
    RVIniCtrl ini(CatalogueFile().c_str());
    const bool ownFolder = IsOwnFolder();
    if (ownFolder) {
        ini.WriteString("CONFIG", "Path", folder_.c_str());
        ini.WriteString("CONFIG", "Owner", (owner_.empty() ? platform::ComputerName() : owner_).c_str());
        ini.WriteString("CONFIG", "Name", name_.c_str());
        ini.WriteString("CONFIG", "Comment", comment_.c_str());
        // Both calls take the lock themselves. It is held here, so they only nest and do not come
        // back into SaveLocked.
        RemoveDuplicates();
        // Another computer's folder without an Owner has no header from its owner yet; nothing is
        // added, and that counts as success.
        TidyFolder();
    } else if (Read(ini, "CONFIG", "Owner").empty()) {
        return true;
    }
    std::lock_guard<std::recursive_mutex> guard(listLock_);
    for (const auto& item : items_) {
        if (OverBudget())
            break;
        // Another computer's entry is touched only when this is our folder and the entry is
        // withdrawn.
        if (!item->IsOwnItem() && !(ownFolder && item->IsWithdrawn()))
            continue;
        if (item->IsWithdrawn()) {
            ini.DeleteSection(item->Id.c_str());
            DeleteIcon(item->Id);
        } else if (item->DeadTime == 0) {
            item->WriteSection(CatalogueFile());
            SaveIcon(*item);
        }
    }
    return true;
}

// Takes over the entry and returns a pointer to it that is valid until the entry is erased. An id
// already listed is refused.
RVMediaItem* RVMediaInfo::AddItem(std::unique_ptr<RVMediaItem> item)
{
    if (item->Id.empty())
        item->BuildId();
    if (FindById(item->Id)) {
        Fail(MEDIAINFO_LISTED);
        return nullptr;
    }
    item->catalogue_ = this;
    RVMediaItem* added = item.get();
    {
        std::lock_guard<std::recursive_mutex> guard(listLock_);
        items_.push_back(std::move(item));
    }
    // Under a lock held by the caller the entry is written with the final release. Otherwise it is
    // saved now, and taken back out if that fails, so the list does not show what the file lacks.
    if (lockCount_ == 0 && !Save()) {
        Erase(added);
        return nullptr;
    }
    return added;
}

RVMediaItem* RVMediaInfo::AddDisc(RVQuarn& disc)
{
    // AddItem compares ids only; FindDisc also catches the same disc listed under another name at
    // the same place.
    if (FindDisc(disc)) {
        Fail(MEDIAINFO_LISTED);
        return nullptr;
    }
    auto item = std::make_unique<RVMediaItem>();
    *item = disc;
    return AddItem(std::move(item));
}

RVMediaItem* RVMediaInfo::AddPath(const std::string& path)
{
    const std::string network = NetworkFormOnly(path);
    // Other computers have to reach the folder, so a path without a network form cannot be listed.
    if (network.empty()) {
        Fail(MEDIAINFO_NO_NETWORK_FORM);
        return nullptr;
    }
    const std::string folder = FolderOf(network);
    // The empty owner stands for this computer. A withdrawn entry is brought back instead of being
    // added a second time.
    if (RVMediaItem* found = FindByPath(folder, "")) {
        if (found->IsWithdrawn()) {
            RestoreItem(found);
            return found;
        }
        Fail(MEDIAINFO_LISTED);
        return nullptr;
    }
    auto item = std::make_unique<RVMediaItem>();
    std::string host;
    const bool disc = vdpaths::HostForm(folder, host) && CheckHalverd(host);
    // A folder that is no disc must hold a catalogue and becomes a link to it. In both cases
    // Identify has to succeed.
    if (disc ? !item->Identify(folder) : !IsMediaInfoFolder(folder) || !item->Identify(folder)) {
        Fail(MEDIAINFO_NOT_A_FOLDER);
        return nullptr;
    }
    // Set before BuildId, since FindDisc looks for ids of the form name@owner.
    if (disc)
        item->Owner = platform::ComputerName();
    item->Validate();
    item->BuildId();
    return AddItem(std::move(item));
}

int RVMediaInfo::Count() const
{
    std::lock_guard<std::recursive_mutex> guard(listLock_);
    return static_cast<int>(items_.size());
}

// Returns null for an index out of range, which can happen when the list shrinks after Count. The
// mutex is released on return, so it does not keep the entry alive for the caller.
RVMediaItem* RVMediaInfo::GetItem(int index) const
{
    std::lock_guard<std::recursive_mutex> guard(listLock_);
    return index >= 0 && index < static_cast<int>(items_.size()) ? items_[index].get() : nullptr;
}

// Compares addresses without looking into the entry, so it may be asked about a pointer whose
// entry is gone. Withdraw relies on this after its reload.
int RVMediaInfo::IndexOf(const RVMediaItem* item) const
{
    std::lock_guard<std::recursive_mutex> guard(listLock_);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

int RVMediaInfo::CountPublished() const
{
    std::lock_guard<std::recursive_mutex> guard(listLock_);
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const auto& i) { return !i->IsWithdrawn(); }));
}

void RVMediaInfo::Erase(const RVMediaItem* item)
{
    // Declared outside the guarded block so that the entry is destroyed after the mutex is
    // released. A pointer that is not in the list is ignored.
    std::unique_ptr<RVMediaItem> doomed;
    {
        std::lock_guard<std::recursive_mutex> guard(listLock_);
        auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == item; });
        if (it == items_.end())
            return;
        doomed = std::move(*it);
        items_.erase(it);
    }
    // An entry in use releases it as it goes, which may save the list: it must be
    // whole by then.
}

// Takes the entry out of memory without striking its section, unlike Withdraw, so a later load can
// bring it back.
bool RVMediaInfo::Remove(RVMediaItem* item)
{
    if (IndexOf(item) < 0)
        return false;
    Erase(item);
    return true;
}

RVMediaItem* RVMediaInfo::FindById(const std::string& id)
{
    if (MayLoadFirst())
        Load();
    std::lock_guard<std::recursive_mutex> guard(listLock_);
    for (const auto& item : items_)
        if (EqualNoCase(item->Id, id))
            return item.get();
    return nullptr;
}

void RVMediaInfo::Swap(int a, int b)
{
    std::lock_guard<std::recursive_mutex> guard(listLock_);
    const int n = static_cast<int>(items_.size());
    if (a >= 0 && b >= 0 && a < n && b < n)
        std::swap(items_[a], items_[b]);
}

void RVMediaInfo::Move(int from, int to)
{
    std::lock_guard<std::recursive_mutex> guard(listLock_);
    const int n = static_cast<int>(items_.size());
    if (from < 0 || to < 0 || from >= n || to >= n || from == to)
        return;
    auto moved = std::move(items_[from]);
    items_.erase(items_.begin() + from);
    // The target index counts in the shortened list, so the entry ends up at exactly that place:
    // with A B C D, moving 0 to 2 leaves B C D and then B C A D.
    items_.insert(items_.begin() + to, std::move(moved));
}

RVMediaItem* RVMediaInfo::FindDisc(const RVQuarn& disc)
{
    const std::string owner = disc.Owner().empty() ? platform::ComputerName() : disc.Owner();
    // The id is tried first, such as "Disc@HOST", and this may start the first load. Failing that,
    // an entry of the same owner at the disc's place is accepted, whatever its name.
    if (RVMediaItem* item = FindById(disc.DiscName() + "@" + owner))
        return item;
    std::lock_guard<std::recursive_mutex> guard(listLock_);
    for (const auto& item : items_)
        if (EqualNoCase(item->Owner, owner) &&
            (disc.IsAt(item->Folder) || (!item->AlternatePath.empty() && disc.IsAt(item->AlternatePath))))
            return item.get();
    return nullptr;
}

RVMediaItem* RVMediaInfo::FindByPath(const std::string& path, const char* owner)
{
    if (MayLoadFirst())
        Load();
    const std::string network = NetworkForm(path);
    std::lock_guard<std::recursive_mutex> guard(listLock_);
    for (const auto& item : items_) {
        // A null owner accepts entries of any owner, an empty one means this computer, and any
        // other text is the owner's name.
        if (owner && !EqualNoCase(item->Owner, *owner ? std::string(owner) : platform::ComputerName()))
            continue;
        // The id is compared too, so a caller may pass an id in place of a path.
        for (const std::string* place : {&item->Folder, &item->AlternatePath, &item->Id})
            if (!place->empty() && (EqualNoCase(*place, path) || EqualNoCase(*place, network)))
                return item.get();
    }
    return nullptr;
}

// Reads the catalogue file of the given folder into temporary entries, so this object's list and
// folder play no part.
bool RVMediaInfo::FileAdmits(const std::string& folder, const std::string& path, const std::string& password)
{
    const std::string file = Join(folder, MEDIAINFO_CATALOGUE);
    const std::string network = NetworkForm(path);
    RVIniCtrl ini(file.c_str());
    RVStrs sections;
    ini.ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i) {
        const std::string section = sections[i];
        if (section.find('@') == std::string::npos)
            continue;
        RVMediaItem item;
        item.ReadSection(file, section);
        // The first own entry with a stamp at this place decides by its password, and later ones
        // are not tried. Without a match the answer is no.
        if (item.IsOwnItem() && item.Stamp != 0 && (EqualNoCase(item.Folder, path) || EqualNoCase(item.Folder, network)))
            return item.CheckPassword(password);
    }
    return false;
}

bool RVMediaInfo::AcquireItem(RVMediaItem* item)
{
    // An entry already in use is granted again without being counted twice; a null pointer gives
    // false.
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
        // Old uses are expired first, so that computers which did not release do not fill the
        // limit.
        ExpireStamps(section);
        // Our stamp is already there, so this use is in the count; it is taken over without adding
        // 1.
        if (ini.ReadTime(section.c_str(), mine.c_str()) > 0) {
            item->inUse_ = true;
        } else if (ReadNumber(ini, section, "AccessCount", 0) >=
                   ReadNumber(ini, section, "AccessLimit", RVMediaItem::NoAccessLimit)) {
            ok = Fail(MEDIAINFO_LIMIT);
        } else if (!LockHeld()) {
            ok = Fail(MEDIAINFO_LOCK_TIMEOUT);
        } else {
            WriteNumber(ini, section, "AccessCount", ReadNumber(ini, section, "AccessCount", 0) + 1);
            item->inUse_ = true;
        }
        // The stamp goes with the count: without it the next ExpireStamps would take this use out
        // again.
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
        // The count goes down only while our stamp exists, as ExpireStamps has already taken an
        // expired use out of it. The floor of 0 guards against a count that was too low.
        if (ini.ReadTime(item->Id.c_str(), mine.c_str()) > 0 && LockHeld()) {
            WriteNumber(ini, item->Id, "AccessCount", std::max(0, ReadNumber(ini, item->Id, "AccessCount", 0) - 1));
            ini.Select(item->Id.c_str());
            ini.DeleteKey(mine.c_str());
        }
        Lock(false);
    }
    // The use ends in memory even when the lock could not be taken, so a lost connection does not
    // keep the entry in use here.
    item->inUse_ = false;
    return true;
}

// Both disc forms find the entry through FindDisc, which may load the catalogue first; a disc that
// is not listed is reported as not published.
bool RVMediaInfo::AcquireDisc(const RVQuarn& disc)
{
    RVMediaItem* item = FindDisc(disc);
    return item ? AcquireItem(item) : Fail(MEDIAINFO_NOT_PUBLISHED);
}

bool RVMediaInfo::ReleaseDisc(const RVQuarn& disc)
{
    RVMediaItem* item = FindDisc(disc);
    return item ? ReleaseItem(item) : Fail(MEDIAINFO_NOT_PUBLISHED);
}
