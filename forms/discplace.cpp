#include "forms/discplace.h"

#include "common/langtext.h"
#include "common/msgbox.h"
#include "platform/codepage.h"
#include "platform/hostfs.h"
#include "platform/msgbox.h"
#include "platform/userpath.h"
#include "scsi/drivelist.h"
#include "virtual/Vdcls.h"
#include "virtual/discinuse.h"
#include "virtual/vd_paths.h"

#include <vector>

namespace {

// A host file is named as the user knows it, not through a drive letter.
std::string Shown(const std::string& path)
{
    return platform::WinPathForUser(vdpaths::WinForm(path));
}

std::string HostOf(const std::string& path)
{
    std::string host;
    return vdpaths::HostForm(path, host) ? host : path;
}

// A link names the file the user means: that file is replaced, the link kept.
std::string WrittenPath(const std::string& host)
{
    platform::hostfs::EntryInfo info;
    std::string real;
    if (platform::hostfs::GetLinkInfo(host, info) && info.link && platform::hostfs::CanonicalPath(host, real))
        return real;
    return host;
}

bool fixedJapanese = false;

std::string RefusalText(const DiscClaim& claim, const std::string& file, const std::string& disc)
{
    const bool ownFile = claim.Is == DiscClaim::OwnFile;
    if (!fixedJapanese) {
        if (claim.Drive.empty())
            return LangTextF(1720, file.c_str(), disc.c_str());
        return LangTextF(ownFile ? 1721 : 1722, file.c_str(), disc.c_str(), claim.Drive.c_str());
    }
    const auto jp = [](const char* utf8) { return platform::Utf8ToAnsi(utf8); };
    std::string text = "\"" + file + jp("\" は");
    if (!claim.Drive.empty())
        text += jp("ドライブ ") + claim.Drive + jp(" の");
    text += jp("仮想ディスク \"") + disc + "\"";
    text += ownFile ? jp(" のファイルです。書き込むと仮想ディスクが壊れます。")
                    : jp(" のフォルダの中にあります。");
    return text + jp("仮想ディスクの外の場所を選んでください。");
}

// What may be a killed run's leftover stays where the file system cannot prove it so:
// the user hears where it is, and may remove it.
void TellUnproven(const std::vector<std::string>& unproven)
{
    if (unproven.size() == 1) {
        WarningBox(LangTextF(2080, Shown(unproven.front()).c_str()));
    } else if (!unproven.empty()) {
        std::string list;
        for (const std::string& left : unproven)
            list += "\n" + Shown(left);
        WarningBox(LangTextF(2081, list.c_str()));
    }
}

} // namespace

std::string DiscPlaceRefusal(const std::string& path)
{
    const std::string host = HostOf(path);
    // The program's own drive list: a second one would open and close the drives under it.
    const DiscClaim claim = ClaimOfPath(host, DriveKeeper);
    return claim ? RefusalText(claim, Shown(host), Shown(claim.Folder)) : std::string();
}

bool MayWriteOutsideDiscs(const std::string& path)
{
    const std::string refusal = DiscPlaceRefusal(path);
    if (refusal.empty())
        return true;
    ErrorBox(refusal.c_str());
    return false;
}

void UseFixedJapaneseTexts() { fixedJapanese = true; }

bool DiscNotBeingWritten(const RVQuarn& disc)
{
    const std::string drive = DriveHoldingDisc(disc.Folder(), DriveKeeper, true);
    if (drive.empty())
        return true;
    ErrorBox(LangTextF(1723, disc.DiscName().c_str(), drive.c_str()));
    return false;
}

WindowOutput::WindowOutput(const std::string& path) : path_(path), host_(HostOf(path)), staged_(WrittenPath(host_)) {}

bool WindowOutput::Ask(bool askReplace)
{
    if (!MayWriteOutsideDiscs(path_))
        return false;
    platform::hostfs::EntryInfo info;
    if (!platform::hostfs::GetInfo(host_, info))
        return true;
    const std::string file = Shown(host_);
    // Put in place, the new file would take a folder's or a device's name away.
    if (!info.regular)
        return ErrorBox(LangTextF(1921, file.c_str())), false;
    return !askReplace || MsgBox(platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2,
                                 LangTextF(1920, file.c_str())) == platform::IDYES;
}

bool WindowOutput::Begin()
{
    const bool begun = staged_.Begin();
    TellUnproven(staged_.Unproven());
    if (!begun) {
        ErrorBox(LangTextF(1922, Shown(host_).c_str()));
        return false;
    }
    work_ = vdpaths::WinForm(staged_.Work());
    return true;
}

bool WindowOutput::Commit()
{
    if (staged_.Commit())
        return true;
    staged_.Discard();
    ErrorBox(LangTextF(1923, Shown(host_).c_str()));
    return false;
}
