// The main window's data panel: its commands, pop-ups, in-place edits, keys and
// drops, handed to the data project's controller.
#include "ostrel/formmain.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/settings.h"
#include "common/utility.h"
#include "ostrel/unitaudio.h"
#include "ostrel/unitdata.h"
#include "platform/drives.h"
#include "platform/userpath.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/dropfiles.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QPoint>

namespace {

// The data controller's work inside the operation guard; false when another
// command holds the guard or the project has no data part.
template <class Action>
bool Guarded(TFormMain& form, TObject* sender, Action action)
{
    // The data part is tested before the guard is taken, so a call turned away here has nothing to
    // release. The result tells the caller whether the action ran.
    if (!UnitData || !form.OperationGuard(true, sender))
        return false;
    action(*UnitData);
    form.OperationGuard(false, sender);
    form.UpdateControls(true);
    return true;
}

// Both lists empty: nothing is missing and nothing is left to save.
void AfterDelete(TFormMain& form)
{
    form.ShowDiscState();
    // The rows on display are counted, not the project's items, so this has to follow the
    // deletion. In a project of both parts one list with rows left is enough to keep the modified
    // mark.
    if (form.ListViewItems->Items().Count() == 0 && form.ListViewTracks->Items().Count() == 0) {
        MissingItemCount = 0;
        ProjectModified = false;
    }
}

// A pop-up menu opened by a right click on a list, when the list offers it then.
void ShowPopupOn(QWidget* list, TPopupMenu* menu, bool (*offered)() = nullptr)
{
    // Qt sends customContextMenuRequested only under this policy. The list is also the context of
    // the connection, which therefore ends with it.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QWidget::customContextMenuRequested, list, [list, menu, offered](const QPoint& at) {
        if (offered && !offered())
            return;
        // A scrolled list gives the point on its viewport, below the column headers.
        const auto* area = qobject_cast<QAbstractScrollArea*>(list);
        const QPoint screen = (area ? area->viewport() : list)->mapToGlobal(at);
        menu->Popup(screen.x(), screen.y());
    });
}

// The row of the list under a point of the window; past its rows or off the list,
// the end.
int RowAt(TListView* list, QPoint at, int end)
{
    // The point comes in window coordinates, while GetItemAt wants those of the viewport. A point
    // outside the viewport is not looked up.
    QWidget* port = list->CurrentView()->viewport();
    const QPoint p = port->mapFrom(list->window(), at);
    TListItem* row = port->rect().contains(p) ? list->GetItemAt(p.x(), p.y()) : nullptr;
    // With 3 items, a point on the second row gives 1, and one on the empty space below gives 3,
    // which means append.
    return row && row->Index() < end ? row->Index() : end;
}

} // namespace

bool TFormMain::DataListInUse()
{
    // A data project needs no focus; a project of both parts goes by the focused list. A true
    // result also promises that UnitData is not null, and callers use it without a test.
    return UnitData && (ProjectMode == KIND_DATA || ListViewItems->Focused());
}

bool TFormMain::AudioListInUse()
{
    // Either of the two audio lists counts, the source tracks too. As with the data list, true
    // means that UnitAudio can be used directly.
    return UnitAudio && (ProjectMode == KIND_AUDIO || ListViewTracks->Focused() || ListViewSrcTracks->Focused());
}

void TFormMain::DropFiles(const std::vector<std::string>& paths, QPoint at)
{
    if (OperationGuard(true, this)) {
        if (!CustomMode) {
            raise();
            activateWindow();
        }
        // Unlike update, repaint draws at once, so the window is redrawn before the dropped files
        // are worked on.
        repaint();
        // The splitter's top edge is brought into window coordinates to compare it with the drop
        // point. A hidden splitter makes this false.
        const bool above = PanelSplitH->Visible() && at.y() < PanelSplitH->mapTo(this, QPoint(0, 0)).y();
        bool audio = ProjectMode == KIND_AUDIO;
        // A mixed disc has its audio list below the splitter, an extra disc above it. With the
        // splitter at y 300, a drop at y 200 goes to the data part of a mixed project but to the
        // audio part of an extra one.
        if (ProjectMode == KIND_MIXED)
            audio = !above;
        else if (ProjectMode == KIND_EXTRA)
            audio = above;
        if (audio && UnitAudio)
            UnitAudio->DropFiles(paths, RowAt(ListViewTracks, at, UnitAudio->Items.Count()));
        else if (!audio && UnitData)
            UnitData->DropFiles(paths, RowAt(ListViewItems, at, UnitData->Items.Count()));
        OperationGuard(false, this);
    }
    // The controls are updated even when the guard refused the drop.
    UpdateControls(true);
}

