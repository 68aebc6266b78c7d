/*
 * Describes audio tracks as items filled from a drive's track, a CDTRACK or a file, and keeps them
 * in an ordered list. Each way of filling an item resets it first and leaves its kind at
 * AITEM_NONE when the source gives no audio, so the kind tells whether it worked. The list stores
 * copies and keeps each item's index equal to its position. Copies share the path of a temporary
 * file but not the duty to delete it. Track files find their drive through one program-wide
 * lookup, which has to be set beforehand.
 */
#include "disc/aitem.h"

#include "disc/cdtext.h"
#include "disc/disckind.h"
#include "disc/fixedtext.h"
#include "disc/wave.h"
#include "platform/byteorder.h"
#include "platform/fs.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// While this is null, no drive letter finds a drive.
std::atomic<DiscDriveLookup> driveLookup{nullptr};

} // namespace

// Returns the lookup that was in place, so a caller can put it back later.
DiscDriveLookup SetDiscDriveLookup(DiscDriveLookup lookup)
{
    return driveLookup.exchange(lookup);
}

DiscDrive* FindDiscDrive(char letter)
{
    // Loaded once into a local, so a change from another thread cannot fall between the null test
    // and the call.
    const DiscDriveLookup lookup = driveLookup.load();
    return lookup != nullptr ? lookup(letter) : nullptr;
}

// --- AITEM -----------------------------------------------------------------------

AITEM::AITEM()
{
    // Reset calls Release, which reads OwnsTempFile and TempFile. The initialisers in the class
    // have already made the path empty, so nothing is deleted here.
    Reset();
}

AITEM::AITEM(const CDTRACK& track) : AITEM()
{
    SetFromTrack(track);
}

AITEM::AITEM(const AITEM& other) : AITEM()
{
    Assign(other);
}

AITEM::~AITEM()
{
    Release();
}

void AITEM::Release()
{
    // Only the first holder of a temporary copy removes it.
    if (OwnsTempFile && TempFile[0] != '\0' &&
        platform::GetFileAttributes(TempFile) != platform::INVALID_FILE_ATTRIBUTES)
        platform::DeleteFile(TempFile);
}

void AITEM::Reset()
{
    // This must come before TempFile is cleared, or the path would be lost and the file would stay
    // on the disk.
    Release();
    OwnsTempFile = 1;
    Index = 0;
    Kind = AITEM_NONE;
    Drive = nullptr;
    BlockMode = BLOCK_AUDIO;
    Icon = DiscIcon();
    TrackNumber = Start = Length = SerialNumber = 0;
    // 150 blocks are two seconds at 75 blocks a second.
    Pause = 150;
    NoTrackGap = ReadableTail = ActiveTail = 0;
    Path[0] = TempFile[0] = Caption[0] = '\0';
    ArtistJ[0] = ArtistE[0] = TitleJ[0] = TitleE[0] = '\0';
}

AITEM& AITEM::Assign(const AITEM& other)
{
    // Without this test, Reset would wipe the source before it is copied.
    if (&other == this)
        return *this;
    Reset();
    Kind = other.Kind;
    Drive = other.Drive;
    BlockMode = other.BlockMode;
    Icon = other.Icon;
    TrackNumber = other.TrackNumber;
    Start = other.Start;
    Pause = other.Pause;
    Length = other.Length;
    SerialNumber = other.SerialNumber;
    NoTrackGap = other.NoTrackGap;
    ReadableTail = other.ReadableTail;
    ActiveTail = other.ActiveTail;
    std::memcpy(Path, other.Path, sizeof Path);
    std::memcpy(TempFile, other.TempFile, sizeof TempFile);
    std::memcpy(Caption, other.Caption, sizeof Caption);
    std::memcpy(ArtistJ, other.ArtistJ, sizeof ArtistJ);
    std::memcpy(ArtistE, other.ArtistE, sizeof ArtistE);
    std::memcpy(TitleJ, other.TitleJ, sizeof TitleJ);
    std::memcpy(TitleE, other.TitleE, sizeof TitleE);
    // A copy that names a temporary file does not own it. The source keeps its own flag, and the
    // file goes when its owner is reset or destroyed, even if copies still name it.
    OwnsTempFile = TempFile[0] != '\0' ? 0 : 1;
    // The index belongs to a place in a list, so it is not copied; AddItemCopy or Renumber sets
    // it.
    Index = 0;
    return *this;
}

void AITEM::SetCaption(DiscDrive* drive)
{
    // The extra room lets the drive prefix and name be composed first; SetFixedText then fits the
    // result into Caption.
    char caption[sizeof Caption + 8];
    std::snprintf(caption, sizeof caption, "(%c:)%s", drive->Letter(), drive->DisplayName());
    SetFixedText(Caption, caption);
}

