// TFormMountDisc: the keys of the window and of its two lists, what a mouse press in
// a list allows (dragging a loaded drive or a disc in no drive), the drags between the
// lists, and the splitter between the panes.
#include "mirel/mountdisc.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/signal.h"
#include "mirel/mainform.h"
#include "mirel/netmedia.h"
#include "platform/msgbox.h"
#include "rvl/gui/rvwin.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <QMouseEvent>
#include <QPalette>

#include <algorithm>
#include <cstdio>

namespace {

// Turns key, mouse and drag events into calls of the form's menu handlers and drop methods.
// ConnectKeysAndMouse has to run first: it binds the handlers and installs the event filter that
// brings the splitter's events to SplitterEvent. A mouse press in a list sets that list's drag
// mode, the drag-over handler then accepts or refuses the source, and the drop handler passes on
// the source list and the row under the pointer. splitterHeld_ carries a splitter drag from press
// to release.
constexpr vcl::Word kF4 = vcl::VK_F1 + 3;
// Function keys have consecutive codes, so F11 lies ten above F1: 112 + 10 = 122.
constexpr vcl::Word kF11 = vcl::VK_F1 + 10;
constexpr vcl::Word kF12 = vcl::VK_F1 + 11;
// The splitter keeps this much of each pane.
constexpr int kDrivePaneMin = 50;
constexpr int kRackPaneMin = 100;

} // namespace

void TFormMountDisc::ConnectKeysAndMouse()
{
    OnKeyDown = vcl::Bind(this, &TFormMountDisc::FormKeyDown);
    ListViewDisc->OnKeyDown = vcl::Bind(this, &TFormMountDisc::ListViewDiscKeyDown);
    ListViewDrive->OnKeyDown = vcl::Bind(this, &TFormMountDisc::ListViewDriveKeyDown);
    ListViewDrive->OnMouseDown = vcl::Bind(this, &TFormMountDisc::ListViewDriveMouseDown);
    ListViewDisc->OnMouseDown = vcl::Bind(this, &TFormMountDisc::ListViewDiscMouseDown);
    // The rack starts out draggable, and a press on a selected row sets the mode anew in
    // ListViewDiscMouseDown. The drive list gets no mode here, because ListViewDriveMouseDown sets
    // it.
    ListViewDisc->SetDragMode(vcl::dmAutomatic);
    // Both lists take drags from either list.
    for (vcl::TListView* list : {ListViewDrive, ListViewDisc})
        list->OnDragOver = [this, list = list](vcl::TObject*, vcl::TObject* source, int, int, bool& accept) {
            accept = source == ListViewDisc || source == ListViewDrive;
            // The rack takes discs from the network media window, never linked folders.
            if (FormNetMedia && source == FormNetMedia->ListViewMediaItem && list == ListViewDisc) {
                vcl::TListItem* item = FormNetMedia->ListViewMediaItem->Selected();
                // The count is tested before column 1 is read, so a row with fewer than two
                // sub-items is refused rather than indexed past its end.
                accept = item && item->SubItems().Count() > 1 && item->SubItems()[1] != LangText(822);
            }
        };
    // The cast holds because the drag-over handler accepts list views only. The target is null
    // when the drop hits no row, and the drop methods test for that.
    ListViewDrive->OnDragDrop = [this](vcl::TObject*, vcl::TObject* source, int, int) {
        ListViewDriveDragDrop(static_cast<vcl::TListView*>(source), ListViewDrive->DropTarget());
    };
    ListViewDisc->OnDragDrop = [this](vcl::TObject*, vcl::TObject* source, int, int) {
        ListViewDiscDragDrop(static_cast<vcl::TListView*>(source), ListViewDisc->DropTarget());
    };
    PanelSplitter->setCursor(Qt::SplitHCursor);
    // A plain Qt child widget does not paint its own background. Without this the black set in the
    // palette during a drag would not show.
    PanelSplitter->setAutoFillBackground(true);
    PanelSplitter->installEventFilter(this);
}

