// The main window's item list: the two kinds of project, the rows and the size panel,
// dropped files, the Edit menu and reordering.
#include "forms/itemicon.h"
#include "forms/listviewlayout.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/utility.h"
#include "disc/untaken.h"
#include "disc/wave.h"
#include "lurven/formmain.h"
#include "platform/msgbox.h"
#include "platform/userpath.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"
#include "rvl/rvshlink.h"
#include "rvl/rvsys.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

using namespace vcl;

namespace {

constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkDelete = 0x2E;
constexpr std::uint32_t kAnyEntry = 0x37;

// A wave file of any sound format, which the user meant as a track.
bool IsRiffWave(const char* path)
{
    // The four bytes between the two marks hold the RIFF size and are not compared. The sound
    // format is not looked at either, which lets OnDropFiles tell an unsuitable wave file from a
    // file of another type.
    std::uint8_t head[12] = {};
    return ReadFileHead(path, head, sizeof head) && std::memcmp(head, "RIFF", 4) == 0 &&
           std::memcmp(head + 8, "WAVE", 4) == 0;
}

// The result points into the string passed in, so that string must outlive it and stay unchanged.
// The last dot counts wherever it stands: "a.b/c" gives "b/c".
const char* Extension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? "" : path.c_str() + dot + 1;
}

// There is one field more than there are semicolons, and empty ones are kept: "a;;b" gives "a", ""
// and "b", and an empty text gives one empty field. Captions thus keep their column numbers.
std::vector<std::string> Fields(const char* text)
{
    std::vector<std::string> fields(1);
    for (const char* p = text; *p; ++p) {
        if (*p == ';')
            fields.emplace_back();
        else
            fields.back() += *p;
    }
    return fields;
}

// The size column: kilobytes (by the size unit) rounded up, with thousands marks.
std::string SizeText(std::uint64_t bytes, int unit)
{
    // All bits set marks an unknown size. It is caught before the rounding below, where adding to
    // it would wrap around to a tiny number.
    if (bytes == ~std::uint64_t(0))
        return LangTextF(154);
    // Adding unit - 1 rounds up: with a unit of 1024, 1 byte gives 1 and 1025 bytes give (1025 +
    // 1023) / 1024 = 2.
    std::uint64_t k = (bytes + unit - 1) / unit;
    const char* suffix = LangText(155);
    if (k < 1000)
        return FormatStr("%u%s", unsigned(k), suffix);
    // The part after a mark is padded to three digits, or 1005 would come out as "1,5" instead of
    // "1,005".
    if (k <= 999999)
        return FormatStr("%u,%03u%s", unsigned(k / 1000), unsigned(k % 1000), suffix);
    return FormatStr("%d,%03d,%03d%s", int(k / 1000000), int(k / 1000 % 1000), int(k % 1000), suffix);
}

// A file's name as the user knows it, whichever form its path was kept in (a project
// file or a drop may hold a host path).
std::string ShownFileName(const char* path)
{
    const std::string shown = platform::WinPathForUser(path);
    // Both separators are looked for, as the path may come back in either form.
    const std::size_t cut = shown.find_last_of("/\\");
    return cut == std::string::npos ? shown : shown.substr(cut + 1);
}

} // namespace

// The old kind's column layout is stored first, then the button is checked and the new kind's
// widths are set. The rows are left alone: callers that change the kind run RefreshList
// afterwards.
bool TFormMain::SetProjectMode(int mode)
{
    // Checking a kind button runs its click handler, which asks for the same mode: that
    // inner call would store the old kind's widths under the new kind's name.
    if (settingMode_)
        return true;
    settingMode_ = true;
    RVRegistry2 key(platform::HKEY_CURRENT_USER, "");
    const bool open = key.CreateKey(LangText(23));
    // Column widths belong to the report view, so other views neither store nor load them.
    // ProjectMode must still hold the old kind here, as it picks the name to store under.
    if (open && ListView->ViewStyle() == vsReport) {
        if (ProjectMode == PROJECT_AUDIO)
            WriteListViewLayout(key, "ListViewAudio", ListView);
        else if (ProjectMode == PROJECT_DATA)
            WriteListViewLayout(key, "ListViewData", ListView);
    }
    ProjectMode = mode;
    auto widths = [this](std::initializer_list<int> list) {
        int i = 0;
        for (int w : list)
            ListView->Columns()[i++]->SetWidth(w);
    };
    if (mode == PROJECT_AUDIO) {
        RadioButtonAudio->SetChecked(true);
        if (ListView->ViewStyle() == vsReport) {
            // The usual widths are set first and the stored layout is read over them, so they
            // remain where the registry key cannot be opened.
            widths({160, 160, 100, 40});
            if (open)
                ReadListViewLayout(key, "ListViewAudio", ListView);
        }
    } else if (mode == PROJECT_DATA) {
        RadioButtonData->SetChecked(true);
        if (ListView->ViewStyle() == vsReport) {
            widths({120, 80, std::max(120, DateColumnWidth()), 180});
            if (open)
                ReadListViewLayout(key, "ListViewData", ListView);
        }
    }
    settingMode_ = false;
    return true;
}

