// TFormMountDisc: what changes the rack and the drives: putting disc folders on the
// rack (browsed, dropped from the desktop), removing them with undo, renaming and
// reordering them, mounting and ejecting by command or by dragging between the lists.
#include "mirel/mountdisc.h"

#include "forms/statuswindow.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "mirel/helpers.h"
#include "mediainfo/mediainfo.h"
#include "mirel/mainform.h"
#include "mirel/netmedia.h"
#include "mirel/netpublish.h"
#include "mirel/onrack.h"
#include "mirel/subfolders.h"
#include "platform/hostfs.h"
#include "platform/roots.h"
#include "platform/vcl/paths.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvpath.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "virtual/format/disc_folder.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <algorithm>

namespace {

// Carries out the disc window's commands on the rack and the drives. Folders from browsing, drops
// and searches pass through AddFolder, which settles duplicates, owners and name clashes before a
// copy joins the rack. Mounting goes through MountInto, and an eject is FormMain->MountDisc with a
// null disc. Longer commands take SetBusy first and must release it at the end, and the lists are
// refreshed once the rack or a drive has changed. UndoLevel ties each undoable removal to the undo
// that reverses it.
bool SameNameNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Rename failures by the disc's last error.
int RenameErrorText(std::uint32_t error)
{
    // The result is a text number for LangTextF, which ListViewDiscEdited fills with the disc's
    // LastErrorFile. A code without a case of its own gets 909.
    switch (error) {
    case 0x20010002: return 908;
    case 0x20010004: return 906;
    case 0x20010005: return 907;
    case 0x2001000E: return 108;
    case 0x20010011: return 1052;
    case 0x20010013: return 882;
    case 0x20010015: return 99;
    default: return 909;
    }
}

// A folder reached through a symbolic link goes on the rack under its real path.
std::string RealFolder(const std::string& folder)
{
    // If the path cannot be resolved, the folder is returned as it was given, so the caller always
    // has a path to test.
    std::string real;
    if (!platform::hostfs::CanonicalPath(vcl::HostPath(folder), real)) return folder;
    return vcl::WindowsPath(real);
}

// Whether the rack takes the folder as a disc's: a disc folder named as its disc.
// Every way onto the rack asks it, so none takes a folder another refuses.
bool RackTakes(const std::string& folder) { return IsHalverdFolder(vcl::HostPath(folder)); }

// The discs a chosen folder stands for: the disc itself, else the discs directly in it.
std::vector<std::string> DiscsAt(const std::string& folder)
{
    // Looks one level down at most. For a folder holding two discs and a plain folder with a third
    // inside, the result is the first two. An empty result means there is nothing to add.
    if (RackTakes(folder)) return {folder};
    std::vector<std::string> discs;
    for (const std::string& sub : SubFolders(folder))
        if (RackTakes(RealFolder(sub))) discs.push_back(RealFolder(sub));
    return discs;
}

} // namespace

