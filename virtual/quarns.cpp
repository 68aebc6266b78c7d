/*
 * Keeps an ordered list of virtual discs, saves it to the registry and loads it back. The list
 * owns its records through unique_ptr, so sorting or moving changes an index but not a record's
 * address. Removal is either immediate or a mark that hides the entry from FindByPath, GetCount
 * and saving until Refresh erases it. Loading goes through Add and falls back on the saved values
 * when a folder cannot be loaded. Saving writes the unmarked entries under consecutive numbers,
 * then makes a second copy for the machine.
 */
#include "virtual/quarns.h"

#include "platform/clock.h"
#include "platform/roots.h"
#include "rvl/rvnetwork.h"
#include "rvl/rvpath.h"
#include "rvl/rvpathtext.h"
#include "rvl/rvregistry.h"
#include "virtual/vd_paths.h"

#include <algorithm>
#include <cstring>

using namespace vdpaths;

namespace {

// Bounds the count read from the registry, so a damaged value cannot make the load loop run on.
constexpr int kMaxMediaInfo = 256;

// An empty owner, asked for or stored, is this computer (as the media information
// service reads the stored list): the owner's name is what gets stored.
std::string OwnerName(const std::string& owner) { return owner.empty() ? platform::ComputerName() : owner; }

bool OwnerMatches(const RVQuarn& q, const char* owner)
{
    return !owner || rvpathtext::EqualNoCase(OwnerName(q.Owner()), OwnerName(owner));
}

// A text that names a place rather than a disc.
bool LooksLikePath(const std::string& text)
{
    return !text.empty() && (text[0] == '\\' || text[0] == '/' || (text.size() > 1 && text[1] == ':'));
}

RVStrs ToStrs(const std::vector<std::string>& list)
{
    RVStrs strs;
    for (const std::string& s : list)
        strs.Add(s);
    return strs;
}

std::string ReadText(RVRegistry2& reg, const char* name, std::size_t limit = DISC_MAX_PATH)
{
    std::string value;
    reg.ReadString(name, value);
    return value.substr(0, limit);
}

} // namespace

RVQuarns::~RVQuarns()
{
    while (!entries_.empty())
        entries_.pop_back();
}

RVQuarn* RVQuarns::AddNew()
{
    if (Count() >= MaxEntries)
        return nullptr;
    entries_.push_back(std::make_unique<RVQuarn>());
    entries_.back()->owningList_ = this;
    return entries_.back().get();
}

RVQuarn* RVQuarns::AddCopy(const RVQuarn& record)
{
    RVQuarn* q = AddNew();
    if (q) {
        *q = record;
        // Set again after the assignment, so the copy belongs to this list whatever the source
        // record held.
        q->owningList_ = this;
    }
    return q;
}

RVQuarn* RVQuarns::Add(const std::string& path, const char* owner)
{
    // Marked entries are searched too: a disc added again before the refresh gets its old record
    // back instead of a second one, even when the list is full. A record found this way is not
    // loaded anew.
    RVQuarn* q = Search(path, owner, true);
    if (q) {
        q->removalCountdown_ = 0;
    } else {
        q = AddNew();
        if (!q)
            return nullptr;
        if (!q->Load(path)) {
            entries_.pop_back();
            return nullptr;
        }
    }
    if (owner)
        q->SetOwner(OwnerName(owner));
    return q;
}

bool RVQuarns::Remove(int index, int delay)
{
    if (index < 0 || index >= Count())
        return false;
    // A marked entry keeps its index and still counts in Count; an erased one moves all later
    // entries down by one. A delay of 1 stores a countdown of 2.
    if (delay > 0)
        entries_[static_cast<std::size_t>(index)]->removalCountdown_ = delay + 1;
    else
        entries_.erase(entries_.begin() + index);
    return true;
}

bool RVQuarns::Remove(RVQuarn* record, int delay) { return Remove(IndexOf(record), delay); }

bool RVQuarns::DeleteDisc(int index, bool clearReadOnly)
{
    RVQuarn* q = Get(index);
    if (!q)
        return false;
    // The files go first: if that fails, the entry must stay, and its error is copied to the list
    // for the caller.
    if (!q->DeleteFiles(clearReadOnly)) {
        LastError = q->LastError();
        LastErrorFile = q->LastErrorFile();
        return false;
    }
    return Remove(index, 0);
}

bool RVQuarns::DeleteDisc(RVQuarn* record, bool clearReadOnly) { return DeleteDisc(IndexOf(record), clearReadOnly); }

