// The catalogue's upkeep: withdrawing and restoring entries, duplicates, the owner's
// tidying of the folder, the periodic refresh, the computers found unreachable and
// the entries' icon files.
#include "mediainfo/mediainfo.h"

#include "mediainfo/catalogue_text.h"
#include "disc/disckind.h"
#include "platform/roots.h"
#include "rvl/rvfind.h"
#include "rvl/rvpathtext.h"
#include "rvl/rvstr.h"
#include "virtual/vd_paths.h"

#include <algorithm>

using namespace mediainfo_text;
using rvpathtext::EqualNoCase;

namespace {

// The computer of a path for the unreachable list: "\\NAME\..." or "NAME\..."; empty
// for a path with a drive letter.
std::string UnreachableName(const std::string& path)
{
    if (path.size() >= 2 && path[1] == ':')
        return {};
    // "\\HOST\Share" gives start 2 and end 6, so the name is the 4 characters "HOST"; a bare
    // "HOST" has no backslash and is taken whole.
    const std::size_t start = path.rfind("\\\\", 0) == 0 ? 2 : 0;
    const std::size_t end = path.find('\\', start);
    return path.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

// The caller holds the lock. With a mark of 0 or less the entry is destroyed and the pointer is
// dead afterwards; with a positive mark it stays in the list, where Restore can still reach it.
bool RVMediaInfo::WithdrawLocked(RVMediaItem* item, int mark)
{
    if (!item->IsWithdrawn()) {
        if (!LockHeld())
            return Fail(MEDIAINFO_LOCK_TIMEOUT);
        // In another computer's folder only our own entries are struck from the file; the others
        // there change in memory alone.
        if (item->IsOwnItem() || IsOwnFolder()) {
            RVIniCtrl ini(CatalogueFile().c_str());
            ini.DeleteSection(item->Id.c_str());
            DeleteIcon(item->Id);
        }
    }
    if (mark <= 0)
        Erase(item);
    else
        item->withdrawMark_ = mark;
    return true;
}

bool RVMediaInfo::Withdraw(int index, int mark)
{
    RVMediaItem* item = GetItem(index);
    if (!item || !Lock(true))
        return false;
    // The lock is already held, so this Load nests: its release neither saves nor lets another
    // computer in before the use count is read.
    Load();
    bool ok = true;
    if (IndexOf(item) >= 0) {   // else the reload found it gone already
        RVIniCtrl ini(CatalogueFile().c_str());
        // The count comes from the file, where the other computers record their uses, not from
        // memory. An entry in use is refused whatever the mark.
        ok = ReadNumber(ini, item->Id, "AccessCount", 0) != 0 ? Fail(MEDIAINFO_IN_USE) : WithdrawLocked(item, mark);
    }
    Lock(false);
    return ok;
}

bool RVMediaInfo::WithdrawItem(RVMediaItem* item, int mark)
{
    const int index = IndexOf(item);
    return index >= 0 && Withdraw(index, mark);
}

bool RVMediaInfo::WithdrawDisc(const RVQuarn& disc, int mark)
{
    RVMediaItem* item = FindDisc(disc);
    return item && WithdrawItem(item, mark);
}

bool RVMediaInfo::Restore(int index)
{
    RVMediaItem* item = GetItem(index);
    if (!item)
        return false;
    // Withdrawing may have deleted the section from the file, so clearing the mark is not enough:
    // a save has to write it again.
    item->withdrawMark_ = 0;
    // A holder of the lock writes it with its own save.
    return lockCount_ > 0 || Save();
}

bool RVMediaInfo::RestoreItem(RVMediaItem* item)
{
    const int index = IndexOf(item);
    return index >= 0 && Restore(index);
}

void RVMediaInfo::RemoveDuplicates()
{
    for (int i = 0; i < Count(); ++i) {
        // Counting down keeps the indexes still to be visited valid when the entry at j is erased.
        // The earlier entry of a pair is the one that stays.
        for (int j = Count() - 1; j > i; --j) {
            RVMediaItem* first = GetItem(i);
            RVMediaItem* later = GetItem(j);
            if (first->IsWithdrawn() || later->IsWithdrawn() || !EqualNoCase(first->Owner, later->Owner) ||
                !EqualNoCase(first->Folder, later->Folder))
                continue;
            // LoadLocked and SaveLocked come here with the lock held, so this only nests and its
            // release does not start another save.
            if (!Lock(true))
                return;
            // A copy some computer uses stays until it is released.
            RVIniCtrl ini(CatalogueFile().c_str());
            if (ReadNumber(ini, later->Id, "AccessCount", 0) == 0)
                WithdrawLocked(later, 0);
            Lock(false);
        }
    }
}

bool RVMediaInfo::TidyFolder()
{
    if (!IsOwnFolder() || !Lock(true))
        return false;
    RVIniCtrl ini(CatalogueFile().c_str());
    RVStrs sections;
    ini.ReadSections(sections);
    auto listed = [&](const std::string& name) {
        for (int i = 0; i < sections.Count(); ++i)
            if (EqualNoCase(sections[i], name))
                return true;
        return false;
    };
    RVFindFile icons;
    const std::string pattern = std::string("*") + MEDIAINFO_ICON;
    if (icons.Find(folder_.c_str(), pattern.c_str())) {
        FindFileData entry;
        while (icons.NextFile(&entry)) {
            const std::string name = entry.Name();
            // The file name without the icon suffix is the entry's id; an icon whose id has no
            // section belongs to no entry.
            if (!listed(name.substr(0, name.size() - std::string(MEDIAINFO_ICON).size())))
                platform::DeleteFile(Join(folder_, name));
        }
    }
    // An '@' in the name marks the section of an entry, so CONFIG is passed over.
    for (int i = 0; i < sections.Count(); ++i)
        if (std::string(sections[i]).find('@') != std::string::npos)
            ExpireStamps(sections[i]);
    Lock(false);
    return true;
}

bool RVMediaInfo::Refresh(bool force)
{
    bool loaded = true;
    if (force || Now() - lastLoad_ > RefreshSeconds)
        loaded = Load();
    bool checked = true;
    // Backwards, because Erase shifts the entries behind it. Without force the walk ends at the
    // first entry whose Check fails. The method's result tells about the load, not about these
    // checks.
    for (int i = Count() - 1; i >= 0 && (force || checked); --i) {
        RVMediaItem* item = GetItem(i);
        if (!item)
            continue;
        // An own entry withdrawn with a mark lasts until here; after that Restore has nothing left
        // to bring back.
        if (item->IsOwnItem() && item->IsWithdrawn())
            Erase(item);
        else
            checked = item->Check(force);
    }
    return loaded;
}

void RVMediaInfo::AddUnreachable(const std::string& path)
{
    const std::string name = UnreachableName(path);
    if (name.empty())
        return;
    // Removing the name first keeps it listed once, however many folders of that computer fail.
    RemoveUnreachable(path);
    unreachable_.push_back(name);
}

void RVMediaInfo::RemoveUnreachable(const std::string& path)
{
    const std::string name = UnreachableName(path);
    std::erase_if(unreachable_, [&](const std::string& n) { return EqualNoCase(n, name); });
}

bool RVMediaInfo::IsUnreachable(const std::string& path) const
{
    // The list holds computers, not folders, so one folder found dead answers for the others on
    // the same computer.
    const std::string name = UnreachableName(path);
    return !name.empty() &&
           std::any_of(unreachable_.begin(), unreachable_.end(), [&](const std::string& n) { return EqualNoCase(n, name); });
}

// The entry's icon file; without one, the built-in icon of its kind.
void RVMediaInfo::LoadIcon(RVMediaItem& item) const
{
    item.Icon = DiscIcon();
    const std::string file = IconFile(item);
    if (IsFile(file))
        item.Icon.File = file;
    else if (item.IsMediaInfoLink())
        item.Icon.Resource = MEDIAINFO_LINK_ICON;
    else if (item.IsDisc())
        item.Icon.Resource = DiscKindFromName(item.Type.c_str()) == DISC_KIND_AUDIO ? 75 : 76;
}

// An entry whose icon is a picture of its own gets it copied into the folder; a
// built-in icon needs no file, every computer has it.
void RVMediaInfo::SaveIcon(const RVMediaItem& item) const
{
    if (item.Icon.File.empty())
        return;
    const std::string source = vdpaths::IsHostForm(item.Icon.File) ? vdpaths::WinForm(item.Icon.File) : item.Icon.File;
    const std::string target = IconFile(item);
    // LoadIcon may have set File to this very target, and then there is nothing to copy.
    if (!source.empty() && !EqualNoCase(source, target))
        platform::CopyFile(source, target, false);
}

void RVMediaInfo::DeleteIcon(const std::string& id) const
{
    // Takes an id instead of an entry because LoadSection also calls it for sections that have no
    // entry and for entries just erased.
    const std::string file = Join(folder_, id + MEDIAINFO_ICON);
    if (IsFile(file))
        platform::DeleteFile(file);
}
