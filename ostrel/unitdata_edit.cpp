// Editing the data project and taking in its sources: moves, deletes, sorting, names
// edited in place, files from drops, rows dragged, open dialogs and the folder list,
// the source drive and its root, exclusions, wave files played and the data panel's
// pop-up menus.
#include "ostrel/unitdata.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "common/utility.h"
#include "disc/untaken.h"
#include "disc/fixedtext.h"
#include "disc/wave.h"
#include "ostrel/formdataitem.h"
#include "ostrel/formexcept.h"
#include "ostrel/formmain.h"
#include "ostrel/formplaywave.h"
#include "ostrel/listrows.h"
#include "ostrel/sourcefiles.h"
#include "platform/userpath.h"
#include "platform/vcl/dropfiles.h"
#include "rvl/rvregistry.h"
#include "rvl/rvshlink.h"
#include "rvl/rvsys.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <strings.h>

namespace {

// An in-place edit takes this many bytes before it is split into its two names.
constexpr std::size_t kEditBytes = 275;

// Null without a main window, so the methods that work on the list directly test it, or FormMain,
// first.
TListView* Rows() { return FormMain ? FormMain->ListViewItems : nullptr; }

// CutMbcs works on the buffer in place and cannot change the length the string object holds.
// Returning through c_str() builds a new string that ends at the first NUL, so the length fits the
// cut text.
std::string CutText(const std::string& text, std::size_t bytes)
{
    std::string cut = text;
    CutMbcs(cut.data(), int(bytes));
    return cut.c_str();
}

void AcceptDrops(bool accept)
{
    if (FormMain && FormMain->Drops)
        FormMain->Drops->SetAccept(accept);
}

// Gives "D:" without a backslash and leaves the letter's case alone; both callers pass an
// upper-case letter and add the backslash themselves.
std::string DriveRoot(char letter) { return std::string(1, letter) + ":"; }

// A dropped path, or with Ctrl and Shift held the target of a dropped shortcut.
std::string DroppedSource(const std::string& path)
{
    // Without both keys held a shortcut is taken in as the file it is, like other dropped paths.
    if (!RVIsShortcutName(path) || !RVIsKeyDown(VK_CONTROL) || !RVIsKeyDown(VK_SHIFT))
        return path;
    RVShellLinkData link;
    // A link that cannot be read, or that has no target, falls back to the shortcut file itself.
    return RVReadShellLinkFile(path.c_str(), link) && !link.target.empty() ? link.target : path;
}

// The data of a stand-in child: its folder has not been read yet.
int kUnreadFolder = 0;

// The path of a folder list node: its ancestors' names joined under the top folder.
// The top node shows a host folder as the user knows it ("/home/me"); its Windows
// form is what the project keeps.
std::string FolderOfNode(const TTreeNode* node)
{
    // Climbs to the top by recursion and puts the names together on the way back. The top node
    // must have a text, because back() is called on the result; ShowFolder makes no node for an
    // empty folder.
    const TTreeNode* parent = node->Parent();
    if (!parent)
        return platform::UserToWinPath(node->Text());
    const std::string base = FolderOfNode(parent);
    // A drive root already ends in a backslash and gets no second one: "C:\" and "Data" give
    // "C:\Data", and "Sub" below that gives "C:\Data\Sub".
    return (base.back() == '\\' ? base : base + "\\") + node->Text();
}

bool HasSubfolder(const std::string& folder)
{
    const std::string base = folder + "\\";
    // Stops at the first folder found, as one is enough to know that the node can be opened. Names
    // that begin with a dot are passed over, which covers "." and ".." and matches what
    // FillFolderNode shows.
    for (const std::string& name : ListSourceNames(folder.c_str())) {
        SourceEntry entry;
        if (name[0] != '.' && FindSource((base + name).c_str(), entry) && entry.folder)
            return true;
    }
    return false;
}

// The folder list's selection one row down, as the list shows its rows.
void SelectNextFolder()
{
    // Needs the main window; ItemsKeyDown calls it after its own test of the list. When there is
    // no node below, the selection stays where it is.
    TTreeView* tree = FormMain->DirectoryListBox;
    if (TTreeNode* below = tree->NodeOf(tree->itemBelow(tree->currentItem())))
        tree->SetSelected(below);
}

} // namespace

