/*
 * Keeps the data project's item list and the main window's list view in step. AddItem inserts a
 * path, fills in the new entry and runs the name check on it, taking it out again if a step fails;
 * UpdateList then draws the rows from the items by position. Name checks walk the source folders
 * and collect unfit names as pairs in the unit's table, where CheckAllNames lets the user rename
 * them. Long walks poll the form's modal result, which the Cancel button sets. The items and pairs
 * belong to the unit passed in, so it has to outlive the form.
 */
#include "ostrel/formdataitem.h"

#include "forms/formstack2.h"
#include "forms/listviewlayout.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/rvlog2.h"
#include "common/utility.h"
#include "disc/ditem.h"
#include "disc/fixedtext.h"
#include "disc/isodir.h"
#include "disc/untaken.h"
#include "ostrel/formmain.h"
#include "ostrel/formrename.h"
#include "ostrel/formdupentry.h"
#include "ostrel/sourcefiles.h"
#include "ostrel/unitdata.h"
#include "platform/clock.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"

#include "rvl/rvpathtext.h"
#include "platform/userpath.h"

#include <QBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

TFormDataItem* FormDataItem = nullptr;

namespace {

// Gives -1 for an item not in the list, which RemoveItem ignores as out of range.
int IndexOf(DITEMS& items, const DITEM* item)
{
    for (int i = 0; i < items.Count(); ++i)
        if (items.Item(i) == item)
            return i;
    return -1;
}

// Marks a size that could not be told: SizeText shows a text for it and RecountTotals leaves it
// out of the sum.
constexpr std::uint64_t kUnknownSize = 0xFFFFFFFFFFFFFFFFull;
// 2^31 - 1 bytes. A larger file does not stop the name walk; it is put in TooLargeFiles for the
// caller to act on.
constexpr std::uint64_t kLargestFile = 2147483647;

TListView* ItemList() { return FormMain ? FormMain->ListViewItems : nullptr; }

// Lower groups are padded with zeros, so 1002003 gives "1,002,003". From a thousand million on,
// the first group simply grows: 1234567890 gives "1234,567,890". The unit follows directly, so any
// space between has to be part of its text.
std::string Thousands(std::uint64_t n, const char* unit)
{
    char text[64];
    if (n < 1000)
        std::snprintf(text, sizeof text, "%u%s", unsigned(n), unit);
    else if (n < 1000000)
        std::snprintf(text, sizeof text, "%u,%03u%s", unsigned(n / 1000), unsigned(n % 1000), unit);
    else
        std::snprintf(text, sizeof text, "%d,%03d,%03d%s", int(n / 1000000), int(n / 1000 % 1000), int(n % 1000),
                      unit);
    return text;
}

// The rule functions are handed only the name, so the chosen file system is put in
// CurrentFileSystem before each call.
bool PassesRule(const char* name, bool folder)
{
    CurrentFileSystem = std::uint8_t(FileSystem);
    return folder ? IsValidDirectoryName(name) : IsValidFileName(name);
}

} // namespace

TFormDataItem::TFormDataItem(TUnitData* unit)
    : TForm(FormMain), unit_(unit), items_(unit->Items), altNames_(unit->AltNames)
{
    setObjectName("FormDataItem");
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    auto* column = new QVBoxLayout(ClientArea());
    LabelTitle = new TLabel(this, "LabelTitle");
    PanelItem = new TPanel(this, "PanelItem");
    ProgressBar = new TProgressBar(this, "ProgressBar");
    ProgressBar->SetMin(0);
    ProgressBar->SetMax(100);
    ButtonCancel = new TButton(this, "ButtonCancel");
    // The window is put up with Show, not modally, so this result closes nothing by itself; the
    // loops of RefreshAll and the name checks read it and stop.
    ButtonCancel->SetCancel(true);
    ButtonCancel->SetModalResult(mrCancel);
    ButtonCancel->SetCaption(LangText(41));
    for (QWidget* w : std::initializer_list<QWidget*>{LabelTitle, PanelItem, ProgressBar})
        column->addWidget(w);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonCancel);
    column->addLayout(buttons);
    LogFormTick("FormDataItem->FormCreate(Begin) Tick=%d\n", RVElapsedTicks());
    if (FormMain)
        setFont(FormMain->font());
    FormDataItem = this;
}

