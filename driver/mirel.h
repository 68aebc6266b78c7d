#pragma once
// The drive's image of the loaded disc: the header as the drive keeps it (its own
// blank and upgrade rules), the disc folder, the catalogue and ISRC block, the
// unreadable-block map and the read-time table.
#include "virtual/format/mirel_header.h"
#include "virtual/format/vd_err_map.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace driver {

class Mirel : public MirelHeader {
public:
    static constexpr std::size_t TitlesBytes = 1600;
    static constexpr std::size_t ReadTimeBytes = 360000;

    Mirel();

    // The header of an empty disc of the current version, and nothing beside it.
    void Clear();
    // A blank disc: name, version and capacity kept.
    void Blank();
    // Brings a header read from a file up to the drive's layout: the format's upgrade
    // of old versions, then track indexes, wave storage of audio tracks, the large
    // flag and the capacity defaults.
    void Adjust();
    // Takes a 4096-byte header image as read from the file and adjusts it.
    void Assign(const std::uint8_t* buffer);

    bool IsTrackAtOnce() const { return !(Status & DISC_AT_ONCE); }
    bool IsDiscAtOnce() const { return (Status & DISC_AT_ONCE) && !(Status & DISC_SESSION_AT_ONCE); }
    bool IsBlank() const { return NextWritableAddress == MIREL_BLANK_NEXT_WRITABLE; }
    bool IsClosed() const { return (Status & DISC_CLOSED) != 0; }
    bool IsDvd() const;
    std::int64_t GetBlockCount() const;
    // Reopens a closed disc for a new session; false, nothing changed, for a disc
    // written at once, with an open session, or without tracks.
    bool OpenDisc();
    // Reopens the last session; refused as OpenDisc.
    bool OpenSession();

    // Entries in use, never more than the table holds.
    int UsedTracks() const { return TrackCount < MIREL_MAX_TRACKS ? TrackCount : MIREL_MAX_TRACKS; }

    std::string Path;
    std::array<std::uint8_t, TitlesBytes> Titles{};
    VDErrMap ErrMap;
    std::unique_ptr<std::uint8_t[]> ReadTime;

private:
    void ClearHeader();
    void BlankHeader();
};

} // namespace driver
