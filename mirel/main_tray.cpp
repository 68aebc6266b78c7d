// TFormMain: the notification-area icon, its clicks and its menu. While a writer runs
// the icon offers nothing but the reason; the menu starts the writers and pellix.
#include "mirel/mainform.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "common/signal.h"
#include "mirel/helpers.h"
#include "mirel/reportsettings.h"
#include "mirel/selectdisc.h"
#include "rvl/gui/rvwin.h"

#include <QCursor>

namespace {

// Longest hint given to the icon; substr cuts a longer text and leaves a shorter one whole.
constexpr std::size_t kTipLength = 63;

// The box that says which writer keeps the icon from opening anything; 0 when none.
int WriterRunningText()
{
    // The order matters when both mutexes exist: the answer is then 131.
    if (platform::MutexExists(LangText(28))) return 131;
    if (platform::MutexExists(LangText(29))) return 132;
    return 0;
}

} // namespace

// Can be called again at any time: with true it reuses an existing icon and only refreshes its
// picture and hint, with false it does nothing more when the icon is already gone. The result is
// true on every path.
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
        tray_->OnDblClick = [this](vcl::TObject*) { TrayIconClick(TrayDblClick); };
        tray_->OnRightDown = [this](vcl::TObject*) { TrayIconClick(TrayRightDown); };
        tray_->OnRightUp = [this](vcl::TObject*) { TrayIconClick(TrayRightUp); };
    }
    tray_->SetIcon(windowIcon());
    tray_->SetHint(std::string(LangMacro('M')).substr(0, kTipLength));
    tray_->SetVisible(true);
    return true;
}

void TFormMain::TrayIconClick(TrayClick click)
{
    // The flag only keeps the click out of a running command: showing the windows
    // takes the icon away.
    vcl::TTrayIcon* tray = tray_.get();
    if (!SetCommandBusy(true, tray)) return;
    SetCommandBusy(false, tray);
    const int refusal = WriterRunningText();
    if (click == TrayRightDown) {
        // Only the first writer's mutex counts here, not refusal, so the form still comes forward
        // while the other writer runs alone.
        if (!platform::MutexExists(LangText(28))) raise();
    } else if (click == TrayDblClick && FormSelectDisc) {
        // Tested before refusal, so a double click reaches an open chooser even while a writer
        // runs.
        FormSelectDisc->raise();
    } else if (refusal) {
        // Reached by a double click without a chooser and by the release of the right button,
        // which then gets this box instead of the menu.
        ErrorBox(LangText(refusal));
    } else if (click == TrayDblClick) {
        ShowWindows(true);
    } else {
        // An open chooser is closed before the menu, whose commands start other windows and
        // programs, appears.
        if (FormSelectDisc) FormSelectDisc->Close();
        const QPoint at = QCursor::pos();
        PopupMenu->Popup(at.x(), at.y());
    }
}

void TFormMain::ConnectTrayMenu()
{
    PopupMenu->OnPopup = vcl::Bind(this, &TFormMain::PopupMenuPopup);
    MenuHalverd->OnClick = [this](vcl::TObject*) { ShowWindows(true, false); };
    MenuLurven->OnClick = [this](vcl::TObject*) { StartLurven(""); };
    // Starts the same program as MenuOstrel; only the argument differs.
    MenuDiscCopier->OnClick = [this](vcl::TObject*) { StartOstrel("Mode=Copy"); };
    MenuOstrel->OnClick = [this](vcl::TObject*) { StartOstrel(""); };
    MenuPellixXfer->OnClick = [this](vcl::TObject*) { StartPellix(""); };
    MenuNetConfig->OnClick = vcl::Bind(this, &TFormMain::MenuConfigMediainfoClick);
    MenuExit->OnClick = [this](vcl::TObject*) { Close(); };
    MenuDebug->OnClick = [this](vcl::TObject*) { RunReportSettings(this); };
}

void TFormMain::PopupMenuPopup(vcl::TObject*)
{
    for (int i = 0; i < PopupMenu->Items()->Count(); ++i) {
        vcl::TMenuItem* item = PopupMenu->Items()->Items(i);
        item->SetVisible(true);
        // Separators have no handler and stay enabled by their caption; an item without a handler
        // is greyed.
        item->SetEnabled(item->Caption() == "-" || item->OnClick);
    }
    // These two exceptions must follow the loop, which has just enabled and shown every item.
    MenuOstrel->SetEnabled(!FindOstrelWindow(0));
    MenuDebug->SetVisible(DevelopmentMode || RVIsDevelopmentIdeRunning());
}