// Puts one folder on the rack as a disc and returns whether it was added. It shows its own error
// boxes, but does not refresh the lists, which is left to the caller.
bool TFormMountDisc::AddFolder(const std::string& path)
{
    RVQuarns& rack = FormMain->Discs();
    // For a path such as E:\DISC the letter E is looked up. A folder on a virtual drive is
    // refused, since that drive shows the contents of a mounted disc.
    if (path.size() > 1 && path[1] == ':' && DriveKeeper)
        if (RVDrive* drive = DriveKeeper->FindByLetter(path[0]); drive && drive->IsVirtualDrive()) {
            ErrorBox(LangTextF(520, path.c_str()));
            return false;
        }
    // A disc another computer owns keeps its owner, so that its use is counted there.
    const std::string owner = DiscOwnerAt(FormMain->MediaInfo(), path);
    // An entry at this path that waits for removal makes room for the new one. A live entry blocks
    // the folder only when the owners match, ignoring case, and an entry without an owner counts
    // as having the newcomer's. With PC1 on the rack and PC2 as the new owner, adding goes on.
    if (RVQuarn* known = rack.FindByPath(path, nullptr)) {
        if (known->IsMarkedForRemoval()) {
            rack.Remove(known);
        } else if (SameNameNoCase(known->Owner().empty() ? owner : known->Owner(), owner)) {
            ErrorBox(LangTextF(517, known->DiscName().c_str()));
            return false;
        }
    }
    RVQuarn disc;
    if (!disc.Load(path)) {
        ErrorBox(LangTextF(914, path.c_str()));
        return false;
    }
    disc.SetOwner(owner);
    // Two discs of one owner never share a name: the newcomer is renamed first.
    for (int i = 0; i < rack.Count(); ++i) {
        RVQuarn* entry = rack.Get(i);
        if (!entry) continue;
        if (entry->IsMarkedForRemoval() && entry->IsSameDisc(disc)) break;
        if (entry->DiscName() != disc.DiscName() ||
            !SameNameNoCase(entry->Owner().empty() ? owner : entry->Owner(), owner))
            continue;
        ShowSplashText(nullptr);
        std::string name = disc.DiscName();
        TFormOnRack onRack(FormMain);   // not this window's child: the form stack disables the window
        // Giving up the dialog or a failed rename ends the call before the disc is added.
        if (!onRack.Execute(name) || !disc.Rename(name)) return false;
        // The loop's increment turns this into 0, so the new name is checked against the whole
        // rack again. It may clash with an entry that was already passed.
        i = -1;
    }
    return rack.AddCopy(disc) != nullptr;
}

// A folder that is not a disc's gives false without a message. The lists are refreshed either way.
bool TFormMountDisc::OpenFile(const std::string& path, bool)
{
    if (!SetBusy(true, this)) return false;
    EnableControls(false);
    bool added = false;
    if (IsHalverdFolder(vcl::HostPath(path))) {
        ShowStatus(LangText(528));
        added = AddFolder(path);
        ShowStatus("");
    }
    Refresh(nullptr);
    EnableControls(true);
    SetBusy(false, this);
    return added;
}

void TFormMountDisc::WMDropFiles(const std::vector<std::string>& names, bool shift)
{
    if (!SetBusy(true, this)) return;
    EnableControls(false);
    for (std::string name : names) {
        ShowStatus(LangText(528));
        const std::string host = vcl::HostPath(name);
        const bool isFile = RVPathExists(name.c_str(), 0);
        // With Shift held, a dropped file stands for the folder around it: D:\discs\one\a.ico
        // becomes D:\discs\one.
        if (shift && isFile) name = name.substr(0, name.rfind('\\'));
        // Shift also loosens the test from IsHalverdFolder to IsHalverd. Without Shift a dropped
        // file is refused, because its path still names a file here.
        const bool accepted = !RVPathExists(name.c_str(), 0) &&
                              (shift ? IsHalverd(vcl::HostPath(name)) : IsHalverdFolder(vcl::HostPath(name)));
        if (accepted) AddFolder(name);
        else ErrorBox(LangTextF(543, name.c_str()));
    }
    Refresh(nullptr);
    EnableControls(true);
    ShowStatus("");
    SetBusy(false, this);
}

void TFormMountDisc::MenuEditMountRackClick(vcl::TObject*)
{
    EnableControls(false);
    RVBrowseFolder browse(this);
    browse.Title = LangText(506);
    browse.StatusPrefix = LangText(507);
    browse.Folder = RackFolder.c_str();
    browse.Flags = RVBrowseFolder::BIF_RETURNONLYFSDIRS | RVBrowseFolder::BIF_STATUSTEXT;
    // The same test is used again after the dialog closes, so a folder the dialog lets through
    // stands for at least one disc.
    browse.SelectionCheck = [](const char* path) { return !DiscsAt(RealFolder(path)).empty(); };
    browse.Refusal = [](const char* path) { return LangTextF(1574, vcl::HostPath(path).c_str()); };
    if (browse.Execute(this)) {
        RackFolder = browse.Folder.CStr();
        WriteSettingString("MountRackDirectory", RackFolder);
        const std::vector<std::string> discs = DiscsAt(RealFolder(RackFolder));
        ShowStatus(LangText(528));
        bool added = false;
        // AddFolder stands first so that it runs for each disc. With the operands swapped, the
        // first success would short-circuit the rest.
        for (const std::string& disc : discs) added = AddFolder(disc) || added;
        if (added) Refresh(nullptr);
        ShowStatus("");
    }
    EnableControls(true);
}

