/*
 * Converts the 4096-byte disc header between its bytes and its fields, and holds the rules for
 * checking and changing it. Bytes come in through Assign, which ends with Adjust to bring older
 * versions to the current meaning of the fields. Neither judges the result, so IsValid or
 * IsMountable must follow for a header from outside. The other methods change only the fields in
 * memory; Write or Bytes turns them back into bytes.
 */
#include "virtual/format/mirel_header.h"

#include "platform/byteorder.h"
#include "virtual/format/disc_folder.h"
#include "virtual/format/header_file.h"
#include "virtual/format/text_fields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace vdformat;

namespace {

// The count comes from the array's type, so a copy always fills the whole field; p must have that
// many bytes left.
template <std::size_t N>
void GetBytes(const std::uint8_t* p, std::array<std::uint8_t, N>& out)
{
    std::memcpy(out.data(), p, N);
}
template <std::size_t N>
void PutBytes(std::uint8_t* p, const std::array<std::uint8_t, N>& in)
{
    std::memcpy(p, in.data(), N);
}

// Compares all 8 bytes, including the closing space of the magic, and no NUL is expected in the
// field.
bool MagicIs(const std::array<char, 8>& magic, const char* text)
{
    return std::memcmp(magic.data(), text, magic.size()) == 0;
}

} // namespace

// The entry e must hold 32 bytes. The offsets here and in Write describe the same layout and must
// change together.
void MirelTrack::Read(const std::uint8_t* e)
{
    Index = e[0];
    Mode = e[1];
    Session = e[2];
    Number = e[3];
    Offset = platform::GetLe32(e + 4);
    BlockSize = platform::GetLeI16(e + 8);
    Storage = e[10];
    Reserved11 = e[11];
    Start = platform::GetLeI32(e + 12);
    Count = platform::GetLeI32(e + 16);
    OldOffset = platform::GetLeI16(e + 20);
    GetBytes(e + 22, Reserved22);
}

void MirelTrack::Write(std::uint8_t* e) const
{
    e[0] = Index;
    e[1] = Mode;
    e[2] = Session;
    e[3] = Number;
    platform::PutLe32(e + 4, Offset);
    platform::PutLe16(e + 8, BlockSize);
    e[10] = Storage;
    e[11] = Reserved11;
    platform::PutLe32(e + 12, Start);
    platform::PutLe32(e + 16, Count);
    platform::PutLe16(e + 20, OldOffset);
    PutBytes(e + 22, Reserved22);
}

MirelHeader::MirelHeader() { Clear(); }

MirelHeader::MirelHeader(const std::uint8_t* buffer) { Assign(buffer); }

// Starts from the Zeroed constructor because the default one calls Clear and would recurse without
// end.
void MirelHeader::Clear()
{
    *this = MirelHeader(Zeroed{});
    HeaderSize = MIREL_HEADER_SIZE;
    std::memcpy(Magic.data(), MIREL_MAGIC, Magic.size());
    Version = MIREL_VERSION;
    NextWritableAddress = MIREL_BLANK_NEXT_WRITABLE;
    Capacity = MIREL_DEFAULT_CAPACITY;
    for (int i = 0; i < MIREL_MAX_TRACKS; ++i)
        Tracks[i] = MirelTrack{.Index = static_cast<std::uint8_t>(i)};
}

