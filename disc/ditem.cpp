/*
 * Turns paths on the user's disks into data items with names, sizes, dates and counts, and tests
 * names against the rules of the current file system. SetPath looks a path up and measures it with
 * nothing left out; Refresh repeats the lookup and scans again with the item's exclusions applied.
 * The item list renumbers after inserts, deletes, swaps and sorts, so that Index matches the
 * position. A second list pairs source paths with other names and searches from a cursor that
 * follows the last hit. The name tests read CurrentFileSystem, which the whole program shares.
 */
#include "disc/ditem.h"

#include "disc/fixedtext.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/userpath.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

// How deep a folder scan of the user's disks goes before it stops.
constexpr int maxScanDepth = 256;

bool IsLead(unsigned char c)
{
    return platform::IsLeadByte(c);
}

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined. A
// high half of 1 with a low half of 0 gives 4294967296 bytes.
std::uint64_t EntrySize(const platform::FindData& d)
{
    return (std::uint64_t(d.sizeHigh) << 32) | d.sizeLow;
}

// Without this test a recursive scan would enter the same folder again or climb to its parent.
bool IsDots(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Rounds up to whole 2048-byte blocks: 0 bytes need 0, 1 byte needs 1, 2048 need 1 and 2049 need
// 2. Larger results stop at 0x7FFFFFFF, so the cast cannot turn negative.
std::int32_t BlocksOf(std::uint64_t bytes)
{
    const std::uint64_t blocks = (bytes + 2047) / 2048;
    return blocks > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(blocks);
}

// Stores local time as year, month, day, hour, minute, second. tm_year counts from 1900 and tm_mon
// from 0, so 100 and 0 become 2000 and 1. If the conversion fails, the old date stays.
void DateFromEntry(const platform::FindData& d, std::int16_t* date)
{
    const std::time_t t = static_cast<std::time_t>(platform::FileTimeToUnixTime(d.lastWriteTime));
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return;
    date[0] = static_cast<std::int16_t>(local.tm_year + 1900);
    date[1] = static_cast<std::int16_t>(local.tm_mon + 1);
    date[2] = static_cast<std::int16_t>(local.tm_mday);
    date[3] = static_cast<std::int16_t>(local.tm_hour);
    date[4] = static_cast<std::int16_t>(local.tm_min);
    date[5] = static_cast<std::int16_t>(local.tm_sec);
}

// The entry of a file or folder named by a full path.
bool LookUp(const char* path, platform::FindData& data)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    const platform::HANDLE find = platform::FindFirstFile(path, data);
    if (find == platform::INVALID_HANDLE_VALUE)
        return false;
    platform::FindClose(find);
    return true;
}

// A folder that cannot be listed looks the same as an empty one. The same data buffer is filled
// again for the next entry, so visit must copy whatever it wants to keep.
template <class Visit>
void ListFolder(const char* folder, Visit visit)
{
    platform::FindData data;
    // The shortest pattern lists the deepest folders the path limit allows.
    const std::string pattern = std::string(folder) + "\\*";
    const platform::HANDLE find = platform::FindFirstFile(pattern, data);
    if (find == platform::INVALID_HANDLE_VALUE)
        return;
    do {
        if (!IsDots(data.fileName))
            visit(data);
    } while (platform::FindNextFile(find, data));
    platform::FindClose(find);
}

// Adds up the files of the whole tree with no exclusions. Folders below the depth limit count as 0
// bytes, which also bounds the recursion if a linked folder leads back to a parent.
std::uint64_t TreeBytes(const char* folder, int depth)
{
    std::uint64_t total = 0;
    if (depth > maxScanDepth)
        return 0;
    ListFolder(folder, [&](const platform::FindData& d) {
        if (d.attributes & platform::FILE_ATTRIBUTE_DIRECTORY)
            total += TreeBytes((std::string(folder) + "\\" + d.fileName).c_str(), depth + 1);
        else
            total += EntrySize(d);
    });
    return total;
}

bool StartsWithNoCase(std::string_view text, std::string_view head)
{
    return text.size() >= head.size() && TextEqualsNoCase(text.substr(0, head.size()), head);
}