bool TFormMain::CanStartWrite()
{
    // The disc comes first, then the CD-TEXT, then the folder for temporary files; the first
    // failure shows its message and ends the check. The CD-TEXT step may ask questions and change
    // the write type.
    if (!DiscAccepted) {
        ErrorBox(LangText(FullDisc ? 727 : ClosedDisc ? 730 : 1325));
        return false;
    }
    if (!CheckCdText())
        return false;
    if (!IsExistingFolder(TempDirectory)) {
        ErrorBox(LangText(900));
        return false;
    }
    return true;
}

void TFormMain::FillDriveBox()
{
    // The text is kept over the refill and put back even if its drive has gone from the list.
    const std::string text = DriveComboBox->Text();
    DriveComboBox->Items().Clear();
    const DWORD drives = platform::GetLogicalDrives();
    for (int i = 0; i < 26; ++i)
        if (drives & (DWORD(1) << i))
            DriveComboBox->Items().Add(DriveBoxText(char('A' + i)));
    DriveComboBox->SetText(text);
}

// A drive is shown by its letter; the drive that maps the host's root by "/", as the
// folder list shows its folders.
std::string TFormMain::DriveBoxText(char letter)
{
    const std::string root = std::string(1, letter) + ":\\";
    const std::string shown = platform::WinPathForUser(root);
    // A root that reads the same for the user is cut from "D:\" to "D:"; one that maps to a host
    // path is shown as that path.
    return shown == root ? root.substr(0, 2) : shown;
}

char TFormMain::DriveBoxLetter(const std::string& text)
{
    const std::string win = platform::UserToWinPath(text);
    // The inverse of DriveBoxText: the text becomes a Windows path, whose first character is the
    // letter. A text that gives no path returns zero, which the box's change handler ignores.
    return win.empty() ? '\0' : win[0];
}

void TFormMain::ShowSourceDrive(const std::string& folder)
{
    // A path that does not begin with a letter and a colon leaves the box unchanged.
    if (folder.size() >= 2 && folder[1] == ':')
        DriveComboBox->SetText(DriveBoxText(folder[0]));
}

