// TFormMountDisc: the two lists and how they are filled, the icons, the enabling of
// the commands, the view styles and the refresh of everything.
#include "mirel/mountdisc.h"

#include "forms/itemicon.h"
#include "forms/resources.h"
#include "forms/statuswindow.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "mirel/helpers.h"
#include "common/rvlog2.h"
#include "mediainfo/mediainfo.h"
#include "mirel/mainform.h"
#include "mirel/netmedia.h"
#include "mirel/pictures.h"
#include "mirel/shortcuts.h"
#include "platform/clock.h"
#include "platform/userpath.h"
#include "rvl/rvsys.h"
#include "scsi/drives.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <QFontMetrics>
#include <QIcon>

#include <cstdio>

namespace {

// How long after a mount the list trusts the mounted disc without asking the drive; UpdateDrive
// uses it on systems other than Win9x.
constexpr int kRecentMountSeconds = 30;

int Ticks() { return static_cast<int>(RVElapsedTicks()); }

// Its name, or "name@owner" for a disc of another computer.
std::string ShownName(RVQuarn& disc)
{
    return disc.IsLocal() || disc.Owner().empty() ? disc.DiscName() : disc.DiscName() + "@" + disc.Owner();
}

// Gives the number of a language text, not the text itself. Kind 2 has two texts, chosen by bit
// 0x80 of Status: 496 when set, 495 when clear. A kind not listed, 0 included, gets 503.
int KindText(RVQuarn& disc)
{
    switch (disc.GetCdType()) {
    case 1: return 494;
    case 2: return disc.Status & 0x80 ? 496 : 495;
    case 0x13: return 497;
    case 0x23: return 498;
    case 0x40: return 499;
    case 0x80: return 500;
    case 0x10000: return 501;
    case 0x100000: return 502;
    default: return 503;
    }
}

} // namespace

// The item's data is an untyped pointer that UpdateDisc puts there, so this may be used for rows
// of ListViewDisc only. A missing item, empty data and a record that is no longer valid give the
// same null.
RVQuarn* TFormMountDisc::RecordOfItem(vcl::TListItem* item)
{
    auto* disc = item ? static_cast<RVQuarn*>(item->Data()) : nullptr;
    return disc && disc->IsValid() ? disc : nullptr;
}

// Commands that need a real disc call this one, since a magazine row has a valid record but comes
// back as null here.
RVQuarn* TFormMountDisc::DiscOfItem(vcl::TListItem* item)
{
    RVQuarn* disc = RecordOfItem(item);
    return disc && !disc->IsMagazine() ? disc : nullptr;
}

// For rows of ListViewDrive only, whose data UpdateDrive sets. The cast is unchecked, and a row of
// the disc list would be read as the wrong type.
RVQuarnd* TFormMountDisc::DriveOfItem(vcl::TListItem* item)
{
    return item ? static_cast<RVQuarnd*>(item->Data()) : nullptr;
}

// Rows are reused: the count is first matched to the number of drives, then each row gets its
// drive, caption and picture again. Row i therefore stands for drive i.
void TFormMountDisc::UpdateDrive()
{
    if (!FormMain) return;
    if (TheLog) TheLog->Print("FormMountDisc->UpdateDrive(); Begin=%d\n", Ticks());
    RVQuarnds& drives = FormMain->Drives();
    vcl::TListItems& items = ListViewDrive->Items();
    items.BeginUpdate();
    while (items.Count() > drives.Count()) items.Delete(items.Count() - 1);
    while (items.Count() < drives.Count()) items.Add();
    ImageListDrive->Clear();
    vcl::TListColumn* column = ListViewDrive->Columns()[0];
    // The width starts small and only grows in the loop. Captions 90 and 140 pixels wide set it to
    // 114 and then 164, so the widest one decides.
    column->SetWidth(32);
    const QFontMetrics metrics(ListViewDrive->font());
    for (int i = 0; i < drives.Count(); ++i) {
        RVQuarnd* drive = drives.Get(i);
        RVQuarn* disc = drive->MountedDisc();
        // Right after a mount on NT the driver may not yet say so; the disc counts.
        const bool recent = !RVIsWin9x() && platform::WallClockSeconds() - drive->GetMountTime() <= kRecentMountSeconds;
        // Without a recent mount, a drive that is not loaded is shown as empty. A mount 12 seconds
        // old skips the question on NT; one 31 seconds old does not.
        if (disc && !recent && !drive->WaitLoaded(0)) disc = nullptr;
        vcl::TListItem* item = items[i];
        item->SetData(drive);
        char caption[300];
        const int letter = drive->Drive()->Letter();
        if (disc) std::snprintf(caption, sizeof caption, "(%c:)  %s", letter, ShownName(*disc).c_str());
        else std::snprintf(caption, sizeof caption, "(%c:)%14s", letter, "");
        item->SetCaption(caption);
        item->SetImageIndex(SetItemIcon(ListViewDrive, i, disc));
        const int wanted = metrics.horizontalAdvance(QString::fromUtf8(caption)) + 24;
        if (column->Width() < wanted) column->SetWidth(wanted);
        if (TheLog) TheLog->Print("Add drive %s: Caption=%s\n", drive->Drive()->DisplayName.c_str(), caption);
    }
    items.EndUpdate();
    if (TheLog) TheLog->Print("FormMountDisc->UpdateDrive(); End=%d\n", Ticks());
}

