/*
 * Describes a disc as a CDTRACKS list of CDTRACK records, with disc-wide counts and texts held
 * beside the tracks. The two drive readers take a DiscDrive pointer, and the plain constants name
 * the kinds stored or compared elsewhere. Tracks can be copied through Assign, while the table as
 * a whole cannot be copied.
 */
#pragma once
// Disc kinds, file-system kinds, block modes, and the track table of a disc in a drive.
#include "disc/discdrive.h"
#include "rvl/rvlist.h"

#include <cstdint>
#include <memory>

enum : std::int32_t {
    DISC_KIND_NONE = 0,
    DISC_KIND_AUDIO = 1,
    DISC_KIND_DATA = 2,
    // 0x13 and 0x23 both contain the bits of audio (1) and data (2), so a mask test for either one
    // also matches these two kinds.
    DISC_KIND_MIXED = 0x13,
    DISC_KIND_CDEXTRA = 0x23,
    DISC_KIND_PHOTOCD = 0x40,
    DISC_KIND_VIDEOCD = 0x80,
    DISC_KIND_AUDIODATA = 0x4000,
    DISC_KIND_BLANK = 0x10000,
    DISC_KIND_MAGAZINE = 0x100000,
    DISC_KIND_COPY = 0x10000000,
};

// 19 is 0x13 and 20 is 0x14, so Joliet and Romeo both carry the 0x10 long-name bit; ISO 9660 (1)
// and DOS (2) do not.
enum : std::uint8_t {
    FS_DETECT = 0,
    FS_ISO9660 = 1,
    FS_DOS = 2,
    FS_JOLIET = 19,
    FS_ROMEO = 20,
    FS_LONGNAMES = 0x10,
};

// Both Mode 2 forms keep the 0x20 bit, so masking with it finds them along with plain Mode 2.
enum : std::uint8_t {
    BLOCK_AUDIO = 0x08,
    BLOCK_AUDIO_PREEMPHASIS = 0x09,
    BLOCK_MODE1 = 0x10,
    BLOCK_MODE2 = 0x20,
    BLOCK_MODE2_FORM1 = 0x21,
    BLOCK_MODE2_FORM2 = 0x22,
};

// A leading decimal number, or the kind whose name matches exactly; 0 otherwise.
std::int32_t DiscKindFromName(const char* text);

// CDTRACK holds this type in a unique_ptr, so the track's destructor has to be defined where
// CDDIRS is complete.
class CDDIRS;

class CDTRACK {
public:
    CDTRACK();
    CDTRACK(const CDTRACK& other);
    ~CDTRACK();
    CDTRACK& operator=(const CDTRACK& other) { return Assign(other); }

    CDTRACK& Assign(const CDTRACK& other);
    CDTRACK& ReadFromDrive(DiscDrive* drive, int track);

    std::uint8_t OwnsTempFile = 1;
    std::int32_t Index = 0;
    DiscDrive* Drive = nullptr;
    std::int32_t Session = 0;
    std::int32_t TrackNumber = 0;
    std::uint8_t TocBlockMode = 0;
    std::uint8_t BlockMode = 0;
    std::int32_t BlockSize = 0;
    std::int32_t Pregap = 0;
    std::int32_t Start = 0;
    std::int32_t Length = 0;
    std::int32_t GapAfter = 0;
    std::int32_t UnreadableTail = 0;
    std::int32_t RawReadSize = 0;
    std::uint8_t ReadableTail = 0;
    std::uint8_t ActiveTail = 0;
    std::uint8_t FoundBySubchannel = 0;
    // Sole ownership rules out a memberwise copy, so copying a track has to go through the
    // written-out Assign.
    std::unique_ptr<CDDIRS> DirCache;
    char Isrc[16] = {};
    char TempFile[260] = {};
    char TitleJ[192] = {};
    char TitleE[192] = {};
    char PerformerJ[192] = {};
    char PerformerE[192] = {};
};

class CDTRACKS : public RVList<CDTRACK> {
public:
    CDTRACKS() = default;
    CDTRACKS(const CDTRACKS&) = delete;
    CDTRACKS& operator=(const CDTRACKS&) = delete;
    ~CDTRACKS();

    void Clear();
    void Recount();
    CDTRACK* AddTrack();
    CDTRACK* AddTrackCopy(const CDTRACK& track);
    bool DeleteTrack(int index);
    CDTRACK* LastTrack() const;
    std::int64_t TotalLength(int mask) const;
    bool SaveCdTextFile(const char* path) const;
    bool ReadTracksFromSubchannel(DiscDrive* drive);

    DiscDrive* Drive = nullptr;
    std::int32_t Sessions = 0;
    std::int32_t AudioTracks = 0;
    std::int32_t DataTracks = 0;
    std::uint8_t HasPregap = 0;
    std::uint8_t DiscClosed = 0;
    std::int32_t DiscKind = 0;
    std::int32_t LastSessionStart = 0;
    char VolumeName[36] = {};
    char Mcn[16] = {};
    char AlbumTitleJ[192] = {};
    char AlbumTitleE[192] = {};
    char AlbumPerformerJ[192] = {};
    char AlbumPerformerE[192] = {};
};

// Sub-channel text of a track (format 3, ISRC) or of the disc (format 2, media
// catalogue number) into a fixed array; false when the drive reports none.
bool ReadSubChannelText(DiscDrive* drive, int format, int track, char* text, int size);