std::string_view WithoutTrailingBackslash(std::string_view path)
{
    // Removes repeated backslashes too, but leaves at least one character. "C:\" becomes "C:", so
    // joining it with a backslash and a name gives exactly one separator.
    while (path.size() > 1 && path.back() == '\\')
        path.remove_suffix(1);
    return path;
}

} // namespace

// --- Name rules --------------------------------------------------------------------

bool IsIsoNameChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Lead bytes pass because IsDosName steps over whole characters. Among the other high bytes, the
// Japanese code page allows just 0xA1 to 0xDF, the single-byte katakana. Lower-case letters pass
// here, unlike in IsIsoNameChar.
bool IsDosNameChar(unsigned char c)
{
    if (IsLead(c))
        return true;
    if (c >= 0x80)
        return platform::SystemCodePage() == platform::CP_JAPANESE ? (c >= 0xA1 && c <= 0xDF) : true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also finds the terminating zero, so a zero byte has to be ruled out first.
    return c != 0 && std::strchr(" !#$&'()-@^_`{}~", c) != nullptr;
}

// Allows one dot, with up to 8 bytes before it and 3 after it. "README.TXT" counts 6 and 3 and
// passes; "A.B.C" fails at its second dot. A double-byte character uses two of these bytes, and an
// empty name passes.
bool IsDosName(const char* name)
{
    if (name == nullptr)
        return false;
    int dots = 0, base = 0, extension = 0;
    for (const char* p = name; *p != '\0';) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const int length = platform::CharLength(p);
        if (c == '.') {
            if (++dots > 1)
                return false;
        } else if (length == 1 && !IsDosNameChar(c)) {
            return false;
        } else {
            (dots == 0 ? base : extension) += length;
        }
        p += length;
    }
    return base <= 8 && extension <= 3;
}