// --- editing ----------------------------------------------------------------------------

void TUnitData::MoveUp()
{
    DeleteTempImage();
    const std::vector<int> rows = SelectedRows(Rows());
    // Counts on the rows in ascending order. With the top row selected the whole move is refused,
    // so a group of rows is not pushed together against the edge.
    if (rows.empty() || rows.front() == 0)
        return;
    std::set<int> moved;
    // From the top down, so that each selected item swaps with the one above the group. In A B C
    // with B and C selected, the swaps 0-1 and 1-2 give B C A, and rows 0 and 1 are selected
    // afterwards.
    for (int row : rows) {
        Items.SwapItems(row - 1, row);
        moved.insert(row - 1);
    }
    DataItem->UpdateList();
    // Selects by the new row numbers after the list is rebuilt, so a repeated call moves the same
    // items again. ItemsDragDrop depends on this.
    SelectRows(Rows(), moved);
    ProjectModified = true;
}

void TUnitData::MoveDown()
{
    DeleteTempImage();
    const std::vector<int> rows = SelectedRows(Rows());
    // The test with >= also refuses a selected list row that lies past the last item.
    if (rows.empty() || rows.back() >= Items.Count() - 1)
        return;
    std::set<int> moved;
    // From the bottom up, the mirror of MoveUp. With A and B selected in A B C, the swaps 1-2 and
    // 0-1 give C A B. Starting at the top would give B C A: A carried two places and B moved up.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        Items.SwapItems(*it, *it + 1);
        moved.insert(*it + 1);
    }
    DataItem->UpdateList();
    SelectRows(Rows(), moved);
    ProjectModified = true;
}

void TUnitData::DeleteSelected()
{
    DeleteTempImage();
    const int focused = FocusedRow(Rows());
    if (Items.Count() == 0 || focused < 0)
        return;
    // Taken before the removal, while the focused row and the item count still belong together.
    const bool wasLast = focused >= Items.Count() - 1;
    const std::vector<int> rows = SelectedRows(Rows());
    // From the highest row down, since removing an item shifts the numbers of those behind it.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        DataItem->RemoveItem(*it);
    DataItem->UpdateList();
    // Selects the item that moved into the focused place, or the one before it when the last was
    // focused. With five items and row 4 deleted, four are left and row 3 is selected.
    if (CustomMode && Items.Count() > 0)
        SelectRows(Rows(), {std::min(wasLast ? focused - 1 : focused, Items.Count() - 1)});
    // A project with no file on disk and no items left has nothing to save, so it does not count
    // as modified.
    ProjectModified = PathExistsAny(ProjectFile) || Items.Count() > 0;
    if (Items.Count() == 0)
        TrackImageMode = false;
    // Must follow the lines above: removing the last item ends track image mode, and drops are
    // then accepted again.
    AcceptDrops(!TrackImageMode);
    UpdateMenus(true);
}

void TUnitData::DeleteAll()
{
    DeleteTempImage();
    Clear();
    DataItem->UpdateList();
    UpdateMenus(true);
    // The project is empty here, so it differs from something saved only if its file exists.
    ProjectModified = PathExistsAny(ProjectFile);
    TrackImageMode = false;
    AcceptDrops(true);
}

// A value other than SORT_DATE and SORT_SIZE sorts by name.
void TUnitData::Sort(int by)
{
    DeleteTempImage();
    if (by == SORT_DATE)
        Items.SortByDate();
    else if (by == SORT_SIZE)
        Items.SortBySize();
    else
        Items.SortByName();
    DataItem->UpdateList();
}