// A track without the audio bit leaves an empty item of kind AITEM_NONE. A temporary file named by
// the track is only borrowed, so the item never deletes it.
void AITEM::SetFromTrack(const CDTRACK& track)
{
    Reset();
    if (!(track.BlockMode & BLOCK_AUDIO))
        return;
    Kind = track.FoundBySubchannel ? AITEM_SUBCHANNEL_TRACK : AITEM_CDDA_TRACK;
    Drive = track.Drive;
    BlockMode = track.BlockMode;
    TrackNumber = track.TrackNumber;
    Start = track.Start;
    Length = track.Length;
    ReadableTail = track.ReadableTail;
    ActiveTail = track.ActiveTail;
    Pause = track.Pregap;
    SerialNumber = 0;
    NoTrackGap = 0;
    SetFixedText(TempFile, track.TempFile);
    if (TempFile[0] != '\0')
        OwnsTempFile = 0;
    if (Drive != nullptr)
        SetCaption(Drive);
    SetFixedText(TitleE, track.TitleE);
    SetFixedText(TitleJ, track.TitleJ);
    SetFixedText(ArtistE, track.PerformerE);
    SetFixedText(ArtistJ, track.PerformerJ);
}

void AITEM::SetFromDrive(DiscDrive* drive, int track)
{
    Reset();
    if (drive == nullptr || !(drive->TrackBlockMode(track) & BLOCK_AUDIO))
        return;
    SetCaption(drive);
    Kind = AITEM_CDDA_TRACK;
    Pause = 150;
    Drive = drive;
    TrackNumber = track;
    Start = drive->TrackStart(track);
    Length = drive->TrackLength(track);
    // Start + Length is the first block after the track: a track at 1000 with 500 blocks is
    // checked at 1500. ActiveTail is asked for only when that area can be read and otherwise stays
    // 0 from Reset.
    ReadableTail = drive->IsReadableAfterTrack(Start + Length) ? 1 : 0;
    if (ReadableTail)
        ActiveTail = drive->HasAudioAfterTrack(Start + Length) ? 1 : 0;
}

void AITEM::SetFromFile(const char* path)
{
    Reset();
    std::uint8_t head[WAVE_HEADER_BYTES];
    if (path == nullptr || !ReadFileHead(path, head, sizeof head))
        return;
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "CDDA", 4) == 0 &&
        std::memcmp(head + 12, "fmt ", 4) == 0) {
        // The drive comes from the first letter of the path and the track number from bytes 22-23,
        // where CdaFileBytes in disc/cdfstree.cpp puts it.
        SetFromDrive(FindDiscDrive(path[0]), platform::GetLe16(head + 22));
        // SetFromDrive resets the whole item, so the file kind and path can only be set after it.
        if (Kind != AITEM_NONE && Drive != nullptr) {
            Kind = AITEM_CDDA_FILE;
            SetFixedText(Path, path);
        }
    } else if (IsWaveHeader(head)) {
        Kind = AITEM_WAVE_FILE;
        SetFixedText(Path, path);
        const std::int64_t blocks = WaveFileBlocks(path);
        // A block count too large for the 32-bit field is stored as -1.
        Length = blocks > 0x7FFFFFFF ? -1 : static_cast<std::int32_t>(blocks);
    }
    if (Kind != AITEM_NONE)
        Icon = ItemIcon(path);
}

// --- AITEMS ----------------------------------------------------------------------

AITEMS::~AITEMS()
{
    Clear();
}

void AITEMS::Clear()
{
    RVList<AITEM>::Clear(0);
    AlbumArtistJ[0] = AlbumArtistE[0] = AlbumTitleJ[0] = AlbumTitleE[0] = '\0';
}

AITEMS& AITEMS::Assign(const AITEMS& other)
{
    if (&other == this)
        return *this;
    // Clearing comes first, so the copies added below are numbered from 0.
    Clear();
    for (int i = 0; i < other.Count(); ++i)
        AddItemCopy(*other.Item(i));
    std::memcpy(AlbumArtistJ, other.AlbumArtistJ, sizeof AlbumArtistJ);
    std::memcpy(AlbumArtistE, other.AlbumArtistE, sizeof AlbumArtistE);
    std::memcpy(AlbumTitleJ, other.AlbumTitleJ, sizeof AlbumTitleJ);
    std::memcpy(AlbumTitleE, other.AlbumTitleE, sizeof AlbumTitleE);
    return *this;
}