TFormDataItem::~TFormDataItem()
{
    LogFormTick("FormDataItem->FormDestroy(Begin) Tick=%d\n", RVElapsedTicks());
    // A form created later may have taken over the pointer; it is cleared only if it still names
    // this one.
    if (FormDataItem == this)
        FormDataItem = nullptr;
}

// The order matters: the columns must exist before the kept layout is laid over them, and the
// minimum widths come after it so that they win.
void TFormDataItem::PrepareList()
{
    TListView* list = ItemList();
    if (!list)
        return;
    list->Items().Clear();
    list->Columns().Clear();
    // Size and date as wide as their widest texts are in the list's font.
    char date[80];
    const std::int16_t latest[6] = {2000, 12, 28, 20, 58, 58};
    // Name, size, date and source path: UpdateList fills the cells in this same order.
    const int texts[4] = {505, 506, 504, 503};
    // 999999 units is the longest number with a single comma, "999,999", and comes out the same
    // whichever way SizeText rounds.
    const int widths[4] = {120, ColumnWidthFor(list, SizeText(std::uint64_t(999999) * std::uint64_t(SizeUnit)), 60),
                           ColumnWidthFor(list, FormatDateFields(date, latest), 80), 180};
    for (int i = 0; i < 4; ++i) {
        TListColumn* c = list->Columns().Add();
        c->SetCaption(LangText(texts[i]));
        c->SetWidth(widths[i]);
    }
    RVRegistry2 key;
    if (key.OpenKey("Data", true))
        RestoreListViewLayout(key, list);
    // Widths kept from before never cut a size or a date.
    for (int i : {1, 2})
        list->Columns()[i]->SetWidth(std::max(list->Columns()[i]->Width(), widths[i]));
    FitColumnCaptions(list);
    ShowTotals();
}

void TFormDataItem::StoreList()
{
    RVRegistry2 key;
    if (TListView* list = ItemList(); list && key.OpenKey("Data", true))
        SaveListViewLayout(key, list);
}

// CustomMode rounds to the nearest unit, otherwise a started unit counts as a whole one. With a
// unit of 1000, 1400 bytes give 1 in CustomMode and 2 without it.
std::string TFormDataItem::SizeText(std::uint64_t bytes)
{
    if (bytes == kUnknownSize)
        return LangText(154);
    const std::uint64_t unit = std::uint64_t(SizeUnit);
    std::uint64_t n = CustomMode ? (bytes + unit / 2) / unit : (bytes + unit - 1) / unit;
    // Only rounding to the nearest can get here: 300 bytes at a unit of 1000 give 0, which would
    // look like an empty file.
    if (bytes > 0 && n == 0)
        n = 1;
    return Thousands(n, LangText(155));
}

// --- progress window -------------------------------------------------------------------

void TFormDataItem::ShowProgress(int title)
{
    SetCaption(Application ? Application->Title() : "");
    LabelTitle->SetCaption(LangText(title));
    ProgressBar->SetPosition(0);
    // A cancel left over from an earlier run would end the new loop before its first item.
    SetModalResult(mrNone);
    // With no items no window comes up, and HideProgress then returns without its wait or the
    // matching Pop.
    shown_ = items_.Count() > 0;
    if (!shown_)
        return;
    if (TheFormStack)
        TheFormStack->Push(this);
    Show();
}

void TFormDataItem::StepProgress(int index, int count, const char* path)
{
    RVSetMinimizedPathOnForm(PanelItem, path);
    // Counts the items already done: index 3 of 8 shows 37. An empty list goes straight to 100,
    // which also avoids dividing by zero.
    ProgressBar->SetPosition(count ? index * 100 / count : 100);
    WaitPumping(10);
}

