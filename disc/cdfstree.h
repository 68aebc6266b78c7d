#pragma once
// What the system's CD file system shows of a disc: the ISO 9660 tree of its last
// session (Joliet names where the disc has them), or, on a disc without one, its
// audio tracks as TrackNN.cda files.
#include "disc/discdrive.h"
#include "platform/cdfs.h"

#include <cstdint>
#include <memory>
#include <string>

// The 44-byte RIFF "CDDA" file of an audio track: its number, start and length.
std::string CdaFileBytes(int track, std::int32_t start, std::int32_t length, std::uint32_t serial);

// Reads the disc in drive (its TOC and directories) into tree; its files will be
// read through reader. False when the disc has neither a readable file system nor
// audio tracks: the tree is then an empty root and why says what was found;
// *unreadable (when given) tells a disc whose blocks the drive would not read (a
// recorder in the middle of a recording) from a disc without a file system.
bool ReadCdTree(DiscDrive* drive, std::shared_ptr<platform::cdfs::BlockReader> reader,
                platform::cdfs::Tree& tree, std::string& why, bool* unreadable = nullptr);