// Returning false refuses the edit. In custom mode both names go into one text with a bar between
// them, such as "Holiday photos|HOLIDAY", which EndEdit takes apart again.
bool TUnitData::BeginEdit(int row, std::string& text)
{
    if (row < 0 || row >= Items.Count() || TrackImageMode)
        return false;
    const DITEM* item = Items.Item(row);
    text = item->DiscName;
    if (CustomMode)
        text += std::string("|") + item->ShortName;
    return true;
}

// Takes the typed text and gives back in the same string what the row is to show. An empty entry
// is refused with a message, and the item keeps its names.
bool TUnitData::EndEdit(int row, std::string& text)
{
    DeleteTempImage();
    if (row < 0 || row >= Items.Count())
        return false;
    DITEM* item = Items.Item(row);
    const std::string typed = CutText(text, kEditBytes);
    if (typed.empty()) {
        ErrorBox(LangText(1035));
        text = item->DiscName;
        return false;
    }
    // The first bar divides the names. Without one, find gives npos and substr(0, npos) takes the
    // whole text as the disc name.
    const std::size_t bar = typed.find('|');
    // Each name is cut to its field; the edit may be longer than either.
    SetFixedText(item->DiscName, typed.substr(0, bar));
    // Text without a bar clears the short name, so an earlier one does not stay with a changed
    // disc name.
    SetFixedText(item->ShortName, bar == std::string::npos ? std::string() : typed.substr(bar + 1));
    // Read back from the item, because its field may have cut the typed name.
    text = item->DiscName;
    ProjectModified = true;
    return true;
}

// --- sources -----------------------------------------------------------------------------

bool TUnitData::DropFiles(const std::vector<std::string>& paths, int position)
{
    // A track image project takes no further sources; AppendFiles and ItemsDragDrop refuse them
    // with the same message.
    if (TrackImageMode) {
        ErrorBox(LangText(378));
        return false;
    }
    RVAutoDisableMainte hold;
    DeleteTempImage();
    // A position that is negative or past the end means append, so callers may pass a row without
    // checking it against the items.
    int at = position < 0 || position > Items.Count() ? Items.Count() : position;
    bool added = false;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Repaints at paths 0, 64, 128 and so on, so that the window is redrawn during a long drop
        // without the cost of doing it for each path.
        if (FormMain && i % 64 == 0)
            FormMain->repaint();
        const std::string path = DroppedSource(paths[i]);
        SourceEntry entry;
        if (!FindSource(path.c_str(), entry)) {
            // A path that is not there is left out; one the suite cannot name is said.
            std::string refusal;
            if (!CheckSourceTree(path.c_str(), refusal))
                ErrorBox(refusal.c_str());
            continue;
        }
        // The position advances only after an item went in, which keeps the dropped order without
        // gaps. Dropped at 2, three paths of which the second is refused end up in rows 2 and 3,
        // and at is then 4.
        if (DataItem->AddItem(at, path.c_str(), true)) {
            ++at;
            added = true;
        }
    }
    if (FormMain)
        FormMain->SetStatusText(LangText(135));
    DataItem->UpdateList();
    if (FormMain)
        FormMain->SetStatusText("");
    // Selects the last item added, which is the one before at. When nothing was added at position
    // 0, the lower limit keeps the row from becoming -1.
    if (Items.Count() > 0)
        SelectRows(Rows(), {std::min(std::max(0, at - 1), Items.Count() - 1)});
    if (added)
        ProjectModified = true;
    UpdateMenus(true);
    return added;
}

bool TUnitData::AppendFiles()
{
    if (TrackImageMode) {
        ErrorBox(LangText(378));
        return false;
    }
    bool added = false;
    // The call stands to the left of || on purpose: the other way round, the first file added
    // would short-circuit the expression and the remaining files would not be added.
    for (const std::string& file : ChooseFiles(1037, 1038, SelectedFolder()))
        added = DataItem->AddItemAtEnd(file.c_str(), true) || added;
    if (added) {
        ProjectModified = true;
        DataItem->UpdateList();
        UpdateMenus(true);
    }
    return added;
}