void TFormDataItem::HideProgress(std::int64_t start)
{
    ProgressBar->SetPosition(100);
    if (!shown_)
        return;
    // The second is counted from the caller's start time, so a walk that took longer adds no wait
    // here.
    while (std::int64_t(platform::GetTickCount64()) - start < 1000)
        WaitPumping(10);
    Hide();
    if (TheFormStack)
        TheFormStack->Pop(this);
    shown_ = false;
}

// --- list --------------------------------------------------------------------------------

bool TFormDataItem::RefreshAll()
{
    // Taken before the window comes up, as HideProgress measures its minimum time from it.
    // Cancelling leaves the remaining items with their old values; the totals and rows are still
    // brought up to date and the result is still true.
    const std::int64_t start = std::int64_t(platform::GetTickCount64());
    ShowProgress(932);
    const int count = items_.Count();
    for (int i = 0; i < count && ModalResult() == mrNone; ++i) {
        DITEM* item = items_.Item(i);
        StepProgress(i, count, item->SourcePath);
        item->Refresh();
    }
    RecountTotals();
    SetModalResult(mrNone);
    HideProgress(start);
    UpdateList();
    return true;
}

void TFormDataItem::RecountTotals()
{
    TotalBytes = 0;
    TotalFolders = TotalFiles = 0;
    for (int i = 0; i < items_.Count(); ++i) {
        const DITEM* item = items_.Item(i);
        // The mark has all bits set, so adding it would wrap the sum. The item's folders and files
        // count all the same.
        if (item->Bytes != kUnknownSize)
            TotalBytes += item->Bytes;
        TotalFolders += item->Folders;
        TotalFiles += item->Files;
    }
    ShowTotals();
}

void TFormDataItem::ShowTotals()
{
    if (!FormMain)
        return;
    const double unit = SizeUnit;
    // A total above zero gets 99 units on top so that a small project does not look empty: at a
    // unit of 1000, a single byte gives about 0.099. Zero stays exactly zero.
    const double total = TotalBytes == 0 ? 0.0 : (double(TotalBytes) + 99 * unit) / (unit * unit);
    FormMain->LabelTotalSize->SetCaption(LangTextF(500, total));
    FormMain->LabelTotalDirs->SetCaption(LangTextF(501, TotalFolders));
    FormMain->LabelTotalFiles->SetCaption(LangTextF(502, TotalFiles));
}

void TFormDataItem::UpdateList()
{
    TListView* list = ItemList();
    // In this mode the first item is taken for a disc image. If its root can be read, rows and
    // totals come from the image alone; otherwise the list is drawn as usual.
    if (unit_->TrackImageMode && items_.Count() > 0 && ShowImageRoot())
        return;
    RecountTotals();
    if (!list)
        return;
    list->Items().BeginUpdate();
    // Rows are trimmed or added to match the item count and then reused, not rebuilt.
    while (list->Items().Count() > items_.Count())
        list->Items().Delete(list->Items().Count() - 1);
    while (list->Items().Count() < items_.Count())
        list->Items().Add();
    for (int i = 0; i < items_.Count(); ++i) {
        DITEM* item = items_.Item(i);
        TListItem* row = list->Items().Item(i);
        row->SetImageIndex(item->Flags & DITEM_FOLDER ? 1 : 0);
        row->SetCaption(item->DiscName);
        // A reused row may now stand for another item, so its old selection must not carry over.
        row->SetSelected(false);
        row->SetData(item);
        char date[80];
        row->SubItems().Clear();
        row->SubItems().Add(SizeText(item->Bytes));
        // A zero in the second date field means there is no date; the cell then shows the same
        // text as an unknown size.
        row->SubItems().Add(item->Date[1] ? FormatItemDate(date, *item) : LangText(154));
        row->SubItems().Add(platform::WinPathForUser(item->SourcePath));
    }
    list->Items().EndUpdate();
}

