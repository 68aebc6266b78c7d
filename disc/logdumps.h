#pragma once
// The program log's dumps of the disc model: the records of a directory extent and
// of a path table as the readers see them, the track list and its CD-TEXT.
#include <cstdint>

class RVLog2;
class CDTRACKS;
class CDTEXT;

// fileSystem: 1 ISO 9660, 2 DOS, 19 Joliet, 20 Romeo (names are UCS-2 for Joliet).
void DumpDirectory(RVLog2& log, int fileSystem, const std::uint8_t* data, int size);
void DumpPathTable(RVLog2& log, int fileSystem, const std::uint8_t* data, int size);
void DumpTrackList(RVLog2& log, const CDTRACKS& tracks);
void DumpCdText(RVLog2& log, const CDTEXT& text);
