// The main window's commands that are more than a forward: writing and the test
// write with their checks, refresh, default settings, delete all, the opening of the
// Edit and Operation menus and of the pop-ups, the tool bar's pop-up buttons, CD-TEXT
// files and the track image.
#include "ostrel/formmain.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/settings.h"
#include "common/signal.h"
#include "common/utility.h"
#include "disc/cdtext.h"
#include "forms/shellopen.h"
#include "ostrel/formdataitem.h"
#include "ostrel/units.h"
#include "platform/msgbox.h"
#include "platform/userpath.h"
#include "platform/vcl/dropfiles.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <cstring>

namespace {

bool Has(std::int32_t kind, std::int32_t bit) { return (kind & bit) != 0; }

// The controller's menu rules of the current kind.
void ControllerMenus(bool enabled)
{
    // Mixed and extra discs share one controller. A kind whose controller does not exist changes
    // no menu item.
    switch (ProjectMode) {
    case KIND_DATA: if (UnitData) UnitData->UpdateMenus(enabled); break;
    case KIND_AUDIO: if (UnitAudio) UnitAudio->UpdateMenus(enabled); break;
    case KIND_MIXED:
    case KIND_EXTRA: if (UnitExtraMix) UnitExtraMix->UpdateMenus(enabled); break;
    case KIND_COPY: if (UnitCopy) UnitCopy->UpdateMenus(enabled); break;
    }
}

// No drive counts as an unlocked tray, and in VirtualRecorder as not virtual, so callers need no
// null test of their own.
bool TrayLocked() { return CurrentDrive && CurrentDrive->GetTrayState() == TRAY_LOCKED; }

bool VirtualRecorder() { return CurrentDrive && CurrentDrive->IsVirtualRecorder(); }

// The selected data item, or null.
DITEM* SelectedDataItem(TFormMain& form)
{
    TListItem* row = form.ListViewItems->Selected();
    // A row stands for the item of the same index. The bound keeps a row beyond the items, when
    // list and project differ in length, from being looked up.
    if (!UnitData || !row || row->Index() >= UnitData->Items.Count())
        return nullptr;
    return UnitData->Items.Item(row->Index());
}

} // namespace

void TFormMain::BindWriteCommands()
{
    for (TMenuItem* item : {MenuWriteDisc, PopupMenuWrite2})
        item->OnClick = Bind(this, &TFormMain::MenuWriteDiscClick);
    SpdBtnWrite->OnClick = [this](TObject* sender) {
        // A copy has two ways to write, so the button offers them in a pop-up; the other kinds
        // start the write at once.
        if (ProjectMode == KIND_COPY)
            PopupAtButton(PopupMenuWrite, SpdBtnWrite);
        else
            MenuWriteDiscClick(sender);
    };
    MenuRefresh->OnClick = Bind(this, &TFormMain::MenuRefreshClick);
    // The button takes over the menu item's handler as it is now, so the menu item has to be bound
    // first.
    SpdBtnUpdate->OnClick = MenuRefresh->OnClick;
    for (TMenuItem* item : {MenuTrackCopyToFile, PopupMenuWrite1})
        item->OnClick = Bind(this, &TFormMain::MenuTrackCopyToFileClick);
}