// Reads the ISO 9660 root directory straight from the image file. False means nothing was drawn,
// and UpdateList goes on with the items. Item 0 must exist, which UpdateList checks before the
// call.
bool TFormDataItem::ShowImageRoot()
{
    const char* image = items_.Item(0)->SourcePath;
    std::vector<std::uint8_t> blocks(8192);
    // Volume descriptors start at sector 16, and 16 * 2048 = 32768. Four sectors are looked at.
    if (!ReadImageBytes(image, 32768, blocks.data(), 8192))
        return false;
    const std::uint8_t* chosen = nullptr;
    for (int b = 0; b < 4; ++b) {
        const std::uint8_t* d = blocks.data() + b * 2048;
        // Type 1 is the primary descriptor, type 2 a supplementary one. The last match is kept, so
        // a supplementary descriptor after the primary one supplies the names.
        if ((d[0] == 1 || d[0] == 2) && std::memcmp(d + 1, "CD001", 5) == 0)
            chosen = d;
    }
    if (!chosen)
        return false;
    // The root directory's own record lies at byte 156 of the descriptor.
    const std::uint32_t extent = IsoRecordExtent(chosen + 156);
    // The root's size comes from the image: no more than a directory may hold.
    const std::uint32_t size = std::min<std::uint32_t>(IsoRecordSize(chosen + 156), 49152);
    std::vector<std::uint8_t> root(size + 10);
    // 0x200000 * 2048 is 2^32, so this limit keeps the byte offset within 32 bits.
    if (extent >= 0x200000 || !ReadImageBytes(image, extent * 2048, root.data(), size))
        return false;
    // Changes the file system setting itself, not just this view. 19 contains the 0x10 bit that
    // CheckNamesRecursive tests before turning names to upper case; 2 does not.
    FileSystem = chosen[0] == 1 ? 2 : 19;
    CDDIRS dirs{std::uint8_t(FileSystem)};
    dirs.Parse(root.data(), int(size));
    TListView* list = ItemList();
    int folders = 0, files = 0;
    if (list)
        list->Items().Clear();
    for (int i = 0; i < dirs.Count(); ++i) {
        const char* name = dirs.Name(i);
        const std::uint8_t* r = dirs.Record(i);
        if (!name || name[0] == '.' || IsoRecordIsSelfOrParent(r))
            continue;
        const bool folder = IsoRecordIsFolder(r);
        // Counted before the list is tested, so the totals are right even with no list view.
        folder ? ++folders : ++files;
        if (!list)
            continue;
        TListItem* row = list->Items().Add();
        row->SetCaption(name);
        row->SetImageIndex(folder ? 1 : 0);
        char date[80];
        row->SubItems().Add(folder ? (CustomMode ? "<Directory>" : "<Folder>")
                                   : Thousands((IsoRecordSize(r) + SizeUnit - 1) / SizeUnit, LangText(155)));
        row->SubItems().Add(FormatDirRecordDate(date, r));
    }
    if (FormMain) {
        const double unit = SizeUnit;
        // The total is the size of the image file, not the sum of the entries, and never shows
        // less than 0.1.
        FormMain->LabelTotalSize->SetCaption(LangTextF(500, std::max(double(ImageFileSize(image)) / (unit * unit), 0.1)));
        FormMain->LabelTotalDirs->SetCaption(LangTextF(501, folders));
        FormMain->LabelTotalFiles->SetCaption(LangTextF(502, files));
    }
    return true;
}

// --- adding and removing ---------------------------------------------------------------------

