#include "tools/support/discs/discs_in_use.h"

#include "platform/adapterstart.h"
#include "platform/fs.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "tools/support/cli.h"
#include "virtual/Vdcls.h"
#include "virtual/discinuse.h"
#include "virtual/quarnd.h"

#include <optional>

namespace tool {

namespace {

// The drive that holds path, by its name ("D:", or its number while it has no
// letter), and the folder of its disc as the host names it; false when none does.
bool FindHoldingDrive(const std::string& path, const RVDriveKeeper* keeper, std::string& drive, std::string& folder)
{
    // Without the adapter no virtual drive holds anything.
    if (!platform::AdapterServing())
        return false;
    std::optional<RVDriveKeeper> own;
    if (!keeper)
        keeper = &own.emplace(RVDriveKeeper::Choose::Nothing);
    RVQuarnds list;
    AddVirtualDrives(list, *keeper);
    RVQuarnd* holder = FindDriveHolding(list, path);
    if (!holder)
        return false;
    const int letter = holder->Drive()->Letter();
    drive = letter >= 'A' && letter <= 'Z' ? std::string{static_cast<char>(letter), ':'}
                                           : "number " + std::to_string(holder->GetDriveNumber());
    if (!platform::WinToHostPath(holder->Folder(), folder))
        folder = holder->Folder();
    return true;
}

} // namespace

bool NotInDrive(const std::string& path, const RVDriveKeeper* keeper)
{
    std::string drive, folder;
    if (!FindHoldingDrive(path, keeper, drive, folder))
        return true;
    Fail(path, "is in drive " + drive + "; eject it there first");
    return false;
}

bool MayWriteOutsideDiscs(const std::string& path, const RVQuarn* reading, const std::string& readingAs,
                          const RVDriveKeeper* keeper)
{
    if (reading && DiscHoldsPath(*reading, path)) {
        Fail(path, "is a file of the disc " + readingAs + " that is read; choose a place outside the disc");
        return false;
    }
    std::string drive, folder;
    if (!FindHoldingDrive(path, keeper, drive, folder))
        return true;
    Fail(path, "is a file of the disc " + folder + " in drive " + drive + "; choose a place outside the disc");
    return false;
}

} // namespace tool