// With no argument the whole list is refilled; with a disc, just that disc's row is written again
// and the order and other rows stay.
void TFormMountDisc::UpdateDisc(RVQuarn* only)
{
    if (!FormMain) return;
    if (TheLog) TheLog->Print("FormMountDisc->UpdateDisc(); Begin=%d\n", Ticks());
    RVQuarns& rack = FormMain->Discs();
    vcl::TListItems& items = ListViewDisc->Items();
    if (!only) {
        // Sorting comes before the save and the fill, so the stored order is the order on screen.
        // A single-row update must not sort, because the other rows would then hold the wrong
        // records.
        if (MenuViewSortAuto->Checked()) rack.SortByName();
        items.BeginUpdate();
        ImageListLarge->Clear();
        ImageListSmall->Clear();
        rack.SaveToRegistry(LangText(22));
    }
    int shown = 0;
    for (int i = 0; i < rack.Count(); ++i) {
        RVQuarn* disc = rack.Get(i);
        // Skipped records take no row, in both modes. With A, B and C where B is marked for
        // removal, C is row 1 although its rack index is 2.
        if (!disc || disc->IsMarkedForRemoval()) continue;
        if (!only) {
            vcl::TListItem* item = shown < items.Count() ? items[shown] : items.Add();
            item->SetData(disc);
            FillDiscItem(item, disc);
        } else if (disc == only && shown < items.Count()) {
            FillDiscItem(items[shown], disc);
        }
        ++shown;
    }
    if (!only) {
        while (items.Count() > shown) items.Delete(items.Count() - 1);
        items.EndUpdate();
    }
    FormMain->WriteStatusIni(nullptr, nullptr);
    if (TheLog) TheLog->Print("FormMountDisc->UpdateDisc(); End=%d\n", Ticks());
}

// The columns are added by position: kind, size, compression, drive letter, folder. A new one in
// the middle moves those after it.
void TFormMountDisc::FillDiscItem(vcl::TListItem* item, RVQuarn* disc)
{
    item->SetCaption(ShownName(*disc));
    vcl::TStrings& columns = item->SubItems();
    columns.Clear();
    columns.Add(LangText(KindText(*disc)));
    std::int64_t bytes = disc->RealBytes();
    // In custom mode a disc with no real bytes shows its total size instead, except for kind
    // 0x10000, which keeps 0MB.
    if (CustomMode && bytes == 0 && disc->GetCdType() != 0x10000) bytes = disc->TotalBytes();
    char size[32];
    std::snprintf(size, sizeof size, "%lldMB", Megabytes(bytes));
    columns.Add(size);
    const int level = disc->OldCompressed;
    // Levels 1 to 99 are shown with their number; 0 and 100 both fall to text 504.
    columns.Add(level >= 1 && level <= 99 ? LangTextF(505, level) : LangText(504));
    RVQuarnd* drive = FormMain->Drives().FindByDisc(disc);
    char letter[8];
    // The question mark is just a filler: without a drive the next line picks text 152 instead of
    // the letter.
    std::snprintf(letter, sizeof letter, "%c:", drive ? drive->Drive()->Letter() : '?');
    columns.Add(drive && drive->WaitLoaded(0) ? letter : LangText(152));
    columns.Add(platform::WinPathForUser(disc->Folder()));
    item->SetImageIndex(SetItemIcon(ListViewDisc, item->Index(), disc));
    if (TheLog) TheLog->Print("Add disc %s(%s)\n", disc->DiscName().c_str(), disc->Folder().c_str());
}

