/*
 * Builds the entries from which a disc image is laid out, and the volume descriptor templates. An
 * entry's place is its source path after the first RootLength bytes; from that part come its depth
 * and its parent. The list is sorted by depth first and linked second, because Parent holds a list
 * index and a sort moves entries. A folder's directory records are raw ISO 9660 bytes owned by its
 * entry, rewritten with Joliet names or stripped of version suffixes.
 */
#include "disc/cditem.h"

#include "disc/disckind.h"
#include "disc/fixedtext.h"
#include "disc/isodir.h"
#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/fs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The most UCS-2 characters a directory record holds: 34 + 2 x 110 is the longest
// even length within the record's one length byte.
constexpr int maxJolietCharacters = 110;

// A caller's zone counts quarter hours west of UTC, the ISO 9660 zone byte quarter hours east, so
// the sign is turned. Zone 20, five hours west, is stored as 0xEC.
std::uint8_t Negated(int zone)
{
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(-zone));
}

std::tm LocalNow()
{
    const std::time_t now = static_cast<std::time_t>(platform::WallClockSeconds());
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// The name of a record without its ";1", and without a "." just before it.
std::string_view StrippedName(const std::uint8_t* record)
{
    std::string_view name(reinterpret_cast<const char*>(record + ISO_RECORD_FIXED), record[32]);
    if (name.size() > 2 && name[name.size() - 2] == ';') {
        name.remove_suffix(2);
        if (!name.empty() && name.back() == '.')
            name.remove_suffix(1);
    }
    return name;
}

} // namespace

// --- CDITEM ------------------------------------------------------------------------

CDITEM::CDITEM(std::uint8_t nameKind) : NameKind(nameKind)
{
    Clear();
}

// Index and NameKind are left as they are.
void CDITEM::Clear()
{
    SourcePath[0] = Name[0] = '\0';
    RootLength = Parent = 0;
    SourceItem = nullptr;
    EarlierExtent = RecordsSize = Extent = Size = EntryFlags = FileFlags = 0;
    Records.reset();
    std::memset(Date, 0, sizeof Date);
    TimeZone = 0;
}

// Gives the copy its own record buffer. Without the self check the reset below would free the very
// records that are to be copied.
CDITEM& CDITEM::Assign(const CDITEM& other)
{
    if (&other == this)
        return *this;
    Records.reset();
    Index = other.Index;
    NameKind = other.NameKind;
    SourceItem = other.SourceItem;
    std::memcpy(SourcePath, other.SourcePath, sizeof SourcePath);
    RootLength = other.RootLength;
    std::memcpy(Name, other.Name, sizeof Name);
    Parent = other.Parent;
    EarlierExtent = other.EarlierExtent;
    RecordsSize = 0;
    Extent = other.Extent;
    Size = other.Size;
    EntryFlags = other.EntryFlags;
    FileFlags = other.FileFlags;
    std::memcpy(Date, other.Date, sizeof Date);
    TimeZone = other.TimeZone;
    if (other.Records && other.RecordsSize > 0)
        SetRecords(other.Records.get(), other.RecordsSize);
    return *this;
}

// The old buffer is freed before the copy, so records must not point into it. Null or a size of
// zero or less leaves the entry without records.
void CDITEM::SetRecords(const std::uint8_t* records, int size)
{
    Records.reset();
    RecordsSize = 0;
    if (records == nullptr || size <= 0)
        return;
    Records.reset(new std::uint8_t[static_cast<std::size_t>(size)]);
    std::memcpy(Records.get(), records, static_cast<std::size_t>(size));
    RecordsSize = size;
}

// tm_year counts from 1900 as the record does, so the year 2000 is 100, while tm_mon starts at 0
// and needs the one added.
void CDITEM::SetDate(const std::tm& local, int zone)
{
    Date[0] = static_cast<std::uint8_t>(local.tm_year);
    Date[1] = static_cast<std::uint8_t>(local.tm_mon + 1);
    Date[2] = static_cast<std::uint8_t>(local.tm_mday);
    Date[3] = static_cast<std::uint8_t>(local.tm_hour);
    Date[4] = static_cast<std::uint8_t>(local.tm_min);
    Date[5] = static_cast<std::uint8_t>(local.tm_sec);
    TimeZone = Negated(zone);
}

