#pragma once
// The disc analysis written into the program log: the drive's addresses and sizes,
// the track table a read-information thread makes, and the dumps of the TOC and the
// PMA. The main window's analysis commands and the disc analysis window both write it,
// and show the lines they wrote.
#include "disc/disckind.h"

#include <cstdint>
#include <functional>
#include <string>

class RVDrive;
class RVLog2;

// Runs write on the program log (without one, on a log that keeps no file) and gives
// back the lines it wrote there.
std::string CaptureReport(const std::function<void(RVLog2&)>& write);

class DiscAnalysis {
public:
    explicit DiscAnalysis(RVDrive* drive) : drive_(drive) {}

    // Reads everything (the track table while the status window shows progressText
    // with the tracks read and their count); TOC formats 0 and 1 are read with the
    // sizes given. False when the drive has no disc.
    bool Read(int toc0Bytes, int toc1Bytes, int progressText);
    // The heading lines, their names padded to width columns, and the track table.
    void WriteSummary(RVLog2& log, int width) const;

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