bool TUnitData::AppendFromFolder()
{
    const std::string folder = SelectedFolder();
    if (folder.empty())
        return false;
    const int focused = FocusedRow(Rows());
    // Goes through DropFiles for its refusal, position check and list update. The folder goes in
    // ahead of the focused row; a focused row past the items counts as the end.
    return DropFiles({folder}, focused >= 0 ? focused : Items.Count());
}

void TUnitData::ItemsMouseDown()
{
    TListView* list = Rows();
    if (!list)
        return;
    const int focused = FocusedRow(Rows());
    // A row past the items has nothing behind it, so pressing there clears the selection.
    if (focused >= Items.Count())
        list->ClearSelection();
    const bool within = focused >= 0 && focused < Items.Count();
    // Decided anew at each press: a drag can start on a row that has an item, and not at all in
    // track image mode.
    list->SetDragMode(within && !TrackImageMode ? dmAutomatic : dmManual);
}

bool TUnitData::ItemsDragOver(const TObject* source) const
{
    if (TrackImageMode || !FormMain || !source)
        return false;
    // Rows can come from the folder list, to be added, or from the item list itself, to be
    // reordered. ItemsDragDrop tells the two apart by the same comparison.
    return source == FormMain->DirectoryListBox || source == FormMain->ListViewItems;
}

void TUnitData::ItemsDragDrop(const TObject* source)
{
    RVAutoDisableMainte hold;
    if (TrackImageMode) {
        ErrorBox(LangText(378));
        return;
    }
    TListView* list = Rows();
    if (!list)
        return;
    TListItem* target = list->DropTarget();
    // A drop on empty space, or on a row past the items, means the end.
    const int position = target && target->Index() < Items.Count() ? target->Index() : Items.Count();
    if (target)
        target->SetSelected(false);
    if (source == FormMain->DirectoryListBox) {
        DeleteTempImage();
        const std::string folder = SelectedFolder();
        if (!folder.empty() && DataItem->AddItem(position, folder.c_str(), true))
            ProjectModified = true;
    } else if (source == list) {
        int at = FocusedRow(Rows());
        if (at < 0 || at >= Items.Count())
            return;
        // Only the dragged row moves, one place at a time, as far as the last row.
        const int to = std::min(position, Items.Count() - 1);
        // MoveUp and MoveDown shift the whole selection, so it is reduced to the dragged row
        // first. They select the row again at its new place, which lets the loops go on with the
        // same item: from row 5 to 2 takes three calls of MoveUp, from 1 to 4 three of MoveDown.
        SelectRows(Rows(), {at});
        for (; at > to; --at)
            MoveUp();
        for (; at < to; ++at)
            MoveDown();
    }
    DataItem->UpdateList();
    // For a dragged row this is the same row the loops ended on; for a folder it is the place
    // where it was put in.
    if (Items.Count() > 0)
        SelectRows(Rows(), {std::min(position, Items.Count() - 1)});
    UpdateMenus(true);
}

bool TUnitData::ImportDriveRoot(char letter)
{
    DeleteTempImage();
    const std::string drive = DriveRoot(char(std::toupper(static_cast<unsigned char>(letter))));
    const std::string root = drive + "\\";
    ShowFolder(root);
    // Adds what the root holds, entry by entry, and not the root as one item. Names that begin
    // with a dot are left out.
    for (const std::string& name : ListSourceNames(root.c_str()))
        if (name[0] != '.')
            DataItem->AddItemAtEnd((root + name).c_str(), true);
    // A medium without a label leaves the names the project has.
    const std::string label = SourceVolumeLabel(root.c_str());
    if (!label.empty()) {
        SetFixedText(VolumeName, label);
        SetFixedText(AltVolumeName, label);
    }
    if (FormMain)
        FormMain->SetStatusText("");
    DataItem->UpdateList();
    UpdateMenus(true);
    // Tells whether the project has items now, which includes those it had before the call.
    return Items.Count() > 0;
}

// The text is passed as an argument to "%s", so percent signs in it are shown as they are. Null is
// shown as an empty text.
void TUnitData::Paste(const char* text) { PlainBoxF("%s", text ? text : ""); }