// Wide enough for a date of two-digit month and day in the list's font, which may be
// wider than the font the usual width was chosen for.
int TFormMain::DateColumnWidth() const
{
    // Year, month, day, hour, minute, second. All fields but the year have two digits and stay
    // valid as a date. The 16 added to the measured text leaves room at the cell's edges.
    static const std::int16_t widest[6] = {2000, 12, 28, 23, 58, 58};
    char date[96];
    return ListView->fontMetrics().horizontalAdvance(QString::fromUtf8(FormatDateFields(date, widest))) + 16;
}

// The column order here must agree with the captions in texts 302 and 303 and with the widths in
// SetProjectMode. The index is the row number, which is also the item's place in the project.
std::string TFormMain::RowText(int column, int index)
{
    if (RadioButtonData->Checked()) {
        DITEM& item = *DataItems.Get(index);
        char date[96];
        switch (column) {
        case 0: return item.DiscName;
        case 1: return SizeText(item.Bytes, 1024);
        // Date[1] is the month, so 0 there means that the item has no date; the same text as for
        // an unknown size is shown.
        case 2: return item.Date[1] != 0 ? FormatItemDate(date, item) : LangTextF(154);
        default: return platform::WinPathForUser(item.SourcePath);
        }
    }
    AITEM& item = *AudioItems.Get(index);
    const bool fromFile = item.Kind == AITEM_WAVE_FILE || item.Kind == AITEM_RAW_FILE;
    switch (column) {
    case 0: return FormatStr("%02d", index + 1);
    // Wave and raw tracks are named by their file. Any other kind is shown by its caption and
    // track number.
    case 1: return fromFile ? ShownFileName(item.Path) : LangTextF(307, item.Caption, int(item.TrackNumber));
    case 2: return LangText(item.Kind == AITEM_WAVE_FILE ? 304 : item.Kind == AITEM_RAW_FILE ? 305 : 306);
    // Of 15000 blocks, 15000 / 4500 gives 3 minutes and 15000 / 75 % 60 gives 20 seconds: " 3:20".
    default: return FormatStr("%2d:%02d", item.Length / 4500, item.Length / 75 % 60);
    }
}

// Column 0 is the row's caption and the other three are its sub-items, cleared first so that
// filling a row twice does not append to them.
void TFormMain::FillRow(TListItem* row, int index)
{
    row->SetCaption(RowText(0, index));
    row->SubItems().Clear();
    for (int column = 1; column < 4; ++column)
        row->SubItems().Add(RowText(column, index));
    // Files of one name from several folders are told apart by the whole path.
    if (!RadioButtonData->Checked())
        row->SetHint(platform::WinPathForUser(AudioItems.Get(index)->Path));
    const DiscIcon& icon = RadioButtonData->Checked() ? DataItems.Get(index)->Icon : AudioItems.Get(index)->Icon;
    if (std::unique_ptr<QIcon> image = IconImage(icon)) {
        // The image goes into the list that the present view draws from. The index is valid for
        // that list alone, and RefreshList has emptied both lists before the rows are filled.
        TImageList* list = ListView->ViewStyle() == vsIcon ? ListView->LargeImages() : ListView->SmallImages();
        row->SetImageIndex(list->Add(*image));
    }
}

