/*
 * Reads directory extents from a disc and turns their raw records into lists of names that can be
 * searched, walked and summed. ReadExtent fills a buffer, Parse steps through it, and Add checks
 * each record and has its name decoded, which also settles the list's NameKind for the names after
 * it. The stored records are mostly pointers into that buffer, so they last only until the list is
 * cleared or filled again. CDFILE goes down a path with one such list and then delivers the file
 * block by block, while DirectoryTreeSize uses a new list for each folder it enters.
 */
#include "disc/isodir.h"

#include "disc/disckind.h"
#include "disc/fixedtext.h"
#include "platform/byteorder.h"
#include "platform/codepage.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

namespace {

// A record is usable when its fixed part and its name lie inside its own length.
bool RecordFits(const std::uint8_t* record, int available)
{
    // Checked first because the name length at offset 32 is read below.
    if (available < ISO_RECORD_FIXED + 1)
        return false;
    const int length = record[0];
    // The shortest record is 34 bytes: 33 fixed and one for the name. With a length of 40 the name
    // may take up to 7 bytes; a name length of 8 gives 41 and is refused.
    return length >= ISO_RECORD_FIXED + 1 && length <= available &&
           ISO_RECORD_FIXED + record[32] <= length;
}

// Printable ASCII, tab, line feed, or whole double-byte pairs.
bool IsPlainText(const std::uint8_t* p, int n)
{
    for (int i = 0; i < n; ++i) {
        const std::uint8_t c = p[i];
        if (c == '\t' || c == '\n' || (c >= 0x20 && c < 0x7F))
            continue;
        // A lead byte needs a non-zero partner inside the name; alone at the end it makes the name
        // no plain text. The zero high byte of a big-endian UCS-2 letter, such as 00 41 for "A",
        // fails as well, and the name detection rests on that.
        if (platform::IsLeadByte(c) && i + 1 < n && p[i + 1] != 0) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

bool EndsWithVersion(std::string_view name)
{
    // A name that is nothing but ";1" does not count, so stripping never leaves it empty.
    return name.size() > 2 && name.substr(name.size() - 2) == ";1";
}

// The name before its ";1", and before a "." that stands just before it.
std::string_view WithoutVersion(std::string_view name)
{
    if (!EndsWithVersion(name))
        return name;
    // "README.;1" becomes "README", while "A.TXT;1" becomes "A.TXT".
    name.remove_suffix(2);
    if (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    return name;
}

} // namespace

std::uint32_t IsoRecordExtent(const std::uint8_t* record)
{
    // A block number, not a byte offset. ISO 9660 stores the field in both byte orders, and the
    // little-endian half comes first.
    return platform::GetLe32(record + 2);
}

std::uint32_t IsoRecordSize(const std::uint8_t* record)
{
    return platform::GetLe32(record + 10);
}

bool IsoRecordIsFolder(const std::uint8_t* record)
{
    return (record[25] & 0x02) != 0;
}

bool IsJolietDescriptor(const std::uint8_t* d)
{
    return d[0] == 2 && std::memcmp(d + 1, "CD001", 5) == 0 && d[88] == 0x25 && d[89] == 0x2F &&
           (d[90] == 0x40 || d[90] == 0x43 || d[90] == 0x45);
}

const std::uint8_t* FindJolietDescriptor(const std::uint8_t* blocks, int count)
{
    // Block 0 is the primary descriptor, so the search starts behind it.
    for (int i = 1; i < count; ++i) {
        const std::uint8_t* d = blocks + std::size_t(i) * ISO_BLOCK;
        if (d[0] == 0xFF)
            break;
        if (IsJolietDescriptor(d))
            return d;
    }
    return nullptr;
}

std::string JolietVolumeName(const std::uint8_t* descriptor)
{
    std::u16string wide;
    // The characters are big-endian, unlike the numbers read from directory records. All 16 go to
    // the conversion, padding included.
    for (int k = 0; k < 16; ++k)
        wide += char16_t(platform::GetBe16(descriptor + 40 + 2 * k));
    return platform::Utf16ToAnsi(wide);
}

bool IsoRecordIsSelfOrParent(const std::uint8_t* record)
{
    // A record with an empty name counts here too, so walks that skip these entries pass over it.
    return record[32] < 2 && (record[32] == 0 || record[33] < 2);
}

std::uint8_t* CopyDirRecord(std::uint8_t* buffer, const std::uint8_t* record)
{
    // 34 bytes take in the first name byte even when the name is empty. The length byte is copied
    // unchanged and may still count a system use area that is not in the copy, so a copy must not
    // be stepped over by its length.
    std::memcpy(buffer, record, 34);
    std::memcpy(buffer + ISO_RECORD_FIXED, record + ISO_RECORD_FIXED, record[32]);
    return buffer;
}

char* DecodeRecordName(const std::uint8_t* record, char* buffer, CDDIRS* list)
{
    // Without a list nothing is known beforehand and the kind found is not kept.
    std::uint8_t kind = list != nullptr ? list->NameKind : 0;
    const int length = record[32];
    const std::uint8_t* name = record + ISO_RECORD_FIXED;
    buffer[0] = '\0';
    if (length == 0)
        return buffer;
    // This returns before any kind is stored, so the "." and ".." at the head of a directory leave
    // the detection open for the first real name.
    if (length == 1 && name[0] < 2) {
        std::strcpy(buffer, name[0] == 0 ? "." : "..");
        return buffer;
    }
    if (kind == FS_DETECT) {
        // Text without a version stays undecided here and gets its kind from its length further
        // down.
        if (IsPlainText(name, length)) {
            if (length > 2 && name[length - 2] == ';' && name[length - 1] == '1')
                kind = FS_ISO9660;
        } else {
            kind = FS_JOLIET;
        }
    }
    if (kind == FS_JOLIET) {
        // An odd trailing byte is no character of UCS-2; it is dropped.
        std::u16string wide;
        for (int i = 0; i + 1 < length; i += 2)
            wide.push_back(static_cast<char16_t>(platform::GetBe16(name + i)));
        std::string text = platform::Utf16ToAnsi(wide);
        // Cuts at the first semicolon whatever follows it; the other branch takes off only ";1".
        const std::size_t semicolon = text.find(';');
        if (semicolon != std::string::npos)
            text.resize(semicolon);
        SetFixedText(buffer, 260, text);
    } else {
        std::string_view text(reinterpret_cast<const char*>(name), static_cast<std::size_t>(length));
        text = text.substr(0, text.find('\0'));
        // 14 is an 8.3 name of 12 characters plus the version: "FILENAME.TXT;1" gives
        // "FILENAME.TXT" and FS_ISO9660.
        if (EndsWithVersion(text) && text.size() <= 14) {
            text = WithoutVersion(text);
            kind = FS_ISO9660;
        } else {
            // Longer names may carry a version too; the decoded name never does.
            const bool longName = text.size() > 12;
            text = WithoutVersion(text);
            // "LONGERNAME.TXT" has 14 characters and no version, so it makes the kind FS_ROMEO. A
            // later short name without a version does not turn that back into FS_DOS.
            if (longName)
                kind = FS_ROMEO;
            else if (kind != FS_ROMEO)
                kind = FS_DOS;
        }
        SetFixedText(buffer, 260, text);
    }
    // Later names of the same list start from this kind, so one decoded as Joliet keeps the rest
    // Joliet.
    if (list != nullptr && kind != FS_DETECT)
        list->NameKind = kind;
    return buffer;
}

// --- CDDIRS ----------------------------------------------------------------------

CDDIRS::CDDIRS(std::uint8_t nameKind) : NameKind(nameKind) {}

CDDIRS::~CDDIRS() = default;

void CDDIRS::Clear()
{
    // Every record pointer handed out earlier is invalid after this. NameKind is kept, so a list
    // that is read again goes on with the kind it had.
    records_.clear();
    copies_.clear();
    names_.Clear();
    own_.clear();
    own_.shrink_to_fit();
    data_ = nullptr;
    size_ = 0;
    position_ = 0;
    cursor_ = 0;
    capacity_ = 0;
    damaged_ = false;
}

bool CDDIRS::ReadExtent(DiscDrive* drive, std::uint32_t block, std::uint32_t bytes)
{
    Clear();
    if (drive == nullptr || bytes == 0)
        return false;
    // Rounded in 64 bits: a size near 4 GiB would wrap to no block at all.
    const auto blocks = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        (std::uint64_t(bytes) + ISO_BLOCK - 1) / ISO_BLOCK, ISO_MAX_EXTENT_BLOCKS));
    // Drive block numbers are passed as int, so the whole range must stay below 2^31.
    if (block > 0x7FFFFFFFu - blocks)
        return false;
    own_.assign(static_cast<std::size_t>(blocks) * ISO_BLOCK, 0);
    if (!drive->SetBlockMode(BLOCK_MODE1, ISO_BLOCK) ||
        !drive->Read(static_cast<int>(block), static_cast<int>(blocks), own_.data())) {
        own_.clear();
        return false;
    }
    // The buffer holds whole blocks, but only the bytes the directory claims are parsed, and no
    // more than 256 blocks (512 KiB) of them.
    return Parse(own_.data(), static_cast<int>(std::min<std::uint32_t>(bytes, blocks * ISO_BLOCK)));
}

bool CDDIRS::ReadDirectory(DiscDrive* drive, const std::uint8_t* record)
{
    if (record == nullptr || !IsoRecordIsFolder(record))
        return false;
    // Both numbers are taken out before ReadExtent clears the list, so the record may lie in this
    // list's own buffer.
    return ReadExtent(drive, IsoRecordExtent(record), IsoRecordSize(record));
}

bool CDDIRS::Parse(const std::uint8_t* data, int bytes)
{
    if (data == nullptr || bytes <= 0)
        return false;
    // Data from ReadExtent lies in own_, which Clear would free, so in that case all but the
    // buffer is reset. Other data is not copied: the caller must keep it alive as long as the
    // records are used.
    if (own_.empty() || data != own_.data()) {
        Clear();
    } else {
        records_.clear();
        copies_.clear();
        names_.Clear();
        cursor_ = 0;
        damaged_ = false;
    }
    // No record is shorter than 34 bytes, so the first term covers all that the data can hold, and
    // 4096 leaves room for records added later. 2048 bytes give 60 + 4096 = 4156.
    capacity_ = bytes / 34 + 4096;
    data_ = data;
    size_ = bytes;
    position_ = 0;
    while (position_ < size_) {
        const int length = data_[position_];
        if (length != 0) {
            if (!RecordFits(data_ + position_, size_ - position_)) {
                // A record that runs past its extent, or whose name runs past the
                // record, makes the whole directory untrustworthy.
                damaged_ = true;
                // position_ stays at the bad record, so ParsePosition still tells where the parse
                // stopped.
                records_.clear();
                copies_.clear();
                names_.Clear();
                return false;
            }
            if (!Add(data_ + position_))
                break;
            // A zero length means the rest of the block is padding, since records do not cross
            // blocks. At position 2000 of 4096 bytes the walk goes on at 2048; a zero at the very
            // start of a block ends it.
            position_ += length;
        } else if (position_ % ISO_BLOCK != 0 && position_ + ISO_BLOCK - 1 < size_) {
            position_ = (position_ / ISO_BLOCK + 1) * ISO_BLOCK;
        } else {
            break;
        }
    }
    // An extent without records also gives false, but leaves Damaged() false.
    return Count() > 0;
}

bool CDDIRS::Add(const std::uint8_t* record)
{
    if (record == nullptr || Count() >= capacity_)
        return false;
    std::unique_ptr<std::uint8_t[]> copy;
    // Records inside the parsed data are kept as pointers; others are copied, so their source may
    // go away after the call.
    const bool inside = data_ != nullptr && record >= data_ && record < data_ + size_;
    if (inside) {
        if (!RecordFits(record, static_cast<int>(data_ + size_ - record)))
            return false;
    } else {
        // How much memory lies behind a foreign record is unknown, so only its own lengths can be
        // compared; the caller must supply the whole record.
        if (record[0] < ISO_RECORD_FIXED + 1 || ISO_RECORD_FIXED + record[32] > record[0])
            return false;
        copy.reset(new std::uint8_t[ISO_RECORD_COPY]());
        CopyDirRecord(copy.get(), record);
        record = copy.get();
    }
    char name[260];
    DecodeRecordName(record, name, this);
    // The three lists share one index and must grow and shrink together. For a record inside the
    // data the copy is null.
    records_.push_back(record);
    copies_.push_back(std::move(copy));
    names_.Add(name);
    return true;
}

bool CDDIRS::Remove(int index)
{
    if (index < 0 || index >= Count())
        return false;
    records_.erase(records_.begin() + index);
    // Frees the record if it was a copy, so pointers to it end here.
    copies_.erase(copies_.begin() + index);
    names_.Delete(index);
    return true;
}

const std::uint8_t* CDDIRS::Record(int i) const
{
    return i >= 0 && i < Count() ? records_[static_cast<std::size_t>(i)] : nullptr;
}

const std::uint8_t* CDDIRS::Next(int index, char* name)
{
    // Pass 0 to start over; the default -1 goes on behind the last record returned. At the end the
    // cursor stays put and null is returned again.
    if (index >= 0)
        cursor_ = index;
    if (cursor_ < 0 || cursor_ >= Count())
        return nullptr;
    // The name buffer needs room for 260 bytes, the most a decoded name takes.
    if (name != nullptr)
        std::strcpy(name, names_.Item(cursor_));
    return records_[static_cast<std::size_t>(cursor_++)];
}

const std::uint8_t* CDDIRS::Find(const char* name, std::uint8_t* copy)
{
    // A failed search leaves the 34 bytes zeroed. On success the copy may need ISO_RECORD_COPY
    // bytes.
    if (copy != nullptr)
        std::memset(copy, 0, 34);
    if (name == nullptr)
        return nullptr;
    const std::string_view wanted(name);
    for (int i = 0; i < Count(); ++i) {
        const std::string_view decoded(names_.Item(i));
        bool match;
        // A wanted name that starts with a dot is an extension: ".txt" finds the first entry whose
        // part from the last dot on matches, such as "README.TXT".
        if (!wanted.empty() && wanted[0] == '.') {
            const std::size_t dot = decoded.rfind('.');
            match = dot != std::string_view::npos && TextEqualsNoCase(decoded.substr(dot), wanted);
        } else {
            match = TextEqualsNoCase(decoded, wanted);
        }
        if (match) {
            if (copy != nullptr)
                CopyDirRecord(copy, records_[static_cast<std::size_t>(i)]);
            return records_[static_cast<std::size_t>(i)];
        }
    }
    return nullptr;
}

// --- CDPATHS ---------------------------------------------------------------------

void CDPATHS::Clear()
{
    owned_.clear();
    table_ = nullptr;
    size_ = position_ = cursor_ = 0;
}

bool CDPATHS::Attach(const std::uint8_t* table, int bytes)
{
    Clear();
    // The table is not copied and must outlive its use here. A null table or a size of zero or
    // less simply gives no records.
    table_ = table;
    size_ = table != nullptr && bytes > 0 ? bytes : 0;
    return true;
}

const std::uint8_t* CDPATHS::Next(int index)
{
    if (index >= 0)
        cursor_ = index;
    if (table_ == nullptr)
        return nullptr;
    // Records vary in length, so each call walks from the start to reach the cursor's ordinal,
    // which counts from 0.
    int position = 0;
    for (int ordinal = 0; position + 8 <= size_; ++ordinal) {
        const int nameLength = table_[position];
        // 8 fixed bytes and the name, padded to an even size: a name of 3 takes 12 bytes, and so
        // does one of 4.
        const int recordSize = (nameLength + 9) & ~1;
        // A record without a name or running past the table ends the walk.
        if (nameLength == 0 || position + recordSize > size_)
            return nullptr;
        if (ordinal == cursor_) {
            position_ = position;
            ++cursor_;
            return table_ + position;
        }
        position += recordSize;
    }
    return nullptr;
}

// --- CDFILE ----------------------------------------------------------------------

bool CDFILE::Open(DiscDrive* drive, const char* path)
{
    // Cleared first, so after a failed Open both Size and Read give 0.
    open_ = false;
    if (drive == nullptr || path == nullptr)
        return false;
    // A path without a leading backslash is joined to path_, which is empty at first: "A.TXT"
    // becomes "\A.TXT".
    std::string full = path[0] == '\\' ? std::string(path) : std::string(path_) + "\\" + path;
    if (full.size() >= sizeof path_)
        return false;
    SetFixedText(path_, full);

    const std::vector<std::string> parts = platform::TokenizeMbcs(full, "\\");
    if (parts.empty() || parts.size() > 64)
        return false;

    std::uint8_t toc[128] = {};
    if (!drive->ReadToc(1, 0, toc, sizeof toc))
        return false;
    sessionStart_ = platform::GetBeI32(toc + 8);
    // The upper limit keeps the + 16 below from overflowing.
    if (sessionStart_ < 0 || sessionStart_ > 0x7FFFFFFF - 16)
        return false;

    std::uint8_t descriptor[ISO_BLOCK];
    if (!drive->SetBlockMode(BLOCK_MODE1, ISO_BLOCK) || !drive->Read(sessionStart_ + 16, 1, descriptor))
        return false;
    // The root folder's record is embedded at offset 156; its extent and size therefore lie at 156
    // + 2 and 156 + 10.
    if (descriptor[0] != 1 || std::memcmp(descriptor + 1, "CD001", 5) != 0 || !RecordFits(descriptor + 156, 34))
        return false;
    // The kind is preset so that no name is tested for Joliet; this tree comes from the primary
    // descriptor.
    CDDIRS dirs(FS_ISO9660);
    if (!dirs.ReadExtent(drive, platform::GetLe32(descriptor + 158), platform::GetLe32(descriptor + 166)))
        return false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (dirs.Find(parts[i].c_str(), record_) == nullptr)
            return false;
        // Every part but the last must be a folder. Reading the next level discards the current
        // list, which is why Find copies the record into record_.
        if (i + 1 < parts.size()) {
            if (!IsoRecordIsFolder(record_) || !dirs.ReadExtent(drive, IsoRecordExtent(record_), IsoRecordSize(record_)))
                return false;
        }
    }
    drive_ = drive;
    block_ = static_cast<std::int32_t>(IsoRecordExtent(record_));
    valid_ = position_ = 0;
    end_ = 0;
    delivered_ = 0;
    open_ = true;
    return true;
}