// Setting key to 0 marks it as handled, so it goes no further.
void TFormMountDisc::FormKeyDown(vcl::TObject*, vcl::Word& key, vcl::TShiftState shift)
{
    // The shift state can also hold mouse button bits. Masking them off lets the tests below
    // compare for an exact set of modifiers, so Ctrl+Alt+F4 does not also match Ctrl+F4.
    const vcl::TShiftState mods = shift & (vcl::ssShift | vcl::ssCtrl | vcl::ssAlt);
    if (key == kF4 && mods == (vcl::ssCtrl | vcl::ssAlt)) {
        key = 0;
        // The short circuit skips the question when the development check is true. Otherwise
        // Cancel is the default button, so a stray Enter does not end the application.
        if (RVIsDevelopmentIdeRunning() ||
            MsgBoxF(platform::MB_OKCANCEL | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2, LangText(978),
                    LangMacro('M')) == platform::IDOK)
            MenuFileExitApplicationClick(MenuFileExitApplication);
    } else if (key == kF4 && mods == vcl::ssCtrl) {
        key = 0;
        MenuFileExitClick(MenuFileExit);
    } else if (key == vcl::VK_F5 && mods == 0) {
        key = 0;
        MenuViewUpdateClick(MenuViewUpdate);
    } else if (key == kF11 && mods == 0) {
        key = 0;
        SetWindowState(WindowState() == vcl::wsNormal ? vcl::wsMaximized : vcl::wsNormal);
    } else if (key == kF12 && mods == 0 && FormNetMedia && (CustomMode || FormNetMedia->isVisible())) {
        // Outside CustomMode the key only brings forward a window that is already visible; it does
        // not open a hidden one.
        key = 0;
        FormNetMedia->Show();
        FormNetMedia->raise();
        FormNetMedia->activateWindow();
        FormNetMedia->SetActiveControl(FormNetMedia->ListViewMediaItem);
    }
}

void TFormMountDisc::ListViewDiscKeyDown(vcl::TObject*, vcl::Word& key, vcl::TShiftState shift)
{
    const vcl::TShiftState mods = shift & (vcl::ssShift | vcl::ssCtrl | vcl::ssAlt);
    // Delete is swallowed whatever the modifiers are, but only plain Delete and Shift+Delete do
    // anything. Ctrl+Delete has no effect.
    if (key == vcl::VK_DELETE) {
        key = 0;
        if (mods == vcl::ssShift) MenuFileDeleteClick(MenuFileDelete);
        else if (mods == 0) MenuEditUnmountRackClick(MenuEditUnmountRack);
    } else if (key == 'A' && mods == vcl::ssCtrl) {
        MenuEditAllSelectClick(MenuEditAllSelect);
    } else if (key == 'Z' && mods == vcl::ssCtrl) {
        MenuEditUndoClick(MenuEditUndo);
    } else if (key == vcl::VK_RETURN && mods == 0) {
        MenuOperationStartClick(MenuOperationStart);
    }
}

void TFormMountDisc::ListViewDriveKeyDown(vcl::TObject*, vcl::Word& key, vcl::TShiftState shift)
{
    const vcl::TShiftState mods = shift & (vcl::ssShift | vcl::ssCtrl | vcl::ssAlt);
    if (key == vcl::VK_RIGHT && mods == vcl::ssAlt) MenuOperationEjectClick(MenuOperationEject);
    else if (key == vcl::VK_RETURN && mods == 0) AutoPlaySelected(nullptr);
}

void TFormMountDisc::ListViewDriveMouseDown(vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int x, int y)
{
    vcl::TListItem* item = ListViewDrive->GetItemAt(x, y);
    // A press on empty space or on an unselected row leaves the drag mode as the last press set
    // it.
    RVQuarnd* drive = item && item->Selected() ? DriveOfItem(item) : nullptr;
    if (!drive) return;
    if (drive->IsBusy()) {
        // Manual mode keeps this press from starting a drag of a busy drive.
        ListViewDrive->SetDragMode(vcl::dmManual);
        item->SetSelected(false);
        ErrorBox(LangText(1139));
    } else if (drive->WaitLoaded(0)) {
        ShowNavi(LangText(548));
        ListViewDrive->SetDragMode(vcl::dmAutomatic);
    } else {
        ShowNavi(LangText(547));
        ListViewDrive->SetDragMode(vcl::dmManual);
    }
}