bool TFormDataItem::AddItem(int position, const char* path, bool report)
{
    const std::size_t length = std::strlen(path);
    // A bare drive root such as "D:\" has no name to put on the disc, so in CustomMode its entries
    // are added one by one. The first failure ends the run, and entries added before it stay.
    if (length == 3 && path[1] == ':' && path[2] == '\\') {
        if (!CustomMode) {
            ErrorBoxF(LangText(951), path);
            return false;
        }
        for (const std::string& name : ListSourceNames(path)) {
            char child[260];
            if (!JoinPath(child, path, name.c_str()) || !AddItem(position++, child, report))
                return false;
        }
        return true;
    }
    SourceEntry found;
    if (!FindSource(path, found)) {
        if (report)
            ErrorBoxF(LangText(874), path);
        return false;
    }
    // Refused here, not when the disc is written: a part left out would be lost unsaid.
    std::string refusal;
    if (!CheckSourceTree(path, refusal)) {
        if (report)
            ErrorBox(refusal.c_str());
        return false;
    }
    if (unit_->IsNameUsed(path)) {
        if (report)
            ErrorBoxF(LangText(found.folder ? 875 : 876), FileNamePart(path));
        return false;
    }
    // A position outside the list means the end; AddItemAtEnd counts on this by passing the
    // largest int.
    const int at = position < 0 || position > items_.Count() ? items_.Count() : position;
    DITEM* item = items_.InsertItem(at);
    SetFixedText(item->SourcePath, path);
    const char* slash = std::strrchr(item->SourcePath, '\\');
    // Index of the last backslash itself, not of the letter after it: "C:\Data\Set" gives 7.
    item->NameOffset = slash ? std::int32_t(slash - item->SourcePath) : 0;
    item->Flags = found.folder ? DITEM_FOLDER : DITEM_FILE;
    item->Bytes = DirectorySize(path) & 0xFFFFFFFFu;
    item->Icon = ItemIcon(path);
    SetFixedText(item->DiscName, found.name);
    // The item is already in the list here, so each refusal from now on has to take it out again.
    if (unit_->IsInSession(item->DiscName)) {
        TFormDupEntry dialog(FormMain);
        if (!dialog.Execute(item)) {
            RemoveItem(IndexOf(items_, item));
            return false;
        }
    }
    // Must follow the setting of DiscName and the duplicate dialog, since the check tests the item
    // itself under its disc name.
    if (!CheckItemNames(item)) {
        RemoveItem(IndexOf(items_, item));
        return false;
    }
    // Without report, the refresh and the recount are left to the caller; RefreshAll does both in
    // one go after many additions.
    if (report) {
        item->Refresh();
        RecountTotals();
    }
    if (FormMain)
        FormMain->ShowDiscState();
    ProjectModified = true;
    return true;
}

void TFormDataItem::RemoveItem(int index)
{
    if (index < 0 || index >= items_.Count())
        return;
    // The item's pairs go first, while the item they are looked up by is still in the list.
    altNames_.RemoveItem(items_.Item(index));
    items_.DeleteItem(index);
    RecountTotals();
    if (FormMain)
        FormMain->ShowDiscState();
}

// --- names -----------------------------------------------------------------------------------

bool TFormDataItem::AddAltName(DITEM* item, const char* path)
{
    // One pair per source path: a second check of the same path keeps the first pair and any name
    // already given in it.
    if (altNames_.Find(path))
        return true;
    if (altNames_.Count() >= 1000) {
        ErrorBox(LangText(994));
        return false;
    }
    // The empty name means none has been chosen yet; CheckAllNames passes over such pairs.
    return altNames_.Set(item, path, "") != nullptr;
}

// Undoes a walk: callers note the pair count beforehand and pass it back, which relies on new
// pairs going at the end. Deleting from the last one down keeps the remaining indexes valid.
void TFormDataItem::DropPairsFrom(int count)
{
    for (int i = altNames_.Count() - 1; i >= count; --i)
        altNames_.Delete(i);
}

// An unfit name is no failure here: it gets a pair and the walk goes on. False means the walk has
// to stop, because of a cancel, a path that is neither file nor folder, or a pair that could not
// be added.
bool TFormDataItem::CheckNamesRecursive(DITEM* item, const char* path, int level)
{
    Depth = std::max(Depth, level);
    std::string name = level == 0 && item->DiscName[0] ? item->DiscName : FileNamePart(path);
    // Without this bit names are tested in upper case, so small letters alone never call for a
    // pair.
    if (!(FileSystem & 0x10))
        name = rvpathtext::UpperCase(name);
    SourceEntry found;
    if (FindSource(path, found) && !found.folder) {
        if (found.size > kLargestFile)
            TooLargeFiles.Add(path);
        return PassesRule(name.c_str(), false) || AddAltName(item, path);
    }
    if (!IsExistingFolder(path))
        return false;
    if (!PassesRule(name.c_str(), true) && !AddAltName(item, path))
        return false;
    for (const std::string& entry : ListSourceNames(path)) {
        // Entries starting with a dot are passed over with everything below them.
        if (entry[0] == '.')
            continue;
        char child[260];
        if (!JoinPath(child, path, entry.c_str()) || !CheckNamesRecursive(item, child, level + 1))
            return false;
        if (ModalResult() == mrCancel)
            return false;
    }
    return true;
}

