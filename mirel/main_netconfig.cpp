// The main form's network media settings command: the tray menu's item, the disc
// window's command and the suite's request all run it.
#include "mirel/mainform.h"

#include "mediainfo/mediainfo.h"
#include "mirel/helpers.h"
#include "mirel/mountdisc.h"
#include "mirel/netconfig.h"
#include "mirel/netmedia.h"
#include "platform/vcl/application.h"
#include "rvl/rvsys.h"

void TFormMain::MenuConfigMediainfoClick(vcl::TObject*)
{
    EnterTaskTray(false);
    SetOwnRunStatus(RUNSTATUS_ACTIVE);
    bool ok = false;
    std::string folder;
    {
        TFormNetConfig form(this);
        ok = form.Execute();
        folder = form.EditMediainfo->Text();
    }
    if (ok && mediaInfo_) {
        RVSetCursor hourglass(vcl::crHourGlass);
        if (folder.empty()) {
            mediaInfo_->Clear();
            if (FormNetMedia) FormNetMedia->Hide();
        } else if (mediaInfo_->Load(folder) && FormNetMedia && FormNetMedia->isVisible()) {
            FormNetMedia->UpdateDisc();
        }
    }
    if (FormMountDisc) FormMountDisc->EnableControls(true);
    if (FormMountDisc) return;
    EnterTaskTray(true);
    SetOwnRunStatus(RUNSTATUS_BACKGROUND);
}
