// The audio project's sources and editing: the source drive and its tracks, tracks
// and files added from the source list, open dialogs and drops, moves, deletes,
// sorting, keys and the audio panel's pop-up menus.
#include "ostrel/unitaudio.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/settings.h"
#include "common/utility.h"
#include "disc/fixedtext.h"
#include "disc/wave.h"
#include "ostrel/formcdtextinput.h"
#include "ostrel/formcdtextlist.h"
#include "ostrel/formexcept.h"
#include "ostrel/formmain.h"
#include "ostrel/formplaywave.h"
#include "ostrel/listrows.h"
#include "rvl/rvshlink.h"
#include "rvl/rvsys.h"
#include "scsi/drivedisc.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <strings.h>

namespace {

// Null without a main window, as is SourceRows; code that uses the list directly has to test for
// it.
TListView* Rows() { return FormMain ? FormMain->ListViewTracks : nullptr; }
TListView* SourceRows() { return FormMain ? FormMain->ListViewSrcTracks : nullptr; }

// Copies the whole array and not just the string, so both arrays must be at least size bytes long.
// A text already present is kept.
void CopyIfEmpty(char* to, const char* from, std::size_t size)
{
    if (!to[0])
        std::memcpy(to, from, size);
}

} // namespace

// --- sources ---------------------------------------------------------------------------

void TUnitAudio::RefreshSourceDrives()
{
    // The drive box and SourceDrives are emptied and filled in step: row n of the box is
    // SourceDrives[n], and the other methods turn a row into a drive by that index alone.
    SourceDrives.clear();
    if (FormMain)
        FormMain->ComboBoxDrive->Items().Clear();
    if (!DriveKeeper)
        return;
    RVSetCursor hourglass(vcl::crHourGlass);
    for (int i = 0; i < DriveKeeper->Count(); ++i) {
        RVDrive* drive = DriveKeeper->GetDrive(i);
        // The recorder is left out, so it cannot be chosen as a source.
        if (!drive || drive == CurrentDrive)
            continue;
        SourceDrives.push_back(drive);
        if (FormMain)
            FormMain->ComboBoxDrive->Items().Add(FormatStr("(%c:)%s", drive->Letter(), drive->DisplayName.c_str()));
    }
    if (FormMain && !SourceDrives.empty())
        FormMain->ComboBoxDrive->SetItemIndex(0);
}

void TUnitAudio::SourceDriveChange()
{
    if (FormMain && FormMain->ComboBoxDrive->ItemIndex() >= 0)
        ReadSourceTracks(true);
}

// A disc put into the chosen source drive is listed at once, as Refresh would list
// it; a disc already listed or taken out is left to the menus' own look.
void TUnitAudio::Tick()
{
    const int row = FormMain ? FormMain->ComboBoxDrive->ItemIndex() : -1;
    RVDrive* drive = row >= 0 && row < int(SourceDrives.size()) ? SourceDrives[std::size_t(row)] : nullptr;
    const bool ready = drive && (drive->TestReady(0) & DRIVE_READY);
    // A disc has arrived when the drive became ready since the last look, or when another drive
    // that is ready was chosen. Not ready, ready, ready at three looks therefore gives one
    // arrival, at the second.
    const bool arrived = ready && (drive != SourceLooked || !SourceWasReady);
    SourceLooked = drive;
    SourceWasReady = ready;
    // Tracks already listed are left alone. A disc that gave no tracks is not read again at each
    // tick either, as it arrives only once.
    if (arrived && SourceTracks.Count() == 0)
        ReadSourceTracks(false);
}