void TUnitData::PlayWave()
{
    RVStrs files;
    // Rows without an item and files that are not waves are passed over, so a mixed selection
    // plays just its wave files, in the order of the rows.
    for (int row : SelectedRows(Rows()))
        if (row < Items.Count() && IsWaveFile(Items.Item(row)->SourcePath))
            files.Add(Items.Item(row)->SourcePath);
    if (files.Count() == 0)
        return;
    RVAutoDisableMainte hold;
    // Not a child of the main window, which the form stack disables meanwhile.
    TFormPlayWave player(nullptr);
    player.Execute(files);
}

void TUnitData::Refresh()
{
    if (CurrentDrive && !CurrentDrive->IsReady(0))
        ForgetSession();
    DeleteTempImage();
    // The path is worked out as a string of its own before ShowFolder clears the tree, so it
    // outlives the node it came from. The tree is built anew, which closes the subfolders that
    // were open and selects the top folder.
    if (FormMain && FormMain->DirectoryListBox->Items().Count() > 0)
        ShowFolder(FolderOfNode(FormMain->DirectoryListBox->Items().Item(0)));
    CheckItems(false);
    if (Items.Count() > 0)
        DataItem->RefreshAll();
    DataItem->UpdateList();
}

void TUnitData::ShowFolder(const std::string& folder)
{
    if (!FormMain)
        return;
    TTreeView* tree = FormMain->DirectoryListBox;
    tree->Items().Clear();
    // An empty folder leaves the list cleared, and SelectedFolder then has nothing to give.
    if (folder.empty())
        return;
    TTreeNode* root = tree->Items().AddChild(nullptr, platform::WinPathForUser(folder));
    // Applies to paths with a drive letter, such as "D:\Data"; another kind of path leaves the
    // drive box as it is. The size test guards the look at the second character.
    if (folder.size() >= 2 && folder[1] == ':') {
        FormMain->FillDriveBox();
        FormMain->ShowSourceDrive(folder);
    }
    FillFolderNode(root);
    root->SetExpanded(true);
    tree->SetSelected(root);
}

// A folder's node gets the folders in it; each of them a stand-in child when it holds
// folders itself, so that it shows it can be opened and is read when it is.
void TUnitData::FillFolderNode(TTreeNode* node)
{
    TTreeView* tree = FormMain->DirectoryListBox;
    const std::string folder = FolderOfNode(node);
    const std::string base = folder.back() == '\\' ? folder : folder + "\\";
    for (const std::string& name : ListSourceNames(folder.c_str())) {
        SourceEntry entry;
        // The cheap test of the first character comes before FindSource, which has to look the
        // entry up.
        if (name[0] == '.' || !FindSource((base + name).c_str(), entry) || !entry.folder)
            continue;
        TTreeNode* child = tree->Items().AddChild(node, name);
        if (HasSubfolder(base + name))
            tree->Items().AddChild(child, "")->SetData(&kUnreadFolder);
    }
}

void TUnitData::OpenFolderNode(TTreeNode* node)
{
    if (!FormMain || !node || node->Count() != 1 || node->Item(0)->Data() != &kUnreadFolder)
        return;
    // Removed before the folder is read, or it would stay among the real subfolders as a row
    // without a name.
    FormMain->DirectoryListBox->Items().Delete(node->Item(0));
    FillFolderNode(node);
}

std::string TUnitData::SelectedFolder() const
{
    if (!FormMain)
        return {};
    const TTreeNode* node = FormMain->DirectoryListBox->Selected();
    return node ? FolderOfNode(node) : std::string();
}