// Both pointers must be valid. A disc already in the drive counts as success and returns before
// any status text or refresh.
bool TFormMountDisc::MountInto(RVQuarn* disc, RVQuarnd* drive)
{
    drive->PendingDisc = nullptr;
    if (drive->MountedDisc() == disc) return true;
    ShowStatus(LangText(529));
    EnableControls(false);
    const bool mounted = FormMain->MountDisc(disc, drive);
    if (mounted) {
        Refresh(nullptr);
    } else {
        // A mount that was declined is not reported as an error, though the disc's row is still
        // updated.
        if (!FormMain->MountDeclined()) ShowDiscError(disc);
        UpdateDisc(disc);
    }
    ShowStatus("");
    EnableControls(true);
    return mounted;
}

void TFormMountDisc::MenuOperationMountClick(vcl::TObject* sender) { MountSelected(sender, false); }

void TFormMountDisc::MenuOperationStartClick(vcl::TObject* sender) { MountSelected(sender, true); }

// Picks a drive for the selected disc, then mounts it, starts it or does both. An unavailable disc
// is reported before a lack of drives.
void TFormMountDisc::MountSelected(vcl::TObject* sender, bool start)
{
    RVQuarn* disc = RecordOfItem(ListViewDisc->Selected());
    if (!disc || !SetBusy(true, sender)) return;
    FormMain->FollowDrives();
    RVQuarnds& drives = FormMain->Drives();
    // The drive that already holds the disc is preferred, provided it is loaded. Otherwise the
    // first drive that is neither loaded nor assigned a disc is taken: if drive 0 is loaded and
    // drive 1 has a disc assigned, drive 2 is chosen.
    RVQuarnd* drive = drives.FindMounted(disc, nullptr);
    if (drive && !drive->WaitLoaded(0)) drive = nullptr;
    for (int i = 0; !drive && i < drives.Count(); ++i)
        if (!drives.Get(i)->WaitLoaded(0) && !drives.Get(i)->MountedDisc()) drive = drives.Get(i);
    if (!disc->IsAvailable()) {
        ShowDiscError(disc);
        UpdateDisc(disc);
    } else if (!drive) {
        ErrorBox(LangText(1597));
    } else if (start && drive->MountedDisc() == disc) {
        // The disc is already in place, so it is only started and nothing is mounted again.
        FormMain->AutoPlayDrive(drive, "start");
    } else if (MountInto(disc, drive) && start) {
        UpdateNetMedia(IsPublished(disc));
        // Nothing on this desktop starts a disc by itself unless its drive says so.
        if (!drive->Drive()->CanAutoRun() || !drive->Drive()->IsAutoRunEnabled()) FormMain->AutoPlayDrive(drive);
    }
    SetBusy(false, sender);
    EnableControls(true);
}

bool TFormMountDisc::SelectDiscAt(const std::string& path)
{
    vcl::TListItems& items = ListViewDisc->Items();
    for (int i = 0; i < items.Count(); ++i)
        if (RVQuarn* disc = RecordOfItem(items[i]); disc && disc->IsAt(path)) {
            ListViewDisc->SetSelected(items[i]);
            return true;
        }
    return false;
}

// True means that the disc was found on the rack, not that it started. The start works on the
// list's selection, which is why SelectDiscAt has to come first.
bool TFormMountDisc::StartDiscAt(const std::string& path)
{
    if (!SelectDiscAt(path)) return false;
    MenuOperationStartClick(MenuOperationStart);
    return true;
}