bool TUnitAudio::ReadSourceTracks(bool wait)
{
    // The old tracks go before anything is checked, so each failure below leaves an empty list and
    // not the tracks of another disc.
    SourceTracks.Clear();
    if (SourceRows())
        SourceRows()->Items().Clear();
    const int row = FormMain ? FormMain->ComboBoxDrive->ItemIndex() : -1;
    if (row < 0 || row >= int(SourceDrives.size()))
        return false;
    SourceDrive = SourceDrives[std::size_t(row)];
    SourceReady = SourceDrive->TestReady(0);
    // A choice by the user or an import gives the drive time to become ready; the timer and the
    // menus do not wait.
    if (wait)
        SourceDrive->WaitReady(3);
    // Recorded here as well, so that Tick does not take the disc just looked at for a new one.
    SourceLooked = SourceDrive;
    SourceWasReady = SourceDrive->IsReady(0);
    if (!SourceWasReady)
        return false;
    if (SourceDrive->IsBlankDisc()) {
        InfoBox(LangText(1240));
        if (SourceDrive->IsVirtualDrive())
            SourceDrive->LoadEject(2);
        return false;
    }
    {
        // This call and LoadEject(4) below enclose the reading. Nothing returns between them,
        // which keeps the pair complete.
        SourceDrive->LoadEject(3);
        RVSetCursor hourglass(vcl::crHourGlass);
        DiscDrive* disc = DiscOf(SourceDrive);
        // The subchannel is tried first. If that fails or finds nothing, what it may have left is
        // cleared and the tracks are added one by one, from 1 to the drive's track count.
        if (!SourceTracks.ReadTracksFromSubchannel(disc) || SourceTracks.Count() == 0) {
            SourceTracks.Clear();
            const int count = SourceDrive->GetTrackCount();
            for (int n = 1; n <= count; ++n) {
                if (FormMain)
                    FormMain->SetStatusText(LangTextF(1241, n, count));
                SourceTracks.AddTrack(disc, n);
            }
        }
        // Placed after both ways of listing, so that either gets the CD-TEXT.
        SourceTracks.ReadCdText(disc);
        SourceDrive->LoadEject(4);
        if (FormMain)
            FormMain->SetStatusText("");
    }
    if (SourceTracks.Count() == 0) {
        ErrorBox(LangText(1243));
        if (CustomMode && SourceDrive->IsVirtualDrive())
            SourceDrive->LoadEject(2);
        return false;
    }
    ShowSourceTracks();
    return true;
}

// Only appends, and so relies on ReadSourceTracks having emptied the list. Row n must show
// SourceTracks item n, because DropSourceTracks uses the row as the index.
void TUnitAudio::ShowSourceTracks()
{
    TListView* list = SourceRows();
    if (!list)
        return;
    for (int i = 0; i < SourceTracks.Count(); ++i) {
        const AITEM* track = SourceTracks.Item(i);
        TListItem* row = list->Items().Add();
        row->SetImageIndex(2);
        row->SetCaption(LangTextF(1244, track->TrackNumber));
        // A length of 9075 blocks shows as 2:01, from 9075 / 4500 = 2 and 121 % 60 = 1.
        row->SubItems().Add(FormatStr("%2d:%02d", track->Length / 4500, track->Length / 75 % 60));
        row->SubItems().Add(LangText(1245));
    }
}

// --- adding ----------------------------------------------------------------------------

bool TUnitAudio::AddItem(int position, const AITEM& item)
{
    // Files and source tracks both come through here, so this one test keeps the project within
    // the 99 tracks an audio CD can have.
    if (Items.Count() >= kMaxItems) {
        ErrorBox(LangText(1248));
        return false;
    }
    // A position outside the list is brought to its nearer end: in a project of 5 items, -1
    // becomes 0 and 120 becomes 5.
    Items.InsertItemCopy(std::clamp(position, 0, Items.Count()), item);
    // UpdateTrackList sets this too, but ShowDiscState runs before it and would meet the old
    // total.
    PlayBlocks = Items.TotalBlocks(false);
    if (FormMain)
        FormMain->ShowDiscState();
    UpdateTrackList();
    ProjectModified = true;
    return true;
}