// Rebuilds every row from the project, so afterwards row i stands for item i again; deleting,
// moving and summing the selection rely on that. The old selection is lost with the rows.
void TFormMain::RefreshList()
{
    // The selection handler is taken off while rows and items are out of step, or it could sum up
    // items by rows that no longer match. It is put back after EndUpdate.
    auto change = ListView->OnSelectItem;
    ListView->OnSelectItem = nullptr;
    ListView->Items().BeginUpdate();
    ListView->LargeImages()->Clear();
    ListView->SmallImages()->Clear();
    ListView->Items().Clear();
    const bool dataKind = RadioButtonData->Checked();
    if (dataKind || RadioButtonAudio->Checked()) {
        const std::vector<std::string> captions = Fields(LangText(dataKind ? 302 : 303));
        // A text with fewer than four fields leaves the remaining columns without a caption
        // instead of reading past the vector.
        for (int i = 0; i < 4; ++i)
            ListView->Columns()[i]->SetCaption(i < int(captions.size()) ? captions[i] : "");
        ListView->Columns()[1]->SetAlignment(dataKind ? taRightJustify : taLeftJustify);
        const int count = dataKind ? DataItems.Count() : AudioItems.Count();
        RVSetListItemCount(ListView, count);
        for (int i = 0; i < count; ++i)
            FillRow(ListView->Items()[i], i);
        // The total must be set before ShowSizePanel, which shows it when no row is selected.
        // UpdateStatus and CanWrite compare the same number with the disc's free space.
        ProjectBlocks = int(dataKind ? DataItems.TotalBlocks() : AudioItems.TotalBlocks(false));
        ShowSizePanel();
    } else {
        for (int i = 0; i < 4; ++i)
            ListView->Columns()[i]->SetCaption("");
        PanelDataSize->SetCaption("");
    }
    // Until a kind is chosen the columns have no names: no empty header is shown.
    ListView->SetShowColumnHeaders(dataKind || RadioButtonAudio->Checked());
    ListView->Items().EndUpdate();
    ListView->OnSelectItem = change;
    // An empty project has nothing to save. This also takes back the mark set by a caller, for
    // example after a drop of which every file was refused.
    if (ListView->Items().Count() == 0)
        Modified = false;
}

// Shows the size of the selected rows together, or of the whole project when none is selected. The
// sum is kept in 64 bits.
void TFormMain::ShowSizePanel()
{
    std::int64_t blocks = 0;
    bool selected = false;
    for (int i = 0; i < ListView->Items().Count(); ++i) {
        if (!ListView->Items()[i]->Selected())
            continue;
        selected = true;
        blocks += RadioButtonData->Checked() ? DataItems.Get(i)->Blocks : AudioItems.Get(i)->Length;
    }
    if (!selected)
        blocks = ProjectBlocks;
    // Blocks are rounded up to whole megabytes: 513 blocks give (513 + 511) / 512 = 2.
    if (RadioButtonData->Checked())
        PanelDataSize->SetCaption(LangTextF(278, int((blocks + 511) / 512)));
    else if (RadioButtonAudio->Checked())
        PanelDataSize->SetCaption(LangTextF(279, int(blocks / 4500), int(blocks / 75 % 60)));
    else
        PanelDataSize->SetCaption("");
}

void TFormMain::ListViewChange()
{
    ShowSizePanel();
}

// Empties the project and leaves it without a kind, so that the next dropped file may decide it
// again. The rows still show the old items until RefreshList runs.
bool TFormMain::ClearProject()
{
    DataItems.Clear();
    AudioItems.Clear();
    Modified = false;
    for (TRadioButton* button : {RadioButtonData, RadioButtonAudio}) {
        // Qt does not let the checked button of an exclusive group be unchecked, so the exclusion
        // is lifted for the moment and then restored.
        button->setAutoExclusive(false);
        button->SetChecked(false);
        button->setAutoExclusive(true);
    }
    ProjectBlocks = 0;
    return true;
}

// Names are compared without regard to case, and only by the last part of the path: two files of
// one name from different folders would meet in the disc's root.
bool TFormMain::HasDataItemNamed(const char* path)
{
    const char* name = FileNamePart(path);
    for (int i = 0; i < DataItems.Count(); ++i)
        if (::strcasecmp(DataItems.Get(i)->DiscName, name) == 0)
            return true;
    return false;
}

