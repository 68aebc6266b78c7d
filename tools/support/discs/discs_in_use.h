#pragma once
// Discs the virtual drives hold, as the tools must leave them: a disc folder in a
// drive is not written into, moved, replaced or removed, and no read writes its
// output over the disc it reads. What the drives hold is asked of the drives
// themselves (their records), so that a disc another program loaded counts too.
#include <string>

class RVDriveKeeper;
class RVQuarn;

namespace tool {

// Whether the disc folder path (or a file of a disc) may be changed: false, after a
// message naming the drive, when a virtual drive holds it. keeper: the program's
// drive list, or null to make one for the question.
bool NotInDrive(const std::string& path, const RVDriveKeeper* keeper = nullptr);

// Whether path may take an output: false, after a message naming the disc, when it is
// a file of the disc being read (reading, null for none; shown as readingAs) or of a
// disc a virtual drive holds. --force does not change this: the output would destroy
// the disc it is made from, or one a drive serves.
bool MayWriteOutsideDiscs(const std::string& path, const RVQuarn* reading, const std::string& readingAs,
                          const RVDriveKeeper* keeper = nullptr);

} // namespace tool