// Tells the kind of file by trying wave, .cda and raw audio in that order. A missing path fails
// without a message, while a file of no known kind is reported.
bool TUnitAudio::AddFile(int position, const char* path)
{
    RVSetCursor hourglass(vcl::crHourGlass);
    if (!path || !PathExistsAny(path))
        return false;
    AITEM item;
    if (IsWaveFile(path)) {
        // A header that promises more samples than the file holds is not read past.
        const std::int64_t blocks = WaveFileBlocks(path);
        // A negative count is a failure, and one above 0x7FFFFFFF would not fit the 32-bit Length.
        if (blocks < 0 || blocks > 0x7FFFFFFF) {
            ErrorBox(LangTextF(1249, path));
            return false;
        }
        item.SetFromFile(path);
        // Kind and Length are set after SetFromFile, so that the values found here are the ones
        // that stay.
        item.Kind = AITEM_WAVE_FILE;
        item.Length = std::int32_t(blocks);
    } else if (IsCdaFile(path)) {
        item.SetFromFile(path);
        // CheckItems can find a drive for an item later, but a .cda file that has none at this
        // point is not added.
        if (item.Kind != AITEM_CDDA_FILE || !item.Drive)
            return false;
    } else if (IsRawAudioFile(path)) {
        std::uint64_t size = 0;
        std::uint8_t head[4];
        ReadFileHead(path, head, sizeof head, &size);
        item.Kind = AITEM_RAW_FILE;
        SetFixedText(item.Path, path);
        // An audio block has 2352 bytes and a part of one counts as whole: 2352 bytes give 1
        // block, 2353 give 4704 / 2352 = 2. The cap keeps a huge file within the 32-bit Length.
        item.Length = std::int32_t(std::min<std::uint64_t>((size + 2351) / 2352, 0x7FFFFFFF));
    } else {
        ErrorBox(LangTextF(1247, path));
        return false;
    }
    // Two seconds at 75 blocks a second, the same for all three kinds; set last, so it replaces
    // whatever the item had before.
    item.Pause = 150;
    return AddItem(position, item);
}

bool TUnitAudio::AddFileAtEnd(const char* path)
{
    return AddFile(Items.Count(), path);
}

bool TUnitAudio::AppendFiles()
{
    char folder[kSettingsPathSize] = {};
    ReadSettingString("WaveFileDirectoryInitialDir", folder, sizeof folder, "");
    const std::vector<std::string> files = ChooseFiles(1037, 1237, folder);
    if (files.empty())
        return false;
    // The folder is remembered as soon as files are chosen, even if none of them can be added.
    WriteSettingString("WaveFileDirectoryInitialDir", DirectoryPart(files.front().c_str()));
    // New files go in before the focused track, or at the end when no row has the focus.
    int position = FocusedRow(Rows());
    if (position < 0)
        position = Items.Count();
    bool any = false;
    for (const std::string& file : files)
        if (AddFile(position, file.c_str())) {
            // Moves on only after a success, so the files keep their order and a refused one
            // leaves no hole.
            ++position;
            any = true;
        }
    if (any)
        ProjectModified = true;
    return any;
}

bool TUnitAudio::AppendFromSource()
{
    // The focus decides whether there is anything to append, while DropSourceTracks takes the
    // selected rows.
    if (FocusedRow(SourceRows()) < 0)
        return false;
    const int focused = FocusedRow(Rows());
    return DropSourceTracks(focused >= 0 ? focused : Items.Count());
}

bool TUnitAudio::DropSourceTracks(int position)
{
    TListView* list = SourceRows();
    bool any = false;
    for (int row : SelectedRows(list)) {
        // Stops at the first refusal, as a full project would refuse the rest too. With 97 items
        // and 4 rows selected, two are added, one message appears, and the last two rows stay
        // selected.
        if (row >= SourceTracks.Count() || !AddItem(position, *SourceTracks.Item(row)))
            break;
        list->Items().Item(row)->SetSelected(false);
        ++position;
        any = true;
    }
    // The source disc's album texts only fill fields the project has left empty, so the first disc
    // to supply a text keeps its place.
    CopyIfEmpty(Items.AlbumTitleJ, SourceTracks.AlbumTitleJ, sizeof Items.AlbumTitleJ);
    CopyIfEmpty(Items.AlbumArtistJ, SourceTracks.AlbumArtistJ, sizeof Items.AlbumArtistJ);
    CopyIfEmpty(Items.AlbumTitleE, SourceTracks.AlbumTitleE, sizeof Items.AlbumTitleE);
    CopyIfEmpty(Items.AlbumArtistE, SourceTracks.AlbumArtistE, sizeof Items.AlbumArtistE);
    ProjectModified = true;
    UpdateTrackList();
    // Selects the row after the added ones, or the last row. Two tracks put at 0 before three
    // others end with position 2, the track that used to be first.
    SelectRows(Rows(), {std::min(position, Items.Count() - 1)});
    return any;
}