void TFormMountDisc::ListViewDiscMouseDown(vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int x, int y)
{
    vcl::TListItem* item = ListViewDisc->GetItemAt(x, y);
    if (!item || !item->Selected()) return;
    ShowNavi(LangText(547));
    // A disc in a drive is ejected by dragging the drive, not the disc.
    RVQuarn* disc = RecordOfItem(item);
    const bool inDrive = disc && FormMain && FormMain->Drives().FindByDisc(disc);
    ListViewDisc->SetDragMode(inDrive ? vcl::dmManual : vcl::dmAutomatic);
    EnableControls(true);
}

void TFormMountDisc::MenuEditAllSelectClick(vcl::TObject*)
{
    ListViewDisc->EndEdit(false);
    vcl::TListItems& items = ListViewDisc->Items();
    for (int i = 0; i < items.Count(); ++i) items[i]->SetSelected(true);
    // Gives the keyboard a starting row when no row has the focus yet; an existing focus stays
    // where it is.
    if (items.Count() > 0 && !ListViewDisc->ItemFocused()) items[0]->SetFocused(true);
    EnableControls(true);
}

void TFormMountDisc::MenuFileExitClick(vcl::TObject*) { Close(); }

void TFormMountDisc::MenuFileExitApplicationClick(vcl::TObject*)
{
    Close();
    if (FormMain) FormMain->PostSignal(SUITE_CLOSE);
}

// Returns null when the active control is neither list, so callers must test the result.
vcl::TListView* TFormMountDisc::FocusedList() const
{
    if (ActiveControl() == ListViewDisc) return ListViewDisc;
    if (ActiveControl() == ListViewDrive) return ListViewDrive;
    return nullptr;
}

bool TFormMountDisc::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the event from reaching the splitter itself; events that SplitterEvent
    // leaves alone take the form's normal path.
    if (watched == PanelSplitter && SplitterEvent(event)) return true;
    return vcl::TForm::eventFilter(watched, event);
}

// Pressed, the splitter turns black and follows the mouse within its limits; released,
// the drive pane takes its place.
bool TFormMountDisc::SplitterEvent(QEvent* event)
{
    auto place = [this](QMouseEvent* mouse) {
        // Global coordinates are used because the splitter moves under the pointer, which would
        // shift positions measured from the splitter itself.
        const int x = PanelMain->mapFromGlobal(mouse->globalPosition().toPoint()).x();
        const int lo = PanelDrive->x() + kDrivePaneMin;
        // With the drive pane at 0 and a width of 800 the range is 50 to 700. At a width of 120
        // the upper limit would be 20, so it is raised to 50: std::clamp needs a low bound not
        // above the high one.
        const int hi = std::max(lo, PanelMain->width() - kRackPaneMin);
        PanelSplitter->move(std::clamp(x, lo, hi), PanelSplitter->y());
    };
    QPalette colours = PanelSplitter->palette();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        splitterHeld_ = true;
        colours.setColor(QPalette::Window, Qt::black);
        PanelSplitter->setPalette(colours);
        place(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseMove:
        if (splitterHeld_) place(static_cast<QMouseEvent*>(event));
        return splitterHeld_;
    case QEvent::MouseButtonRelease:
        if (!splitterHeld_) return false;
        splitterHeld_ = false;
        place(static_cast<QMouseEvent*>(event));
        // The pane is resized only on release; until then just the splitter moves. A splitter at
        // 300 with the pane at 0 gives a width of 300, and the clamp keeps it from falling below
        // 50.
        PanelDrive->setFixedWidth(PanelSplitter->x() - PanelDrive->x());
        PanelSplitter->setPalette(QPalette());
        return true;
    // Qt sends the second press of a double click as this event. Consuming it starts no drag, and
    // the release that follows finds splitterHeld_ false.
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}