bool TUnitData::SourceDriveChange(char letter)
{
    RVDrive* recorder = CurrentDrive;
    // Zero stands for no recorder: the log then prints a question mark, and the comparison further
    // down is skipped.
    const int own = recorder ? recorder->Letter() : 0;
    if (TheLog)
        TheLog->Print("CurrentDrive=%s(%c), NewDrive=%c\n", recorder ? recorder->DisplayName.c_str() : "", own ? own : '?',
                      letter);
    const std::string current = SelectedFolder();
    // Sets the drive box back to the folder still on show. It returns false so that the refusals
    // below can use it as their own result.
    auto backToFolderList = [&] {
        if (FormMain)
            FormMain->ShowSourceDrive(current);
        return false;
    };
    // In on-the-fly mode the source is read while the disc is written, so the recorder's own drive
    // cannot be the source.
    if (OnTheFlyMode && own && std::toupper(letter) == std::toupper(own)) {
        ErrorBox(LangText(886));
        return backToFolderList();
    }
    const std::string root = DriveRoot(char(std::toupper(letter))) + "\\";
    // Asks until the root can be reached, so a medium can be put in meanwhile. The answer 4 tries
    // again; another answer gives up and restores the drive box.
    while (!IsExistingFolder(root.c_str()))
        if (MsgBox(0x15, LangText(894)) != 4)
            return backToFolderList();
    ShowFolder(root);
    return true;
}

// --- exclusions ---------------------------------------------------------------------------

bool TUnitData::EditExclusions(DITEM* item)
{
    // With an item the dialog shows that item's lists, with null those of the project. The hidden
    // setting comes from the project in both cases.
    TFormExcept dialog(FormMain);
    dialog.CheckBoxExceptHidden->SetChecked(Items.GetExcludeHidden());
    RVStrs paths, extensions;
    if (item) {
        paths.Assign(item->ExcludedPaths);
        extensions.Assign(item->ExcludedExtensions);
    } else {
        Items.GetExcludedPaths(paths);
        Items.GetExcludedExtensions(extensions);
    }
    for (int i = 0; i < paths.Count(); ++i)
        dialog.ListViewItems->Items().Add()->SetCaption(paths.Item(i));
    std::string lines;
    for (int i = 0; i < extensions.Count(); ++i)
        lines += std::string(i ? "\n" : "") + extensions.Item(i);
    dialog.MemoExtensions->SetText(lines);
    // Read back from the memo and not taken from lines, because the control may return its text in
    // another form. The comparison further down then sets like against like.
    const std::string memoBefore = dialog.MemoExtensions->Text();
    const bool hiddenBefore = dialog.CheckBoxExceptHidden->Checked();
    // Nothing has been changed in the project up to here, so a cancelled dialog leaves the
    // exclusions as they were.
    if (!dialog.Execute(item ? item->SourcePath : nullptr)) {
        DataItem->UpdateList();
        return false;
    }
    ProjectModified = true;
    DeleteTempImage();
    RVStrs chosen;
    for (int i = 0; i < dialog.ListViewItems->Items().Count(); ++i)
        chosen.Add(dialog.ListViewItems->Items().Item(i)->Caption().c_str());
    if (item)
        item->ExcludedPaths.Assign(chosen);
    else
        Items.SetExcludedPaths(chosen);
    const std::string text = dialog.MemoExtensions->Text();
    RVStrs memo;
    // Splits the memo into lines, dropping a trailing carriage return and empty lines:
    // "bak\r\n\r\ntmp" gives "bak" and "tmp". The last line has no line feed; min turns npos into
    // the text's size, and at = end + 1 then ends the loop.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            memo.Add(line.c_str());
        at = end + 1;
    }
    // The extensions and the hidden setting are stored for the whole project even when the dialog
    // was opened for one item; only the paths belong to the item. The defaults are kept in step
    // with them.
    Items.SetExcludedExtensions(memo);
    Items.DefaultExtensions.Assign(memo);
    const bool hidden = dialog.CheckBoxExceptHidden->Checked();
    Items.SetExcludeHidden(hidden);
    Items.DefaultExcludeHidden = hidden ? 1 : 0;
    // If just the paths of one item can have changed, reading that item again is enough. A change
    // to the shared settings affects the other items too.
    if (item && hidden == hiddenBefore && text == memoBefore)
        item->Refresh();
    else
        Items.RefreshAll();
    // Stored under the name of the project's kind, so each kind has its own defaults.
    if (dialog.CheckBoxDefault->Checked()) {
        WriteSettingInt(ProjectKindName(Kind), "ExceptHiddenItem", hidden ? 1 : 0);
        RVRegistry2 key;
        if (key.OpenKey(ProjectKindName(Kind), true))
            key.WriteStrings("ExceptExtensions", memo);
    }
    DataItem->UpdateList();
    return true;
}

