// The main window's commands while a disc copy is open: they go to the copy
// controller in front of the handlers of the other kinds.
#include "ostrel/formmain.h"

#include "common/projectsettings.h"
#include "ostrel/unitcopy.h"

namespace {

// A copy handler in front of a control's earlier one; guarded ones run inside the
// main window's operation guard.
template <class Control, class Action>
void Chain(TFormMain& form, Control* control, bool guarded, Action action)
{
    const TNotifyEvent earlier = control->OnClick;
    control->OnClick = [&form, earlier, guarded, action](TObject* sender) {
        if (ProjectMode != KIND_COPY || !UnitCopy) {
            if (earlier)
                earlier(sender);
            return;
        }
        if (guarded && !form.OperationGuard(true, sender))
            return;
        const bool followUp = action(*UnitCopy);
        if (guarded)
            form.OperationGuard(false, sender);
        form.UpdateControls(true);
        // Track images just read are written at once.
        if (followUp && form.MenuWriteDisc->OnClick)
            form.MenuWriteDisc->OnClick(form.MenuWriteDisc);
    };
}

} // namespace

void BindCopyHandlers(TFormMain& form)
{
    const auto write = [&form](TUnitCopy& unit) {
        if (!form.CanStartWrite())
            return false;
        form.SpdBtnWrite->SetEnabled(false);
        unit.WriteDisc();
        form.SpdBtnWrite->SetEnabled(true);
        return false;
    };
    for (TMenuItem* item : {form.MenuWriteDisc, form.PopupMenuWrite2})
        Chain(form, item, true, write);
    for (TMenuItem* item : {form.MenuTrackCopyToFile, form.PopupMenuWrite1})
        Chain(form, item, true, [](TUnitCopy& unit) { return unit.TrackCopyToFile(); });
    Chain(form, form.MenuRefresh, true, [](TUnitCopy& unit) { return !unit.Refresh(); });
    Chain(form, form.MenuEditCdText, false, [](TUnitCopy& unit) {
        unit.EditCdText();
        return false;
    });
    // The write button offers both: reading into track images and writing.
    Chain(form, form.SpdBtnWrite, false, [&form](TUnitCopy& unit) {
        form.PopupMenuWrite1->SetEnabled(!OnTheFlyMode && unit.Tracks.Count() > 0);
        form.PopupMenuWrite2->SetEnabled(form.MenuWriteDisc->Enabled());
        form.PopupMenuWrite->Popup(form.PanelToolBar->Left() + form.x() + form.SpdBtnWrite->Left() + 4,
                                   form.PanelToolBar->Top() + form.y() + form.PanelToolBar->Height() + 40);
        return false;
    });
    form.ComboBoxSrcDrive->OnChange = [&form](TObject* sender) {
        if (!UnitCopy || !form.OperationGuard(true, sender))
            return;
        UnitCopy->SourceDriveClick();
        form.OperationGuard(false, sender);
        form.UpdateControls(true);
    };
}
