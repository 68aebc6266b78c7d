// The main window's audio panel: the commands the data panel's handlers also serve
// go to the audio project's controller while an audio project is open; its own
// source drive box, source list, keys and drops.
#include "ostrel/formmain.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/settings.h"
#include "common/utility.h"
#include "ostrel/formgapctrl.h"
#include "ostrel/unitaudio.h"

namespace {

// The audio controller's work inside the operation guard; false when the command is
// not the audio part's (the earlier handler then runs).
template <class Action>
bool AudioGuarded(TFormMain& form, TObject* sender, Action action)
{
    // Answering false before the guard is touched leaves the click whole for the earlier handler,
    // which takes the guard itself if it needs it.
    if (!form.AudioListInUse())
        return false;
    // A refused guard still counts as handled. With false here, Chain would run the earlier
    // handler and a command meant for the audio list could reach the data list.
    if (!form.OperationGuard(true, sender))
        return true;
    action(*UnitAudio);
    form.OperationGuard(false, sender);
    form.UpdateControls(true);
    return true;
}

// An audio handler in front of a control's earlier one.
template <class Control, class Action>
void Chain(TFormMain& form, Control* control, Action action)
{
    // The handler set so far is captured here, so the control must already have the one it is to
    // fall back on. Assigning OnClick anew later would drop the audio part.
    const TNotifyEvent earlier = control->OnClick;
    control->OnClick = [&form, earlier, action](TObject* sender) {
        if (!AudioGuarded(form, sender, action) && earlier)
            earlier(sender);
    };
}

} // namespace

void TFormMain::BindAudioHandlers()
{
    for (TMenuItem* item : {MenuEditUp, puMenuRightUp, PopupMenuUpDown1})
        Chain(*this, item, [](TUnitAudio& unit) { unit.MoveUp(); });
    for (TMenuItem* item : {MenuEditDown, puMenuRightDown, PopupMenuUpDown2})
        Chain(*this, item, [](TUnitAudio& unit) { unit.MoveDown(); });
    for (TMenuItem* item : {MenuEditDelete, puMenuRightDelete, PopupMenuDelete1})
        Chain(*this, item, [this](TUnitAudio& unit) {
            // The disc state is shown after the deletion and still inside the guard; AudioGuarded
            // updates the controls once this returns.
            unit.DeleteSelected();
            ShowDiscState();
        });
    for (TMenuItem* item : {MenuSortName, puMenuRightSortData})
        Chain(*this, item, [](TUnitAudio& unit) { unit.SortByName(); });
    Chain(*this, puMenuLeftAppendItem, [](TUnitAudio& unit) { unit.AppendFromSource(); });
    Chain(*this, puMenuLeftAppendFile, [](TUnitAudio& unit) { unit.AppendFiles(); });
    const TNotifyEvent leftPopup = PopupMenuLeft->OnPopup;
    PopupMenuLeft->OnPopup = [this, leftPopup](TObject* sender) {
        // The earlier handler goes first because it hides and disables the append items; the audio
        // controller then sets them for its own list. The other way round its choice would be
        // lost.
        if (leftPopup)
            leftPopup(sender);
        if (AudioListInUse())
            UnitAudio->UpdateSourcePopup();
    };
    // Not guarded: the gaps change nothing on the disc.
    const TNotifyEvent gaps = [](TObject*) {
        if (!UnitAudio)
            return;
        TFormGapCtrl dialog(nullptr);
        // Only a confirmed dialog marks the project as modified and redraws the tracks; a
        // cancelled one leaves both alone.
        if (dialog.Execute()) {
            ProjectModified = true;
            UnitAudio->UpdateTrackList();
        }
    };
    MenuEditCdText->OnClick = [](TObject*) {
        if (UnitAudio)
            UnitAudio->EditCdText(true);
    };
    puMenuRightInputCdtext->OnClick = [](TObject*) {
        if (UnitAudio)
            UnitAudio->EditCdText(false);
    };
    MenuEditGapCtrl->OnClick = gaps;
    puMenuRightGapCtrl->OnClick = gaps;
    ComboBoxDrive->OnChange = [](TObject*) {
        if (UnitAudio)
            UnitAudio->SourceDriveChange();
    };
    ListViewSrcTracks->OnDblClick = [this](TObject*) {
        if (!UnitAudio || !ListViewSrcTracks->Enabled())
            return;
        // While the list is disabled, the test above turns away a further double click, so the
        // tracks are not read or added twice at the same time.
        ListViewSrcTracks->SetEnabled(false);
        // The first double click on an empty list reads the source. Once tracks are there it adds
        // them, in custom mode only, at the end: with 5 items the position passed is 5, one past
        // the last index.
        if (UnitAudio->SourceTracks.Count() == 0)
            UnitAudio->ReadSourceTracks(true);
        else if (CustomMode)
            UnitAudio->DropSourceTracks(UnitAudio->Items.Count());
        ListViewSrcTracks->SetEnabled(true);
    };
    ListViewSrcTracks->SetDragMode(dmAutomatic);
    HoldMainteWhileDragging(*ListViewSrcTracks);
    ListViewTracks->OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) {
        if (UnitAudio)
            UnitAudio->TracksMouseDown();
    };
    ListViewTracks->OnDragOver = [](TObject*, TObject* source, int, int, bool& accept) {
        // Without an audio project accept becomes false, so the drag is refused.
        accept = UnitAudio && UnitAudio->TracksDragOver(source);
    };
    ListViewTracks->OnDragDrop = [](TObject*, TObject* source, int, int) {
        if (UnitAudio)
            UnitAudio->TracksDragDrop(source);
    };
    ListViewTracks->OnKeyDown = [this](TObject*, Word& key, TShiftState shift) {
        if (UnitAudio && UnitAudio->TracksKeyDown(key, shift)) {
            // A zero key marks the stroke as used up, as in the VCL; a key the controller does not
            // take keeps its value.
            key = 0;
            UpdateEditMenus(true);
        }
    };
}
