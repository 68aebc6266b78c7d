/*
 * Builds the track list of a disc from what the drive answers and derives the disc's kind from it.
 * A CDTRACK probes its own block mode, sizes and codes; CDTRACKS holds the tracks and keeps the
 * totals. Adding, deleting and scanning finish with Recount, which renumbers the tracks and picks
 * the kind, so code that edits a track's mode, session or pregap directly must call it as well.
 * When the drive reports a mixed-session TOC, the last track is read normally and the earlier ones
 * are found by walking the sub-channel backwards.
 */
#include "disc/disckind.h"

#include "disc/cdtext.h"
#include "disc/fixedtext.h"
#include "disc/isodir.h"
#include "platform/fs.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

struct KindName {
    const char* name;
    std::int32_t kind;
};

// Several names may share a kind, as "Data" and "DataCd" do. The lookup is case-sensitive.
const KindName kindNames[] = {
    {"AudioCd", DISC_KIND_AUDIO},    {"Data", DISC_KIND_DATA},          {"DataCd", DISC_KIND_DATA},
    {"MixCd", DISC_KIND_MIXED},      {"CdExtra", DISC_KIND_CDEXTRA},    {"PhotoCd", DISC_KIND_PHOTOCD},
    {"VideoCd", DISC_KIND_VIDEOCD},  {"Blank", DISC_KIND_BLANK},        {"BlankCd", DISC_KIND_BLANK},
    {"Magazine", DISC_KIND_MAGAZINE}, {"Copy", DISC_KIND_COPY},         {"CopyCd", DISC_KIND_COPY},
};

// Blocks of 75 per second: how far back the scan starts before the last track.
constexpr int scanLeadIn = 11550;
constexpr int secondBlocks = 75;

// Not the opposite of audio: a track with mode 0 has neither bit and fails this test, though
// Recount still counts it among the data tracks.
bool IsDataMode(std::uint8_t mode)
{
    return (mode & (BLOCK_MODE1 | BLOCK_MODE2)) != 0;
}

} // namespace