// Returns the index where the picture ended up, which the caller must give to the item. With three
// pictures in a list, index 1 replaces one, while index 3 or more appends and becomes 3.
int TFormMountDisc::SetItemIcon(vcl::TListView* view, int index, RVQuarn* disc)
{
    // Refresh gets one chance to supply a missing icon. If none can be loaded afterwards, or there
    // is no disc, the no-disc picture is used.
    if (disc && disc->DeadTime() == 0 && disc->Icon().IsEmpty()) disc->Refresh(false);
    QIcon icon;
    if (disc && disc->DeadTime() == 0 && !disc->Icon().IsEmpty())
        if (std::unique_ptr<QIcon> image = IconImage(disc->Icon())) icon = *image;
    if (icon.isNull()) icon = LoadResourceIcon(kMirelNoDisc);
    for (vcl::TImageList* images : {view->LargeImages(), view->SmallImages()}) {
        if (!images) continue;
        if (index < images->Count()) images->Replace(index, icon);
        else index = images->Add(icon);
    }
    return index;
}

// Passing true does not switch everything on: each button is weighed again against the selection,
// the rack size and the open windows. Call it again after any of these changes.
void TFormMountDisc::EnableControls(bool enable)
{
    RVQuarn* selected = DiscOfItem(ListViewDisc->Selected());
    const bool ownWritable = selected && selected->IsLocal() && selected->IsWritable();
    const int count = FormMain ? FormMain->Discs().GetCount() : 0;
    SpdBtnEject->setEnabled(enable && FormMain && FormMain->Drives().Count() > 0);
    SpdBtnDelete->setEnabled(enable && ownWritable);
    SpdBtnRename->setEnabled(enable && ownWritable);
    SpdBtnBlank->setEnabled(enable && count < RackLimit);
    SpdBtnWriter->setEnabled(enable);
    RVMediaInfo* catalogue = FormMain ? FormMain->MediaInfo() : nullptr;
    SpdBtnMediaInfo->setEnabled(enable && ((FormNetMedia && FormNetMedia->isVisible()) ||
                                           (catalogue && !catalogue->GetPath().empty() && catalogue->FolderDeadTime() == 0)));
    for (QWidget* w : std::initializer_list<QWidget*>{SpdBtnMount, SpdBtnUpdate, SpdBtnInternet}) w->setEnabled(enable);
    for (vcl::TMenuItem* menu : {MenuFile, MenuEdit, MenuView, MenuOperation, MenuSpecial, MenuHelp}) menu->SetEnabled(enable);
    if (enable) unsetCursor();
    else setCursor(Qt::WaitCursor);
    // Dropping files is barred at the same limit as making a blank disc, so neither can start when
    // the rack is full.
    setAcceptDrops(enable && count < RackLimit);
}

void TFormMountDisc::Refresh(const char* text)
{
    if (!FormMain || FormMain->IsEnding()) return;
    if (text) ShowSplashText(text);
    UpdateDrive();
    UpdateDisc(nullptr);
    FormMain->WriteStatusIni(nullptr, nullptr);
    PurgeShortcutIcons();
    if (text) ShowSplashText(nullptr);
}

void TFormMountDisc::MenuViewUpdateClick(vcl::TObject* sender)
{
    if (!FormMain || FormMain->IsEnding()) return;
    if (!SetBusy(true, sender)) return;
    ShowSplashText(LangText(531));
    setCursor(Qt::WaitCursor);
    FormMain->Discs().Refresh(sender != nullptr);
    FormMain->FollowDrives();
    // The null text keeps Refresh from touching the splash text, which this method put up and
    // takes down itself. The discs and drives are brought up to date before this call, so the
    // lists show the new state.
    Refresh(nullptr);
    // This also takes back the wait cursor set above.
    EnableControls(true);
    ShowSplashText(nullptr);
    SetBusy(false, sender);
}

void TFormMountDisc::SetViewStyle(vcl::TViewStyle style)
{
    ListViewDisc->SetViewStyle(style);
    MenuViewBigIcon->SetChecked(style == vcl::vsIcon);
    MenuViewSmallIcon->SetChecked(style == vcl::vsSmallIcon);
    MenuViewList->SetChecked(style == vcl::vsList);
    MenuViewReport->SetChecked(style == vcl::vsReport);
    if (style == vcl::vsReport && CustomMode) ShowStatus(LangText(152));
}