// The steps build on one another, so a version 15 header passes through all of them and ends as
// version 27. Versions 27 and later only get the capacity default.
void MirelHeader::Adjust()
{
    if (Version < 19) {
        if (OldCompressed != 0 && HeaderSize > static_cast<std::int32_t>(MIREL_HEADER_SIZE))
            Status |= DISC_COMPRESSED;
        for (MirelTrack& t : Tracks) {
            // A hostile start must not overflow: the sum is kept within the field.
            t.Start = static_cast<std::int32_t>(std::clamp<std::int64_t>(
                std::int64_t(t.Start) + t.OldOffset, INT32_MIN, INT32_MAX));
            // Cleared once it is added, so the shift cannot count twice: start 1000 with old
            // offset -150 becomes 850 and stays so.
            t.OldOffset = 0;
        }
    }
    if (Version < 22)
        Reserved96.fill(0);
    if (Version < 27) {
        AccessTableOffset = CdTextOffset = ErrMapOffset = TitlesOffset = 0;
        Reserved4080.fill(0);
        Version = 27;
        // Relies on the flag the step for versions below 19 may just have set, so that step must
        // come first. The block table of these versions directly follows the header.
        if (Status & DISC_COMPRESSED)
            AccessTableOffset = MIREL_HEADER_SIZE;
        CdTextOffset = 0;
        for (int i = 0; i < MIREL_MAX_TRACKS; ++i) {
            Tracks[i].Index = static_cast<std::uint8_t>(i);
            // Audio tracks of these versions are taken to lie in wave files, which the storage bit
            // now says outright.
            if (Tracks[i].Mode & TRACK_AUDIO)
                Tracks[i].Storage |= STORAGE_WAVE_FILE;
        }
    }
    if (Capacity == 0)
        Capacity = MIREL_DEFAULT_CAPACITY;
}

// Reads 4096 bytes from b without judging them: TrackCount can be as high as 255 afterwards. As
// Adjust may change fields, writing the header back need not give the same bytes.
void MirelHeader::Assign(const std::uint8_t* b)
{
    HeaderSize = platform::GetLeI32(b + 0);
    std::memcpy(Magic.data(), b + 4, Magic.size());
    Version = platform::GetLe16(b + 12);
    GetBytes(b + 14, Reserved14);
    std::memcpy(Name.data(), b + 16, Name.size());
    GetBytes(b + 96, Reserved96);
    GetBytes(b + 128, Reserved128);
    Status = platform::GetLe16(b + 140);
    SessionCount = b[142];
    TrackCount = b[143];
    NextWritableAddress = platform::GetLeI32(b + 144);
    OldCompressed = b[148];
    SplitShift = b[149];
    GetBytes(b + 150, Reserved150);
    Capacity = platform::GetLeI32(b + 152);
    GetBytes(b + 156, Reserved156);
    // All 99 entries are read whatever TrackCount says. They end at 896 + 99 * 32 = 4064, just
    // where the block offsets begin.
    for (int i = 0; i < MIREL_MAX_TRACKS; ++i)
        Tracks[i].Read(b + MIREL_TRACK_TABLE + MIREL_TRACK_SIZE * i);
    AccessTableOffset = platform::GetLe32(b + 4064);
    CdTextOffset = platform::GetLe32(b + 4068);
    ErrMapOffset = platform::GetLe32(b + 4072);
    TitlesOffset = platform::GetLe32(b + 4076);
    GetBytes(b + 4080, Reserved4080);
    Adjust();
}

// Stores the fields as they are at the offsets Assign reads; b must have room for 4096 bytes.
void MirelHeader::Write(std::uint8_t* b) const
{
    platform::PutLe32(b + 0, HeaderSize);
    std::memcpy(b + 4, Magic.data(), Magic.size());
    platform::PutLe16(b + 12, Version);
    PutBytes(b + 14, Reserved14);
    std::memcpy(b + 16, Name.data(), Name.size());
    PutBytes(b + 96, Reserved96);
    PutBytes(b + 128, Reserved128);
    platform::PutLe16(b + 140, Status);
    b[142] = SessionCount;
    b[143] = TrackCount;
    platform::PutLe32(b + 144, NextWritableAddress);
    b[148] = OldCompressed;
    b[149] = SplitShift;
    PutBytes(b + 150, Reserved150);
    platform::PutLe32(b + 152, Capacity);
    PutBytes(b + 156, Reserved156);
    for (int i = 0; i < MIREL_MAX_TRACKS; ++i)
        Tracks[i].Write(b + MIREL_TRACK_TABLE + MIREL_TRACK_SIZE * i);
    platform::PutLe32(b + 4064, AccessTableOffset);
    platform::PutLe32(b + 4068, CdTextOffset);
    platform::PutLe32(b + 4072, ErrMapOffset);
    platform::PutLe32(b + 4076, TitlesOffset);
    PutBytes(b + 4080, Reserved4080);
}

std::vector<std::uint8_t> MirelHeader::Bytes() const
{
    std::vector<std::uint8_t> b(MIREL_HEADER_SIZE);
    Write(b.data());
    return b;
}