std::uint32_t CDFILE::Size() const
{
    return open_ ? IsoRecordSize(record_) : 0;
}

int CDFILE::Read(void* buffer, int bytes)
{
    if (!open_ || buffer == nullptr || bytes <= 0)
        return 0;
    // Never past the file's end, however much is asked for.
    const std::uint32_t left = Size() - delivered_;
    // With a size of 5000 and 4096 delivered, a request for 2048 is cut to 904. delivered_ never
    // exceeds the size, so the subtraction cannot wrap.
    const int wanted = static_cast<int>(std::min<std::uint32_t>(static_cast<std::uint32_t>(bytes), left));
    auto* out = static_cast<std::uint8_t*>(buffer);
    int copied = 0;
    while (copied < wanted) {
        // Bytes left in buffer_ from the previous call are used up before the next block is read.
        // The drive must still be in the block mode set by Open.
        if (position_ >= valid_) {
            if (end_ || !drive_->Read(block_, 1, buffer_)) {
                // A failed read is final: this call returns what it has, and later calls return 0.
                end_ = 1;
                break;
            }
            ++block_;
            valid_ = ISO_BLOCK;
            position_ = 0;
        }
        const int n = std::min(wanted - copied, valid_ - position_);
        std::memcpy(out + copied, buffer_ + position_, static_cast<std::size_t>(n));
        copied += n;
        position_ += n;
    }
    delivered_ += static_cast<std::uint32_t>(copied);
    return copied;
}