void TFormMain::BindDataHandlers()
{
    const auto bind = [](std::initializer_list<TMenuItem*> items, TNotifyEvent handler) {
        for (TMenuItem* item : items)
            item->OnClick = handler;
    };
    bind({MenuMakeTrackImageFile}, [this](TObject* sender) {
        // A data part also exists in other kinds of project, so the mode is tested as well.
        if (ProjectMode == KIND_DATA)
            Guarded(*this, sender, [](TUnitData& unit) { unit.MakeImage(); });
    });
    bind({MenuEditUp, puMenuRightUp, PopupMenuUpDown1}, [this](TObject* sender) {
        Guarded(*this, sender, [](TUnitData& unit) { unit.MoveUp(); });
        UpdateEditMenus(true);
    });
    bind({MenuEditDown, puMenuRightDown, PopupMenuUpDown2}, [this](TObject* sender) {
        Guarded(*this, sender, [](TUnitData& unit) { unit.MoveDown(); });
        // Moving changes the place of the selected row, so the edit menus are brought up to date,
        // also when the guard turned the move away.
        UpdateEditMenus(true);
    });
    bind({MenuEditDelete, puMenuRightDelete, PopupMenuDelete1}, [this](TObject* sender) {
        // The clean-up runs only if the deletion did; a refused guard must not reset the modified
        // mark.
        if (Guarded(*this, sender, [](TUnitData& unit) { unit.DeleteSelected(); }))
            AfterDelete(*this);
    });
    bind({MenuSortName, puMenuRightSortData}, [](TObject*) {
        if (UnitData)
            UnitData->Sort(TUnitData::SORT_NAME);
    });
    bind({MenuSortDate}, [](TObject*) {
        if (UnitData)
            UnitData->Sort(TUnitData::SORT_DATE);
    });
    bind({MenuSortSize}, [](TObject*) {
        if (UnitData)
            UnitData->Sort(TUnitData::SORT_SIZE);
    });
    bind({MenuOpeExceptItem, puMenuRightExcept}, [this](TObject* sender) {
        Guarded(*this, sender, [this](TUnitData& unit) {
            TListItem* row = ListViewItems->Selected();
            // Without a selected row, or with one beyond the items, the dialog gets null in place
            // of an item.
            unit.EditExclusions(row && row->Index() < unit.Items.Count() ? unit.Items.Item(row->Index()) : nullptr);
        });
    });
    bind({puMenuLeftAppendItem}, [this](TObject* sender) {
        Guarded(*this, sender, [](TUnitData& unit) { unit.AppendFromFolder(); });
    });
    bind({puMenuLeftAppendFile}, [this](TObject* sender) {
        Guarded(*this, sender, [](TUnitData& unit) { unit.AppendFiles(); });
    });
    PopupMenuLeft->OnPopup = [this](TObject*) {
        // The items start out hidden or disabled and the controller brings back what fits. Without
        // a data project they stay off, so nothing is left over from the last opening.
        puMenuLeftAppendItem->SetVisible(false);
        puMenuLeftAppendItem->SetEnabled(false);
        puMenuLeftAppendFile->SetEnabled(false);
        if (UnitData)
            UnitData->UpdateFolderPopup();
    };
    PopupMenuRight->OnPopup = [this](TObject*) {
        const bool audio = AudioListInUse();
        puMenuRightInputCdtext->SetVisible(audio);
        puMenuRightGapCtrl->SetVisible(audio);
        // AudioListInUse has already tested the pointer, so it is used directly here.
        if (audio)
            UnitAudio->UpdateTrackPopup();
        else if (UnitData)
            UnitData->UpdateItemPopup();
        puMenuRightPaste->SetVisible(CustomMode);
        // The clipboard is looked at on each opening, so the item follows what was copied last.
        puMenuRightPaste->SetEnabled((ProjectMode & 3) != 0 && vcl::ClipboardHasText());
    };
    // Paste and play go to the controller of the list in use: the project's own list,
    // or in a project of both parts the focused one.
    bind({MenuPaste, puMenuRightPaste}, [this](TObject*) {
        const std::string text = vcl::ClipboardText();
        if (DataListInUse())
            UnitData->Paste(text.c_str());
        else if (AudioListInUse())
            UnitAudio->Paste(text.c_str());
    });
    bind({MenuPlayWave, puMenuRightPlayWave}, [this](TObject*) {
        if (DataListInUse())
            UnitData->PlayWave();
        else if (AudioListInUse())
            UnitAudio->PlayWave();
    });
    ShowPopupOn(DirectoryListBox, PopupMenuLeft);
    ShowPopupOn(ListViewItems, PopupMenuRight);
    // The audio panel's lists open the same two pop-ups, which serve the list in use;
    // the source tracks' only in custom mode.
    ShowPopupOn(ListViewSrcTracks, PopupMenuLeft, [] { return bool(CustomMode); });
    ShowPopupOn(ListViewTracks, PopupMenuRight);
    FillDriveBox();
    // The box is filled again whenever it drops down, so drives that came or went since then are
    // shown correctly.
    DriveComboBox->OnDropDown = [this](TObject*) { FillDriveBox(); };
    DirectoryListBox->SetDragMode(dmAutomatic);
    HoldMainteWhileDragging(*DirectoryListBox);
    connect(DirectoryListBox, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (UnitData)
            UnitData->OpenFolderNode(DirectoryListBox->NodeOf(item));
    });
    ListViewItems->OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) {
        if (UnitData)
            UnitData->ItemsMouseDown();
    };
    ListViewItems->OnDragOver = [](TObject*, TObject* source, int, int, bool& accept) {
        accept = UnitData && UnitData->ItemsDragOver(source);
    };
    ListViewItems->OnDragDrop = [this](TObject* sender, TObject* source, int, int) {
        Guarded(*this, sender, [source](TUnitData& unit) { unit.ItemsDragDrop(source); });
    };
    DriveComboBox->OnChange = [this](TObject*) {
        const char letter = DriveBoxLetter(DriveComboBox->Text());
        if (UnitData && letter)
            UnitData->SourceDriveChange(letter);
    };
    ListViewItems->OnEditing = [](TObject*, TListItem* row, bool& allow) {
        std::string text;
        // Without a data project or a row, or when the controller declines, no edit begins. The
        // text BeginEdit fills in is not used here.
        allow = UnitData && row && UnitData->BeginEdit(row->Index(), text);
    };
    ListViewItems->OnEdited = [](TObject*, TListItem* row, std::string& text) {
        if (UnitData && row)
            UnitData->EndEdit(row->Index(), text);
    };
    ListViewItems->OnKeyDown = [this](TObject*, Word& key, TShiftState shift) {
        if (UnitData && UnitData->ItemsKeyDown(key, shift)) {
            // The key is cleared only when the controller has used it; other keys go on to the
            // list's own handling.
            key = 0;
            UpdateEditMenus(true);
        }
    };
    // The handler reads Drops when files arrive, not while the object is being built, so the
    // member is already set by then. The drop point decides between the two lists and gives the
    // row.
    Drops = new vcl::TDropFiles(this, [this](const std::vector<std::string>& paths) { DropFiles(paths, Drops->DropPoint()); });
    Drops->SetAccept(true);
}