void TFormMain::BindCommands()
{
    BindDrives();
    for (TMenuItem* item : {MenuEditDeleteAll, PopupMenuDelete2})
        item->OnClick = Bind(this, &TFormMain::MenuEditDeleteAllClick);
    MenuConfigDefault->OnClick = Bind(this, &TFormMain::MenuConfigDefaultClick);
    PopupMenuConfig1->OnClick = MenuConfigDefault->OnClick;
    MenuEdit->OnClick = Bind(this, &TFormMain::MenuEditClick);
    MenuOperation->OnClick = Bind(this, &TFormMain::MenuOperationClick);
    MenuEditSelectAll->OnClick = Bind(this, &TFormMain::MenuEditSelectAllClick);
    for (TMenuItem* item : {MenuOpeOpenItem, puMenuRightOpen})
        item->OnClick = Bind(this, &TFormMain::MenuOpeOpenItemClick);
    MenuFileLoadCdText->OnClick = Bind(this, &TFormMain::MenuFileLoadCdTextClick);
    MenuFileSaveCdText->OnClick = Bind(this, &TFormMain::MenuFileSaveCdTextClick);
    MenuFileSelectImage->OnClick = Bind(this, &TFormMain::MenuFileSelectImageClick);
    MenuFontSelect->OnClick = Bind(this, &TFormMain::MenuFontSelectClick);
    MenuLoadSrcMirel->OnClick = Bind(this, &TFormMain::MenuLoadSrcMirelClick);

    SpdBtnUpDown->OnClick = [this](TObject*) { PopupAtButton(PopupMenuUpDown, SpdBtnUpDown); };
    SpdBtnDelete->OnClick = [this](TObject*) { PopupAtButton(PopupMenuDelete, SpdBtnDelete); };
    SpdBtnOpenSave->OnClick = [this](TObject*) { PopupAtButton(PopupMenuOpenSave, SpdBtnOpenSave); };
    SpdBtnConfig->OnClick = [this](TObject*) { PopupAtButton(PopupMenuConfig, SpdBtnConfig); };
    SpdBtnEject->OnClick = [this](TObject* sender) {
        // The button acts directly only in custom mode with an unlocked tray: a virtual drive gets
        // the load command, another one the door command. Otherwise the pop-up opens, and its own
        // rules decide what can be chosen.
        if (!CustomMode || TrayLocked())
            PopupAtButton(PopupMenuEject, SpdBtnEject);
        else if (CurrentDrive && CurrentDrive->IsVirtualDrive())
            MenuLoadMirelClick(sender);
        else
            MenuDoorActionClick(sender);
    };
    PopupMenuOpenSave->OnPopup = [this](TObject*) {
        for (TMenuItem* item : {MenuFileNew, MenuFileOpen, MenuFileSaveAs, PopupMenuOpenSave1, PopupMenuOpenSave2,
                                PopupMenuOpenSave4})
            item->SetEnabled(true);
        MenuFileSave->SetEnabled(ProjectModified);
        PopupMenuOpenSave3->SetEnabled(ProjectModified);
    };
    PopupMenuUpDown->OnPopup = [this](TObject*) {
        // The pop-up copies the state of the main menu's items, so the rule for moving is kept in
        // one place. The delete pop-up below does the same.
        PopupMenuUpDown1->SetEnabled(MenuEditUp->Enabled());
        PopupMenuUpDown2->SetEnabled(MenuEditDown->Enabled());
    };
    PopupMenuDelete->OnPopup = [this](TObject*) {
        PopupMenuDelete1->SetEnabled(MenuEditDelete->Enabled());
        PopupMenuDelete2->SetEnabled(MenuEditDeleteAll->Enabled());
    };
    PopupMenuEject->OnPopup = [this](TObject*) {
        // At most one of the two items is enabled: the first needs a drive that is not a virtual
        // recorder, the second needs one and its window as well. A locked tray disables both.
        PopupMenuEject1->SetEnabled(!TrayLocked() && !VirtualRecorder());
        PopupMenuEject2->SetEnabled(!TrayLocked() && VirtualRecorder() && FindMirelWindow() != nullptr);
    };
    PopupMenuWrite->OnPopup = [this](TObject*) {
        // The first item needs tracks in the copy and on-the-fly mode switched off, the same mode
        // test as for the track image command in the Operation menu.
        PopupMenuWrite1->SetEnabled(!OnTheFlyMode && UnitCopy && UnitCopy->Tracks.Count() > 0);
        PopupMenuWrite2->SetEnabled(MenuWriteDisc->Enabled());
    };
    PopupMenuConfig->OnPopup = [this](TObject*) {
        PopupMenuConfig1->SetEnabled(true);
        PopupMenuConfig2->SetEnabled(true);
    };
    // The item list's and the track list's pop-up: after the lists' own rules, the
    // items the window decides.
    const TNotifyEvent listPopup = PopupMenuRight->OnPopup;
    // This wraps the handler the data panel has set, so that one must be bound before. The lists'
    // rules run first, and the visibility set here then has the last word.
    PopupMenuRight->OnPopup = [this, listPopup](TObject* sender) {
        if (listPopup)
            listPopup(sender);
        for (TMenuItem* item : {puMenuRightSortData, puMenuRightPlayWave, puMenuRightOpen, puMenuRightExcept})
            item->SetVisible(CustomMode);
        puMenuRightOpen->SetEnabled(ListViewItems->Focused() && ListViewItems->SelCount() > 0);
    };
    const auto editMenus = [this](TObject*) { UpdateEditMenus(true); };
    ListViewItems->OnClick = [this](TObject*) {
        // In track image mode a click leaves no row selected. The selection is cleared before the
        // menus are updated so that they see it empty.
        if (UnitData && UnitData->TrackImageMode)
            ListViewItems->ClearSelection();
        UpdateEditMenus(true);
    };
    // The selection can also change without a click, for instance by the arrow keys, so the menus
    // follow this event too.
    ListViewItems->OnSelectItem = [editMenus](TObject* sender, TListItem*, bool) { editMenus(sender); };
    ListViewTracks->OnClick = editMenus;
    ListViewTracks->OnSelectItem = [editMenus](TObject* sender, TListItem*, bool) { editMenus(sender); };
    for (TListView* list : {ListViewTracks, ListViewSrcTracks})
        list->OnEditing = [](TObject*, TListItem*, bool& allow) { allow = false; };
}