// --- keys and pop-ups ----------------------------------------------------------------------

bool TUnitData::ItemsKeyDown(Word key, TShiftState shift)
{
    TListView* list = Rows();
    if (!list)
        return false;
    const bool ctrlShift = (shift & ssCtrl) && (shift & ssShift);
    if (key == VK_INSERT && CustomMode && shift == 0) {
        // Noted before the folder goes in, since DropFiles changes the selection.
        const int focused = FocusedRow(Rows());
        if (!AppendFromFolder())
            return true;
        list->ClearSelection();
        // The new folder took the focused place and pushed that item one row down, so the focus
        // follows it. With row 2 focused the folder becomes row 2 and the focus goes to 3; the
        // next Insert then puts its folder after the first one.
        const int next = std::min(focused >= 0 ? focused + 1 : Items.Count(), Items.Count() - 1);
        if (next >= 0)
            list->SetItemFocused(list->Items().Item(next));
        // Steps on in the folder list, so pressing Insert repeatedly adds one folder after
        // another.
        SelectNextFolder();
        return true;
    }
    if (key == 'A' && shift == ssCtrl) {
        for (int i = 0; i < list->Items().Count(); ++i)
            list->Items().Item(i)->SetSelected(true);
        return true;
    }
    if (key == VK_DELETE && shift == 0) {
        DeleteSelected();
        return true;
    }
    // Ctrl and Shift may come with further modifiers here, while the keys above need their exact
    // combination.
    if (ctrlShift && (key == VK_UP || key == VK_RIGHT)) {
        MoveUp();
        return true;
    }
    if (ctrlShift && (key == VK_LEFT || key == VK_DOWN)) {
        MoveDown();
        return true;
    }
    return false;
}

void TUnitData::UpdateFolderPopup()
{
    if (!FormMain)
        return;
    // AppendFromFolder has nothing to add without a selected folder, so the entries are disabled
    // then.
    const bool folder = FormMain->DirectoryListBox->Selected() != nullptr;
    FormMain->puMenuLeftAppendItem->SetCaption(LangText(1318));
    FormMain->puMenuLeftAppendFile->SetCaption(LangText(1319));
    FormMain->puMenuLeftAppendItem->SetVisible(true);
    FormMain->puMenuLeftAppendItem->SetEnabled(folder);
    FormMain->puMenuLeftAppendFile->SetEnabled(folder);
}

void TUnitData::UpdateItemPopup()
{
    if (!FormMain)
        return;
    TListView* list = Rows();
    const int focused = FocusedRow(Rows());
    const int rows = list->Items().Count();
    bool up = false, down = false;
    // Follows the rule of MoveUp and MoveDown, which refuse to move a selection that touches the
    // top or the bottom row.
    if (focused >= 0 && focused < Items.Count()) {
        up = !(rows > 0 && list->Items().Item(0)->Selected());
        down = !(rows > 0 && list->Items().Item(rows - 1)->Selected());
    }
    FormMain->puMenuRightUp->SetEnabled(up);
    FormMain->puMenuRightDown->SetEnabled(down);
    FormMain->puMenuRightDelete->SetEnabled(focused >= 0);
    FormMain->puMenuRightSortData->SetEnabled(Items.Count() > 1);
    // The range test must come before Items.Item(focused), since the focused row can be -1 or lie
    // past the items.
    FormMain->puMenuRightPlayWave->SetEnabled((Kind & 1) && focused >= 0 && focused < Items.Count() &&
                                             IsWaveFile(Items.Item(focused)->SourcePath));
}