// With all set, every row holding a disc is tried and the chosen drives are ignored; otherwise
// only those in chosen are.
void TFormMountDisc::EjectDrives(bool all, vcl::TObject* sender)
{
    if (!SetBusy(true, sender)) return;
    ShowStatus(LangText(530));
    int busy = 0;
    bool ejected = false;
    bool published = false;
    // The drive menu's Eject is for its own list's choice, whatever has the focus.
    const std::vector<RVQuarnd*> chosen =
        all ? std::vector<RVQuarnd*>() : EjectTargets(sender == pMenuLeftEject ? ListViewDrive : nullptr);
    for (int i = 0; i < ListViewDrive->Items().Count(); ++i) {
        RVQuarnd* drive = DriveOfItem(ListViewDrive->Items()[i]);
        if (!drive || !drive->MountedDisc()) continue;
        if (!all && std::find(chosen.begin(), chosen.end(), drive) == chosen.end()) continue;
        // The drive's information is read again just before the busy test, so that the test does
        // not rest on an old state.
        drive->ReadInfo();
        if (drive->IsBusy()) {
            ++busy;
            continue;
        }
        // Asked before the eject, because afterwards the drive no longer leads to the disc.
        const bool wasPublished = IsPublished(drive->MountedDisc());
        if (FormMain->MountDisc(nullptr, drive)) {
            ejected = true;
            published = published || wasPublished;
        }
    }
    if (ejected || all) Refresh(nullptr);
    UpdateNetMedia(published);
    ShowStatus("");
    SetBusy(false, sender);
    // Busy drives are counted in both cases but reported only when ejecting all, in one box at the
    // end rather than one per drive.
    if (all && busy) InfoBox(LangText(1140));
}

void TFormMountDisc::ListViewDriveDragDrop(vcl::TListView* source, vcl::TListItem* target)
{
    RVQuarnd* drive = DriveOfItem(target);
    vcl::TListItem* dragged = source ? source->Selected() : nullptr;
    if (!drive || !dragged) return;
    if (source == ListViewDisc) {
        RVQuarn* disc = RecordOfItem(dragged);
        if (!disc) return;
        // A different disc has to leave the drive first. If that eject fails, the drop ends here
        // and the dragged disc is not mounted.
        if (drive->MountedDisc() && drive->MountedDisc() != disc && !FormMain->MountDisc(nullptr, drive)) return;
        if (!disc->IsAvailable()) {
            ShowDiscError(disc);
            UpdateDisc(disc);
        } else if (MountInto(disc, drive)) {
            UpdateNetMedia(IsPublished(disc));
            if (disc->Icon().IsEmpty()) disc->Refresh(true);
        }
    } else if (RVQuarnd* from = DriveOfItem(dragged); from && from != drive && from->MountedDisc()) {
        MountInto(from->MountedDisc(), drive);
    }
    UpdateDrive();
}

// Handles three sources: a drive dropped here is ejected, a rack disc is moved to the target's
// place, and selected network discs are added at the target.
void TFormMountDisc::ListViewDiscDragDrop(vcl::TListView* source, vcl::TListItem* target)
{
    vcl::TListItem* dragged = source ? source->Selected() : nullptr;
    if (!dragged) return;
    if (source == ListViewDrive) {
        RVQuarnd* drive = DriveOfItem(dragged);
        if (!drive || !drive->MountedDisc()) return;
        ShowStatus(LangText(530));
        FormMain->MountDisc(nullptr, drive);
        Refresh(nullptr);
        ShowStatus("");
    } else if (source == ListViewDisc && target && target != dragged) {
        // Automatic sorting is switched off, since an order set by hand and a sorted one cannot
        // both hold.
        MenuViewSortAuto->SetChecked(false);
        FormMain->Discs().Move(RecordOfItem(dragged), RecordOfItem(target));
        UpdateDisc(nullptr);
    } else if (FormNetMedia && source == FormNetMedia->ListViewMediaItem) {
        ShowStatus(LangText(528));
        RVQuarns& rack = FormMain->Discs();
        int at = target ? rack.IndexOf(RecordOfItem(target)) : -1;
        // A drop outside any row adds at the end.
        if (at < 0) at = rack.Count();
        vcl::TListItems& items = source->Items();
        for (int i = 0; i < items.Count(); ++i) {
            RVMediaItem* item = items[i]->Selected() ? FormNetMedia->ItemOf(items[i]) : nullptr;
            if (!item || !item->IsDisc()) continue;
            // AddMediaItem has already shown its message, so the first refusal ends the loop
            // instead of raising a box for each remaining disc. Those added before it stay.
            if (!AddMediaItem(*item)) break;
            // The new disc is taken to be the last entry. With 5 discs and a drop at 2, the first
            // arrives at 5 and moves to 2, the next moves to 3, so the dragged discs keep their
            // order. At the end of the rack no move is needed.
            if (at < rack.Count() - 1) rack.Move(rack.Count() - 1, at);
            ++at;
        }
        Refresh(nullptr);
        EnableControls(true);
        ShowStatus("");
        raise();
        activateWindow();
    }
}

