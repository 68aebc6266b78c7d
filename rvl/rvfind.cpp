/*
 * Reads directory entries through the platform's find calls and builds sorted listings, size and
 * time lookups, tree walks and tree deletion on them. One loop hands each entry to a callback and
 * feeds the two list classes; the other stops at the first entry a predicate accepts and serves
 * the single lookups. FillDerived then adds the short name and local calendar fields to the raw
 * record. A listing is complete and its find handle closed before its entries are used, so the
 * recursive functions hold no open search while they go down.
 */
#include "rvl/rvfind.h"

#include "rvl/rvpathtext.h"

#include "platform/codepage.h"

#include <algorithm>
#include <cstring>

namespace {

using EntryList = RVList<FindFileData>;

// Appends every entry matching the search text, derived fields filled, in the order
// the system lists them. Works on the list's slots through the callback.
template <class Add>
void ListEntries(const std::string& search, Add add)
{
    FindFileData entry;
    platform::HANDLE find = platform::FindFirstFile(search, entry);
    if (find == platform::INVALID_HANDLE_VALUE)
        return;
    do {
        entry.FillDerived();
        add(entry);
        // FillDerived keeps an alternate name that is already there and leaves the time fields
        // alone when the conversion fails, so nothing of the previous entry may survive into the
        // next.
        entry = FindFileData();
    } while (platform::FindNextFile(find, entry));
    platform::FindClose(find);
}

// folder + "\" + name when the result stays within 259 bytes.
bool JoinName(const std::string& folder, const char* name, std::string& joined)
{
    joined = folder;
    if (!joined.empty() && joined.back() != '\\')
        joined += '\\';
    joined += name;
    if (joined.size() > RVPath::MaxLength) {
        platform::SetLastError(platform::ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return true;
}

// Walks the matches on a local record until accept takes the attribute bits of one. The caller's
// entry is zeroed before pattern is looked at, so a failed search leaves it empty and pattern must
// not point into it.
template <class Accept>
bool FindFirstMatching(const char* pattern, FindFileData* entry, Accept accept)
{
    if (entry != nullptr)
        *entry = FindFileData();
    if (pattern == nullptr || *pattern == '\0')
        return false;
    FindFileData found;
    platform::HANDLE find = platform::FindFirstFile(pattern, found);
    if (find == platform::INVALID_HANDLE_VALUE)
        return false;
    bool ok = false;
    do {
        if (accept(found.attributes)) {
            ok = true;
            break;
        }
        found = FindFileData();
    } while (platform::FindNextFile(find, found));
    platform::FindClose(find);
    if (ok && entry != nullptr) {
        found.FillDerived();
        *entry = found;
    }
    return ok;
}

bool IsDot(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

} // namespace

// ---- FindFileData ----

bool FindFileData::Find(const char* pattern)
{
    return FindFirstMatching(pattern, this, [](DWORD) { return true; });
}

void FindFileData::FillDerived()
{
    // There are no 8.3 aliases; a name that fits the field stands for its own.
    if (alternateFileName[0] == '\0' && std::strlen(fileName) < sizeof alternateFileName)
        std::strcpy(alternateFileName, fileName);
    const std::string upper = rvpathtext::UpperCase(alternateFileName);
    std::memcpy(alternateFileName, upper.c_str(), upper.size() + 1);

    const std::int64_t seconds = platform::FileTimeToUnixTime(lastWriteTime);
    std::time_t t = static_cast<std::time_t>(seconds);
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr)
        return;
    // File times count units of 100 ns, 10000000 to the second. A zone one hour ahead adds 3600 *
    // 10000000 = 36000000000; a negative offset wraps as an unsigned value, and the addition below
    // wraps back to the earlier time.
    const std::uint64_t offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(local.tm_gmtoff) * 10000000);
    const std::uint64_t localValue = lastWriteTime.Value() + offset;
    localWriteTime.low = static_cast<DWORD>(localValue);
    localWriteTime.high = static_cast<DWORD>(localValue >> 32);
    year = static_cast<std::uint16_t>(local.tm_year + 1900);
    month = static_cast<std::uint16_t>(local.tm_mon + 1);
    day = static_cast<std::uint16_t>(local.tm_mday);
    hour = static_cast<std::uint16_t>(local.tm_hour);
    minute = static_cast<std::uint16_t>(local.tm_min);
    second = static_cast<std::uint16_t>(local.tm_sec);
    // Day takes the low 5 bits, month the next 4, years since 1980 the top 7: 2024-03-15 gives (44
    // << 9) | (3 << 5) | 15 = 22639.
    dosDate = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    // Seconds are stored in steps of two to fit 5 bits: 13:45:31 gives (13 << 11) | (45 << 5) | 15
    // = 28079, which reads back as 13:45:30.
    dosTime = static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
    // The moment itself: turning the local fields back with mktime would ask the
    // system for its zone again for every entry listed.
    writeTime = t;
}

bool FindFileData::IsDotEntry() const
{
    return IsDirectory() && IsDot(fileName);
}

// ---- RVFindFile ----

bool RVFindFile::Find(const char* folderOrPattern, const char* pattern)
{
    Reset();
    if (folderOrPattern == nullptr)
        return false;
    std::string search;
    if (pattern != nullptr) {
        search = std::string(folderOrPattern) + "\\" + pattern;
        if (search.size() > RVPath::MaxLength) {
            platform::SetLastError(platform::ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        RVNormalizePath(search.data());
        // Normalization edits the characters in place and may shorten the text, so the string's
        // own length has to be brought back to the terminator.
        search.resize(std::strlen(search.c_str()));
    } else {
        search = folderOrPattern;
    }
    directory_ = rvpathtext::DirectoryPart(search);
    ListEntries(search, [this](const FindFileData& e) { AddCopy(e); });
    // Only the owning pointers move, so the addresses of the entries stay the same. Names equal
    // but for case keep the order in which the system listed them.
    std::stable_sort(slots_.get(), slots_.get() + count_, [](const auto& a, const auto& b) {
        return rvpathtext::CompareNoCase(a->fileName, b->fileName) < 0;
    });
    return count_ > 0;
}

void RVFindFile::Reset()
{
    Clear(0);
    cursor_ = 0;
    current_ = nullptr;
    directory_.clear();
}

bool RVFindFile::GetAt(int index, FindFileData* copy)
{
    FindFileData* entry = At(index);
    if (entry == nullptr)
        return false;
    if (copy != nullptr)
        *copy = *entry;
    return true;
}

// Each successful access, by index or through Next, reseats the walk: after At(4), Next gives
// entry 5. An index out of range changes neither cursor nor current entry, so Current still gives
// the last one read when Next has run out.
FindFileData* RVFindFile::At(int index)
{
    FindFileData* entry = Item(index);
    if (entry == nullptr)
        return nullptr;
    current_ = entry;
    cursor_ = index + 1;
    return entry;
}

// Skipped folders move the cursor only when a file follows them; if none does, the cursor stays
// and Next can still return those folders.
bool RVFindFile::NextFile(FindFileData* copy)
{
    for (int i = cursor_; i < count_; ++i)
        if ((slots_[i]->attributes & RV_ATTR_FOLDER_OR_LABEL) == 0)
            return GetAt(i, copy);
    return false;
}

// ---- RVFileNameEnum ----

int RVFileNameEnum::Enumerate(const char* folder, const char* pattern)
{
    Clear(0);
    directory_.clear();
    const RVPath base(folder);
    const RVPath search = base.Concat(pattern);
    // A refused join would leave the folder alone, which lists the folder itself.
    if (pattern != nullptr && *pattern != '\0' && search.Length() == base.Length()) {
        platform::SetLastError(platform::ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    directory_ = rvpathtext::DirectoryPart(search.CStr());
    ListEntries(search.Str(), [this](const FindFileData& e) { AddCopy(e); });
    std::stable_sort(slots_.get(), slots_.get() + count_, [](const auto& a, const auto& b) {
        const int order = rvpathtext::CompareNoCase(a->fileName, b->fileName);
        if (order != 0)
            return order < 0;
        // Breaking ties by bytes makes the order independent of the system's: "README" comes
        // before "readme".
        return std::strcmp(a->fileName, b->fileName) < 0;
    });
    return count_;
}

FindFileData* RVFileNameEnum::Find(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    const std::string_view last = rvpathtext::FileNamePart(name);
    for (int i = 0; i < count_; ++i) {
        const char* entry = slots_[i]->fileName;
        // A path such as "sub\a.txt" matches entry "a.txt" by its last component; the folder part
        // is not compared.
        if (rvpathtext::EqualNoCase(entry, name) || rvpathtext::EqualNoCase(entry, last))
            return slots_[i].get();
    }
    return nullptr;
}

std::uint64_t RVFileNameEnum::AllocatedSize64(std::uint32_t cluster) const
{
    std::uint64_t total = 0;
    for (int i = 0; i < count_; ++i) {
        std::uint64_t size = slots_[i]->Size64();
        // A cluster of 0 or 1 means exact sizes, which also keeps 0 out of the division. With
        // 4096, a size of 5000 becomes 9095 / 4096 * 4096 = 8192, and an empty file adds nothing.
        if (cluster > 1)
            size = (size + cluster - 1) / cluster * cluster;
        total += size;
    }
    return total;
}

DWORD RVFileNameEnum::AllocatedSize(std::uint32_t cluster) const
{
    const std::uint64_t total = AllocatedSize64(cluster);
    return total >= 0x100000000ull ? 0xFFFFFFFFu : static_cast<DWORD>(total);
}

// ---- Free functions ----

bool RVFindFirst(const char* pattern, FindFileData* entry, DWORD mask)
{
    return FindFirstMatching(pattern, entry, [mask](DWORD attributes) {
        return (attributes & RV_ATTR_FOLDER_OR_LABEL) == 0 || (mask != 0 && (attributes & mask) != 0);
    });
}

bool RVFindFirstDirectory(const char* pattern, FindFileData* entry)
{
    return FindFirstMatching(pattern, entry,
                             [](DWORD attributes) { return (attributes & RV_ATTR_FOLDER) != 0; });
}

// A result of 0 stands for a missing file as well as an empty one.
std::uint64_t RVGetFileSize64(const char* path)
{
    FindFileData entry;
    return RVFindFirst(path, &entry, RV_ATTR_FILE_BITS) ? entry.Size64() : 0;
}

// For 5 GiB (0x140000000) a caller with high gets 1 there and 0x40000000 back; without high the
// result is capped instead of cut to its low part.
DWORD RVGetFileSize(const char* path, DWORD* high)
{
    const std::uint64_t size = RVGetFileSize64(path);
    if (high != nullptr) {
        *high = static_cast<DWORD>(size >> 32);
        return static_cast<DWORD>(size);
    }
    return size >= 0x100000000ull ? 0xFFFFFFFFu : static_cast<DWORD>(size);
}

std::time_t RVGetFileTime(const char* path)
{
    FindFileData entry;
    return RVFindFirst(path, &entry, 0) ? entry.writeTime : 0;
}

bool RVListSubdirectories(const char* folder, RVPaths& list)
{
    if (folder == nullptr)
        return false;
    // Recursive calls pass a list that already holds something, so the root is added once; a
    // caller's list with earlier content gets just the folders below.
    if (list.Count() == 0 && RVIsDirectory(folder))
        list.Append(folder);
    // The shortest pattern lists the deepest folders the path limit allows.
    RVFileNameEnum entries(folder, "*");
    const std::string base(RVPath(folder).CStr());
    for (int i = 0; i < entries.Count(); ++i) {
        const FindFileData* entry = entries.Item(i);
        std::string sub;
        // The leading dot test also drops "." and "..", which would otherwise recurse without end.
        // A folder whose joined name is too long is left out with everything below it.
        if (!entry->IsDirectory() || entry->fileName[0] == '.' || !JoinName(base, entry->fileName, sub))
            continue;
        list.Append(sub);
        RVListSubdirectories(sub.c_str(), list);
    }
    // The listing counts "." and ".." as two entries, so more than two means real content.
    return entries.Count() > 2;
}

// Collects the folders first, then lists each one without recursion. A folder whose name begins
// with "." is counted in its parent but its content is not, because RVListSubdirectories leaves it
// out of the tree.
bool RVGetTreeInfo(const char* path, DWORD* folders, DWORD* files, std::uint64_t* bytes)
{
    DWORD folderCount = 0, fileCount = 0;
    std::uint64_t byteCount = 0;
    if (RVIsDirectory(path)) {
        RVPaths tree;
        RVListSubdirectories(path, tree);
        for (int i = 0; i < tree.Count(); ++i) {
            RVFileNameEnum entries(tree.Item(i)->CStr(), "*");
            for (int j = 0; j < entries.Count(); ++j) {
                const FindFileData* entry = entries.Item(j);
                if (IsDot(entry->fileName))
                    continue;
                if (entry->IsDirectory()) {
                    ++folderCount;
                } else {
                    ++fileCount;
                    byteCount += entry->Size64();
                }
            }
        }
    } else if (RVPathExists(path, 0)) {
        fileCount = 1;
        byteCount = RVGetFileSize64(path);
    }
    if (folders != nullptr)
        *folders = folderCount;
    if (files != nullptr)
        *files = fileCount;
    if (bytes != nullptr)
        *bytes = byteCount;
    return RVPathExists(path, RV_ATTR_ANY_BUT_LABEL);
}

std::uint64_t RVGetTreeBytes(const char* path)
{
    std::uint64_t bytes = 0;
    RVGetTreeInfo(path, nullptr, nullptr, &bytes);
    return bytes;
}

bool RVSetFileAttributes(const char* path, DWORD attributes)
{
    return path != nullptr && platform::SetFileAttributes(path, attributes);
}

DWORD RVGetFileAttributes(const char* path)
{
    return path == nullptr ? platform::INVALID_FILE_ATTRIBUTES : platform::GetFileAttributes(path);
}

// Empties the folder depth first and removes it last, since RemoveDirectory takes only an empty
// one. The first failure ends the work, and what was deleted until then stays deleted.
// clearReadOnly acts on the entries listed, not on path itself.
bool RVDeleteTree(const char* path, bool clearReadOnly)
{
    if (path == nullptr || *path == '\0')
        return false;
    // A link named as the tree itself is removed, not walked: listing through it
    // would reach the folder it points to.
    FindFileData self;
    if (self.Find(path) && !self.IsDirectory())
        return platform::DeleteFile(path);
    RVFileNameEnum entries(path, "*.*");
    const std::string base(path);
    for (int i = 0; i < entries.Count(); ++i) {
        const FindFileData* entry = entries.Item(i);
        if (IsDot(entry->fileName))
            continue;
        std::string full;
        if (!JoinName(base, entry->fileName, full))
            return false;
        if (clearReadOnly && (entry->attributes & platform::FILE_ATTRIBUTE_READONLY) != 0 &&
            !platform::SetFileAttributes(full, entry->attributes & ~DWORD(platform::FILE_ATTRIBUTE_READONLY)))
            return false;
        // Listings report links as files, so a link is deleted and its target stays.
        const bool ok = entry->IsDirectory() ? RVDeleteTree(full.c_str(), clearReadOnly) : platform::DeleteFile(full);
        if (!ok)
            return false;
    }
    if (platform::RemoveDirectory(path))
        return true;
    return platform::DeleteFile(path);
}
