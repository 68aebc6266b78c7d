/*
 * Manages a disc header in memory, and the data kept beside it, through emptying, loading and
 * reopening. Clear wipes everything and Blank only part of the header; both rebuild the track
 * table through BlankHeader, while Assign loads a header image and leaves the data beside it
 * alone. Each of these runs Adjust on the new header, which fills in fields the other methods
 * read. OpenDisc and OpenSession move NextWritableAddress past the last used track.
 */
#include "driver/mirel.h"

#include <cstring>

namespace driver {

Mirel::Mirel() { Clear(); }

void Mirel::ClearHeader()
{
    HeaderSize = 0;
    Magic.fill(0);
    Version = 0;
    Reserved14.fill(0);
    Name.fill(0);
    Reserved96.fill(0);
    Reserved128.fill(0);
    Status = 0;
    SessionCount = 0;
    TrackCount = 0;
    NextWritableAddress = 0;
    OldCompressed = 0;
    SplitShift = 0;
    Reserved150.fill(0);
    Capacity = 0;
    Reserved156.fill(0);
    Tracks.fill(MirelTrack{});
    AccessTableOffset = CdTextOffset = ErrMapOffset = TitlesOffset = 0;
    Reserved4080.fill(0);
    std::memcpy(Magic.data(), MIREL_MAGIC, Magic.size());
    // BlankHeader leaves Version alone and ends in Adjust, which upgrades by version, so the
    // current one must be set before the call.
    Version = MIREL_VERSION;
    BlankHeader();
}

void Mirel::BlankHeader()
{
    HeaderSize = MIREL_HEADER_SIZE;
    std::memcpy(Magic.data(), MIREL_MAGIC, Magic.size());
    Status = 0;
    SessionCount = 0;
    TrackCount = 0;
    OldCompressed = 0;
    NextWritableAddress = MIREL_BLANK_NEXT_WRITABLE;
    for (int i = 0; i < MIREL_MAX_TRACKS; ++i) {
        Tracks[i] = MirelTrack{};
        Tracks[i].Index = static_cast<std::uint8_t>(i);
        Tracks[i].Number = static_cast<std::uint8_t>(i + 1);
    }
    Adjust();
}

void Mirel::Adjust()
{
    // Versions below 27: the format's own upgrade (old start corrections, reserved
    // bytes, the block offsets); it raises them to 27.
    MirelHeader::Adjust();
    for (int i = 0; i < MIREL_MAX_TRACKS; ++i) {
        MirelTrack& t = Tracks[i];
        t.Index = static_cast<std::uint8_t>(i);
        if (t.Mode & TRACK_AUDIO)
            t.Storage |= STORAGE_WAVE_FILE;
        if (t.End() > MIREL_LARGE_BLOCKS)
            Status |= DISC_LARGE;
    }
    // Comes before the two tests below, so that a missing capacity is judged by its default.
    if (Capacity == 0)
        Capacity = MIREL_DEFAULT_CAPACITY;
    if (SplitShift == 0 && Capacity >= MIREL_LARGE_BLOCKS)
        SplitShift = 19;
    if (Capacity > MIREL_LARGE_BLOCKS)
        Status |= DISC_LARGE;
}

void Mirel::Assign(const std::uint8_t* buffer)
{
    MirelHeader::Assign(buffer);
    Adjust();
}

void Mirel::Clear()
{
    ClearHeader();
    Path.clear();
    Titles.fill(0);
    ErrMap.clear();
    ReadTime.reset();
}

void Mirel::Blank()
{
    BlankHeader();
    Path.clear();
    Titles.fill(0);
    ErrMap.clear();
    ReadTime.reset();
}

// A large disc counts at once; otherwise it takes a split shift and a used track with
// STORAGE_ALT_FILE but not STORAGE_WAVE_FILE.
bool Mirel::IsDvd() const
{
    if (Status & DISC_LARGE)
        return true;
    if (SplitShift == 0)
        return false;
    for (int i = 0; i < UsedTracks(); ++i)
        if ((Tracks[i].Storage & STORAGE_ALT_FILE) && !(Tracks[i].Storage & STORAGE_WAVE_FILE))
            return true;
    return false;
}

std::int64_t Mirel::GetBlockCount() const
{
    std::int64_t count = 0;
    for (int i = 0; i < UsedTracks(); ++i)
        count += Tracks[i].Count;
    return count;
}

bool Mirel::OpenDisc()
{
    if ((Status & (DISC_SESSION_OPEN | DISC_AT_ONCE)) || UsedTracks() == 0)
        return false;
    const MirelTrack& last = Tracks[UsedTracks() - 1];
    // SessionCount keeps its value here and decides the gap: exactly 1 takes the first gap, any
    // other count the later one.
    std::int64_t next = last.End() + MIREL_TAO_RUN_OUT +
                        (SessionCount == 1 ? MIREL_REOPEN_GAP_FIRST : MIREL_REOPEN_GAP_LATER);
    NextWritableAddress = static_cast<std::int32_t>(next);
    Status &= static_cast<std::uint16_t>(~DISC_CLOSED);
    return true;
}

bool Mirel::OpenSession()
{
    if ((Status & (DISC_SESSION_OPEN | DISC_AT_ONCE)) || UsedTracks() == 0)
        return false;
    const MirelTrack& last = Tracks[UsedTracks() - 1];
    NextWritableAddress = static_cast<std::int32_t>(last.End() + MIREL_TAO_RUN_OUT);
    // The last session is open again, so it leaves the count; a count of 0 stays 0.
    if (SessionCount > 0)
        --SessionCount;
    Status = static_cast<std::uint16_t>((Status | DISC_SESSION_OPEN) & ~DISC_CLOSED);
    return true;
}

} // namespace driver
