// TFormMountDisc: the commands that start the writers and the exchange program. The
// window hides while a writer takes the screen and comes back when the start fails.
#include "mirel/mountdisc.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/signal.h"
#include "mirel/mainform.h"
#include "scsi/drives.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <cstdio>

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
    // The network media window is not built, so it was never visible.
    WriteSettingInt("FormNetMediaVisible", 0);
    if (FindOstrelWindow(0)) {
        // ostrel shows the disc manager again when it ends.
        Close();
        PostToOstrels(WM_SUITE, SUITE_SHOW_MIREL_ON_EXIT, 0);
        return;
    }
    if (!SetBusy(true, sender)) return;
    EnableControls(false);
    std::string argument;
    if (CustomMode) {
        char part[40];
        if (RVQuarn* disc = DiscOfItem(ListViewDisc->Selected())) {
            std::snprintf(part, sizeof part, " Mode=%s", CdTypeName(disc->GetCdType()));
            argument += part;
        }
        if (RVQuarnd* drive = DriveOfItem(ListViewDrive->Selected())) {
            std::snprintf(part, sizeof part, " Drive=%04X", drive->Drive()->DeviceId);
            argument += part;
        }
    }
    StartWriterHidden(argument);
    SetBusy(false, sender);
    EnableControls(true);
}

void TFormMountDisc::MenuSpecialDiscCopierClick(vcl::TObject* sender)
{
    if (FindOstrelWindow(0)) {
        ErrorBox(LangText(545));
        return;
    }
    if (!SetBusy(true, sender)) return;
    WriteSettingInt("FormNetMediaVisible", 0);
    EnableControls(false);
    std::string argument = "Mode=Copy";
    if (RVQuarnd* drive = DriveOfItem(ListViewDrive->Selected())) {
        char part[24];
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
    Timer->SetEnabled(false);
    // A program chosen in the launcher starts once the launcher has gone.
    const int code = LaunchCode;
    LaunchCode = 0;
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
