/*
 * Turns the drives' answer about a disc into a yes or no: an empty drive name from
 * DriveHoldingDisc lets the caller go on, and any other goes into a message through Fail before
 * false comes back.
 */
#include "tools/support/discs/discs_in_use.h"

#include "tools/support/cli.h"
#include "virtual/discinuse.h"

namespace tool {

bool NotInDrive(const std::string& path, const RVDriveKeeper* keeper)
{
    const std::string drive = DriveHoldingDisc(path, keeper);
    if (drive.empty())
        return true;
    Fail(path, "is in drive " + drive + "; eject it there first");
    return false;
}

bool NotBeingWritten(const std::string& path, const RVDriveKeeper* keeper)
{
    const std::string drive = DriveHoldingDisc(path, keeper, true);
    if (drive.empty())
        return true;
    Fail(path, "is being written in drive " + drive + " by another program; it is not whole until the writing ends");
    return false;
}

} // namespace tool
