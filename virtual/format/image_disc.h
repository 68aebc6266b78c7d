#pragma once
// A disc made from an image of 2048-byte blocks (an ISO image): closed, one session,
// one Mode 1 track whose blocks follow the header in the header file.
#include "virtual/format/disc_folder.h"
#include "virtual/format/mirel_header.h"

#include <cstdint>
#include <functional>
#include <string>

// The file itself is a disc's header file (its first bytes are a valid header),
// whatever its name: it may pass for an image by its size, but it is none.
bool IsDiscHeaderFile(const std::string& path);

// The header of such a disc of blocks blocks, named name.
MirelHeader ImageDiscHeader(const std::string& name, std::int32_t blocks);

// Makes folder (and its missing parents) such a disc holding the image file, named
// after the folder; its header file is written whole, over any there was. Fails with:
//   an image that cannot be read: VDERR_UNREACHABLE (image);
//   an image that is empty, not whole 2048-byte blocks or a disc's header file:
//   VDERR_NOT_A_DISC (image);
//   a folder that cannot be made: VDERR_ACCESS_DENIED (folder);
//   a header file that cannot be written: VDERR_HEADER_WRITE (header file).
// progress, when given, hears the bytes of the image copied so far after each run.
using ImageCopyProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;
bool MakeImageDisc(const std::string& folder, const std::string& imageFile, DiscError& error,
                   const ImageCopyProgress& progress = {});