void TFormMountDisc::MenuEditUnmountRackClick(vcl::TObject*)
{
    ShowStatus(LangText(527));
    RVQuarns& rack = FormMain->Discs();
    bool marked = false;
    std::vector<RVQuarn*> chosen;
    for (int i = 0; i < ListViewDisc->Items().Count(); ++i)
        if (ListViewDisc->Items()[i]->Selected())
            if (RVQuarn* disc = RecordOfItem(ListViewDisc->Items()[i])) chosen.push_back(disc);
    for (RVQuarn* disc : chosen) {
        // A disc in one of this window's drives, or a local one in use, is named in a box and
        // skipped; the others are still removed.
        if (FormMain->Drives().FindByDisc(disc) || (disc->IsLocal() && disc->IsInUse())) {
            ErrorBox(LangTextF(882, disc->DiscName().c_str()));
            continue;
        }
        if (CustomMode) {
            // Discs removed by one command share one level, because UndoLevel rises only after the
            // loop. From level 0 they are marked 1, and the next command marks 2.
            rack.Remove(disc, UndoLevel + 1);
            marked = true;
        } else {
            rack.Remove(disc);
        }
    }
    ListViewDisc->ClearSelection();
    if (marked) ++UndoLevel;
    Refresh(nullptr);
    ShowStatus("");
    EnableControls(true);
}

void TFormMountDisc::MenuEditUndoClick(vcl::TObject*)
{
    if (UndoLevel <= 0) return;
    RVQuarns& rack = FormMain->Discs();
    // Going down keeps the lower indices valid while AddFolder replaces a marked entry by a fresh
    // copy. At level 2, entries with a countdown of 2 or more come back and the level drops to 1.
    for (int i = rack.Count() - 1; i >= 0; --i)
        if (RVQuarn* disc = rack.Get(i); disc && disc->RemovalCountdown() >= UndoLevel) AddFolder(disc->Folder());
    UndoLevel = std::max(UndoLevel - 1, 0);
    UpdateDisc(nullptr);
}

void TFormMountDisc::MoveSelected(int step)
{
    vcl::TListItems& items = ListViewDisc->Items();
    const int n = items.Count();
    // Nothing moves when the selection already touches the edge it would move towards, or when
    // there are fewer than two rows.
    if (n < 2 || (step < 0 ? items[0]->Selected() : items[n - 1]->Selected())) return;
    RVQuarns& rack = FormMain->Discs();
    for (int k = 0; k < n; ++k) {
        const int i = step < 0 ? k : n - 1 - k;
        if (!items[i]->Selected()) continue;
        rack.Swap(rack.IndexOf(RecordOfItem(items[i])), rack.IndexOf(RecordOfItem(items[i + step])));
    }
    std::vector<RVQuarn*> selected;
    for (int i = 0; i < n; ++i)
        if (items[i]->Selected()) selected.push_back(RecordOfItem(items[i]));
    UpdateDisc(nullptr);
    for (int i = 0; i < items.Count(); ++i)
        items[i]->SetSelected(std::find(selected.begin(), selected.end(), RecordOfItem(items[i])) != selected.end());
}