// Takes the paths one by one; a refused one is reported and skipped, and the rest go on. The first
// path accepted while no kind is chosen decides the kind for those after it.
void TFormMain::OnDropFiles(const std::vector<std::string>& paths)
{
    RVSetCursor hourglass(crHourGlass);
    if (!LockBusy(true, this))
        return;
    // Each path is a copy, because a shortcut may be replaced by its target below.
    for (std::string path : paths) {
        // The first character is taken as the drive letter. Files on a drive whose LockHandle is
        // set are refused before anything reads them.
        if (RVDrive* drive = DriveKeeper ? DriveKeeper->FindByLetter(path[0]) : nullptr) {
            if (drive->LockHandle) {
                ErrorBox(LangTextF(434, path[0]));
                continue;
            }
        }
        // A shortcut is followed only while Ctrl and Shift are both held; otherwise the shortcut
        // file itself is the item.
        if (RVIsShortcutName(path) && RVIsKeyDown(kVkControl) && RVIsKeyDown(kVkShift)) {
            RVShellLinkData link;
            if (RVReadShellLinkFile(path.c_str(), link))
                path = link.target.substr(0, 259);
        }
        // A path the suite cannot take whole is said, not cut short to another one.
        std::string refusal;
        if (!CheckSourceTree(path.c_str(), refusal)) {
            ErrorBox(refusal.c_str());
            continue;
        }
        if (!RadioButtonData->Checked() && !RadioButtonAudio->Checked()) {
            // A project file is opened only while no kind is chosen, and it ends the drop: the
            // paths after it are not looked at.
            if (::strcasecmp(Extension(path), "QMX") == 0) {
                LoadProject(path);
                break;
            }
            if (IsCdaFile(path.c_str())) {
                SetProjectMode(PROJECT_AUDIO);
            } else if (IsWaveFile(path.c_str())) {
                // A wave file could be a track or plain data, so it does not decide the kind; the
                // drop stops with a message.
                ErrorBox(LangText(431));
                break;
            } else {
                SetProjectMode(PROJECT_DATA);
            }
        }
        if (RadioButtonData->Checked() && RVPathExists(path.c_str(), kAnyEntry)) {
            // The order gives the most specific reason: a CD track cannot be data, then a name
            // already in the project, then one already in the disc's root folder. Only a path that
            // passes all three is added.
            if (IsCdaFile(path.c_str()))
                ErrorBox(LangText(435));
            else if (HasDataItemNamed(path.c_str()))
                ErrorBox(LangTextF(432, platform::WinPathForUser(path).c_str()));
            else if (const std::string onDisc = NameOnDisc(path.c_str()); !onDisc.empty())
                ErrorBox(LangTextF(433, onDisc.c_str()));
            else
                DataItems.AddPath(path.c_str());
        } else if (RadioButtonAudio->Checked() && RVPathExists(path.c_str(), 0)) {
            AITEM item;
            item.SetFromFile(path.c_str());
            // SetFromFile works out the kind from the file. When it finds no usable track, the
            // branches below choose the message: 436 for a RIFF wave file that IsWaveFile turns
            // down, 313 for something that is no sound file.
            if (item.Kind == AITEM_CDDA_FILE || item.Kind == AITEM_WAVE_FILE)
                AudioItems.AddItemCopy(item);
            else if (IsRiffWave(path.c_str()) && !IsWaveFile(path.c_str()))
                ErrorBox(LangTextF(436, platform::WinPathForUser(path).c_str()));
            else if (!IsCdaFile(path.c_str()) && !IsWaveFile(path.c_str()))
                ErrorBox(LangText(313));
        }
    }
    if (!paths.empty())
        Modified = true;
    // RefreshList comes first because it computes ProjectBlocks, which UpdateStatus then compares
    // with the free space.
    RefreshList();
    UpdateStatus();
    LockBusy(false, this);
}

// A project holds one kind of item, so going over to data means dropping the tracks, which is
// asked first. On any answer but yes the audio button is checked again and the tracks stay.
void TFormMain::RadioButtonDataClick(TObject*)
{
    if (AudioItems.Count() > 0 && RadioButtonData->Checked()) {
        if (MsgBox(0x134, LangText(317)) == platform::IDYES) {
            AudioItems.Clear();
            Modified = false;
        } else {
            RadioButtonAudio->SetChecked(true);
        }
    }
    // The kind is read from the button again, since a refusal above may have switched it back.
    SetProjectMode(RadioButtonData->Checked() ? PROJECT_DATA : PROJECT_AUDIO);
    RefreshList();
    UpdateStatus();
}

// The counterpart of RadioButtonDataClick: the data items are dropped after a yes, or the data
// button is checked again.
void TFormMain::RadioButtonAudioClick(TObject*)
{
    if (DataItems.Count() > 0 && RadioButtonAudio->Checked()) {
        if (MsgBox(0x134, LangText(317)) == platform::IDYES) {
            DataItems.Clear();
            Modified = false;
        } else {
            RadioButtonData->SetChecked(true);
        }
    }
    SetProjectMode(RadioButtonAudio->Checked() ? PROJECT_AUDIO : PROJECT_DATA);
    RefreshList();
    UpdateStatus();
}

