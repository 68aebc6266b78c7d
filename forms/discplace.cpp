#include "forms/discplace.h"

#include "common/langtext.h"
#include "common/msgbox.h"
#include "platform/userpath.h"
#include "scsi/drivelist.h"
#include "virtual/Vdcls.h"
#include "virtual/discinuse.h"
#include "virtual/vd_paths.h"

namespace {

// A host file is named as the user knows it, not through a drive letter.
std::string Shown(const std::string& path)
{
    return platform::WinPathForUser(vdpaths::WinForm(path));
}

} // namespace

bool MayWriteOutsideDiscs(const std::string& path)
{
    std::string host;
    if (!vdpaths::HostForm(path, host))
        host = path;
    // The program's own drive list: a second one would open and close the drives under it.
    const DiscClaim claim = ClaimOfPath(host, DriveKeeper);
    if (!claim)
        return true;
    const std::string file = Shown(host), disc = Shown(claim.Folder);
    if (claim.Drive.empty())
        ErrorBox(LangTextF(1720, file.c_str(), disc.c_str()));
    else
        ErrorBox(LangTextF(claim.Is == DiscClaim::OwnFile ? 1721 : 1722, file.c_str(), disc.c_str(),
                           claim.Drive.c_str()));
    return false;
}

bool DiscNotBeingWritten(const RVQuarn& disc)
{
    const std::string drive = DriveHoldingDisc(disc.Folder(), DriveKeeper, true);
    if (drive.empty())
        return true;
    ErrorBox(LangTextF(1723, disc.DiscName().c_str(), drive.c_str()));
    return false;
}
