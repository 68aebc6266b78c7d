#pragma once
// The Windows CD player's title file ("%windir%\cdplayer.ini"): a section per disc,
// named by its serial number in hexadecimal, with the artist and the track titles
// (key n for track n + 1).
#include <cstdint>
#include <string>

// What the file knows of a track; false when it knows nothing (or there is no file).
bool ReadCdPlayerTitles(std::uint32_t serial, int track, std::string& artist, std::string& title);