void TFormMain::PopupAtButton(TPopupMenu* menu, TSpeedButton* button)
{
    // The window's position, the tool bar's and the button's are added up to a place on the
    // screen. With the window at x 100, the bar at 0 and the button at 50, the menu opens at x
    // 154.
    menu->Popup(PanelToolBar->Left() + x() + button->Left() + 4, PanelToolBar->Top() + y() + PanelToolBar->Height() + 40);
}

// True means that the write may go on. This is more than a test: it can ask the user up to two
// questions and change WriteType, so it should run once for each attempt and before anything that
// depends on the write type.
bool TFormMain::CheckCdText()
{
    CDTEXT text;
    int tracks = 0;
    // An audio part supplies the text except on a mixed disc. There, with no copy either, the text
    // stays empty and the check passes at once.
    if (UnitAudio && ProjectMode != KIND_MIXED) {
        text = CDTEXT(UnitAudio->Items);
        tracks = UnitAudio->Items.Count();
    } else if (UnitCopy) {
        text = UnitCopy->CdText;
        // The track count of a copy is that of the text itself, so the question about missing
        // tracks below can't come up for a copy.
        tracks = text.TrackCount();
    }
    if (text.IsEmpty())
        return true;
    if (WriteType == 0) {
        // Any answer but Yes lets the write go on with WriteType still 0, and the text is then not
        // validated.
        if (MsgBox(platform::MB_YESNO | platform::MB_ICONEXCLAMATION, LangText(1457)) != platform::IDYES)
            return true;
        if (UnitCopy)
            WriteType = UnitCopy->Tracks.Sessions < 2 ? 2 : 1;
        else
            WriteType = UnitData ? 1 : 2;
    }
    // Text for more tracks than the project has needs the user's consent: with 10 tracks and text
    // for 12 the question appears, and anything but OK stops the write.
    if (tracks < text.TrackCount() &&
        MsgBox(platform::MB_OKCANCEL | platform::MB_ICONEXCLAMATION, LangText(1435)) != platform::IDOK)
        return false;
    const std::uint32_t result = text.Validate(tracks);
    if (result == 0)
        return true;
    // A result that has no case of its own keeps this message, so each failure shows the user
    // something.
    int message = 134;
    switch (result) {
    case 0x2000F002: message = 1438; break;
    case 0x2000F003: message = 1439; break;
    case 0x2000F004: case 0x2000F005: case 0x2000F007: message = 1436; break;
    case 0x2000F006: case 0x2000F008: message = 1437; break;
    }
    ErrorBox(LangText(message));
    return false;
}