bool MirelHeader::Load(const std::string& folder)
{
    // Bytes a short read leaves alone keep what the header held, as on the original image.
    std::vector<std::uint8_t> image = Bytes();
    std::size_t got = 0;
    HeaderFile file;
    DiscError error;
    if (file.Open(GetDiscInfoPath(DiscFolderOf(folder)), error))
        file.ReadAt(0, image.data(), image.size(), got);
    // Runs after a failed open or read too, then mostly restoring the header's own values. The
    // result only tells whether all 4096 bytes came in, not whether they are a valid header.
    Assign(image.data());
    return got == MIREL_HEADER_SIZE;
}

bool MirelHeader::IsValid() const
{
    // Compared as signed numbers: as an unsigned one, a negative size would look huge and pass.
    // Larger sizes are normal, as the optional blocks count too.
    if (HeaderSize < static_cast<std::int32_t>(MIREL_HEADER_SIZE))
        return false;
    if (!MagicIs(Magic, MIREL_MAGIC) && !MagicIs(Magic, MIREL_OLD_MAGIC))
        return false;
    // The track table and, for a compressed disc, the block table must be followable
    // without running past them: a header from elsewhere is outside input.
    if (TrackCount > MIREL_MAX_TRACKS)
        return false;
    // Only the declared tracks are checked; entries beyond TrackCount may hold anything.
    for (int i = 0; i < TrackCount; ++i) {
        const MirelTrack& t = Tracks[i];
        // No track stores more than 2448 bytes a block; 0 is a track the drive has
        // declared but not written yet, and the drive also keeps the sizes it was sent.
        if (t.BlockSize < 0 || t.BlockSize > BLOCK_SIZE_RAW_SUB)
            return false;
        // Blocks reached through the block table: only the copier writes them.
        if (IsCompressed() && t.Storage == 0 &&
            (!IsKnownBlockSize(t.BlockSize) || t.Start < 0 || t.Count < 0 ||
             t.End() > ACCESS_TABLE_ENTRIES))
            return false;
    }
    return true;
}

// Kept apart from IsValid, so a header of a newer version is still recognised as a disc's even
// when it cannot be mounted.
bool MirelHeader::IsMountable() const { return IsValid() && Version <= MIREL_MAX_MOUNT_VERSION; }

// A track counts when it shares any bit with mask, and mask 0 counts every track. With modes 0x10,
// 0x21 and 0x08, mask 0x30 gives 2.
int MirelHeader::CountTracks(std::uint8_t mask) const
{
    int n = 0;
    // Limited here because the header may not have been checked yet.
    int count = std::min<int>(TrackCount, MIREL_MAX_TRACKS);
    for (int i = 0; i < count; ++i)
        if (mask == 0 || (Tracks[i].Mode & mask))
            ++n;
    return n;
}

// Takes the end from the last table entry, plus two run-out blocks when the disc was written track
// at once; -1 means that there is no usable entry.
std::int64_t MirelHeader::RecordedEnd() const
{
    if (TrackCount == 0 || TrackCount > MIREL_MAX_TRACKS)
        return -1;
    std::int64_t end = Tracks[TrackCount - 1].End();
    if (!(Status & DISC_AT_ONCE))
        end += MIREL_TAO_RUN_OUT;
    return end;
}

bool MirelHeader::OpenDisc()
{
    // A disc without tracks has no last entry to count from.
    std::int64_t end = RecordedEnd();
    if (end < 0)
        return false;
    // With a last track ending at 20000 on a disc-at-once disc, one session gives 31250 as the
    // next address and more sessions give 26750.
    end += SessionCount == 1 ? MIREL_REOPEN_GAP_FIRST : MIREL_REOPEN_GAP_LATER;
    NextWritableAddress = static_cast<std::int32_t>(end);
    Status &= static_cast<std::uint16_t>(~DISC_CLOSED);
    return true;
}