bool TUnitAudio::DropFiles(const std::vector<std::string>& paths, int position)
{
    bool any = false;
    // Each path is a copy, because the target of a shortcut may take its place.
    for (std::string path : paths) {
        // A shortcut stands for the file it points at.
        RVShellLinkData link;
        if (RVIsShortcutName(path) && RVReadShellLinkFile(path.c_str(), link) && !link.target.empty())
            path = link.target;
        if (AddFile(position, path.c_str())) {
            ++position;
            any = true;
        }
    }
    // When the files went to the end, position equals the count and the last row is selected;
    // otherwise it is the row after them. Two files added behind three items give 5 - 1 = 4.
    if (Items.Count() > 0)
        SelectRows(Rows(), {std::min(position, Items.Count()) - (position >= Items.Count() ? 1 : 0)});
    if (any)
        ProjectModified = true;
    return any;
}

void TUnitAudio::TracksMouseDown()
{
    TListView* list = Rows();
    if (!list)
        return;
    const int focused = FocusedRow(list);
    if (focused >= Items.Count())
        list->ClearSelection();
    // Only a row with an item behind it starts a drag.
    list->SetDragMode(focused >= 0 && focused < Items.Count() ? dmAutomatic : dmManual);
}

bool TUnitAudio::TracksDragOver(const TObject* source) const
{
    // Null is ruled out first. Without a main window both lists are null too, and a null source
    // would otherwise match them.
    return source && (source == Rows() || source == SourceRows());
}

void TUnitAudio::TracksDragDrop(const TObject* source)
{
    TListView* list = Rows();
    if (!list || !TracksDragOver(source))
        return;
    RVSetCursor hourglass(vcl::crHourGlass);
    TListItem* target = list->DropTarget();
    // A drop on no row, or on one beyond the items, means the end of the project.
    int position = target && target->Index() < Items.Count() ? target->Index() : Items.Count();
    if (target)
        target->SetSelected(false);
    if (source == SourceRows()) {
        // Taken before the drop, because DropSourceTracks deselects the rows it adds.
        const std::vector<int> rows = SelectedRows(SourceRows());
        DropSourceTracks(position);
        position += int(rows.size());
        // The next source row waits for the next drop.
        if (CustomMode && !rows.empty() && FocusedRow(SourceRows()) < 0) {
            TListItems& sources = SourceRows()->Items();
            // After the last source row it starts again at the top: of 10 rows, row 4 follows row
            // 3 and row 0 follows row 9.
            const int next = rows.back() + 1 < sources.Count() ? rows.back() + 1 : 0;
            if (next < sources.Count())
                SourceRows()->SetItemFocused(sources.Item(next));
        }
    } else {
        int at = FocusedRow(list);
        if (at < 0 || at >= Items.Count())
            return;
        // Only the dragged row moves, one place at a time, as far as the last row.
        const int to = std::min(position, Items.Count() - 1);
        // MoveUp and MoveDown work on the selection, so it is cut down to the dragged row. Each
        // step selects the row at its new place, ready for the next one: from row 5 to row 2 takes
        // three calls of MoveUp.
        SelectRows(list, {at});
        for (; at > to; --at)
            MoveUp();
        for (; at < to; ++at)
            MoveDown();
        UpdateTrackList();
        ProjectModified = true;
    }
    if (Items.Count() > 0)
        SelectRows(list, {std::min(position, Items.Count() - 1)});
    if (FormMain)
        FormMain->UpdateControls(true);
}