void TFormMain::MenuWriteDiscClick(TObject* sender)
{
    // The checks run before the guard is taken, so a write they refuse has nothing to release.
    // Their message boxes appear outside the guard as well.
    if (!CanStartWrite() || !OperationGuard(true, sender))
        return;
    // The button stays disabled until the controller returns. It is enabled again on the one way
    // out, together with the release of the guard.
    SpdBtnWrite->SetEnabled(false);
    switch (ProjectMode) {
    case KIND_DATA: if (UnitData) UnitData->WriteDisc(); break;
    case KIND_AUDIO: if (UnitAudio) UnitAudio->WriteDisc(); break;
    case KIND_MIXED:
    case KIND_EXTRA: if (UnitExtraMix) UnitExtraMix->WriteDisc(); break;
    case KIND_COPY: if (UnitCopy) UnitCopy->WriteDisc(); break;
    }
    SpdBtnWrite->SetEnabled(true);
    OperationGuard(false, sender);
    UpdateControls(true);
}

// Gives 1 or 0, since each case is a logical AND: a missing controller counts as a failed test.
// Data, mixed and extra projects go through PreTest, audio and copy through WriteDisc. No guard is
// taken here.
int TFormMain::TestWrite()
{
    if (!DiscAccepted) {
        // A full disc is named before a closed one when both flags are set; the last message
        // serves a disc refused for another reason.
        ErrorBox(LangText(FullDisc ? 727 : ClosedDisc ? 730 : 1326));
        return 0;
    }
    // The CD-TEXT questions come first, and the drive is waited for only after they are answered.
    if (!CheckCdText() || !CurrentDrive || !CurrentDrive->WaitReady(3))
        return 0;
    switch (ProjectMode) {
    case KIND_DATA: return UnitData && UnitData->PreTest();
    case KIND_AUDIO: return UnitAudio && UnitAudio->WriteDisc();
    case KIND_MIXED:
    case KIND_EXTRA: return UnitExtraMix && UnitExtraMix->PreTest();
    case KIND_COPY: return UnitCopy && UnitCopy->WriteDisc();
    }
    return 0;
}

void TFormMain::MenuRefreshClick(TObject* sender)
{
    if (!OperationGuard(true, sender))
        return;
    SpdBtnUpdate->SetEnabled(false);
    // Another disc since the last look is taken as new before the views refresh.
    if (FollowMediaChange()) {
        OperationGuard(false, sender);
        // The timer's handler is called directly, so the new disc is taken in now and not at the
        // next tick. The guard is given back for the length of that call.
        TimerMainteTimer(TimerMainte);
        OperationGuard(true, sender);
    }
    {
        // The inner block bounds the life of the hourglass object, which ends before the button
        // and the disc state are updated.
        RVSetCursor hourglass(crHourGlass);
        // The count starts again from zero, so items missing at an earlier refresh are not carried
        // over.
        MissingItemCount = 0;
        bool goOn = true;
        if (UnitData)
            UnitData->Refresh();
        if (goOn && UnitAudio)
            goOn = UnitAudio->Refresh();
        if (goOn && UnitCopy)
            UnitCopy->Refresh();
        if (CustomMode)
            CompactRecentProjects(true);
    }
    SpdBtnUpdate->SetEnabled(true);
    ShowDiscState();
    OperationGuard(false, sender);
    UpdateControls(true);
}