// Takes a decimal number or a name from the table; null and unknown names give 0. Digits are
// reduced to 32 bits at each step, so "4294967297" gives 1 and the 64-bit value cannot overflow. A
// number above 0x7FFFFFFF comes out negative with the same bits.
std::int32_t DiscKindFromName(const char* text)
{
    if (text == nullptr)
        return 0;
    if (text[0] >= '0' && text[0] <= '9') {
        std::int64_t value = 0;
        for (const char* p = text; *p >= '0' && *p <= '9'; ++p)
            value = (value * 10 + (*p - '0')) & 0xFFFFFFFF;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    for (const KindName& k : kindNames)
        if (std::strcmp(k.name, text) == 0)
            return k.kind;
    return 0;
}

bool ReadSubChannelText(DiscDrive* drive, int format, int track, char* text, int size)
{
    std::uint8_t reply[24] = {};
    if (drive == nullptr || !drive->ReadSubChannel(format, track, reply, sizeof reply))
        return false;
    // Byte 4 must echo the requested format, and the top bit of byte 8 says that the code is
    // valid. On failure the caller's text is left untouched.
    if (reply[4] != format || (reply[8] & 0x80) == 0)
        return false;
    // The ISRC is 12 characters from byte 9, the catalogue number 13.
    const std::size_t n = format == 3 ? 12 : 13;
    SetFixedText(text, static_cast<std::size_t>(size),
                 std::string_view(reinterpret_cast<const char*>(reply + 9), n));
    return true;
}

// --- CDTRACK ---------------------------------------------------------------------

CDTRACK::CDTRACK() = default;

CDTRACK::CDTRACK(const CDTRACK& other)
{
    Assign(other);
}

CDTRACK::~CDTRACK()
{
    // Only the owner removes the file, and only a temporary one.
    if (OwnsTempFile && TempFile[0] != '\0' && TextEndsWithNoCase(TempFile, ".TMP") &&
        platform::GetFileAttributes(TempFile) != platform::INVALID_FILE_ATTRIBUTES)
        platform::DeleteFile(TempFile);
}

CDTRACK& CDTRACK::Assign(const CDTRACK& other)
{
    // Without this test, assigning a track to itself would drop its directory cache and its
    // temporary file name.
    if (&other == this)
        return *this;
    Index = other.Index;
    Drive = other.Drive;
    Session = other.Session;
    TrackNumber = other.TrackNumber;
    TocBlockMode = other.TocBlockMode;
    BlockMode = other.BlockMode;
    BlockSize = other.BlockSize;
    Pregap = other.Pregap;
    Start = other.Start;
    Length = other.Length;
    GapAfter = other.GapAfter;
    UnreadableTail = other.UnreadableTail;
    RawReadSize = other.RawReadSize;
    ReadableTail = other.ReadableTail;
    ActiveTail = other.ActiveTail;
    FoundBySubchannel = other.FoundBySubchannel;
    std::memcpy(Isrc, other.Isrc, sizeof Isrc);
    std::memcpy(TitleJ, other.TitleJ, sizeof TitleJ);
    std::memcpy(TitleE, other.TitleE, sizeof TitleE);
    std::memcpy(PerformerJ, other.PerformerJ, sizeof PerformerJ);
    std::memcpy(PerformerE, other.PerformerE, sizeof PerformerE);
    // The cache and the temporary file stay with the source. With an empty name the copy's
    // destructor has nothing to delete, so it cannot remove a file the source still uses.
    DirCache.reset();
    TempFile[0] = '\0';
    return *this;
}

CDTRACK& CDTRACK::ReadFromDrive(DiscDrive* drive, int track)
{
    // A fresh record owns what it will hold; the old cache and texts go.
    DirCache.reset();
    TempFile[0] = '\0';
    // Assigning a default track resets the copied fields, so a null drive leaves a blank record.
    // OwnsTempFile is not among those fields and is set separately.
    Assign(CDTRACK());
    OwnsTempFile = 1;
    if (drive == nullptr)
        return *this;

    Drive = drive;
    TrackNumber = track;
    Start = drive->TrackStart(track);
    Session = drive->TrackSession(track);
    BlockMode = TocBlockMode = static_cast<std::uint8_t>(drive->TrackBlockMode(track));
    Pregap = 150;
    BlockSize = (BlockMode & BLOCK_AUDIO) ? 2352 : 2048;

    std::vector<std::uint8_t> block(2448);
    // Block 16 of a data track is where ISO 9660 volume descriptors begin. If it reads with 2336
    // bytes, the mode the drive then reports replaces the one from the TOC; otherwise the TOC mode
    // and 2048 bytes stay.
    if (BlockMode & BLOCK_MODE2) {
        if (drive->SetBlockMode(BlockMode, 2336) && drive->Read(Start + 16, 1, block.data())) {
            BlockMode = static_cast<std::uint8_t>(drive->BlockMode());
            BlockSize = 2336;
        }
    }
    // Finds the largest raw read the drive manages: 2352 bytes, then 2448 with 96 bytes of
    // sub-channel. The larger size is tried only after the smaller one works, and the buffer is
    // sized for it.
    if (drive->SetBlockMode(BlockMode, 2352) && drive->Read(Start, 1, block.data())) {
        RawReadSize = 2352;
        if (drive->SetBlockMode(BlockMode, 2448) && drive->Read(Start, 1, block.data()))
            RawReadSize = 2448;
    }
    // The probes leave the drive set to another block size, so the track's own is put back before
    // going on.
    drive->SetBlockMode(BlockMode, BlockSize);

    Length = drive->TrackLength(track);
    ReadSubChannelText(drive, 3, track, Isrc, sizeof Isrc);
    if (BlockMode & BLOCK_AUDIO) {
        // Whether there is sound after the track is asked only if those blocks can be read;
        // otherwise ActiveTail keeps its reset value.
        ReadableTail = drive->IsReadableAfterTrack(Start + Length) ? 1 : 0;
        if (ReadableTail)
            ActiveTail = drive->HasAudioAfterTrack(Start + Length) ? 1 : 0;
    }
    return *this;
}

// --- CDTRACKS --------------------------------------------------------------------

CDTRACKS::~CDTRACKS()
{
    Clear();
}

void CDTRACKS::Clear()
{
    Drive = nullptr;
    RVList<CDTRACK>::Clear(0);
    Sessions = AudioTracks = DataTracks = 0;
    HasPregap = DiscClosed = 0;
    LastSessionStart = 0;
    VolumeName[0] = '\0';
    AlbumTitleJ[0] = AlbumTitleE[0] = AlbumPerformerJ[0] = AlbumPerformerE[0] = '\0';
    Recount();
    // Must follow Recount, which sets an empty list to DISC_KIND_BLANK; a cleared list has no kind
    // yet.
    DiscKind = 0;
}

void CDTRACKS::Recount()
{
    Sessions = AudioTracks = DataTracks = 0;
    HasPregap = 0;
    for (int i = 0; i < Count(); ++i) {
        CDTRACK* t = Item(i);
        t->Index = i;
        if (t->BlockMode & BLOCK_AUDIO)
            ++AudioTracks;
        else
            ++DataTracks;
        // Sessions is the highest session number found, not a count of different ones.
        if (t->Session > Sessions)
            Sessions = t->Session;
        if (t->Pregap > 0)
            HasPregap = 1;
    }
    // Track modes alone cannot show a Photo CD or Video CD, so these two kinds are kept once set,
    // while the others are worked out anew on each call.
    if (DiscKind == DISC_KIND_PHOTOCD || DiscKind == DISC_KIND_VIDEOCD)
        return;
    // The order of the tests matters: data, audio, data is mixed because the first track is looked
    // at before the last, while audio, audio, data is CD Extra. The last case is left for discs
    // whose data lies only between audio tracks, or whose non-audio end tracks have no data mode.
    if (Count() == 0)
        DiscKind = DISC_KIND_BLANK;
    else if (DataTracks == 0)
        DiscKind = DISC_KIND_AUDIO;
    else if (AudioTracks == 0)
        DiscKind = DISC_KIND_DATA;
    else if (IsDataMode(Item(0)->BlockMode))
        DiscKind = DISC_KIND_MIXED;
    else if (IsDataMode(Item(Count() - 1)->BlockMode))
        DiscKind = DISC_KIND_CDEXTRA;
    else
        DiscKind = DISC_KIND_AUDIODATA;
}

// The new track is counted with its initial fields, so a caller that fills in its mode, session or
// pregap must call Recount afterwards.
CDTRACK* CDTRACKS::AddTrack()
{
    CDTRACK* t = Add();
    Recount();
    return t;
}

// The list takes over the track's drive, but a track without one leaves the list's drive alone.
CDTRACK* CDTRACKS::AddTrackCopy(const CDTRACK& track)
{
    CDTRACK* t = AddCopy(track);
    if (t != nullptr && track.Drive != nullptr)
        Drive = track.Drive;
    Recount();
    return t;
}

bool CDTRACKS::DeleteTrack(int index)
{
    if (!Delete(index))
        return false;
    Recount();
    return true;
}

CDTRACK* CDTRACKS::LastTrack() const
{
    return Item(Count() - 1);
}

// Adds up track lengths in blocks. Mask 0 takes every track; otherwise a track counts if its mode
// shares a bit with the mask, so one with mode 0 is left out.
std::int64_t CDTRACKS::TotalLength(int mask) const
{
    std::int64_t total = 0;
    for (int i = 0; i < Count(); ++i)
        if (mask == 0 || (Item(i)->BlockMode & mask))
            total += Item(i)->Length;
    return total;
}

bool CDTRACKS::SaveCdTextFile(const char* path) const
{
    CDTEXT text(*this);
    return text.SaveToFile(path);
}

bool CDTRACKS::ReadTracksFromSubchannel(DiscDrive* drive)
{
    if (drive != nullptr)
        Drive = drive;
    if (Drive == nullptr || !Drive->IsMixedSessionToc())
        return false;
    const int trackCount = Drive->TrackCount();
    if (trackCount < 1 || trackCount > 99)
        return false;
    while (Count() < trackCount)
        if (Add() == nullptr)
            return false;
    DiscClosed = 1;

    CDTRACK* last = Item(trackCount - 1);
    last->ReadFromDrive(Drive, trackCount);
    // ReadFromDrive sets a pregap of 150, so this has to come after it.
    last->Pregap = 0;
    LastSessionStart = last->Start;
    ReadSubChannelText(Drive, 2, 0, Mcn, sizeof Mcn);

    int position = last->Start - scanLeadIn;
    if (position < 0)
        position = 0;
    std::vector<std::uint8_t> block(2352);
    // Here i is both the number of the track sought and the index of the one after it. With three
    // tracks, the first round fills Item(1) for track 2 and uses Item(2), already read above;
    // going backwards ensures the following track's start is known.
    for (int i = trackCount - 1; i >= 1; --i) {
        // The scan walks back one second at a time; it stops at the disc's start
        // rather than asking for negative addresses without end.
        while (Drive->GetTrackAt(position) > i) {
            if (position == 0)
                return false;
            position = position >= secondBlocks ? position - secondBlocks : 0;
        }
        const int start = Drive->GetTrackStartFromSubcode(position);
        if (start < 0)
            return false;
        CDTRACK* t = Item(i - 1);
        CDTRACK* next = Item(i);
        t->Drive = Drive;
        t->FoundBySubchannel = 1;
        t->Session = 1;
        t->TrackNumber = i;
        t->TocBlockMode = BLOCK_AUDIO;
        t->BlockSize = 2352;
        t->Start = start;
        // The track before the last takes its length from the sub-channel, because the distance to
        // the last track also spans the gap between sessions. For the others the next track's
        // 150-block pregap is taken off: starts at 5000 and 20000 give 14850.
        t->Length = i == trackCount - 1 ? Drive->GetTrackLengthFromSubcode(position)
                                        : next->Start - start - 150;
        t->Pregap = i == 1 ? 0 : 150;
        // A track that cannot be read as audio gets mode 0, and Recount then counts it as data.
        t->BlockMode = Drive->SetBlockMode(BLOCK_AUDIO, 2352) && Drive->Read(start, 1, block.data())
                           ? BLOCK_AUDIO
                           : 0;
        t->ReadableTail = i == trackCount - 1 ? 0 : 1;
        ReadSubChannelText(Drive, 3, i, t->Isrc, sizeof t->Isrc);
        // Goes on 375 blocks, five seconds, before this track's start, which clears its 150-block
        // pregap. A start of 5000 continues at 4625; near the disc's start the position is held at
        // 0.
        position = start - 375 < 0 ? 0 : start - 375;
    }
    Recount();
    return true;
}