bool RVQuarns::Refresh(bool force)
{
    bool ok = true;
    // Going from the end keeps the indexes still to visit right: erasing index 2 of 5 entries
    // moves only 3 and 4, already visited. A failed refresh does not stop the loop; the others
    // still get theirs.
    for (int i = Count() - 1; i >= 0; --i) {
        if (entries_[static_cast<std::size_t>(i)]->IsMarkedForRemoval())
            entries_.erase(entries_.begin() + i);
        else if (!entries_[static_cast<std::size_t>(i)]->Refresh(force))
            ok = false;
    }
    RemovalClock = 0;
    return ok;
}

void RVQuarns::SortByName()
{
    for (bool swapped = true; swapped;) {
        swapped = false;
        // Only a strictly greater name is swapped, so equal names keep their order and the loop
        // ends. Case matters: "Zoo" comes before "apple".
        for (int i = 1; i < Count(); ++i)
            if (entries_[static_cast<std::size_t>(i - 1)]->DiscName().compare(
                    entries_[static_cast<std::size_t>(i)]->DiscName()) > 0) {
                Swap(i - 1, i);
                swapped = true;
            }
    }
}

bool RVQuarns::Swap(int i, int j)
{
    if (i < 0 || j < 0 || i >= Count() || j >= Count())
        return false;
    std::swap(entries_[static_cast<std::size_t>(i)], entries_[static_cast<std::size_t>(j)]);
    return true;
}

bool RVQuarns::Move(int from, int to)
{
    if (from < 0 || to < 0 || from >= Count() || to >= Count())
        return false;
    // Neighbour swaps shift the entries between by one place: with A, B, C, D, Move(0, 2) gives B,
    // C, A, D. At most one of the two loops runs.
    for (; from < to; ++from)
        Swap(from, from + 1);
    for (; from > to; --from)
        Swap(from, from - 1);
    return true;
}

bool RVQuarns::Move(RVQuarn* from, RVQuarn* to) { return Move(IndexOf(from), IndexOf(to)); }

void RVQuarns::Clear()
{
    while (!entries_.empty())
        entries_.pop_back();
}

int RVQuarns::GetCount() const
{
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const auto& q) { return !q->IsMarkedForRemoval(); }));
}

RVQuarn* RVQuarns::Get(int index) const
{
    return index >= 0 && index < Count() ? entries_[static_cast<std::size_t>(index)].get() : nullptr;
}

int RVQuarns::IndexOf(RVQuarn* record)
{
    for (int i = 0; i < Count(); ++i)
        if (entries_[static_cast<std::size_t>(i)].get() == record) {
            record->owningList_ = this;
            return i;
        }
    return -1;
}

// Marked entries are found too, and an equal disc earlier in the list wins over the record itself.
RVQuarn* RVQuarns::Find(const RVQuarn& record) const
{
    for (const auto& q : entries_)
        if (q.get() == &record || q->IsSameDisc(record))
            return q.get();
    return nullptr;
}

RVQuarn* RVQuarns::FindByPath(const std::string& text, const char* owner) const
{
    return Search(text, owner, false);
}

RVQuarn* RVQuarns::Search(const std::string& text, const char* owner, bool withMarked) const
{
    if (text.empty())
        return nullptr;
    const RVQuarn::Place place = RVQuarn::PlaceOf(text);
    // Places are tried over the whole list before names, so a disc at that place wins over an
    // earlier one that merely has the text as its name.
    for (const auto& q : entries_)
        if ((withMarked || !q->IsMarkedForRemoval()) && OwnerMatches(*q, owner) && q->IsAt(place))
            return q.get();
    // A path that matched no place ends here, so it is never taken for a disc name.
    if (LooksLikePath(text))
        return nullptr;
    for (const auto& q : entries_)
        if ((withMarked || !q->IsMarkedForRemoval()) && OwnerMatches(*q, owner) &&
            rvpathtext::EqualNoCase(q->DiscName(), text))
            return q.get();
    return nullptr;
}

void RVQuarns::Assign(const RVQuarns& other)
{
    // Clear would empty the source before it is copied.
    if (&other == this)
        return;
    Clear();
    for (const auto& q : other.entries_)
        AddCopy(*q);
}