// The 8.3 shape comes from IsDosName; the loop then narrows the characters to capitals, digits and
// underscore. "readme.txt" is therefore a valid DOS name but not a valid ISO one.
bool IsIsoFileName(const char* name)
{
    if (!IsDosName(name))
        return false;
    for (const char* p = name; *p != '\0'; ++p)
        if (*p != '.' && !IsIsoNameChar(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

// A dot is not among the ISO name characters, so a directory name has no extension at all.
bool IsIsoDirectoryName(const char* name)
{
    if (name == nullptr || std::strlen(name) > 8)
        return false;
    for (const char* p = name; *p != '\0'; ++p)
        if (!IsIsoNameChar(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

// The limit of 64 counts characters, not bytes, so a double-byte character counts once.
bool IsJolietName(const char* name)
{
    if (name == nullptr)
        return false;
    int characters = 0;
    for (const char* p = name; *p != '\0';) {
        const int length = platform::CharLength(p);
        // Only single-byte characters are tested, since the second byte of a Shift-JIS character
        // can have the value of a backslash.
        if (length == 1 && std::strchr("*/:;?\\", *p) != nullptr)
            return false;
        ++characters;
        p += length;
    }
    return characters <= 64;
}

// Only the length matters here, and it is counted in bytes.
bool IsRomeoName(const char* name)
{
    return name != nullptr && std::strlen(name) <= 128;
}

namespace {

// The case numbers are the kinds FileSystemFromName returns. Under any other kind, 0 included, no
// name is valid.
bool ValidName(const char* name, bool folder)
{
    switch (CurrentFileSystem.load()) {
    case 1: return folder ? IsIsoDirectoryName(name) : IsIsoFileName(name);
    case 2: return IsDosName(name);
    case 19: return IsJolietName(name);
    case 20: return IsRomeoName(name);
    default: return false;
    }
}

} // namespace

bool IsValidFileName(const char* name)
{
    return ValidName(name, false);
}

bool IsValidDirectoryName(const char* name)
{
    return ValidName(name, true);
}

const char* FileSystemName(int kind)
{
    switch (kind) {
    case 1: return "ISO 9660";
    case 2: return "DOS";
    case 20: return "Romeo";
    default: return "Joliet";
    }
}

// Null or unknown text falls back to 19, matching the Joliet default of FileSystemName, so a name
// written by that function reads back as the same kind.
std::uint8_t FileSystemFromName(const char* text)
{
    const std::string_view t = text == nullptr ? std::string_view() : std::string_view(text);
    if (TextEqualsNoCase(t, "ISO 9660") || TextEqualsNoCase(t, "ISO9660"))
        return 1;
    if (TextEqualsNoCase(t, "DOS"))
        return 2;
    if (TextEqualsNoCase(t, "Romeo"))
        return 20;
    return 19;
}

// --- DITEM -------------------------------------------------------------------------

DITEM::DITEM()
{
    Init();
}

DITEM::~DITEM() = default;

void DITEM::Init()
{
    Reset();
}

// The exclusions are cleared as well, so a caller that wants to keep them across a new path has to
// save them first, as AddPath does.
void DITEM::Reset()
{
    Index = UserWord = 0;
    Icon = DiscIcon();
    SourcePath[0] = DiscName[0] = ShortName[0] = '\0';
    Flags = 0;
    NameOffset = 0;
    Bytes = 0;
    Blocks = Folders = Files = 0;
    std::memset(Date, 0, sizeof Date);
    ExcludedPaths.Clear();
    ExcludedExtensions.Clear();
    ExcludeHidden = 0;
}

// Reset runs before typed is read, so typed must not point into this item's own buffers. When the
// lookup fails the item stays empty, with Flags at 0.
void DITEM::SetPath(const char* typed)
{
    Reset();
    // A name a user typed or dropped in host form is kept in the Windows form the
    // items' folder and name offsets are counted in.
    const std::string win = typed ? platform::UserToWinPath(typed) : std::string();
    const char* path = win.c_str();
    platform::FindData data;
    if (!LookUp(path, data))
        return;
    SetFixedText(SourcePath, path);
    // The name comes from the directory entry, so it has the spelling on disk and not the one
    // typed.
    SetFixedText(DiscName, data.fileName);
    SetFixedText(ShortName, data.alternateFileName);
    // The offset is that of the last backslash itself: for "C:\data\a.txt" it is 7, and the name
    // starts at 8.
    const char* slash = std::strrchr(SourcePath, '\\');
    NameOffset = slash != nullptr ? static_cast<std::int32_t>(slash - SourcePath) : 0;
    DateFromEntry(data, Date);
    if (data.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) {
        Flags = DITEM_FOLDER;
        // Only the size covers the tree here. The folder counts itself as 1 and its files as 0
        // until Refresh scans it.
        Bytes = TreeBytes(SourcePath, 0);
        Folders = 1;
        Files = 0;
    } else {
        Flags = DITEM_FILE;
        Bytes = EntrySize(data);
        Folders = 0;
        Files = 1;
    }
    // Rounds the total once, whereas a folder scan rounds each file, so a folder's block count can
    // grow after Refresh.
    Blocks = BlocksOf(Bytes);
    Icon = ItemIcon(SourcePath);
}

// Returns false when the source is gone, leaving the last known size and counts in place.
bool DITEM::Refresh()
{
    platform::FindData data;
    if (!LookUp(SourcePath, data)) {
        // A year of 0 means no date was ever read; an item that has one keeps it.
        if (Date[0] == 0) {
            const std::int16_t never[6] = {1960, 1, 1, 0, 0, 0};
            std::memcpy(Date, never, sizeof Date);
        }
        return false;
    }
    DateFromEntry(data, Date);
    // In this mode, excluded paths that no longer exist or do not begin with SourcePath are
    // dropped. Going backwards keeps a deletion from shifting entries still to be checked.
    if (NextVersionMode.load()) {
        for (int i = ExcludedPaths.Count() - 1; i >= 0; --i) {
            const char* p = ExcludedPaths.Item(i);
            if (platform::GetFileAttributes(p) == platform::INVALID_FILE_ATTRIBUTES ||
                !StartsWithNoCase(p, SourcePath))
                ExcludedPaths.Delete(i);
        }
    }
    Bytes = 0;
    Blocks = Folders = Files = 0;
    if (data.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) {
        Folders = 1;
        ScanFolder(SourcePath);
    } else {
        Bytes = EntrySize(data);
        Blocks = BlocksOf(Bytes);
        Files = 1;
    }
    return true;
}

// The disk is asked only while Flags is 0, and the answer is kept in Flags. A missing path sets
// nothing, so the next call asks again.
bool DITEM::IsFile()
{
    if (Flags == 0) {
        const DWORD a = platform::GetFileAttributes(SourcePath);
        if (a != platform::INVALID_FILE_ATTRIBUTES && !(a & platform::FILE_ATTRIBUTE_DIRECTORY))
            Flags |= DITEM_FILE;
    }
    return (Flags & DITEM_FILE) != 0;
}

bool DITEM::IsFolder()
{
    if (Flags == 0) {
        const DWORD a = platform::GetFileAttributes(SourcePath);
        if (a != platform::INVALID_FILE_ATTRIBUTES && (a & platform::FILE_ATTRIBUTE_DIRECTORY))
            Flags |= DITEM_FOLDER;
    }
    return (Flags & DITEM_FOLDER) != 0;
}

// Tests the hidden attribute, then the extension, then the full path. Only the text after the last
// dot counts, so "a.tar.gz" matches "gz" and not "tar.gz". Folders are tested the same way as
// files.
bool DITEM::IsExcluded(const char* folder, const char* entryName, std::uint32_t entryAttributes) const
{
    if ((entryAttributes & platform::FILE_ATTRIBUTE_HIDDEN) && ExcludeHidden)
        return true;
    const char* dot = std::strrchr(entryName, '.');
    if (ExcludedExtensions.Count() > 0 && dot != nullptr)
        for (int i = 0; i < ExcludedExtensions.Count(); ++i)
            if (TextEqualsNoCase(dot + 1, ExcludedExtensions.Item(i)))
                return true;
    if (ExcludedPaths.Count() > 0) {
        // Both sides lose their trailing backslashes, so folder "C:\data\" with entry "a" matches
        // an excluded "C:\DATA\A\".
        const std::string joined = std::string(WithoutTrailingBackslash(folder)) + "\\" + entryName;
        for (int i = 0; i < ExcludedPaths.Count(); ++i)
            if (TextEqualsNoCase(joined, WithoutTrailingBackslash(ExcludedPaths.Item(i))))
                return true;
    }
    return false;
}

// Adds to Bytes, Blocks, Folders and Files without clearing them, so the caller sets their
// starting values, as Refresh does.
void DITEM::ScanFolder(const char* folder)
{
    ScanFolderAt(folder, 0);
}

void DITEM::ScanFolderAt(const char* folder, int depth)
{
    if (depth > maxScanDepth)
        return;
    ListFolder(folder, [&](const platform::FindData& d) {
        // Returning before the descent drops everything below an excluded folder too.
        if (IsExcluded(folder, d.fileName, d.attributes))
            return;
        if (d.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) {
            ++Folders;
            ScanFolderAt((std::string(folder) + "\\" + d.fileName).c_str(), depth + 1);
        } else {
            Bytes += EntrySize(d);
            // Each file takes whole blocks: files of 1 and 2049 bytes add 1 and 2 blocks, though
            // their 2050 bytes together would fit in 2.
            Blocks += BlocksOf(EntrySize(d));
            ++Files;
        }
    });
}

DITEM& DITEM::Assign(const DITEM& other)
{
    // Reset below would wipe the source if an item were assigned to itself.
    if (&other == this)
        return *this;
    Reset();
    Index = other.Index;
    UserWord = other.UserWord;
    Icon = other.Icon;
    std::memcpy(SourcePath, other.SourcePath, sizeof SourcePath);
    std::memcpy(DiscName, other.DiscName, sizeof DiscName);
    std::memcpy(ShortName, other.ShortName, sizeof ShortName);
    Flags = other.Flags;
    NameOffset = other.NameOffset;
    Bytes = other.Bytes;
    Blocks = other.Blocks;
    Folders = other.Folders;
    Files = other.Files;
    std::memcpy(Date, other.Date, sizeof Date);
    ExcludedPaths.Assign(other.ExcludedPaths);
    ExcludedExtensions.Assign(other.ExcludedExtensions);
    ExcludeHidden = other.ExcludeHidden;
    return *this;
}

// --- DITEMS ------------------------------------------------------------------------

DITEM* DITEMS::AddItem()
{
    DITEM* item = Add();
    if (item == nullptr)
        return nullptr;
    item->Index = Count() - 1;
    item->ExcludedExtensions.Assign(DefaultExtensions);
    item->ExcludeHidden = DefaultExcludeHidden;
    return item;
}

DITEM* DITEMS::AddItemCopy(const DITEM& item)
{
    DITEM* copy = AddItem();
    if (copy != nullptr) {
        // Assign replaces the list's defaults with the source's own exclusions and copies its
        // Index too, so the position is set again afterwards.
        copy->Assign(item);
        copy->Index = Count() - 1;
    }
    return copy;
}

// A path that cannot be found still yields an item, with an empty SourcePath; a non-null result
// does not mean the source exists.
DITEM* DITEMS::AddPath(const char* path)
{
    DITEM* item = AddItem();
    if (item != nullptr) {
        // The path lookup resets the item; the list's defaults go back on after.
        RVStrs extensions(item->ExcludedExtensions);
        const std::uint8_t hidden = item->ExcludeHidden;
        const int index = item->Index;
        item->SetPath(path);
        item->Index = index;
        item->ExcludedExtensions.Assign(extensions);
        item->ExcludeHidden = hidden;
    }
    return item;
}

DITEM* DITEMS::InsertItem(int index)
{
    DITEM* item = Insert(index);
    Renumber();
    return item;
}

bool DITEMS::DeleteItem(int index)
{
    if (!Delete(index))
        return false;
    Renumber();
    return true;
}

bool DITEMS::SwapItems(int a, int b)
{
    if (!Swap(a, b))
        return false;
    Renumber();
    return true;
}

int DITEMS::Renumber()
{
    for (int i = 0; i < Count(); ++i)
        Item(i)->Index = i;
    return Count();
}

void DITEMS::RefreshAll()
{
    for (int i = 0; i < Count(); ++i)
        Item(i)->Refresh();
}

// The sum is 64-bit because a single item can already reach 0x7FFFFFFF blocks.
std::int64_t DITEMS::TotalBlocks() const
{
    std::int64_t total = 0;
    for (int i = 0; i < Count(); ++i)
        total += Item(i)->Blocks;
    return total;
}

// less must be strict: equal neighbours then stay in order, while a test that is true for equals
// would swap them for ever. Sizes 3, 1, 2 become 1, 2, 3 in the first pass, and a second pass
// without swaps ends the loop.
template <class Less>
void DITEMS::BubbleSort(Less less)
{
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < Count(); ++i)
            if (less(*Item(i + 1), *Item(i))) {
                Swap(i, i + 1);
                swapped = true;
            }
    }
    Renumber();
}

namespace {

std::string SortName(const DITEM& d)
{
    if (d.DiscName[0] != '\0')
        return d.DiscName;
    const char* slash = std::strrchr(d.SourcePath, '\\');
    return slash != nullptr ? slash + 1 : d.SourcePath;
}

// Folds only a to z and compares bytes as unsigned, so bytes from 0x80 up sort after ASCII. When
// one name begins the other, the shorter comes first: "ab" before "ABC".
int CompareNoCase(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

void DITEMS::SortByName()
{
    BubbleSort([](const DITEM& a, const DITEM& b) { return CompareNoCase(SortName(a), SortName(b)) < 0; });
}

void DITEMS::SortBySize()
{
    BubbleSort([](const DITEM& a, const DITEM& b) { return a.Bytes < b.Bytes; });
}

void DITEMS::SortByDate()
{
    // Date runs from year down to second, so comparing field by field gives time order, oldest
    // first.
    BubbleSort([](const DITEM& a, const DITEM& b) {
        return std::lexicographical_compare(a.Date, a.Date + 6, b.Date, b.Date + 6);
    });
}

// Replaces each item's list with those paths that begin with its SourcePath.
void DITEMS::SetExcludedPaths(const RVStrs& paths)
{
    for (int i = 0; i < Count(); ++i) {
        DITEM* d = Item(i);
        d->ExcludedPaths.Clear();
        for (int j = 0; j < paths.Count(); ++j)
            if (StartsWithNoCase(paths.Item(j), d->SourcePath))
                d->ExcludedPaths.Add(paths.Item(j));
    }
}

// Appends to out without clearing it, so the caller passes an empty list to get these paths alone.
void DITEMS::GetExcludedPaths(RVStrs& out) const
{
    for (int i = 0; i < Count(); ++i)
        out.AddAll(Item(i)->ExcludedPaths);
}

void DITEMS::SetExcludedExtensions(const RVStrs& texts)
{
    for (int i = 0; i < Count(); ++i)
        Item(i)->ExcludedExtensions.Assign(texts);
    // The defaults change too, so items added later follow the same setting.
    DefaultExtensions.Assign(texts);
}

void DITEMS::GetExcludedExtensions(RVStrs& out) const
{
    for (int i = 0; i < Count(); ++i)
        out.AddAll(Item(i)->ExcludedExtensions);
}

void DITEMS::SetExcludeHidden(bool on)
{
    for (int i = 0; i < Count(); ++i)
        Item(i)->ExcludeHidden = on ? 1 : 0;
    DefaultExcludeHidden = on ? 1 : 0;
}

// One item that excludes hidden entries is enough for true; the default decides only when no item
// does.
bool DITEMS::GetExcludeHidden() const
{
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->ExcludeHidden)
            return true;
    return DefaultExcludeHidden != 0;
}

// --- ALTNAME and ALTNAMES -------------------------------------------------------------

bool ALTNAME::IsFile() const
{
    if (Item != nullptr)
        return Item->IsFile();
    const DWORD a = platform::GetFileAttributes(SourcePath);
    return a != platform::INVALID_FILE_ATTRIBUTES && !(a & platform::FILE_ATTRIBUTE_DIRECTORY);
}

// A path already listed keeps its pair and linked item, and only the other name changes. A null
// altName is stored as empty text.
ALTNAME* ALTNAMES::Set(DITEM* item, const char* sourcePath, const char* altName)
{
    ALTNAME* pair = Find(sourcePath);
    if (pair == nullptr) {
        pair = Add();
        if (pair == nullptr)
            return nullptr;
        pair->Item = item;
        SetFixedText(pair->SourcePath, sourcePath);
        pair->SourceLength = static_cast<std::int32_t>(std::strlen(pair->SourcePath));
        Renumber();
    }
    SetFixedText(pair->AltName, altName == nullptr ? "" : altName);
    return pair;
}

ALTNAME* ALTNAMES::SetFromItem(DITEM* item)
{
    return item == nullptr ? nullptr : Set(item, item->SourcePath, item->DiscName);
}

// Visits every pair once, starting at the cursor and wrapping round: with 5 pairs and the cursor
// at 3 the order is 3, 4, 0, 1, 2. Lengths are compared first, which avoids most text comparisons.
ALTNAME* ALTNAMES::Find(const char* path)
{
    if (path == nullptr || Count() == 0)
        return nullptr;
    const std::string_view wanted(path);
    if (cursor_ < 0 || cursor_ >= Count())
        cursor_ = 0;
    for (int n = 0; n < Count(); ++n) {
        const int i = (cursor_ + n) % Count();
        ALTNAME* pair = Item(i);
        if (pair->SourceLength == 0)
            pair->SourceLength = static_cast<std::int32_t>(std::strlen(pair->SourcePath));
        if (static_cast<std::size_t>(pair->SourceLength) == wanted.size() &&
            TextEqualsNoCase(pair->SourcePath, wanted)) {
            // Lookups made in list order now hit at the first try. The value may equal Count(),
            // which the range check above resets on the next call.
            cursor_ = i + 1;
            return pair;
        }
    }
    return nullptr;
}

bool ALTNAMES::Delete(int index)
{
    if (!RVList<ALTNAME>::Delete(index))
        return false;
    Renumber();
    return true;
}

// Uses the base Delete so that renumbering happens once, after the loop. Going backwards, no pair
// is skipped.
void ALTNAMES::RemoveItem(const DITEM* item)
{
    for (int i = Count() - 1; i >= 0; --i)
        if (Item(i)->Item == item)
            RVList<ALTNAME>::Delete(i);
    Renumber();
}

void ALTNAMES::Renumber()
{
    for (int i = 0; i < Count(); ++i)
        Item(i)->Index = i;
}