void TFormMain::MenuEditDeleteAllClick(TObject* sender)
{
    // A copy returns without a question because the mode is tested first. The second button,
    // Cancel, is the default, so pressing Enter by reflex keeps the project.
    if (ProjectMode == KIND_COPY ||
        MsgBox(platform::MB_OKCANCEL | platform::MB_ICONEXCLAMATION | platform::MB_DEFBUTTON2, LangText(1324)) !=
            platform::IDOK)
        return;
    if (!OperationGuard(true, sender))
        return;
    if (UnitData)
        UnitData->DeleteAll();
    if (UnitAudio)
        UnitAudio->DeleteAll();
    if (UnitExtraMix)
        UnitExtraMix->UpdateMenus(true);
    ShowDiscState();
    // With all entries gone nothing can be missing, and an empty project is not worth a question
    // about saving.
    MissingItemCount = 0;
    ProjectModified = false;
    OperationGuard(false, sender);
    UpdateControls(true);
}

void TFormMain::MenuConfigDefaultClick(TObject*)
{
    // The click toggles the mark here, and the pop-up's item is kept equal to it. Taking the mark
    // away ends the command and leaves the current settings as they are.
    MenuConfigDefault->SetChecked(!MenuConfigDefault->Checked());
    PopupMenuConfig1->SetChecked(MenuConfigDefault->Checked());
    if (!MenuConfigDefault->Checked())
        return;
    // A copy sets its own defaults and returns, so the volume names, file system and write type
    // below stay untouched.
    if (UnitCopy) {
        UnitCopy->DefaultSettings();
        return;
    }
    TodayVolumeName(VolumeName);
    std::strcpy(AltVolumeName, VolumeName);
    FileSystem = 19;
    WriteType = 0;
    OnTheFlyMode = 1;
    if (CurrentDrive) {
        CurrentDrive->SetSpeed(CurrentDrive->SupportsUnderrunProtection() ? 0x7FFFFFFF : 4);
        // The speed is read back after it was set, so this follows what the drive reports and not
        // what was asked for: a reported 7040 gives 40. Without a drive both values stay as they
        // were.
        WriteSpeedTimes = CurrentDrive->GetWriteSpeed() / 176;
    }
    ShowFileSystem();
}

void TFormMain::MenuEditClick(TObject*)
{
    const bool copy = ProjectMode == KIND_COPY;
    MenuPaste->SetVisible(CustomMode);
    MenuPaste->SetEnabled((ProjectMode & 3) != 0);
    if (WriteType == 0 || !Has(ProjectMode, 1)) {
        // The tag remembers the check mark while the item is disabled. A checked item with
        // WriteType 0 stores 1 and is cleared; opening the menu again finds it disabled and
        // doesn't overwrite the 1 with 0; once the item is allowed again, the mark comes back from
        // the tag.
        if (MenuEditGapCtrl->Enabled())
            MenuEditGapCtrl->SetTag(MenuEditGapCtrl->Checked());
        MenuEditGapCtrl->SetChecked(false);
        MenuEditGapCtrl->SetEnabled(false);
    } else {
        if (!MenuEditGapCtrl->Enabled())
            MenuEditGapCtrl->SetChecked(MenuEditGapCtrl->Tag() != 0);
        MenuEditGapCtrl->SetEnabled(true);
    }
    // The controller comes after the gap item's rule, so it can still change that item, and before
    // the visibility below, which the window decides alone.
    ControllerMenus(true);
    for (TMenuItem* item : {MenuEditDelete, MenuEditDeleteAll, MenuEditDown, MenuEditGapCtrl, MenuEditUp})
        item->SetVisible(!copy);
    for (TMenuItem* item : {MenuEditSelectAll, MenuSort, MenuSortDate, MenuSortName, MenuSortSize})
        item->SetVisible(CustomMode && !copy);
}

