// TFormMain: the shown and the hidden state of mirel's windows, with its run state
// and its notification-area icon; a waiting chooser or blank disc dialog is brought
// forward instead of the disc window.
#include "mirel/mainform.h"
#include "platform/vcl/heldbox.h"

#include "forms/logowindow.h"
#include "common/langtext.h"
#include "common/rvlog2.h"
#include "mirel/helpers.h"
#include "mirel/makeblank.h"
#include "mirel/mountdisc.h"
#include "mirel/selectdisc.h"
#include "common/signal.h"

#include "platform/clock.h"

void TFormMain::ShowWindows(bool show, bool withTopMenu)
{
    if (show) {
        delete FormLogo;
        vcl::TForm* waiting = FormMakeBlank ? static_cast<vcl::TForm*>(FormMakeBlank) : FormSelectDisc;
        if (!FormMountDisc && waiting) {
            // A flicker of the run state tells a writer waiting for it that mirel answered.
            SetOwnRunStatus(RUNSTATUS_ACTIVE);
            platform::Sleep(300);
            SetOwnRunStatus(RUNSTATUS_BACKGROUND);
            platform::Sleep(300);
            waiting->raise();
        } else if (FormMountDisc) {
            FormMountDisc->Show();
            FormMountDisc->raise();
        } else {
            FormMountDisc = new TFormMountDisc(this);
            FormMountDisc->Open(withTopMenu);
        }
        SetOwnRunStatus(RUNSTATUS_ACTIVE);
        EnterTaskTray(false);
        return;
    }
    vcl::FreeForm(FormMountDisc);
    SetOwnRunStatus(RUNSTATUS_BACKGROUND);
    EnterTaskTray(true);
}

void TFormMain::PostSignal(unsigned code) { PostToSelf(WM_SUITE, code, 0); }
