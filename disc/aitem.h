#pragma once
// Audio items: each becomes one track of an audio disc, taken from a disc in a
// drive, a ".cda" track file, a wave file or a raw file of CD samples.
#include "disc/discdrive.h"
#include "disc/itemicon.h"
#include "rvl/rvlist.h"

#include <cstdint>

class CDTRACK;

enum : std::int16_t {
    AITEM_NONE = 0,
    AITEM_CDDA_TRACK = 0x101,
    AITEM_CDDA_FILE = 0x102,
    AITEM_SUBCHANNEL_TRACK = 0x104,
    AITEM_WAVE_FILE = 0x201,
    AITEM_RAW_FILE = 0x202,
    AITEM_FROM_DISC = 0x100,
};

// The drive list's answer for a drive letter; null when no drive has it.
using DiscDriveLookup = DiscDrive* (*)(char letter);
DiscDriveLookup SetDiscDriveLookup(DiscDriveLookup lookup);
DiscDrive* FindDiscDrive(char letter);

class AITEM {
public:
    AITEM();
    explicit AITEM(const CDTRACK& track);
    AITEM(const AITEM& other);
    ~AITEM();
    AITEM& operator=(const AITEM& other) { return Assign(other); }

    void Reset();
    AITEM& Assign(const AITEM& other);
    void SetFromTrack(const CDTRACK& track);
    void SetFromDrive(DiscDrive* drive, int track);
    void SetFromFile(const char* path);

    std::uint8_t OwnsTempFile = 1;
    std::int32_t Index = 0;
    std::int16_t Kind = 0;
    DiscDrive* Drive = nullptr;
    std::uint8_t BlockMode = 0x08;
    DiscIcon Icon;   // the shell's icon of a file item; empty for the others
    std::int32_t TrackNumber = 0;
    std::int32_t Start = 0;
    std::int32_t Pause = 150;
    std::int32_t Length = 0;
    std::int32_t SerialNumber = 0;
    std::uint8_t NoTrackGap = 0;
    std::uint8_t ReadableTail = 0;
    std::uint8_t ActiveTail = 0;
    char Path[260] = {};
    char TempFile[260] = {};
    char Caption[64] = {};
    char ArtistJ[192] = {};
    char ArtistE[192] = {};
    char TitleJ[192] = {};
    char TitleE[192] = {};

private:
    void Release();
    void SetCaption(DiscDrive* drive);
};

class AITEMS : public RVList<AITEM> {
public:
    AITEMS() = default;
    AITEMS(const AITEMS& other) : RVList<AITEM>() { Assign(other); }
    ~AITEMS();
    AITEMS& operator=(const AITEMS& other) { return Assign(other); }

    void Clear();
    AITEMS& Assign(const AITEMS& other);
    AITEM* AddItemCopy(const AITEM& item);
    AITEM* AddTrack(DiscDrive* drive, int track);
    AITEM* InsertItemCopy(int index, const AITEM& item);
    bool DeleteItem(int index);
    bool SwapItems(int a, int b);
    int Renumber();
    bool SetNoTrackGap(bool on);
    bool GetNoTrackGap() const;
    std::int64_t TotalBlocks(bool flag) const;
    void ApplyTrackGaps();
    bool ReadCdText(DiscDrive* drive);
    bool LoadCdTextFile(const char* path);
    bool SaveCdTextFile(const char* path) const;
    bool ReadTracksFromSubchannel(DiscDrive* drive);

    char AlbumArtistJ[192] = {};
    char AlbumArtistE[192] = {};
    char AlbumTitleJ[192] = {};
    char AlbumTitleE[192] = {};
};