// Adds to what the list holds without clearing it first. A number whose key or path is missing is
// skipped, and the rest still load.
bool RVQuarns::LoadFromRegistry(const std::string& keyPath)
{
    if (keyPath.empty())
        return false;
    RVRegistry2 reg(keyPath.c_str());
    const int n = std::clamp(reg.ReadInt("DiscCount", 0), 0, static_cast<int>(MaxEntries));
    for (int i = 0; i < n; ++i) {
        if (!reg.OpenKeyFormat("~\\Disc%03d", i))
            continue;
        const std::string path = ReadText(reg, "Path");
        if (path.empty())
            continue;
        // Add may return an entry already in the list, which then takes the saved owner, password
        // and limit below.
        RVQuarn* q = Add(path, nullptr);
        const bool loaded = q != nullptr;
        if (!q) {
            // A disc that cannot be reached now stays listed as missing, from its saved values.
            q = AddNew();
            if (!q)
                break;
            q->folder_ = path;
            q->SetDiscName(ReadText(reg, "Name", 79));
            // Size is the fallback for both byte counts: with Size 5000 and no TotalBytes,
            // totalBytes_ becomes 5000. Negative values become 0.
            const double size = reg.ReadFloat("Size", 0);
            q->totalBytes_ = static_cast<std::int64_t>(std::max(0.0, reg.ReadFloat("TotalBytes", size)));
            q->realBytes_ = static_cast<std::int64_t>(std::max(0.0, reg.ReadFloat("RealBytes", size)));
            q->stamp_ = static_cast<std::uint32_t>(reg.ReadInt("Stamp", 0));
            q->cdType_ = DiscKindFromName(ReadText(reg, "CdType").c_str());
            // A disc that stays missing keeps the time saved earlier; only a zero is replaced by
            // the present time.
            const int dead = reg.ReadInt("DeadTime", 0);
            q->deadTime_ = dead != 0 ? dead : platform::WallClockSeconds();
        }
        // A disc in this computer's own folders stays this computer's, under whatever
        // name the computer had when the list was saved.
        std::string owner;
        // True for a path that is not a network one and has no drive letter, such as /discs/a, and
        // for a letter on a local drive. False for \\server\share and for a letter that is not
        // local.
        const bool own = !RVIsUncPath(path.c_str()) && (!RVHasDriveLetter(path.c_str()) || RVIsLocalDrivePath(path.c_str()));
        q->SetOwner(!own && reg.ReadString("Owner", owner) ? OwnerName(owner) : platform::ComputerName());
        // A password an older version stored in the clear is read once and replaced
        // by its hash at once.
        const std::string stored = ReadText(reg, "Password");
        q->SetStoredPassword(stored);
        if (q->PasswordHash() != stored)
            reg.WriteString("Password", q->PasswordHash().c_str());
        q->accessLimit_ = reg.ReadInt("AccessLimit", RVQuarn::NoAccessLimit);
        if (q->accessLimit_ < 1 || q->accessLimit_ > 99)
            q->accessLimit_ = RVQuarn::NoAccessLimit;
        q->SetShareName(ReadText(reg, "ShareName", 12));
        // Only a folder that still holds the disc is shared again: a stale entry must
        // not publish whatever the folder holds now.
        if (!q->ShareName().empty() && loaded) {
            const std::string local = WinForm(q->Folder());
            RvNetShareAdd(q->ShareName().c_str(), local.c_str(), q->DiscName().c_str(), 1);
        }
        const int media = std::clamp(reg.ReadInt("MediaInfoCount", 0), 0, kMaxMediaInfo);
        for (int m = 0; m < media; ++m) {
            char name[32];
            std::snprintf(name, sizeof name, "MediaInfo%03d", m);
            std::string entry;
            if (reg.ReadString(name, entry))
                q->mediaInfo_.push_back(entry.substr(0, DISC_MAX_PATH));
        }
        q->Validate();
    }
    reg.CloseKey();
    return true;
}