// --- editing ---------------------------------------------------------------------------

void TUnitAudio::MoveUp()
{
    const std::vector<int> rows = SelectedRows(Rows());
    // If the top row is selected nothing moves, so a group keeps its shape at the edge.
    if (rows.empty() || rows.front() == 0)
        return;
    std::set<int> moved;
    // Goes from the top down. With rows 2 and 3 selected, the swaps 1-2 and 2-3 carry the item
    // above the group to below it, and the group ends at 1 and 2.
    for (int row : rows) {
        Items.SwapItems(row - 1, row);
        moved.insert(row - 1);
    }
    UpdateTrackList();
    SelectRows(Rows(), moved);
    if (Rows())
        Rows()->SetFocus();
    ProjectModified = true;
}

void TUnitAudio::MoveDown()
{
    const std::vector<int> rows = SelectedRows(Rows());
    if (rows.empty() || rows.back() >= Items.Count() - 1)
        return;
    std::set<int> moved;
    // Goes from the bottom up, the reverse of MoveUp. For rows 0 and 1 the swaps are 1-2 and then
    // 0-1; in the other order the first item would be carried along twice.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        Items.SwapItems(*it, *it + 1);
        moved.insert(*it + 1);
    }
    UpdateTrackList();
    SelectRows(Rows(), moved);
    ProjectModified = true;
}

void TUnitAudio::DeleteSelected()
{
    if (Items.Count() == 0)
        return;
    const int before = Items.Count();
    const int focused = FocusedRow(Rows());
    const std::vector<int> rows = SelectedRows(Rows());
    // Deletes from the back, so that the row numbers still to come stay valid.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        Items.DeleteItem(*it);
    UpdateTrackList();
    // The row that moved into the focused place is selected, or the new last row, so several
    // tracks can be deleted in a row.
    if (CustomMode && Items.Count() > 0 && focused >= 0)
        SelectRows(Rows(), {std::min(focused, Items.Count() - 1)});
    ProjectModified = PathExistsAny(ProjectFile) || Items.Count() != before;
}

void TUnitAudio::DeleteAll()
{
    Items.Clear();
    UpdateTrackList();
    // An emptied project that has no file on disk leaves nothing to save. If the file exists,
    // emptying the project is a change against it.
    ProjectModified = PathExistsAny(ProjectFile);
}

// Swaps neighbours until a pass finds nothing to swap. Equal paths are not swapped, which keeps
// their order and lets the loop end. The whole path is compared byte by byte, so the folder counts
// first and "Track10.wav" comes before "Track2.wav".
void TUnitAudio::SortByName()
{
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < Items.Count(); ++i)
            if (std::strcmp(Items.Item(i)->Path, Items.Item(i + 1)->Path) > 0) {
                Items.SwapItems(i, i + 1);
                swapped = true;
            }
    }
    UpdateTrackList();
}

// Handled keys return true even when they changed nothing, for example a move at the edge of the
// list.
bool TUnitAudio::TracksKeyDown(std::uint16_t key, unsigned shift)
{
    TListView* list = Rows();
    const bool ctrl = shift & ssCtrl, ctrlShift = ctrl && (shift & ssShift);
    if (ctrl && !(shift & ssShift) && key == 'A') {
        for (int i = 0; list && i < list->Items().Count(); ++i)
            list->Items().Item(i)->SetSelected(true);
        return true;
    }
    if (key == VK_DELETE) {
        DeleteSelected();
        return true;
    }
    if (ctrlShift && (key == VK_UP || key == VK_RIGHT)) {
        MoveUp();
        return true;
    }
    if (ctrlShift && (key == VK_DOWN || key == VK_LEFT)) {
        MoveDown();
        return true;
    }
    return false;
}