AITEM* AITEMS::AddItemCopy(const AITEM& item)
{
    AITEM* copy = AddCopy(item);
    // A failed add returns null and leaves the other items' numbers as they were.
    if (copy != nullptr)
        copy->Index = Count() - 1;
    return copy;
}

AITEM* AITEMS::AddTrack(DiscDrive* drive, int track)
{
    // A length of -1 is refused along with a missing drive and a track that is not audio, so no
    // empty item enters the list.
    if (drive == nullptr || !(drive->TrackBlockMode(track) & BLOCK_AUDIO) || drive->TrackLength(track) == -1)
        return nullptr;
    AITEM item;
    item.SetFromDrive(drive, track);
    return AddItemCopy(item);
}

AITEM* AITEMS::InsertItemCopy(int index, const AITEM& item)
{
    AITEM* copy = InsertCopy(index, item);
    // Items behind the new one have moved, so the whole list is numbered again.
    Renumber();
    return copy;
}

bool AITEMS::DeleteItem(int index)
{
    if (!Delete(index))
        return false;
    Renumber();
    return true;
}

bool AITEMS::SwapItems(int a, int b)
{
    if (!Swap(a, b))
        return false;
    Renumber();
    return true;
}

int AITEMS::Renumber()
{
    for (int i = 0; i < Count(); ++i)
        Item(i)->Index = i;
    return Count();
}

// Returns whether any item had the flag before. That one answer cannot restore a list whose items
// differed.
bool AITEMS::SetNoTrackGap(bool on)
{
    const bool before = GetNoTrackGap();
    for (int i = 0; i < Count(); ++i)
        Item(i)->NoTrackGap = on ? 1 : 0;
    return before;
}

bool AITEMS::GetNoTrackGap() const
{
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->NoTrackGap)
            return true;
    return false;
}

// Adds 150 blocks between items, never after the last. With the flag off, a gap is left out only
// for an item with NoTrackGap and no readable tail; with it on, a gap counts only where both are
// set. Two plain items of 1000 and 2000 blocks give 3150 with the flag off and 3000 with it on.
std::int64_t AITEMS::TotalBlocks(bool flag) const
{
    std::int64_t total = 0;
    for (int i = 0; i < Count(); ++i) {
        const AITEM* a = Item(i);
        total += a->Length;
        if (i + 1 == Count())
            break;
        const bool gap = flag ? (a->NoTrackGap && a->ReadableTail) : (!a->NoTrackGap || a->ReadableTail);
        if (gap)
            total += 150;
    }
    return total;
}

// Turns the NoTrackGap choices into pauses and lengths. Run it once per list, since Length grows
// again on each call. A list with a single item is left unchanged, and the last item never gets
// longer.
void AITEMS::ApplyTrackGaps()
{
    for (int i = 0; i + 1 < Count(); ++i) {
        AITEM* a = Item(i);
        AITEM* next = Item(i + 1);
        if (i == 0)
            a->Pause = 150;
        if (a->NoTrackGap) {
            // The 150 blocks after a disc track take the place of the pause: a length of 1000
            // becomes 1150 and the next item starts with pause 0. File kinds lack the 0x100 bit,
            // so they keep their length.
            if ((a->Kind & AITEM_FROM_DISC) && a->ReadableTail)
                a->Length += 150;
            next->Pause = 0;
        } else {
            next->Pause = 150;
        }
    }
}

bool AITEMS::ReadCdText(DiscDrive* drive)
{
    if (drive == nullptr)
        return false;
    CDTEXT text;
    // Empty text counts as a failure and leaves the items' present texts alone.
    if (!text.ReadFromDrive(drive) || text.IsEmpty())
        return false;
    text.ToAudioItems(*this);
    return true;
}

bool AITEMS::LoadCdTextFile(const char* path)
{
    CDTEXT text;
    if (!text.LoadFromFile(path))
        return false;
    text.ToAudioItems(*this);
    return true;
}

bool AITEMS::SaveCdTextFile(const char* path) const
{
    CDTEXT text(*this);
    return text.SaveToFile(path);
}

bool AITEMS::ReadTracksFromSubchannel(DiscDrive* drive)
{
    CDTRACKS tracks;
    if (!tracks.ReadTracksFromSubchannel(drive))
        return false;
    // The old list is dropped only once the read has succeeded, so a failure keeps it.
    Clear();
    for (int i = 0; i < tracks.AudioTracks && i < tracks.Count(); ++i) {
        const CDTRACK* t = tracks.Item(i);
        if (!(t->BlockMode & BLOCK_AUDIO))
            continue;
        AITEM item(*t);
        AddItemCopy(item);
    }
    return true;
}