bool RVQuarns::SaveToRegistry(const std::string& keyPath)
{
    if (keyPath.empty())
        return false;
    RVRegistry2 reg(keyPath.c_str());
    if (!reg.HasOpenKey())
        reg.OpenKey("", true);
    const int old = std::clamp(reg.ReadInt("DiscCount", 0), 0, static_cast<int>(MaxEntries));
    const int count = GetCount();
    // Keys past the new count are deleted, or old discs would stay behind: going from 5 discs to 3
    // deletes Disc003 and Disc004.
    for (int i = count; i < old; ++i)
        reg.DeleteKeyFormat("Disc%03d", i);
    reg.WriteInt("DiscCount", count);
    int n = 0;
    for (const auto& q : entries_) {
        if (q->IsMarkedForRemoval())
            continue;
        // n counts saved entries, not list places, so marked ones leave no gap and the numbers
        // stay below DiscCount.
        if (!reg.CreateKeyFormat("~\\Disc%03d", n++))
            continue;
        reg.WriteString("Path", q->Folder().c_str());
        reg.WriteString("Name", q->DiscName().c_str());
        reg.WriteString("Owner", q->Owner().c_str());
        // Byte counts are 64-bit and can pass what an int holds, so they go out as doubles and are
        // cast back on loading.
        reg.WriteFloat("TotalBytes", static_cast<double>(q->totalBytes_));
        reg.WriteFloat("RealBytes", static_cast<double>(q->realBytes_));
        reg.WriteString("CdType", CdTypeName(q->cdType_));
        // The unsigned stamp passes through int and back unchanged: 4294967295 is stored as -1 and
        // loads as 4294967295.
        reg.WriteInt("Stamp", static_cast<int>(q->stamp_));
        reg.WriteString("ShareName", q->ShareName().c_str());
        reg.WriteString("Password", q->PasswordHash().c_str());
        reg.WriteInt("AccessLimit", q->AccessLimit());
        reg.WriteInt("DeadTime", static_cast<int>(q->DeadTime()));
        reg.WriteStrings("Mediainfo", ToStrs(q->MediaInfo()));
    }
    reg.CloseKey();
    SaveMachineCopy(keyPath);
    return true;
}

// The copy the media information service reads, under HKEY_LOCAL_MACHINE. It holds no
// password: that key is readable by every user of the computer.
void RVQuarns::SaveMachineCopy(const std::string& keyPath)
{
    RVRegistry2 reg(platform::HKEY_LOCAL_MACHINE, keyPath.c_str());
    if (!reg.HasOpenKey())
        return;
    const std::string user = RvGetUserName();
    // A user name is one key name, never a path to another key.
    if (user.empty() || user.find('\\') != std::string::npos)
        return;
    reg.WriteString("LastUser", user.c_str());
    if (!reg.CreateKeyFormat("~\\Users\\%s", user.c_str()))
        return;
    // The key just made for the user is now the open one, so this count and the deletions below
    // concern that user's list alone.
    const int old = std::clamp(reg.ReadInt("DiscCount", 0), 0, static_cast<int>(MaxEntries));
    const int count = GetCount();
    for (int i = count; i < old; ++i)
        reg.DeleteKeyFormat("Disc%03d", i);
    reg.WriteInt("DiscCount", count);
    reg.WriteInt("LastSave", static_cast<int>(platform::WallClockSeconds()));
    int n = 0;
    for (const auto& q : entries_) {
        if (q->IsMarkedForRemoval())
            continue;
        if (!reg.CreateKeyFormat("~\\Users\\%s\\Disc%03d", user.c_str(), n++))
            continue;
        reg.WriteString("Path", q->Folder().c_str());
        reg.WriteString("AltPath", q->AlternatePath().c_str());
        reg.WriteString("Name", q->DiscName().c_str());
        reg.WriteString("Owner", q->Owner().c_str());
        reg.WriteInt("Stamp", static_cast<int>(q->stamp_));
        reg.WriteString("ShareName", q->ShareName().c_str());
        reg.WriteString("Password", "");
        reg.WriteInt("AccessLimit", q->AccessLimit());
        reg.WriteInt("DeadTime", static_cast<int>(q->DeadTime()));
        reg.WriteStrings("Mediainfo", ToStrs(q->MediaInfo()));
    }
    reg.CloseKey();
}

// SaveToRegistry stores these texts as CdType and LoadFromRegistry hands them to DiscKindFromName,
// so changing one affects lists already saved.
const char* CdTypeName(std::int32_t kind)
{
    switch (kind) {
    case DISC_KIND_AUDIO: return "AudioCd";
    case DISC_KIND_DATA: return "DataCd";
    case DISC_KIND_MIXED: return "MixCd";
    case DISC_KIND_CDEXTRA: return "CdExtra";
    case DISC_KIND_PHOTOCD: return "PhotoCd";
    case DISC_KIND_VIDEOCD: return "VideoCd";
    case DISC_KIND_BLANK: return "BlankCd";
    case DISC_KIND_MAGAZINE: return "Magazine";
    case DISC_KIND_COPY: return "CopyCd";
    default: return "Unknown";
    }
}