void TUnitAudio::UpdateSourcePopup()
{
    if (!FormMain)
        return;
    FormMain->puMenuLeftAppendItem->SetCaption(LangText(1235));
    FormMain->puMenuLeftAppendItem->SetVisible(true);
    // The same condition that AppendFromSource tests, so the entry is not offered when it would do
    // nothing.
    FormMain->puMenuLeftAppendItem->SetEnabled(FocusedRow(SourceRows()) >= 0);
    FormMain->puMenuLeftAppendFile->SetCaption(LangText(1236));
    FormMain->puMenuLeftAppendFile->SetEnabled(true);
}

void TUnitAudio::UpdateTrackPopup()
{
    if (!FormMain)
        return;
    TListView* list = Rows();
    const int focused = FocusedRow(list);
    const int count = list ? list->Items().Count() : 0;
    // Guards the row lookups below: it is true only for a focused row that has an item, so rows 0
    // and count - 1 exist.
    const bool within = focused >= 0 && focused < Items.Count();
    // Up and down are disabled when the first or last row is selected, the cases in which MoveUp
    // and MoveDown refuse.
    FormMain->puMenuRightUp->SetEnabled(within && !list->Items().Item(0)->Selected());
    FormMain->puMenuRightDown->SetEnabled(within && !list->Items().Item(count - 1)->Selected());
    FormMain->puMenuRightDelete->SetEnabled(focused >= 0);
    FormMain->puMenuRightGapCtrl->SetEnabled(WriteType != 0 && focused >= 0);
    FormMain->puMenuRightSortData->SetEnabled(Items.Count() > 1);
    FormMain->puMenuRightPlayWave->SetEnabled(within && IsWaveFile(Items.Item(focused)->Path));
    FormMain->puMenuRightInputCdtext->SetEnabled((Kind == KIND_AUDIO || Kind == KIND_EXTRA) &&
                                                 !SelectedRows(list).empty());
}

bool TUnitAudio::EditCdText(bool wholeProject)
{
    bool done = false;
    if (wholeProject) {
        TFormCdTextList dialog(nullptr);
        done = dialog.ExecuteForAudioItems(Items);
    } else {
        // Without a focused row the first selected one is edited; with neither, nothing opens.
        int row = FocusedRow(Rows());
        if (row < 0 && !SelectedRows(Rows()).empty())
            row = SelectedRows(Rows()).front();
        if (row < 0 || row >= Items.Count())
            return false;
        TFormCdTextInput dialog(nullptr);
        done = dialog.ExecuteForAudioItems(Items, row);
    }
    if (done) {
        ProjectModified = true;
        UpdateTrackList();
    }
    return done;
}

// The text is passed as an argument and not as the format, so percent signs in it are shown as
// they are.
void TUnitAudio::Paste(const char* text) { PlainBoxF("%s", text ? text : ""); }

void TUnitAudio::PlayWave()
{
    RVStrs files;
    // Selected items that are not wave files are skipped, and with none left the player does not
    // open.
    for (int row : SelectedRows(Rows()))
        if (row < Items.Count() && IsWaveFile(Items.Item(row)->Path))
            files.Add(Items.Item(row)->Path);
    if (files.Count() == 0)
        return;
    // Declared before the player, so it is released only after the player is gone.
    RVAutoDisableMainte hold;
    // Not a child of the main window, which the form stack disables meanwhile.
    TFormPlayWave player(nullptr);
    player.Execute(files);
}

bool TUnitAudio::ImportDisc(RVDrive* drive)
{
    // The place in SourceDrives is also the row in the drive box. A drive that is not listed, such
    // as the recorder, cannot be imported.
    const auto at = std::find(SourceDrives.begin(), SourceDrives.end(), drive);
    if (!FormMain || at == SourceDrives.end())
        return false;
    FormMain->ComboBoxDrive->SetItemIndex(int(at - SourceDrives.begin()));
    if (ReadSourceTracks(true)) {
        // Selecting every row lets DropSourceTracks do the import, with the same limit and album
        // texts as a drop by hand.
        for (int i = 0; i < SourceRows()->Items().Count(); ++i)
            SourceRows()->Items().Item(i)->SetSelected(true);
        DropSourceTracks(Items.Count());
    }
    return Items.Count() > 0;
}
