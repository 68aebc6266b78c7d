#pragma once
// Discs the virtual drives hold, as the tools must leave them: a disc folder in a
// drive is not moved, replaced or removed, and a disc a drive is being written on is
// not exported or copied while it is not whole. What the drives hold is asked of the
// drives themselves (their records), so that a disc another program loaded counts too.
// Where an output may go is asked of the disc rule through MayWriteFile.
#include <string>

class RVDriveKeeper;

namespace tool {

// Whether the disc folder path (or a file of a disc) may be changed: false, after a
// message naming the drive, when a virtual drive holds it. keeper: the program's
// drive list, or null to make one for the question.
bool NotInDrive(const std::string& path, const RVDriveKeeper* keeper = nullptr);

// Whether the disc at path may be read whole (exported, copied): false, after a
// message naming the drive, while another program writes on a drive that holds it.
bool NotBeingWritten(const std::string& path, const RVDriveKeeper* keeper = nullptr);

} // namespace tool
