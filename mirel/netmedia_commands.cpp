// TFormNetMedia: its commands, the states its menus take as they open, its keys, the
// drops on its list and the timer that keeps an own folder's list fresh.
#include "mirel/netmedia.h"

#include "forms/formstack2.h"
#include "forms/versiondialog.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "mediainfo/mediainfo.h"
#include "mirel/helpers.h"
#include "mirel/mainform.h"
#include "mirel/mmdconfig.h"
#include "mirel/mountdisc.h"
#include "mirel/netpublish.h"
#include "platform/roots.h"
#include "platform/vcl/application.h"
#include "platform/vcl/paths.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <algorithm>
#include <cctype>

namespace {

// Built by offset because the function key codes run on without a gap from VK_F1: F4 lies 3
// further, F11 10 and F12 11.
constexpr vcl::Word kF4 = vcl::VK_F1 + 3;
constexpr vcl::Word kF11 = vcl::VK_F1 + 10;
constexpr vcl::Word kF12 = vcl::VK_F1 + 11;

bool SameNoCase(const std::string& a, const std::string& b)
{
    // The unsigned char parameters matter: std::tolower is undefined for a negative char. The size
    // test comes first because std::equal reads b for as long as a lasts.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The disc of mirel's rack an entry stands for: its name and owner.
RVQuarn* RackDiscOf(const RVMediaItem& item)
{
    if (!FormMain) return nullptr;
    RVQuarns& rack = FormMain->Discs();
    for (int i = 0; i < rack.Count(); ++i) {
        RVQuarn* disc = rack.Get(i);
        // A disc marked for removal no longer counts as being in the rack. The name must match in
        // case as well; only the owner is compared without regard to it.
        if (!disc || disc->IsMarkedForRemoval() || disc->DiscName() != item.Name) continue;
        // A rack disc without an owner counts as this computer's: on PC1 it matches an entry whose
        // owner is written pc1.
        if (SameNoCase(disc->Owner().empty() ? platform::ComputerName() : disc->Owner(), item.Owner)) return disc;
    }
    return nullptr;
}

} // namespace

bool TFormNetMedia::ListHasFocus() const
{
    // The keyboard focus can sit on the inner widget of the current view style rather than on the
    // list control itself, so both are asked.
    return ActiveControl() == ListViewMediaItem || ListViewMediaItem->CurrentView()->hasFocus();
}

bool TFormNetMedia::HasOwnSelection()
{
    const std::vector<RVMediaItem*> chosen = SelectedItems();
    return std::any_of(chosen.begin(), chosen.end(), [](RVMediaItem* item) { return item->IsOwnItem(); });
}

void TFormNetMedia::MenuFileClick(vcl::TObject*)
{
    const bool own = IsOwnFolder();
    // Null when nothing is selected, so each state below tests the pointer before it asks the
    // entry anything.
    RVMediaItem* selected = ItemOf(ListViewMediaItem->Selected());
    MenuFileRename->SetEnabled(own);
    MenuFileDelete->SetEnabled(own);
    MenuFileConfig->SetEnabled(true);
    MenuFileBefore->SetEnabled(!History.empty());
    MenuFilePermit->SetEnabled(selected && selected->IsOwnItem());
    MenuFileShowPassword->SetVisible(own);
    // Only an own disc's password is known here: others keep theirs to themselves.
    MenuFileShowPassword->SetEnabled(selected != nullptr);
}

void TFormNetMedia::MenuEditClick(vcl::TObject*)
{
    const bool focus = ListHasFocus();
    RVMediaItem* selected = ItemOf(ListViewMediaItem->Selected());
    const int count = ListViewMediaItem->SelCount();
    // In an own folder any selected entry may be withdrawn. Elsewhere one own entry in the
    // selection is enough, and MenuEditDeleteClick then refuses the others one by one.
    const bool deletable = focus && ((IsOwnFolder() && selected) || HasOwnSelection());
    // A single entry whose disc is already in the rack leaves the command grey; with two or more
    // rows selected the rack is not consulted.
    const bool mountable = focus && (count > 1 || (selected && !RackDiscOf(*selected)));
    for (vcl::TMenuItem* item : {MenuEditDelete, pMenuUnregist}) item->SetEnabled(deletable);
    for (vcl::TMenuItem* item : {MenuEditMountRack, pMenuMountRack}) item->SetEnabled(mountable);
    MenuEditUndo->SetEnabled(UndoLevel > 0);
    MenuEditAllSelect->SetEnabled(ListViewMediaItem->Items().Count() > 0);
    pMenuConfigItem->SetEnabled(focus && selected && selected->IsOwnItem());
}

void TFormNetMedia::MenuViewClick(vcl::TObject*)
{
    vcl::TMenuItem* sorts[] = {MenuViewSortName, MenuViewSortGroup, MenuViewSortSize, MenuViewSortDate};
    // The array must keep the order of SortMode's values: mode 2 ticks MenuViewSortSize. With auto
    // sort off none of the four is ticked.
    for (int i = 0; i < 4; ++i) sorts[i]->SetChecked(i == SortMode && MenuViewSortAuto->Checked());
    const vcl::TViewStyle style = ListViewMediaItem->ViewStyle();
    MenuViewBigIcon->SetChecked(style == vcl::vsIcon);
    MenuViewSmallIcon->SetChecked(style == vcl::vsSmallIcon);
    MenuViewList->SetChecked(style == vcl::vsList);
    MenuViewReport->SetChecked(style == vcl::vsReport);
    MenuViewAdjust->SetEnabled(style == vcl::vsIcon || style == vcl::vsSmallIcon);
    MenuViewSort->SetEnabled(ListViewMediaItem->Items().Count() > 1);
}

void TFormNetMedia::MenuViewUpdateClick(vcl::TObject* sender)
{
    if (!SetBusy(true, sender)) return;
    RVSetCursor hourglass(vcl::crHourGlass);
    // F5 passes the menu item too and so gets the re-check, which runs under the catalogue lock. A
    // failed lock and a missing catalogue both end in the error box.
    if (sender != MenuViewUpdate) {
        LoadMediaInfo();
    } else if (RVMediaInfo* catalogue = Catalogue(); catalogue && catalogue->Lock(true)) {
        RecheckMountedDiscs();
        catalogue->Lock(false);
    } else {
        ErrorBox(LangText(876));
    }
    if (isVisible()) UpdateDisc();
    SetBusy(false, sender);
}

void TFormNetMedia::RecheckMountedDiscs()
{
    RVMediaInfo* catalogue = Catalogue();
    if (!catalogue) return;
    EnableCommands(false);
    ShowStatus(LangText(825));
    // A disc whose use this computer can no longer have leaves its drive.
    if (FormMain)
        for (int i = 0; i < FormMain->Drives().Count(); ++i) {
            RVQuarnd* drive = FormMain->Drives().Get(i);
            RVQuarn* disc = drive ? drive->MountedDisc() : nullptr;
            // A refusal alone does not empty the drive: a disc that is not published, or a
            // catalogue that cannot be had, leaves it mounted. The error is read at once, before
            // another catalogue call can replace it.
            if (!disc || catalogue->AcquireDisc(*disc)) continue;
            const int error = catalogue->LastError();
            if (error != MEDIAINFO_NOT_PUBLISHED && error != MEDIAINFO_NO_CATALOGUE) FormMain->MountDisc(nullptr, drive);
        }
    // TimerTimer looks at Loaded: after a failed refresh the folder is not read again by itself
    // until a load succeeds.
    Loaded = catalogue->Refresh(true);
    if (Loaded) {
        ShowStatus(LangText(826));
    } else {
        ShowStatus(LangText(828));
        ReportError();
    }
    EnableCommands(true);
}

void TFormNetMedia::MenuFileConfigClick(vcl::TObject* sender)
{
    if (!SetBusy(true, sender)) return;
    // Disabled by hand so that the window takes no input while the settings are open; raise() then
    // brings it back to the front.
    setEnabled(false);
    if (FormMain) FormMain->MenuConfigMediainfoClick(nullptr);
    setEnabled(true);
    raise();
    SetBusy(false, sender);
}

bool TFormNetMedia::GoTo(const std::string& folder, bool remember)
{
    // Read before loading, which changes the catalogue's path. Pushing it only after a successful
    // load keeps a failed move out of History.
    const std::string left = Catalogue() ? Catalogue()->GetPath() : std::string();
    if (!LoadMediaInfo(folder)) return false;
    if (remember && !left.empty()) History.push_back(left);
    UpdateDisc();
    return true;
}

bool TFormNetMedia::BrowseMediaInfoFolder(const RVMediaInfo& catalogue, std::string& chosen)
{
    RVBrowseFolder browse(this);
    browse.Caption = LangText(1004);
    browse.Title = LangText(1005);
    browse.Root = RVBrowseFolder::CSIDL_NETWORK;
    browse.Flags = RVBrowseFolder::BIF_RETURNONLYFSDIRS | RVBrowseFolder::BIF_STATUSTEXT;
    browse.Folder = catalogue.GetPath().c_str();
    browse.SelectionCheck = [](const char* path) { return IsMediaInfoFolder(path); };
    // On cancel chosen keeps the value the caller gave it.
    if (!browse.Execute(this)) return false;
    chosen = browse.Folder.CStr();
    return true;
}

void TFormNetMedia::MenuFileOpenClick(vcl::TObject*)
{
    RVMediaInfo* catalogue = Catalogue();
    if (!catalogue) return;
    std::string chosen;
    if (!BrowseMediaInfoFolder(*catalogue, chosen)) return;
    // Picking the current folder again, in whatever case, is no move; it would otherwise land on
    // History and File > Before would lead back to the same place.
    if (!SameNoCase(chosen, catalogue->GetPath())) GoTo(chosen, true);
}

void TFormNetMedia::MenuFileBeforeClick(vcl::TObject*)
{
    if (History.empty()) return;
    // remember is false, or the folder left would be pushed and Before would swap between two
    // folders. With History {A, B} and C open, B is loaded and {A} remains; if B does not load,
    // both stay.
    if (GoTo(History.back(), false)) History.pop_back();
}

void TFormNetMedia::MenuFilePermitClick(vcl::TObject*)
{
    RVMediaInfo* catalogue = Catalogue();
    RVMediaItem* item = ItemOf(ListViewMediaItem->Selected());
    if (!catalogue || !item) return;
    if (!item->IsOwnItem()) {
        if (CustomMode) ErrorBox(LangText(116));
        return;
    }
    TFormMmdConfig settings(nullptr);   // not this window's child: the form stack disables it
    if (!settings.Execute(*item)) return;
    if (!catalogue->Save()) {
        if (CustomMode) ErrorBox(LangText(931));
        return;
    }
    // Limit, password and rack disc are all fetched before the reload, after which item is no
    // longer used. The password comes from the dialog in the clear; an unticked box means an empty
    // one.
    const std::int32_t limit = item->AccessLimit;
    const std::string password =
        settings.CheckBoxPassword->Checked() ? settings.MaskEditPassword->Text() : std::string();
    RVQuarn* disc = RackDiscOf(*item);
    LoadMediaInfo();
    UpdateDisc();
    // A failed Save has returned above, so the rack disc takes the new settings only once the
    // entry is written.
    if (disc) {
        disc->SetAccessLimit(limit);
        disc->SetPassword(password);
    }
}

void TFormNetMedia::MenuFileShowPasswordClick(vcl::TObject* sender)
{
    RVMediaItem* item = ItemOf(ListViewMediaItem->Selected());
    if (!item || !SetBusy(true, sender)) return;
    if (TheFormStack) TheFormStack->Push(this);
    // The catalogue keeps only a hash: the password is known from the own disc alone.
    // The rack keeps only a hash too: a password set in an earlier session cannot be shown.
    RVQuarn* disc = RackDiscOf(*item);
    // Three answers: a disc whose clear password is known, or that has none, shows the text (empty
    // in the second case); one with only a hash gets 1570; an entry without a rack disc gets 1266.
    if (disc && (!disc->HasPassword() || !disc->Password().empty()))
        InfoBox(LangTextF(866, item->Id.c_str(), disc->Password().c_str()));
    else if (disc)
        InfoBox(LangTextF(1570, item->Id.c_str()));
    else
        InfoBox(LangTextF(1266, item->Id.c_str()));
    if (TheFormStack) TheFormStack->Pop(this);
    SetBusy(false, sender);
}

void TFormNetMedia::MenuFileExitClick(vcl::TObject*) { Close(); }

void TFormNetMedia::MenuEditDeleteClick(vcl::TObject*)
{
    RVMediaInfo* catalogue = Catalogue();
    if (!catalogue) return;
    const bool ownFolder = IsOwnFolder();
    bool withdrawn = false;
    for (RVMediaItem* item : SelectedItems()) {
        if (item->IsOwnItem() || ownFolder) {
            RVSetCursor hourglass(vcl::crHourGlass);
            // The call stands left of || so that it runs for every entry; the other way round, the
            // first success would skip the rest. All entries get one mark: at UndoLevel 1, three
            // entries are each marked 2.
            withdrawn = WithdrawMediaItem(*catalogue, Discs(), *item, UndoLevel + 1) || withdrawn;
        } else {
            ErrorBox(LangTextF(1262, item->Name.c_str()));
        }
    }
    if (!withdrawn) return;
    // Raised once per command and only when something was withdrawn, so one undo takes back the
    // whole group.
    ++UndoLevel;
    LoadMediaInfo();
    UpdateDisc();
}

void TFormNetMedia::MenuEditUndoClick(vcl::TObject*)
{
    RVMediaInfo* catalogue = Catalogue();
    if (!catalogue || UndoLevel <= 0 || !catalogue->Lock(true)) return;
    int restored = 0;
    // Withdrawn entries stay in the catalogue with their mark. At UndoLevel 2 those marked 2 or
    // more come back and the level falls to 1, leaving those marked 1 for the next undo.
    for (int i = 0; i < catalogue->Count(); ++i)
        if (RVMediaItem* item = catalogue->GetItem(i); item && item->IsWithdrawn() && item->WithdrawMark() >= UndoLevel)
            restored += RestoreMediaItem(*catalogue, Discs(), *item) ? 1 : 0;
    // Lowered even when nothing came back, so a group whose entries are gone does not block the
    // older ones. A failed lock above leaves the level as it was.
    UndoLevel = std::max(UndoLevel - 1, 0);
    catalogue->Lock(false);
    if (!restored) return;
    LoadMediaInfo();
    UpdateDisc();
}

void TFormNetMedia::MenuEditAllSelectClick(vcl::TObject*)
{
    vcl::TListItems& items = ListViewMediaItem->Items();
    for (int i = items.Count() - 1; i >= 0; --i) items[i]->SetSelected(true);
    // A row that already has the focus keeps it. The list is made the active control because
    // MenuEditClick enables deleting and mounting only while the focus is there.
    if (items.Count() > 0 && !ListViewMediaItem->ItemFocused()) items[0]->SetFocused(true);
    SetActiveControl(ListViewMediaItem);
}

void TFormNetMedia::MenuEditMountRackClick(vcl::TObject*)
{
    // Runs the disc window's drop handler with this list as the source, so the menu and a drag
    // take the same path; the null target stands for no particular row.
    if (TFormMountDisc* discs = DiscWindow()) discs->ListViewDiscDragDrop(ListViewMediaItem, nullptr);
}

void TFormNetMedia::MenuEditAppendClick(vcl::TObject*)
{
    RVMediaInfo* catalogue = Catalogue();
    if (!catalogue) return;
    std::string folder;
    if (!BrowseMediaInfoFolder(*catalogue, folder)) return;
    for (int i = 0; i < catalogue->Count(); ++i) {
        RVMediaItem* item = catalogue->GetItem(i);
        // The search includes withdrawn links: a folder linked before is restored instead of being
        // added a second time, and one still listed is refused.
        if (!item || !RVPath(item->Folder.c_str()).Equals(folder.c_str())) continue;
        if (item->IsWithdrawn()) {
            catalogue->Restore(i);
            UpdateDisc();
        } else {
            ErrorBox(LangText(832));
        }
        return;
    }
    if (!catalogue->Lock(true)) {
        InfoBox(LangText(836));
        return;
    }
    auto link = std::make_unique<RVMediaItem>();
    // A folder that Identify rejects adds nothing, but the lock is still released. AddItem takes
    // over the link, so it must not be touched afterwards.
    if (link->Identify(folder)) catalogue->AddItem(std::move(link));
    catalogue->Lock(false);
    UpdateDisc();
}

void TFormNetMedia::MenuViewShowNaviClick(vcl::TObject*)
{
    MenuViewShowNavi->SetChecked(!MenuViewShowNavi->Checked());
    // The same two conditions stand in MenuViewSimpleClick, so a tick changed during simple mode
    // is kept and shows once that mode ends.
    NaviBar->setVisible(MenuViewShowNavi->Checked() && !MenuViewSimple->Checked());
    StatusBar->SetSizeGrip(!MenuViewShowNavi->Checked());
}

void TFormNetMedia::MenuViewSimpleClick(vcl::TObject*)
{
    MenuViewSimple->SetChecked(!MenuViewSimple->Checked());
    const bool simple = MenuViewSimple->Checked();
    PanelTop->setVisible(!simple);
    StatusBar->setVisible(!simple);
    NaviBar->setVisible(!simple && MenuViewShowNavi->Checked());
}

void TFormNetMedia::MenuViewSortAutoClick(vcl::TObject*)
{
    MenuViewSortAuto->SetChecked(!MenuViewSortAuto->Checked());
    UpdateDisc();
}

void TFormNetMedia::MenuHelpVersionClick(vcl::TObject*)
{
    TFormVersion version(FormMain);
    version.Execute();
    raise();
}

void TFormNetMedia::ListViewMediaItemDblClick(vcl::TObject*)
{
    RVMediaItem* item = ItemOf(ListViewMediaItem->Selected());
    if (item && item->IsMediaInfoLink()) GoTo(item->Folder, true);
}

void TFormNetMedia::MoveMediaItem(RVMediaItem* moved, RVMediaItem* target)
{
    RVMediaInfo* catalogue = Catalogue();
    // Changes the order in the catalogue, not the rows: the caller has to refill the list to show
    // it.
    if (catalogue) catalogue->Move(catalogue->IndexOf(moved), catalogue->IndexOf(target));
}

void TFormNetMedia::ListViewMediaItemDragDrop(vcl::TObject* source, vcl::TListItem* target)
{
    TFormMountDisc* discs = DiscWindow();
    if (discs && source == discs->ListViewDisc) {
        vcl::TListItems& items = discs->ListViewDisc->Items();
        // Rows that are not selected give a null disc and are passed over. The first disc that is
        // not published, a cancelled dialog included, ends the loop; those before it stay
        // published.
        for (int i = 0; i < items.Count(); ++i)
            if (RVQuarn* disc = items[i]->Selected() ? discs->DiscOfItem(items[i]) : nullptr; disc && !PublishDisc(*disc))
                break;
        raise();
        activateWindow();
    } else if (source == ListViewMediaItem && target && ListViewMediaItem->Selected()) {
        // A hand-made order: auto sort would undo it at the next refill.
        MenuViewSortAuto->SetChecked(false);
        MoveMediaItem(ItemOf(ListViewMediaItem->Selected()), ItemOf(target));
        UpdateDisc();
    }
}

void TFormNetMedia::WMDropFiles(const std::vector<std::string>& paths)
{
    RVMediaInfo* catalogue = Catalogue();
    if (!catalogue) return;
    EnableCommands(false);
    int added = 0;
    for (std::string path : paths) {
        // With PathSize at 260, a path of 259 characters is the longest one taken; longer ones are
        // skipped without a message.
        if (path.size() >= PathSize) continue;
        // A path that passes this test is cut at its last backslash, so D:\Media\list.ini is tried
        // as D:\Media. The loop works on a copy for this reason.
        if (RVPathExists(path.c_str(), 0)) path = path.substr(0, path.rfind('\\'));
        if (IsMediaInfoFolder(path) && catalogue->AddPath(path)) ++added;
    }
    if (added) {
        catalogue->Save();
        UpdateDisc();
    }
    EnableCommands(true);
}

void TFormNetMedia::FormKeyDown(vcl::TObject*, vcl::Word& key, vcl::TShiftState shift)
{
    // A shift state can also carry mouse buttons; the mask leaves the modifier keys alone for the
    // comparisons. Setting key to 0 below marks the key as used up.
    const vcl::TShiftState mods = shift & (vcl::ssShift | vcl::ssCtrl | vcl::ssAlt);
    if (key == kF4 && mods == vcl::ssCtrl) {
        key = 0;
        Close();
    } else if (key == vcl::VK_F5 && mods == 0) {
        key = 0;
        MenuViewUpdateClick(MenuViewUpdate);
    } else if (key == kF11 && mods == 0) {
        key = 0;
        SetWindowState(WindowState() == vcl::wsNormal ? vcl::wsMaximized : vcl::wsNormal);
    } else if (key == kF12 && mods == 0) {
        key = 0;
        if (TFormMountDisc* discs = DiscWindow()) {
            discs->raise();
            discs->activateWindow();
        }
    }
}

void TFormNetMedia::ListViewMediaItemKeyDown(vcl::TObject*, vcl::Word& key, vcl::TShiftState shift)
{
    const vcl::TShiftState mods = shift & (vcl::ssShift | vcl::ssCtrl | vcl::ssAlt);
    if (key == vcl::VK_DELETE && mods == 0 && ListViewMediaItem->Selected()) {
        key = 0;
        MenuEditDeleteClick(MenuEditDelete);
    } else if (key == 'Z' && mods == vcl::ssCtrl) {
        key = 0;
        MenuEditUndoClick(MenuEditUndo);
    }
}

void TFormNetMedia::TimerTimer(vcl::TObject*)
{
    // Stopped while the handler runs, so that a load longer than the interval cannot start another
    // on top of it.
    Timer->SetEnabled(false);
    // Ticks also count while the window is hidden: reloads fall on 600, 1200 and so on, and one
    // missed while hidden waits for the next multiple.
    ++ticks_;
    // Only an own folder is read again by itself, every ten minutes.
    if (isVisible() && Loaded && ticks_ % ReloadTicks == 0 && IsOwnFolder() && LoadMediaInfo()) UpdateDisc();
    // Copies the disc window's state at each tick, so whatever disables that window blocks this
    // one as well.
    if (isVisible() && !opening_)
        if (TFormMountDisc* discs = DiscWindow()) setEnabled(discs->isEnabled());
    Timer->SetEnabled(true);
}
