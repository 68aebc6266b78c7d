#pragma once
// The disc analysis written into the program log: the drive's addresses and sizes,
// the track table a read-information thread makes, and the dumps of the TOC and the
// PMA. The main window's analysis commands and the disc analysis window both write it.
#include "disc/disckind.h"

#include <cstdint>

class RVDrive;

class DiscAnalysis {
public:
    explicit DiscAnalysis(RVDrive* drive) : drive_(drive) {}

    // Reads everything (the track table while the status window shows progressText
    // with the tracks read and their count); TOC formats 0 and 1 are read with the
    // sizes given. False when the drive has no disc.
    bool Read(int toc0Bytes, int toc1Bytes, int progressText);
    // The heading lines, their names padded to width columns, and the track table.
    void WriteSummary(int width) const;

    int NextSessionAddress = -1;
    int NextTrackAddress = -1;
    int UsedBlocks = -1;
    int FreeBlocks = -1;
    std::uint8_t Toc0[4096] = {};
    std::uint8_t Toc1[128] = {};
    std::uint8_t Toc2[5449] = {};
    std::uint8_t Toc3[5449] = {};
    std::uint8_t Pma[4096] = {};
    CDTRACKS Tracks;

private:
    RVDrive* drive_;
};
