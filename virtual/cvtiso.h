#pragma once
// Saving a one-track data disc as an ISO image: the 2048 bytes of user data of each
// block, whichever size the disc stores its blocks in. A disc that cannot give a
// true image is refused before anything is written, and an export that fails or is
// cancelled leaves no file (an image it was to replace stays as it was).
#include <cstdint>
#include <functional>
#include <string>

class MirelHeader;
class RVQuarn;

enum IsoExportResult : int {
    ISO_DONE = 0,
    ISO_NOT_ONE_TRACK = 1,     // not exactly one track
    ISO_TRACK_IN_FILE = 2,     // the track's data lies in a file of its own
    ISO_NOT_PLAIN_DATA = 3,    // audio, Mode 2 formless or Form 2, or an unknown block size
    ISO_NO_SPACE = 4,          // the image does not fit on the target's disk
    ISO_READ_FAILED = 5,
    ISO_WRITE_FAILED = 6,      // the file cannot be made, or grows past what its disk allows
    ISO_CANCELLED = 7,
};

// Where the user data lies in a stored block of this mode and size; -1 when the
// block holds no 2048 bytes of user data.
int IsoUserDataOffset(std::uint8_t mode, int blockSize);
// Whether the disc can be exported, and why not.
IsoExportResult CheckIsoExport(const MirelHeader& header);

// progress hears the percentage after each run of blocks and returns false to cancel.
using IsoProgress = std::function<bool(int percent)>;
// Writes the image to imagePath (host form).
IsoExportResult ExportIsoImage(RVQuarn& disc, const std::string& imagePath, const IsoProgress& progress = {});
