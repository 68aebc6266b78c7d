#pragma once
// The drive table of this computer: which host folder each drive letter stands for,
// and what kind of drive it is. Kept in $HALVERD_MACHINE/drives, one drive a line:
//   <letter>:<TAB><type><TAB><host folder>[<TAB><volume label>]
// with the types fixed, removable, cdrom, remote and ramdisk; an empty folder is a
// drive without a medium. Without the file the table is C: (fixed,
// $HALVERD_MACHINE/c, created when first used) and Z: (fixed, "/").
#include "platform/winerror.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum : unsigned {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

struct DriveEntry {
    char letter = 0;        // 'A'..'Z'
    unsigned type = DRIVE_FIXED;
    std::string folder;     // host folder, empty when no medium is present
    std::string label;      // the medium's volume label, empty for none
};

// The table in letter order.
std::vector<DriveEntry> ListDrives();
// The drive table's file, replaced whole on every change.
std::string DriveTablePath();
bool LookupDrive(char letter, DriveEntry& entry);
// Adds or replaces a letter. The folder must be absolute (or empty) and the label on
// one line; false with ERROR_INVALID_PARAMETER otherwise.
bool SetDrive(char letter, unsigned type, const std::string& hostFolder, const std::string& label = {});
// Removes a letter; false with ERROR_PATH_NOT_FOUND when it is not in the table.
bool RemoveDrive(char letter);
// Removes the table's file and lock when the table says no more than no file does.
bool RemoveDefaultDriveTable();

// Bit 0 for A: ... bit 25 for Z:.
DWORD GetLogicalDrives();
// "X:\", "X:" or "\\SRV\share\" (DRIVE_REMOTE); an empty root means the current
// drive; DRIVE_NO_ROOT_DIR for a letter that is not in the table.
unsigned GetDriveType(std::string_view root);

} // namespace platform