// The zone byte already has the record's own sign here, so it is copied without the turn that
// SetDate makes.
void CDITEM::SetDateFromRecord(const std::uint8_t* record)
{
    std::memcpy(Date, record + 18, 6);
    TimeZone = record[24];
}

void CDITEM::SetDateFromFile(const platform::FindData& entry, int zone)
{
    const std::time_t t = static_cast<std::time_t>(platform::FileTimeToUnixTime(entry.lastWriteTime));
    std::tm local{};
    if (localtime_r(&t, &local) != nullptr)
        SetDate(local, zone);
}

bool CDITEM::ConvertToJoliet()
{
    if (!Records || RecordsSize <= 0)
        return false;
    CDDIRS dirs(FS_JOLIET);
    if (!dirs.Parse(Records.get(), RecordsSize))
        return false;
    // A name of N bytes takes at least N + 33 bytes before and at most 2N + 34 after, so a record
    // does not even double; the room is over four times the input, with 2048 to cover the
    // rounding.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(RecordsSize / 34) * 162 + 2048, 0);
    std::size_t used = 0;
    for (int i = 0; i < dirs.Count(); ++i) {
        const std::uint8_t* r = dirs.Record(i);
        // The records of the folder itself and of its parent have the one-byte names 0 and 1,
        // which are no text and go over unchanged.
        if (r[32] == 1 && r[33] < 2) {
            std::memcpy(&out[used], r, r[0]);
            used += r[0];
            continue;
        }
        std::u16string wide = platform::AnsiToUtf16(StrippedName(r));
        if (wide.size() > maxJolietCharacters) {
            wide.resize(maxJolietCharacters);
            if (wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();   // never half a character
        }
        std::uint8_t* n = &out[used];
        std::memcpy(n, r, 34);
        const int nameBytes = static_cast<int>(wide.size()) * 2;
        for (std::size_t k = 0; k < wide.size(); ++k)
            platform::PutBe16(n + ISO_RECORD_FIXED + 2 * k, wide[k]);
        n[32] = static_cast<std::uint8_t>(nameBytes);
        // The 33 fixed bytes and an even name make an odd length, so one zero byte pads the
        // record. Six characters give 12 name bytes and a record of 46, with the pad at offset 45.
        n[0] = static_cast<std::uint8_t>((nameBytes + 34) & ~1);
        n[ISO_RECORD_FIXED + nameBytes] = 0;
        used += n[0];
    }
    SetRecords(out.data(), static_cast<int>(used));
    return true;
}

bool CDITEM::StripVersions()
{
    if (!Records || RecordsSize <= 0)
        return false;
    CDDIRS dirs(FS_ISO9660);
    if (!dirs.Parse(Records.get(), RecordsSize))
        return false;
    for (int i = 0; i < dirs.Count(); ++i) {
        std::uint8_t* r = Records.get() + (dirs.Record(i) - Records.get());
        const int length = r[32];
        // The name length shrinks but the record's own length stays, so the records after it keep
        // their places. README.;1 goes from 9 to 6, DATA.BIN;1 from 10 to 8.
        if (length > 2 && r[ISO_RECORD_FIXED + length - 2] == ';')
            r[32] = static_cast<std::uint8_t>(length - (r[ISO_RECORD_FIXED + length - 3] == '.' ? 3 : 2));
    }
    return true;
}

// A root length that is negative or beyond the path gives the empty string at the terminator, not
// null.
const char* CDITEM::ImagePath() const
{
    const std::size_t length = std::strlen(SourcePath);
    return SourcePath + (RootLength >= 0 && static_cast<std::size_t>(RootLength) <= length ? RootLength : length);
}

int CDITEM::Depth() const
{
    const char* path = ImagePath();
    int depth = std::strlen(path) > 1 ? 1 : 0;
    for (const char* p = path; *p != '\0'; p += platform::CharLength(p))
        if (*p == '\\')
            ++depth;
    return depth;
}

// --- CDITEMS -----------------------------------------------------------------------

CDITEM* CDITEMS::AddItem()
{
    CDITEM* item = Add();
    if (item != nullptr) {
        item->NameKind = NameKind;
        item->Index = Count() - 1;
    }
    return item;
}

CDITEM* CDITEMS::AddItemCopy(const CDITEM& source)
{
    CDITEM* item = AddCopy(source);
    if (item != nullptr) {
        item->Index = Count() - 1;
        item->NameKind = NameKind;
    }
    return item;
}

int CDITEMS::Renumber()
{
    for (int i = 0; i < Count(); ++i)
        Item(i)->Index = i;
    return Count();
}

namespace {

// The last backslash of a path that is a character of its own, or npos.
std::size_t LastBackslash(std::string_view path)
{
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); i += static_cast<std::size_t>(platform::CharLength(path.data() + i)))
        if (path[i] == '\\')
            last = i;
    return last;
}

} // namespace

