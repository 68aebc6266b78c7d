// TFormMain: the shown and the hidden state of mirel's windows, with its run state
// and its notification-area icon.
#include "mirel/mainform.h"

#include "common/gui/logowindow.h"
#include "common/langtext.h"
#include "common/rvlog2.h"
#include "mirel/helpers.h"
#include "mirel/mountdisc.h"
#include "common/signal.h"

#include <QCursor>

namespace {

constexpr std::size_t kTipLength = 63;

} // namespace

void TFormMain::ShowWindows(bool show, bool withTopMenu)
{
    if (show) {
        delete FormLogo;
        if (FormMountDisc) {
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
    delete FormMountDisc;
    SetOwnRunStatus(RUNSTATUS_BACKGROUND);
    EnterTaskTray(true);
}

void TFormMain::PostSignal(unsigned code) { PostToSelf(WM_SUITE, code, 0); }

bool TFormMain::EnterTaskTray(bool withIcon)
{
    if (TheLog) TheLog->Print("EnterTaskTray(%p)%s\n", withIcon ? static_cast<void*>(this) : nullptr,
                              withIcon ? " Create" : " Delete");
    if (!withIcon) {
        tray_.reset();
        return true;
    }
    if (!tray_) {
        tray_ = std::make_unique<vcl::TTrayIcon>(this, "TrayIcon");
        tray_->OnDblClick = [this](vcl::TObject*) {
            if (SetCommandBusy(true, tray_.get())) {
                SetCommandBusy(false, tray_.get());
                ShowWindows(true);
            }
        };
        tray_->OnRightUp = [this](vcl::TObject*) {
            const QPoint at = QCursor::pos();
            PopupMenu->Popup(at.x(), at.y());
        };
    }
    tray_->SetIcon(windowIcon());
    tray_->SetHint(std::string(LangMacro('M')).substr(0, kTipLength));
    tray_->SetVisible(true);
    return true;
}
