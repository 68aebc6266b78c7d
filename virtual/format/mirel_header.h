#pragma once
// The 4096-byte header record at the start of a disc's header file, with its 99
// track entries. Fields are kept as numbers and read and written at their offsets;
// the reserved areas are kept as read, so a header survives a round trip byte for byte.
#include "virtual/format/mirel_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One track entry (32 bytes); entry i describes track i + 1 in disc order.
struct MirelTrack {
    std::uint8_t Index = 0;      // 0: position of the entry
    std::uint8_t Mode = 0;       // 1: block mode (TRACK_AUDIO, TRACK_MODE1, ...)
    std::uint8_t Session = 0;    // 2
    std::uint8_t Number = 0;     // 3: track number 1 to 99
    std::uint32_t Offset = 0;    // 4: first stored block, or the VDAltRecord
    std::int16_t BlockSize = 0;  // 8
    std::uint8_t Storage = 0;    // 10: STORAGE_WAVE_FILE, STORAGE_ALT_FILE, or 0
    std::uint8_t Reserved11 = 0; // 11
    std::int32_t Start = 0;      // 12: first block address
    std::int32_t Count = 0;      // 16: number of blocks
    std::int16_t OldOffset = 0;  // 20: start correction of headers below version 19
    std::array<std::uint8_t, 10> Reserved22{};  // 22

    void Read(const std::uint8_t* entry);   // 32 bytes
    void Write(std::uint8_t* entry) const;  // 32 bytes
    bool IsAudio() const { return (Mode & TRACK_AUDIO) != 0; }
    std::int64_t End() const { return static_cast<std::int64_t>(Start) + Count; }
    bool operator==(const MirelTrack&) const = default;
};

class MirelHeader {
public:
    MirelHeader();                                    // cleared
    explicit MirelHeader(const std::uint8_t* buffer); // Assign of a 4096-byte image
    MirelHeader(const MirelHeader&) = default;
    MirelHeader& operator=(const MirelHeader&) = default;
    bool operator==(const MirelHeader&) const = default;

    // The header of an empty disc of the current version.
    void Clear();
    // Brings a header read from a file up to the current layout; run after every read.
    void Adjust();
    // Copies a 4096-byte image into the header and adjusts it.
    void Assign(const std::uint8_t* buffer);
    // Writes the 4096-byte image.
    void Write(std::uint8_t* buffer) const;
    std::vector<std::uint8_t> Bytes() const;

    // Reads the first 4096 bytes of the folder's header file (GetDiscInfoPath) and
    // adjusts whatever was read; true when all 4096 bytes were read.
    bool Load(const std::string& folder);

    // A header the suite can work with: a known magic, a header size of at least 4096,
    // at most 99 tracks, no block size above 2448, and, on a compressed disc, tracks in
    // the header file that lie within the block table and have one of the four block
    // sizes of the format.
    bool IsValid() const;
    // IsValid, and a version the manager is willing to mount.
    bool IsMountable() const;
    // Number of entries among the first TrackCount whose mode shares a bit with mask
    // (all of them for mask 0).
    int CountTracks(std::uint8_t mask) const;

    // End of the recorded area used when a closed disc is reopened: the end of the last
    // track, plus the run-out of a track-at-once disc. -1 for a disc without tracks.
    std::int64_t RecordedEnd() const;
    // Reopens a closed disc for recording; false (nothing changed) for a disc without tracks.
    bool OpenDisc();
    // Opens a new session on a closed one-session disc; false (nothing changed) otherwise.
    bool OpenSession();
    // Entry index of the track that holds a block address, or -1.
    int GetTrack(std::int64_t address) const;
    // Capacity of a new disc (0: the blank size), with the large flag and the split
    // exponent that go with it.
    void SetNewCapacity(std::int32_t capacity);
    // Places the optional blocks after the header in their order, sets their offsets,
    // their flags and the header size.
    void LayOutOptionalBlocks(bool accessTable, bool cdText, bool errMap, bool titles);

    bool IsCompressed() const { return (Status & DISC_COMPRESSED) != 0; }
    std::int32_t EffectiveCapacity() const { return Capacity ? Capacity : MIREL_DEFAULT_CAPACITY; }

    std::int32_t HeaderSize = 0;                   // 0
    std::array<char, 8> Magic{};                   // 4
    std::uint16_t Version = 0;                     // 12
    std::array<std::uint8_t, 2> Reserved14{};      // 14
    std::array<char, 80> Name{};                   // 16: NUL-terminated, at most 79 bytes
    std::array<std::uint8_t, 32> Reserved96{};     // 96
    std::array<std::uint8_t, 12> Reserved128{};    // 128
    std::uint16_t Status = 0;                      // 140: disc flags
    std::uint8_t SessionCount = 0;                 // 142
    std::uint8_t TrackCount = 0;                   // 143
    std::int32_t NextWritableAddress = 0;          // 144
    std::uint8_t OldCompressed = 0;                // 148: compression percentage (old compressed mark)
    std::uint8_t SplitShift = 0;                   // 149: split exponent
    std::array<std::uint8_t, 2> Reserved150{};     // 150
    std::int32_t Capacity = 0;                     // 152
    std::array<std::uint8_t, 740> Reserved156{};   // 156
    std::array<MirelTrack, MIREL_MAX_TRACKS> Tracks{};  // 896
    std::uint32_t AccessTableOffset = 0;           // 4064
    std::uint32_t CdTextOffset = 0;                // 4068
    std::uint32_t ErrMapOffset = 0;                // 4072
    std::uint32_t TitlesOffset = 0;                // 4076
    std::array<std::uint8_t, 16> Reserved4080{};   // 4080

    std::string MagicText() const { return std::string(Magic.data(), Magic.size()); }
    // The disc name, never more than 79 bytes even when the field lacks its NUL.
    std::string DiscName() const;
    // Sets the disc name, cut to 79 bytes; the rest of the field is zeroed.
    void SetDiscName(const std::string& name);

private:
    struct Zeroed {};
    explicit MirelHeader(Zeroed) {}
};

// IsValid of a 4096-byte header image.
bool IsDiscHeader(const std::uint8_t* buffer);
// Block sizes a track may store.
bool IsKnownBlockSize(int blockSize);