// Checks a single item as it is added and only warns about large files, depth and unfit names. The
// pairs it makes are dropped either way, as CheckAllNames collects them again for the rename
// dialog. An item already marked as checked skips the walk, so nothing is left to warn about.
bool TFormDataItem::CheckItemNames(DITEM* item)
{
    const int pairs = altNames_.Count();
    TooLargeFiles.Clear();
    Depth = 0;
    if (!(item->Flags & DITEM_CHECKED)) {
        if (FormMain)
            FormMain->SetStatusText(LangTextF(995, item->SourcePath));
        SetModalResult(mrNone);
        const bool ok = CheckNamesRecursive(item, item->SourcePath, 0);
        if (FormMain)
            FormMain->ShowStatusTemporarily("");
        if (!ok || ModalResult() == mrCancel) {
            if (FormMain)
                FormMain->SetStatusText("");
            DropPairsFrom(pairs);
            return false;
        }
    }
    if (FormMain)
        FormMain->SetStatusText("");
    if (TooLargeFiles.Count() > 0)
        MsgBox(48, LangText(915));
    if (Depth > 8 && !unit_->PermitFileSystemDepth)
        MsgBox(48, LangText(1014));
    if (altNames_.Count() > pairs)
        MsgBoxF(48, LangText(1013), item->SourcePath);
    DropPairsFrom(pairs);
    return true;
}

// Walks the unchecked items, then settles large files, depth and unfit names in that order, each
// step only if the ones before it passed. Items are marked as checked only when all have passed;
// otherwise the pairs added here are dropped.
bool TFormDataItem::CheckAllNames()
{
    const int pairs = altNames_.Count();
    bool result = true;
    TooLargeFiles.Clear();
    Depth = 0;
    const std::int64_t start = std::int64_t(platform::GetTickCount64());
    ShowProgress(933);
    const int count = items_.Count();
    for (int i = 0; i < count && result; ++i) {
        DITEM* item = items_.Item(i);
        StepProgress(i, count, item->SourcePath);
        if (item->Flags & DITEM_CHECKED)
            continue;
        result = CheckNamesRecursive(item, item->SourcePath, 0) && ModalResult() != mrCancel;
    }
    // The cancel is already held in result, so the form can be cleared for its next use.
    SetModalResult(mrNone);
    HideProgress(start);
    if (result && TooLargeFiles.Count() > 0) {
        MsgBox(48, LangText(915));
        result = false;
    }
    if (result && Depth > 8 && !unit_->PermitFileSystemDepth) {
        // The permission is kept in the unit, so once given, neither check brings up the depth
        // again.
        if (MsgBox(52, LangText(977)) == 6)
            unit_->PermitFileSystemDepth = true;
        else
            result = false;
    }
    // Only pairs added by this walk open the dialog, but it is given the whole table.
    if (result && altNames_.Count() > pairs) {
        TFormRename dialog(FormMain);
        dialog.Entries = &altNames_;
        result = dialog.Execute();
    }
    if (!result) {
        DropPairsFrom(pairs);
        return false;
    }
    for (int i = 0; i < items_.Count(); ++i) {
        DITEM* item = items_.Item(i);
        item->Flags |= DITEM_CHECKED;
        for (int k = 0; k < altNames_.Count(); ++k) {
            const ALTNAME* pair = altNames_.Item(k);
            // A new name for the item itself goes into its DiscName; pairs for paths deeper down
            // stay in the table only.
            if (std::strcmp(pair->SourcePath, item->SourcePath) == 0 && pair->AltName[0])
                SetFixedText(item->DiscName, pair->AltName);
        }
    }
    UpdateList();
    return true;
}