void TFormMountDisc::ListViewDiscEditing(vcl::TObject*, vcl::TListItem* item, bool& allowEdit)
{
    RVQuarn* disc = DiscOfItem(item);
    // Refusal is the default, so each early way out leaves editing off. An unavailable or
    // read-only disc is refused without a message.
    allowEdit = false;
    if (!disc) return;
    if (!disc->IsLocal()) ErrorBox(LangText(847));
    else if (disc->IsInUse()) ErrorBox(LangTextF(882, disc->DiscName().c_str()));
    else allowEdit = disc->IsAvailable() && disc->IsWritable();
}

// The text goes both ways: on any refusal it is set back to the old name, so the row does not keep
// a name the disc lacks.
void TFormMountDisc::ListViewDiscEdited(vcl::TObject* sender, vcl::TListItem* item, std::string& text)
{
    RVQuarn* disc = DiscOfItem(item);
    if (!disc || !SetBusy(true, sender)) return;
    EnableControls(false);
    const std::string old = disc->DiscName();
    RVQuarns& rack = FormMain->Discs();
    bool refused = false;
    if (text.empty()) {
        ErrorBox(LangText(968));
        refused = true;
    }
    // Counting down keeps the indices still to come valid when an entry is removed. A disc waiting
    // for removal gives up the name, and a live one blocks it only under the same owner.
    for (int i = rack.Count() - 1; !refused && i >= 0; --i) {
        RVQuarn* other = rack.Get(i);
        if (!other || other == disc || !SameNameNoCase(other->DiscName(), text)) continue;
        if (other->IsMarkedForRemoval()) {
            rack.Remove(other);
        } else if (SameNameNoCase(other->Owner(), disc->Owner())) {
            ErrorBox(LangTextF(906, text.c_str()));
            refused = true;
        }
    }
    if (!refused) {
        ShowStatus(LangText(525));
        if (!disc->Rename(text.substr(0, 259))) {
            ErrorBox(LangTextF(RenameErrorText(disc->LastError()), disc->LastErrorFile().c_str()));
            refused = true;
        } else if (RVQuarnd* drive = FormMain->Drives().FindByDisc(disc)) {
            // The drive reads the disc from its folder, which has just moved.
            drive->Reload();
        }
    }
    if (refused) text = old;
    Refresh(nullptr);
    EnableControls(true);
    ShowStatus("");
    SetBusy(false, sender);
}

void TFormMountDisc::MenuSpecialSerchMirelClick(vcl::TObject*)
{
    RVBrowseFolder browse(this);
    browse.Title = LangText(533);
    browse.Folder = RackFolder.c_str();
    browse.Flags = RVBrowseFolder::BIF_RETURNONLYFSDIRS | RVBrowseFolder::BIF_STATUSTEXT;
    // Any directory will do here, since discs may lie at any depth below it.
    browse.SelectionCheck = [](const char* path) { return RVIsDirectory(path); };
    if (!browse.Execute(this)) return;
    // The walk joins names in the suite's own form of paths.
    const std::string folder = vcl::WindowsPath(browse.Folder.CStr());
    ShowStatus(LangTextF(534, folder.c_str()));
    if (IsHalverd(vcl::HostPath(folder))) FormMain->Discs().Add(folder);
    else SearchFolder(folder);
    ShowStatus("");
    UpdateDisc(nullptr);
}

// Depth first through the sub-folders; a disc's folder is taken, not entered. Links
// are listed as files, so a link that loops back is never walked.
void TFormMountDisc::SearchFolder(const std::string& folder)
{
    ShowStatus(LangTextF(534, folder.c_str()));
    for (const std::string& path : SubFolders(folder)) {
        // A disc's folder holds no other discs: one the rack does not take is passed by.
        if (!IsHalverd(vcl::HostPath(path))) {
            // Only folders that are not discs are entered, so the recursion ends at a disc or at a
            // folder without sub-folders.
            SearchFolder(path);
        } else if (RackTakes(path) && !FormMain->Discs().FindByPath(path, nullptr) && AddFolder(path)) {
            UpdateDisc(nullptr);
            // Paints at once instead of waiting for the event loop, so each find shows while the
            // search is still running.
            ListViewDisc->repaint();
        }
    }
}