// --- DirectoryTreeSize ------------------------------------------------------------

namespace {

std::uint64_t TreeSize(DiscDrive* drive, const std::uint8_t* record, int depth,
                       std::set<std::uint32_t>& walked, bool& damaged)
{
    if (!IsoRecordIsFolder(record))
        return IsoRecordSize(record);
    // Every folder extent is walked once: a record that points back at an ancestor
    // (or at a folder already counted) cannot make the walk go round.
    if (depth > ISO_MAX_DEPTH || !walked.insert(IsoRecordExtent(record)).second) {
        damaged = true;
        return 0;
    }
    // The list lives until all its children are summed, because their records point into its
    // buffer. Each level of depth thus holds one extent in memory.
    CDDIRS dirs(FS_DOS);
    if (!dirs.ReadDirectory(drive, record)) {
        // A folder of size 0 cannot be read either, but counts as empty, not as damaged.
        damaged = damaged || dirs.Damaged() || IsoRecordSize(record) != 0;
        return 0;
    }
    std::uint64_t total = 0;
    for (int i = 0; i < dirs.Count(); ++i) {
        const std::uint8_t* r = dirs.Record(i);
        // Following "." would meet the extent already in walked and report damage on every folder.
        if (IsoRecordIsSelfOrParent(r))
            continue;
        total += TreeSize(drive, r, depth + 1, walked, damaged);
    }
    return total;
}

} // namespace

std::uint64_t DirectoryTreeSize(DiscDrive* drive, const std::uint8_t* record, bool* damaged)
{
    bool bad = false;
    std::set<std::uint32_t> walked;
    // A null record gives 0 without damage. The set is new for each call, so separate calls may
    // count the same folder again.
    const std::uint64_t total = record == nullptr ? 0 : TreeSize(drive, record, 0, walked, bad);
    if (damaged != nullptr)
        *damaged = bad;
    return total;
}