// Continues directly at the recorded end, without the gap OpenDisc adds. The session count drops
// to 0, so a second call fails.
bool MirelHeader::OpenSession()
{
    std::int64_t end = RecordedEnd();
    if (SessionCount != 1 || end < 0)
        return false;
    NextWritableAddress = static_cast<std::int32_t>(end);
    Status |= DISC_SESSION_OPEN;
    Status &= static_cast<std::uint16_t>(~DISC_CLOSED);
    SessionCount = 0;
    return true;
}

// Returns an index into Tracks, not a track number, or -1 past the last track's end.
int MirelHeader::GetTrack(std::int64_t address) const
{
    if (TrackCount == 0 || TrackCount > MIREL_MAX_TRACKS || address < 0)
        return -1;
    int last = TrackCount - 1;
    if (address >= Tracks[last].End())
        return -1;
    for (int i = 0; i < last; ++i)
        if (Tracks[i].Start <= address && address < Tracks[i + 1].Start)
            return i;
    return last;
}

void MirelHeader::SetNewCapacity(std::int32_t capacity)
{
    if (capacity == 0)
        capacity = MIREL_BLANK_CAPACITY;
    // Sizes strictly between the two limits drop to the lower one, 16777216, and so get shift 17
    // below; from the upper limit on, the size is kept and the shift is 19.
    if (capacity > MIREL_CAPACITY_CLAMP_LOW && capacity < MIREL_CAPACITY_CLAMP_HIGH)
        capacity = MIREL_CAPACITY_CLAMP_LOW;
    Capacity = capacity;
    if (capacity > MIREL_LARGE_BLOCKS) {
        Status |= DISC_LARGE;
        SplitShift = capacity > MIREL_CAPACITY_CLAMP_LOW ? 19 : 17;
    }
}

// Places the wanted blocks one after another behind the header. With only the block table and the
// titles, the table is at 4096, the titles at 4096 + 1440000 = 1444096, and HeaderSize becomes
// 1445696.
void MirelHeader::LayOutOptionalBlocks(bool accessTable, bool cdText, bool errMap, bool titles)
{
    std::uint32_t at = MIREL_HEADER_SIZE;
    auto place = [&at](bool present, std::uint32_t size) {
        if (!present)
            return 0u;
        // The lambda moves at forward, so the order of the calls below is the order of the blocks
        // in the file.
        std::uint32_t offset = at;
        at += size;
        return offset;
    };
    AccessTableOffset = place(accessTable, ACCESS_TABLE_BYTES);
    CdTextOffset = place(cdText, CDTEXT_BLOCK_BYTES);
    ErrMapOffset = place(errMap, ERRMAP_BYTES);
    TitlesOffset = place(titles, TITLES_BYTES);
    // Both flags are replaced, not just added, so they agree with the offsets; CheckOptionalBlocks
    // refuses a compressed disc without a table.
    Status = static_cast<std::uint16_t>((Status & ~(DISC_COMPRESSED | DISC_CDTEXT)) |
                                        (accessTable ? DISC_COMPRESSED : 0) |
                                        (cdText ? DISC_CDTEXT : 0));
    HeaderSize = static_cast<std::int32_t>(at);
}

// Stops one byte before the end of the field, matching SetDiscName, which keeps that byte as the
// NUL.
std::string MirelHeader::DiscName() const
{
    return GetText(reinterpret_cast<const std::uint8_t*>(Name.data()), Name.size() - 1);
}

void MirelHeader::SetDiscName(const std::string& name)
{
    // A longer name is cut by bytes without an error, and PutText zero-fills the rest, so nothing
    // of an earlier name remains.
    PutText(reinterpret_cast<std::uint8_t*>(Name.data()), Name.size(),
            name.substr(0, std::min(name.size(), Name.size() - 1)));
}

// The buffer must hold 4096 bytes. Older versions are adjusted before the test.
bool IsDiscHeader(const std::uint8_t* buffer) { return MirelHeader(buffer).IsValid(); }

// 0 is not among them, so a compressed track read through the block table needs a real size, while
// IsValid lets other tracks have 0.
bool IsKnownBlockSize(int blockSize)
{
    return blockSize == BLOCK_SIZE_MODE1 || blockSize == BLOCK_SIZE_MODE2 ||
           blockSize == BLOCK_SIZE_RAW || blockSize == BLOCK_SIZE_RAW_SUB;
}
