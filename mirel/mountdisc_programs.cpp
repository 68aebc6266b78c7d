// TFormMountDisc: the commands that start the writers and the exchange program. The
// window hides while a writer takes the screen and comes back when the start fails.
#include "mirel/mountdisc.h"
#include "mirel/netmedia.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/signal.h"
#include "mirel/launchers.h"
#include "mirel/mainform.h"
#include "platform/msgbox.h"
#include "scsi/drives.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <cstdio>

namespace {

constexpr std::uint16_t kDiscAtOnce = 0x04;
constexpr std::int32_t kBlankKind = 0x10000;
// Beyond this many used blocks a disc has no room for another session.
constexpr int kSessionRoomLimit = 330000;

} // namespace

// Hide comes first and is undone only when StartOstrel reports failure. FormMountDisc is compared
// with this after the call, since the global may no longer name this window by then; in that case
// nothing is shown again.
void TFormMountDisc::StartWriterHidden(const std::string& argument)
{
    Hide();
    if (!FormMain->StartOstrel(argument) && FormMountDisc == this) {
        Show();
        raise();
    }
}

void TFormMountDisc::MenuSpecialOstrelClick(vcl::TObject* sender)
{
    WriteSettingInt("FormNetMediaVisible", FormNetMedia && FormNetMedia->isVisible() ? 1 : 0);
    if (FindOstrelWindow(0)) {
        // ostrel shows the disc manager again when it ends.
        Close();
        PostToOstrels(WM_SUITE, SUITE_SHOW_MIREL_ON_EXIT, 0);
        return;
    }
    // SetBusy is the guard against a second command. When it refuses, the click does nothing; once
    // it succeeds, the code below must reach SetBusy(false, sender).
    if (!SetBusy(true, sender)) return;
    EnableControls(false);
    std::string argument;
    // A refusal the user was told of starts nothing: the box asked for another disc.
    const bool refused = CustomMode && !OstrelArgument(argument);
    if (!refused) StartWriterHidden(argument);
    SetBusy(false, sender);
    EnableControls(true);
}

// Tries three cases in order: a ready virtual recorder, another loaded and ready drive, and last
// the bare selections of the two lists. The first two replace the argument, the last appends to
// it. False comes back only after an error box, so the caller can stay silent.
bool TFormMountDisc::OstrelArgument(std::string& argument)
{
    char part[40];
    RVQuarnd* drive = DriveOfItem(ListViewDrive->Selected());
    RVDrive* unit = drive ? drive->Drive() : nullptr;
    if (unit && unit->IsVirtualRecorder() && unit->IsReady(0)) {
        RVQuarn* disc = drive->MountedDisc();
        const std::int32_t kind = disc ? disc->GetCdType() : 0;
        // A virtual recorder takes kinds 0 to 3 and the blank kind. Kind 0x13 is refused here,
        // though the other drives below accept it as a source.
        if ((disc && (disc->Status & kDiscAtOnce)) || (kind > 3 && kind != kBlankKind)) {
            ErrorBox(LangText(966));
            return false;
        }
        if (unit->GetUsedBlocks() > kSessionRoomLimit) {
            ErrorBox(LangText(965));
            return false;
        }
        // Cancel only skips OpenDisc; the argument is still built and the start goes on.
        if (unit->IsDiscClosed() && MsgBox(platform::MB_OKCANCEL | platform::MB_ICONQUESTION, LangText(523)) == platform::IDOK)
            FormMain->OpenDisc(disc);
        std::snprintf(part, sizeof part, "Mode=%s", CdTypeName(kind));
        argument = part;
        return true;
    }
    if (unit && drive->WaitLoaded(0) && unit->IsReady(0)) {
        const std::int32_t kind = drive->MountedDisc()->GetCdType();
        // The low two bits decide for a source drive: 0x13 & 3 is 3 and passes, 0x40 & 3 is 0 and
        // is refused unless the kind is the blank one.
        if (!(kind & 3) && kind != kBlankKind) {
            ErrorBox(LangText(967));
            return false;
        }
        std::snprintf(part, sizeof part, "Mode=%s SrcDrive=%04X", CdTypeName(kind), unit->DeviceId);
        argument = part;
        return true;
    }
    // With no usable drive, each selection adds its own part. Neither selected leaves the argument
    // empty, which still counts as success.
    if (RVQuarn* disc = DiscOfItem(ListViewDisc->Selected())) {
        std::snprintf(part, sizeof part, " Mode=%s", CdTypeName(disc->GetCdType()));
        argument += part;
    }
    if (drive) {
        std::snprintf(part, sizeof part, " Drive=%04X", unit->DeviceId);
        argument += part;
    }
    return true;
}

void TFormMountDisc::MenuSpecialDiscCopierClick(vcl::TObject* sender)
{
    if (FindOstrelWindow(0)) {
        ErrorBox(LangText(545));
        return;
    }
    if (!SetBusy(true, sender)) return;
    WriteSettingInt("FormNetMediaVisible", FormNetMedia && FormNetMedia->isVisible() ? 1 : 0);
    EnableControls(false);
    std::string argument = "Mode=Copy";
    if (RVQuarnd* drive = DriveOfItem(ListViewDrive->Selected())) {
        char part[24];
        // The device number is written as at least four hex digits, so 259 becomes "
        // SrcDrive=0103".
        std::snprintf(part, sizeof part, " SrcDrive=%04X", drive->Drive()->DeviceId);
        argument += part;
    }
    StartWriterHidden(argument);
    EnableControls(true);
    SetBusy(false, sender);
}

void TFormMountDisc::MenuSpecialLurvenClick(vcl::TObject*) { FormMain->StartLurven(""); }

void TFormMountDisc::MenuSpecialPellixXferClick(vcl::TObject*) { FormMain->StartPellix(""); }

void TFormMountDisc::TimerTimer(vcl::TObject*)
{
    // The timer is off while a command runs, so a message box opened by that command cannot let
    // another tick in.
    Timer->SetEnabled(false);
    // A program chosen in the launcher starts once the launcher has gone.
    const int code = FormTopMenu ? 0 : LaunchCode;
    // Cleared before the command, so one launcher choice runs once. While FormTopMenu exists, code
    // is 0 and LaunchCode waits for a later tick.
    if (code) LaunchCode = 0;
    switch (code) {
    case 1: MenuSpecialOstrelClick(MenuSpecialOstrel); break;
    case 2: MenuSpecialLurvenClick(MenuSpecialLurven); break;
    case 3: MenuSpecialDiscCopierClick(MenuSpecialDiscCopier); break;
    case 4: MenuSpecialPellixXferClick(MenuSpecialPellixXfer); break;
    default: break;
    }
    Timer->SetTag(Timer->Tag() + 1);
    Timer->SetEnabled(true);
}