void TFormMain::MenuOperationClick(TObject*)
{
    const bool copy = ProjectMode == KIND_COPY;
    // The drive choice is disabled only in custom mode and only when the box has no second drive
    // to offer.
    MenuSelectDrive->SetEnabled(!(CustomMode && ComboBoxMainDrive->Items().Count() <= 1));
    if (TrayLocked()) {
        MenuDoorAction->SetEnabled(false);
        MenuLoadMirel->SetEnabled(false);
    } else {
        MenuDoorAction->SetEnabled(!VirtualRecorder());
        MenuLoadMirel->SetEnabled(VirtualRecorder() && FindMirelWindow() != nullptr);
    }
    // These are switched off first so that the controller can enable those that fit the project.
    // After ControllerMenus this loop would wipe out its choice.
    for (TMenuItem* item : {MenuLoadSrcMirel, MenuImportTrack, MenuMakeTrackImageFile})
        item->SetEnabled(false);
    ControllerMenus(true);
    // Set after the controller's rules, so the window's decision stands for this item and the
    // next.
    MenuTrackCopyToFile->SetEnabled(copy && !OnTheFlyMode);
    MenuOpeOpenItem->SetEnabled(ListViewItems->Focused() && ListViewItems->SelCount() > 0);
    for (TMenuItem* item : {MenuMakeTrackImageFile, MenuMakeWaveFile, MenuImportTrack, MenuOpeExceptItem,
                            MenuRepairDisc, MenuCloseSession})
        item->SetVisible(!copy);
    MenuOpeOpenItem->SetVisible(CustomMode && !copy);
    MenuLoadSrcMirel->SetVisible(copy);
    MenuTrackCopyToFile->SetVisible(copy);
    MenuRefresh->SetCaption(LangText(copy ? 414 : 413));
    MenuWriteDisc->SetCaption(LangText(copy ? 428 : 429));
    DITEM* item = SelectedDataItem(*this);
    // With no row selected the item is null and the command is disabled; a file disables it as
    // well.
    MenuOpeExceptItem->SetEnabled(item && item->IsFolder());
}

void TFormMain::MenuEditSelectAllClick(TObject*)
{
    TListView* list = nullptr;
    // In a data project the item list is taken whatever has the focus. The track list needs the
    // focus and at least one row; an audio project whose track list is empty or not focused falls
    // through to the source tracks.
    if (ListViewItems->Focused() || ProjectMode == KIND_DATA)
        list = ListViewItems;
    else if (ListViewTracks->Focused() && ListViewTracks->Items().Count() > 0)
        list = ListViewTracks;
    else if (ListViewSrcTracks->Focused() || ProjectMode == KIND_AUDIO)
        list = ListViewSrcTracks;
    if (!list)
        return;
    // Every entry, the last one too.
    for (int i = 0; i < list->Items().Count(); ++i)
        list->Items().Item(i)->SetSelected(true);
    UpdateEditMenus(true);
}

void TFormMain::MenuOpeOpenItemClick(TObject*)
{
    if (DITEM* item = SelectedDataItem(*this))
        OpenOrSay(item->SourcePath, platform::WinPathForUser(item->SourcePath));
}

void TFormMain::MenuTrackCopyToFileClick(TObject* sender)
{
    if (!UnitCopy || !OperationGuard(true, sender))
        return;
    const bool read = UnitCopy->TrackCopyToFile();
    // The guard must be free before the write below, because MenuWriteDiscClick takes it itself
    // and would be turned away while it is still held here.
    OperationGuard(false, sender);
    UpdateControls(true);
    // The track images just read are written at once.
    if (read)
        MenuWriteDiscClick(sender);
}

void TFormMain::MenuFileLoadCdTextClick(TObject* sender)
{
    // At least one of the two controllers exists from here on. The branches below rely on that:
    // they use the copy without a test whenever there is no audio part.
    if (!(UnitAudio || UnitCopy) || !OperationGuard(true, sender))
        return;
    TOpenDialog dialog;
    dialog.Title = LangText(1431);
    dialog.Filter = LangText(1432);
    dialog.DefaultExt = "TXT";
    dialog.Options = ofFileMustExist | ofHideReadOnly;
    if (ExecuteOpenDialog(dialog)) {
        const char* path = dialog.FileName.c_str();
        bool loaded = false;
        if (UnitAudio) {
            // The audio project comes first if both exist. Its text is part of the project, which
            // becomes modified; a copy's text is loaded whole and then handed on to its tracks.
            loaded = UnitAudio->Items.LoadCdTextFile(path);
            if (loaded) {
                ProjectModified = true;
                UnitAudio->UpdateTrackList();
            }
        } else if ((loaded = UnitCopy->CdText.LoadFromFile(path))) {
            UnitCopy->CdText.ToTracks(UnitCopy->Tracks);
        }
        // Reached only after a file was chosen, so a cancelled dialog shows no error.
        if (!loaded)
            ErrorBoxF(LangText(107), platform::WinPathForUser(path).c_str());
    }
    OperationGuard(false, sender);
    UpdateControls(true);
}