CDITEM* CDITEMS::FindParent(const CDITEM& item) const
{
    std::string parent = item.ImagePath();
    const std::size_t slash = LastBackslash(parent);
    if (slash != std::string::npos && slash + 1 != parent.size())
        parent.resize(slash);
    for (int i = 0; i < Count(); ++i) {
        CDITEM* candidate = Item(i);
        const std::string_view path = candidate->ImagePath();
        const bool match = parent.empty() ? (path.size() == 1 && LastBackslash(path) == 0)
                                          : TextEqualsNoCase(parent, path);
        if (match && (item.SourcePath[0] == '\0' || item.SourcePath[0] == candidate->SourcePath[0]))
            return candidate;
    }
    return nullptr;
}

// Neighbours change places when the later one is strictly shallower, so entries of equal depth
// keep their order and the loop ends. Parent values are not adjusted; LinkParents has to follow.
void CDITEMS::SortByDepth()
{
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < Count(); ++i)
            if (Item(i + 1)->Depth() < Item(i)->Depth()) {
                Swap(i, i + 1);
                swapped = true;
            }
    }
    Renumber();
}

// Parent takes the index stored in the parent entry, so indices must match the list positions on
// entry, as SortByDepth leaves them. The first entry is its own parent; one without a match keeps
// its earlier value.
void CDITEMS::LinkParents()
{
    if (Count() > 0)
        Item(0)->Parent = 0;
    for (int i = 1; i < Count(); ++i) {
        const CDITEM* parent = FindParent(*Item(i));
        if (parent != nullptr)
            Item(i)->Parent = parent->Index;
    }
    Renumber();
}

// --- BuildVolumeDescriptor -----------------------------------------------------------

bool BuildVolumeDescriptor(std::uint8_t* buffer, int fileSystem, const char* volumeName, int zone)
{
    std::memset(buffer, 0, ISO_BLOCK);
    buffer[0] = fileSystem == FS_JOLIET ? 2 : 1;
    std::memcpy(buffer + 1, "CD001", 5);
    buffer[6] = 1;

    char identifier[33];
    std::snprintf(identifier, sizeof identifier, "%-32.32s", volumeName != nullptr ? volumeName : "");
    if (fileSystem == FS_JOLIET) {
        // Sixteen characters, not 32 bytes: a cut by bytes would split a character of a
        // multi-byte code page.
        std::u16string wide = platform::AnsiToUtf16(volumeName != nullptr ? volumeName : "");
        wide.resize(16, u' ');
        for (std::size_t k = 0; k < 16; ++k)
            platform::PutBe16(buffer + 40 + 2 * k, wide[k]);
    } else {
        std::memcpy(buffer + 40, identifier, 32);
    }
    buffer[120] = 1;
    buffer[124] = 1;
    buffer[128] = 0x00;
    buffer[129] = 0x08;

    const std::tm now = LocalNow();
    const std::uint8_t tz = Negated(zone);
    const std::uint8_t root[7] = {static_cast<std::uint8_t>(now.tm_year), static_cast<std::uint8_t>(now.tm_mon + 1),
                                  static_cast<std::uint8_t>(now.tm_mday), static_cast<std::uint8_t>(now.tm_hour),
                                  static_cast<std::uint8_t>(now.tm_min),  static_cast<std::uint8_t>(now.tm_sec), tz};
    // The root directory record sits at offset 156 and its date 18 bytes into it, hence 174.
    std::memcpy(buffer + 174, root, sizeof root);

    // Writes 17 bytes: year to second as 14 digits, 00 for the hundredths, and the zone byte. 17
    // is also the distance between the offsets below.
    auto stamp = [&](int offset, int yearsOn) {
        char digits[96];
        std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d%02d", now.tm_year + 1900 + yearsOn,
                      now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, 0);
        std::memcpy(buffer + offset, digits, 16);
        buffer[offset + 16] = tz;
    };
    stamp(813, 0);
    stamp(830, 0);
    stamp(847, 10);
    stamp(864, 0);
    return true;
}
