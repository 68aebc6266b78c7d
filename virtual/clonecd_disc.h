#pragma once
// A disc made from a CloneCD image: the image's raw 2352-byte sectors become a closed
// one-session disc whose data tracks follow the header, its read-error map and its
// catalogue and ISRC block in the header file, and whose audio tracks are wave files.
#include "virtual/ccd_control.h"
#include "virtual/format/mirel_header.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// Bytes of the header file before the first data track: the header, the read-error
// map and the catalogue and ISRC block.
inline constexpr std::uint32_t CLONECD_HEADER_AREA = MIREL_HEADER_SIZE + ERRMAP_BYTES + TITLES_BYTES;

// What a conversion has got through, in bytes of the image; read by another thread
// while it runs (for a display only). Total is the image's size (0xFFFFFFFF from 4 GiB).
struct CloneCdProgress {
    std::atomic<std::uint32_t> Total{0};
    std::atomic<std::uint32_t> Done{0};
};

// The header of the disc: the track entries from the control file's indexes and the
// image's blocks. A track ends where the next one's pregap (its INDEX 0) begins, or at
// its INDEX 1 when the control file gives no pregap, so gapless audio loses nothing;
// the last track ends with the image. Fails, leaving the header as it was, with
// UnknownMode, IndexOutOfOrder or ImageShorterThanDisc.
CloneCdFault LayOutCloneCdDisc(const CcdControl& control, std::int32_t blocks, const std::string& name,
                               MirelHeader& header);

// Whether a name (in the system code page) can be a disc's: one folder name of at most
// 79 bytes, without control characters or \ / : * ? " < > |, neither "." nor "..", not
// ending in a dot or blank.
CloneCdFault CheckCloneCdDiscName(const std::string& name);
bool IsDiscNameChar(unsigned char c);

// The control file, or another companion of an image: the image's path with the
// extension replaced, found ignoring case; the path as written when there is none.
std::string CloneCdCompanion(const std::string& image, const char* extension);

// Writes the disc named name into folder (an existing, empty folder; host paths) from
// the image and its control file beside it. Asks stop between pieces and stops with
// Cancelled. Leaves what it wrote on failure: the caller removes the folder.
CloneCdFault ConvertCloneCdImage(const std::string& image, const std::string& folder, const std::string& name,
                                 CloneCdProgress& progress, const std::function<bool()>& stop = {});
