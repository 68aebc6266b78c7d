#pragma once
// CD-TEXT of a disc or project: an English block (language 0x09, character code
// 0x01) and a Japanese block (0x69, 0x80), each with album and per-track title and
// performer; the 18-byte packs a recorder writes and a drive reads back.
#include "disc/discdrive.h"
#include "rvl/rvlist.h"
#include "rvl/rvstr.h"

#include <cstdint>
#include <memory>
#include <vector>

class AITEMS;
class CDTRACKS;

enum : std::uint32_t {
    CDTEXT_OK = 0,
    CDTEXT_TOO_LONG = 0x2000F002,
    CDTEXT_STRING_TOO_LONG = 0x2000F003,
    CDTEXT_TRACK_COUNT = 0x2000F004,
    CDTEXT_NO_ALBUM_TITLE = 0x2000F005,
    CDTEXT_NO_ALBUM_PERFORMER = 0x2000F006,
    CDTEXT_NO_TITLE = 0x2000F007,
    CDTEXT_NO_PERFORMER = 0x2000F008,
};

enum : int {
    CDTEXT_PACK = 18,
    CDTEXT_MAX_STRING = 160,
    CDTEXT_MAX_TOTAL = 6000,
    CDTEXT_MAX_TRACKS = 99,
    CDTEXT_BLOCK_PACKS = 256,     // sequence numbers of one block are one byte
    CDTEXT_BUFFER = 0x8000,
    CDTEXT_READ_BUFFER = 0x4000,
};

// Fills bytes 16-17 of a pack with the inverted CRC-16 (0x1021) of bytes 0-15.
void CdTextPackCrc(std::uint8_t* pack, int bytes = 16);

class CDTEXTITEM {
public:
    RVStr Title;
    RVStr Performer;
};

class CDTEXT {
public:
    CDTEXT();
    CDTEXT(const CDTEXT& other);
    explicit CDTEXT(const AITEMS& items);
    explicit CDTEXT(const CDTRACKS& tracks);
    ~CDTEXT();
    CDTEXT& operator=(const CDTEXT& other) { return Assign(other); }

    void Init();
    void Clear();
    void TrimTexts();
    int TrackCount() const;
    void SetTrackCount(int n);
    bool Normalize();
    std::uint32_t Validate(int tracks) const;
    // Whether every text of a present block fits the character code it is written in.
    bool Encodable() const;
    bool ReadFromDrive(DiscDrive* drive);
    // Decodes a READ TOC format 5 reply (header included) for a disc of the given
    // tracks; isData(i) says whether track i + 1 is a data track.
    bool ReadFromReply(const std::uint8_t* reply, int size, int discTracks, const std::vector<bool>& dataTracks);
    const std::uint8_t* GetPacks(int* length = nullptr);
    // size: in, the buffer's room (0x4000 for raw packs, 0x8000 for encoding when
    // null); out, the bytes written. False when the packs do not fit.
    bool BuildPacks(std::uint8_t* buffer, int* size);
    CDTEXT& Assign(const CDTEXT& other);
    bool Equals(const CDTEXT& other) const;
    bool Differs(const CDTEXT& other) const { return !Equals(other); }
    void FromTracks(const CDTRACKS& tracks);
    void FromAudioItems(const AITEMS& items);
    void ToTracks(CDTRACKS& tracks) const;
    void ToAudioItems(AITEMS& items) const;
    bool HasNoEnglish() const { return !EnglishPresent; }
    bool HasNoJapanese() const { return !JapanesePresent; }
    bool IsEmpty() const { return !EnglishPresent && !JapanesePresent; }
    bool SaveToFile(const char* path) const;
    bool LoadFromFile(const char* path);

    // Splits NUL-separated strings; empty strings after the last non-empty one go.
    static std::vector<std::string> SplitTexts(const std::uint8_t* data, int bytes);

    std::unique_ptr<std::uint8_t[]> RawPacks;
    std::int32_t RawLength = 0;
    std::uint8_t EnglishPresent = 0;
    std::uint8_t JapanesePresent = 0;
    RVStr AlbumTitleE;
    RVStr AlbumPerformerE;
    RVStr AlbumTitleJ;
    RVStr AlbumPerformerJ;
    RVList<CDTEXTITEM> TracksE;
    RVList<CDTEXTITEM> TracksJ;

private:
    bool Present(bool japanese) const;
};