void TFormMain::MenuFileSaveCdTextClick(TObject* sender)
{
    if (!(UnitAudio || UnitCopy) || !OperationGuard(true, sender))
        return;
    TSaveDialog dialog;
    dialog.Title = LangText(1433);
    dialog.Filter = LangText(1434);
    dialog.DefaultExt = "TXT";
    dialog.Options = ofOverwritePrompt | ofHideReadOnly;
    if (ExecuteSaveDialog(dialog)) {
        // The same precedence as when loading: the audio items if there are any, else the tracks
        // of the copy. Saving the text leaves the project's modified state alone.
        const bool saved = UnitAudio ? UnitAudio->Items.SaveCdTextFile(dialog.FileName.c_str())
                                     : UnitCopy->Tracks.SaveCdTextFile(dialog.FileName.c_str());
        if (!saved)
            ErrorBoxF(LangText(108), platform::WinPathForUser(dialog.FileName).c_str());
    }
    OperationGuard(false, sender);
    UpdateControls(true);
}

void TFormMain::MenuFileSelectImageClick(TObject* sender)
{
    if (!UnitData || !OperationGuard(true, sender))
        return;
    TOpenDialog dialog;
    dialog.Title = LangText(375);
    dialog.Filter = LangText(376);
    dialog.Options = ofFileMustExist | ofHideReadOnly;
    // Nothing is cleared until a file is chosen and its extension is accepted, so a cancelled or
    // unsuitable choice leaves the project as it was.
    if (ExecuteOpenDialog(dialog) && IsListedExtension(dialog.FileName.c_str())) {
        UnitData->Clear();
        UnitData->Items.AddPath(dialog.FileName.c_str());
        UnitData->TrackImageMode = true;
        if (Drops)
            Drops->SetAccept(false);
        if (UnitData->DataItem) {
            UnitData->DataItem->RefreshAll();
            UnitData->DataItem->UpdateList();
        }
        UnitData->RefreshFolders();
        ShowFileSystem();
    }
    OperationGuard(false, sender);
    UpdateControls(true);
}

bool TFormMain::ExecuteOpenDialog(TOpenDialog& dialog)
{
    // The pointer refers to a dialog that lives on the caller's stack, so it is set only while
    // Execute runs and is null again before the caller can destroy the dialog.
    RunningDialog = &dialog;
    const bool chosen = dialog.Execute();
    RunningDialog = nullptr;
    return chosen;
}

// A save dialog is also an open dialog, as in the VCL, so the same bookkeeping of RunningDialog
// serves both.
bool TFormMain::ExecuteSaveDialog(TSaveDialog& dialog) { return ExecuteOpenDialog(dialog); }

bool TFormMain::ExecuteFontDialog(TFontDialog& dialog)
{
    RunningDialog = &dialog;
    const bool chosen = dialog.Execute();
    RunningDialog = nullptr;
    return chosen;
}

void TFormMain::MenuFontSelectClick(TObject*)
{
    TFontDialog dialog;
    dialog.FontName = font().family().toStdString();
    dialog.Size = font().pointSize();
    if (!ExecuteFontDialog(dialog))
        return;
    QFont chosen = font();
    chosen.setFamily(QString::fromStdString(dialog.FontName));
    // Qt gives -1 as the point size of a font that is sized in pixels, and setPointSize takes only
    // positive values, so without one the present size is kept.
    if (dialog.Size > 0)
        chosen.setPointSize(dialog.Size);
    setFont(chosen);
    WriteSettingString("FontName", dialog.FontName.c_str());
    update();
}