void TFormMain::MenuEditClick(TObject*)
{
    // Everything is switched off first, so the return for an empty list leaves no command enabled.
    for (TMenuItem* item : {MenuEditUp, MenuEditDown, MenuEditDelete, MenuEditDeleteAll})
        item->SetEnabled(false);
    const int count = ListView->Items().Count();
    if (count == 0)
        return;
    const int selected = ListView->SelCount();
    const TViewStyle style = ListView->ViewStyle();
    if ((style == vsList || style == vsReport) && selected > 0) {
        // Moving up is barred as soon as the first row is selected, and moving down with the last
        // one, as that row has no neighbour to change with and the block would close up against
        // it.
        MenuEditUp->SetEnabled(!ListView->Items()[0]->Selected());
        MenuEditDown->SetEnabled(!ListView->Items()[count - 1]->Selected());
    }
    MenuEditDelete->SetEnabled(selected > 0);
    MenuEditDeleteAll->SetEnabled(true);
}

// Each selected item changes place with its neighbour; the selection is read from
// the rows, rebuilt only afterwards, so a block of selected items moves as a whole.
void TFormMain::MoveSelected(int step)
{
    const int count = ListView->Items().Count();
    // Which list to use is told by its content: the two kinds are not mixed, so entries in
    // DataItems mean a data project.
    auto swap = [this](int a, int b) {
        if (DataItems.Count() > 0)
            DataItems.SwapItems(a, b);
        else
            AudioItems.SwapItems(a, b);
    };
    if (step < 0) {
        // Upwards the walk starts at the top. With B and C selected in A B C D, i = 1 gives B A C
        // D and i = 2 gives B C A D.
        for (int i = 1; i < count; ++i)
            if (ListView->Items()[i]->Selected())
                swap(i, i - 1);
    } else {
        // Downwards it must start at the bottom: with B and C selected, A B C D becomes A B D C
        // and then A D B C. From the top, B would change places with C and the block would be torn
        // apart.
        for (int i = count - 2; i >= 0; --i)
            if (ListView->Items()[i]->Selected())
                swap(i, i + 1);
    }
    Modified = true;
    RefreshList();
}

void TFormMain::MenuEditUpClick(TObject*) { MoveSelected(-1); }

void TFormMain::MenuEditDownClick(TObject*) { MoveSelected(1); }

void TFormMain::MenuEditDeleteClick(TObject*)
{
    // Going from the last row to the first keeps the numbers of the rows still to be visited valid
    // after each deletion.
    for (int i = ListView->Items().Count() - 1; i >= 0; --i) {
        if (!ListView->Items()[i]->Selected())
            continue;
        if (DataItems.Count() > 0)
            DataItems.DeleteItem(i);
        else
            AudioItems.DeleteItem(i);
    }
    Modified = true;
    RefreshList();
    UpdateStatus();
}

// The chosen kind stays, unlike in ClearProject. Modified is cleared by RefreshList, which finds
// no rows.
void TFormMain::MenuEditDeleteAllClick(TObject*)
{
    DataItems.Clear();
    AudioItems.Clear();
    UpdateStatus();
    RefreshList();
}

void TFormMain::ListViewKeyDown(TObject* sender, Word& key, TShiftState shift)
{
    if (key == kVkDelete)
        MenuEditDeleteClick(sender);
    else if ((key == 'A' || key == 'a') && (shift & ssCtrl))
        for (int i = ListView->Items().Count() - 1; i >= 0; --i)
            ListView->Items()[i]->SetSelected(true);
}

// Only rows dragged within this list are accepted here; files from outside come in through
// OnDropFiles.
void TFormMain::ListViewDragOver(TObject* source, bool& accept) { accept = source == ListView; }

// Moves one item, the one ListView reports as selected, even if several are. A drop outside the
// rows is ignored.
void TFormMain::ListViewDragDrop(int targetRow)
{
    TListItem* selected = ListView->Selected();
    if (!selected || targetRow < 0 || targetRow >= ListView->Items().Count())
        return;
    if (DataItems.Count() > 0)
        DataItems.Move(selected->Index(), targetRow);
    else
        AudioItems.Move(selected->Index(), targetRow);
    RefreshList();
}
