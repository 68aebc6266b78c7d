// TFormMountDisc: which commands a menu offers when it opens, by the selection, the
// rack, the drives and the program's modes. A command whose work is not in the
// program stays off whatever its rule says.
#include "mirel/mountdisc.h"

#include "forms/formdummy.h"
#include "common/modes.h"
#include "common/signal.h"
#include "mediainfo/mediainfo.h"
#include "mirel/mainform.h"
#include "mirel/netmedia.h"
#include "mirel/programs.h"
#include "platform/profile.h"
#include "rvl/gui/rvwin.h"
#include "scsi/drives.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

namespace {

void Offer(vcl::TMenuItem* item, bool rule) { item->SetEnabled(rule && item->OnClick); }

// Mount is for a disc in no drive: one in a drive already is started or ejected.
bool Mountable(RVQuarn* disc) { return disc && FormMain && !FormMain->Drives().FindByDisc(disc); }

} // namespace

// The chosen drives that hold a disc, or, with the rack in focus, the drive of the
// rack's chosen disc: an empty drive has nothing to eject.
std::vector<RVQuarnd*> TFormMountDisc::EjectTargets(vcl::TListView* list)
{
    std::vector<RVQuarnd*> drives;
    vcl::TListView* focused = list ? list : FocusedList();
    if (focused != ListViewDisc) {
        vcl::TListItems& items = ListViewDrive->Items();
        for (int i = 0; i < items.Count(); ++i) {
            RVQuarnd* drive = DriveOfItem(items[i]);
            if (items[i]->Selected() && drive && drive->MountedDisc()) drives.push_back(drive);
        }
    }
    if (drives.empty() && focused != ListViewDrive && FormMain)
        if (RVQuarn* disc = RecordOfItem(ListViewDisc->Selected()))
            if (RVQuarnd* drive = FormMain->Drives().FindByDisc(disc)) drives.push_back(drive);
    return drives;
}

void TFormMountDisc::MenuFileClick(vcl::TObject*)
{
    RVQuarn* disc = DiscOfItem(ListViewDisc->Selected());
    const bool ownWritable = disc && disc->IsLocal() && disc->IsWritable();
    Offer(MenuFileDelete, ownWritable);
    Offer(MenuFileRename, ownWritable);
    Offer(MenuFileDeleteAll, ListViewDisc->Items().Count() > 0);
    Offer(MenuFileCopyDisc, disc != nullptr);
    MenuFileCopyDisc->SetVisible(FormulateMode);
    MenuFileExitApplication->SetVisible(DevelopmentMode || RVIsDevelopmentIdeRunning());
}

void TFormMountDisc::MenuEditClick(vcl::TObject*)
{
    vcl::TListItems& items = ListViewDisc->Items();
    const int n = items.Count();
    const bool lined = ListViewDisc->ViewStyle() == vcl::vsList || ListViewDisc->ViewStyle() == vcl::vsReport;
    const bool one = lined && ListViewDisc->SelCount() == 1;
    Offer(MenuEditAllSelect, n > 0);
    Offer(MenuEditUp, one && !items[0]->Selected());
    Offer(MenuEditDown, one && !items[n - 1]->Selected());
    Offer(MenuEditUndo, UndoLevel > 0);
    Offer(MenuEditUnmountRack, ListViewDisc->Selected() != nullptr);
    MenuEditUndo->SetVisible(CustomMode);
    N3->SetVisible(CustomMode);
}

void TFormMountDisc::MenuViewClick(vcl::TObject*)
{
    vcl::TMenuItem* sorts[] = {MenuViewSortName, MenuViewSortGroup, MenuViewSortSize, MenuViewSortDate};
    for (int i = 0; i < 4; ++i) sorts[i]->SetChecked(i == SortMode && MenuViewSortAuto->Checked());
    const vcl::TViewStyle style = ListViewDisc->ViewStyle();
    MenuViewBigIcon->SetChecked(style == vcl::vsIcon);
    MenuViewSmallIcon->SetChecked(style == vcl::vsSmallIcon);
    MenuViewList->SetChecked(style == vcl::vsList);
    MenuViewReport->SetChecked(style == vcl::vsReport);
    Offer(MenuViewAdjust, style == vcl::vsIcon || style == vcl::vsSmallIcon);
    vcl::TListView* focused = FocusedList();
    const bool chosen = (focused == ListViewDisc && DiscOfItem(ListViewDisc->Selected())) ||
                        (focused == ListViewDrive && ListViewDrive->Selected());
    Offer(MenuViewShowProperties, chosen);
    for (vcl::TMenuItem* item : {MenuViewAdjust, MenuViewSort, N6, MenuViewShowToolBar, MenuViewShowStatus,
                                 MenuViewShowMediaInfoPath, MenuViewShowProperties})
        item->SetVisible(CustomMode);
}

void TFormMountDisc::MenuOperationClick(vcl::TObject*)
{
    RVQuarn* disc = DiscOfItem(ListViewDisc->Selected());
    const bool available = disc && disc->IsAvailable();
    Offer(MenuOperationMount, available && Mountable(disc));
    for (vcl::TMenuItem* item : {MenuOperationStart, MenuOperationExportDisc, MenuOperationMakeShortcut})
        Offer(item, available);
    // An image of a data disc whose one track lies in the disc's own files.
    Offer(MenuOperationMakeIso,
          available && disc->GetCdType() == 2 && disc->TrackCount == 1 && !(disc->Tracks[0].Storage & 2));
    Offer(MenuOperationEject, !EjectTargets(nullptr).empty());
    Offer(MenuOperationEjectAll, ListViewDrive->Items().Count() > 0);
    Offer(MenuOperationMakeBlank, FormMain && FormMain->Discs().GetCount() < RackLimit);
    Offer(MenuOperationImportDisc, true);
    const bool netMedia = FormNetMedia && FormNetMedia->isVisible();
    Offer(MenuOperationRegistMif, netMedia && available && disc->IsLocal());
    Offer(MenuOperationOpenMif, FormMain && FormMain->MediaInfo() && !FormMain->MediaInfo()->GetPath().empty());
    for (vcl::TMenuItem* item : {MenuOperationAutoShare, MenuOperationOpen, MenuOperationPlay, MenuOperationChengIcon}) {
        Offer(item, true);
        item->SetVisible(CustomMode);
    }
}

void TFormMountDisc::MenuSpecialClick(vcl::TObject*)
{
    std::string path;
    MenuSpecialOstrel->SetVisible(FindOstrelProgram(path));
    Offer(MenuSpecialOstrel, true);
    MenuSpecialDiscCopier->SetVisible(MenuSpecialOstrel->Visible());
    // The copier starts without a source drive as well, as from the launcher and the tray.
    Offer(MenuSpecialDiscCopier, true);
    MenuSpecialLurven->SetVisible(FindLurvenProgram(path));
    Offer(MenuSpecialLurven, true);
    Offer(MenuSpecialPellixXfer, !FindPellixWindow());
    MenuSpecialR3->SetVisible(false);
    MenuSpecialR4->SetVisible(false);
    MenuSpecialEmulation->SetVisible(FormulateMode);
    MenuSpecialEmulation->SetChecked(!MenuSpecialEmulationNone->Checked());
    MenuSpecialDebug->SetVisible(DevelopmentMode || RVIsDevelopmentIdeRunning());
    for (vcl::TMenuItem* item : {MenuSpecialConfig, MenuSpecialCopy, MenuSpecialBuild, MenuSpecialMediainfo,
                                 MenuSpecialConfigPlayer, MenuSpecialOpenWeb, MenuSpecialSerchMirel, MenuSpecialDebug,
                                 MenuSpecialEmulationNone, MenuSpecialEmulationPlexter, MenuSpecialEmulationNec})
        Offer(item, true);
}

void TFormMountDisc::PopupMenuLeftPopup(vcl::TObject*)
{
    RVQuarnd* drive = DriveOfItem(ListViewDrive->Selected());
    const bool loaded = drive && drive->WaitLoaded(0);
    RVQuarn* disc = loaded ? drive->MountedDisc() : nullptr;
    bool play = loaded, open = loaded;
    if (CustomMode && loaded) {
        play = disc && (disc->HasFileTracks() || disc->GetCdType() == 1);
        char autorun[] = "?:\\autorun.inf", value[8] = {};
        autorun[0] = static_cast<char>(drive->Drive()->Letter());
        platform::GetPrivateProfileString("autorun", "open", "", value, sizeof value, autorun);
        open = value[0] != '\0';
    }
    Offer(pMenuLeftPlay, play);
    Offer(pMenuLeftOpen, open);
    Offer(pMenuLeftEject, !EjectTargets(ListViewDrive).empty());
    Offer(pMenuLeftCopier, loaded && drive->MountedDisc());
}

void TFormMountDisc::PopupMenuRightPopup(vcl::TObject*)
{
    RVQuarn* disc = DiscOfItem(ListViewDisc->Selected());
    const bool available = disc && disc->IsAvailable();
    const bool ownWritable = disc && disc->IsLocal() && disc->IsWritable();
    Offer(pMenuRightMount, Mountable(disc));
    for (vcl::TMenuItem* item : {pMenuRightStart, pMenuRightMakeShortcut, pMenuRightExportDisc}) Offer(item, available);
    for (vcl::TMenuItem* item : {pMenuRightUnmountRack, pMenuRightProperties, pMenuRightMediaInfoPath})
        Offer(item, disc != nullptr);
    for (vcl::TMenuItem* item : {pMenuRightRename, pMenuRightDelete, pMenuRightChangeIcon}) Offer(item, ownWritable);
    Offer(pMenuRightRegistMediaInfo, available && disc->IsLocal() && FormNetMedia && FormNetMedia->isVisible());
    pMenuRightMediaInfoPath->SetVisible(CustomMode);
    pMenuRightChangeIcon->SetVisible(CustomMode);
}

// The menus of the tool buttons.
void TFormMountDisc::PopupMenuToolsPopup(vcl::TObject*)
{
    RVQuarn* disc = DiscOfItem(ListViewDisc->Selected());
    Offer(PopupMenuEject0, !EjectTargets(nullptr).empty());
    Offer(PopupMenuEject1, ListViewDrive->Items().Count() > 0);
    Offer(PopupMenuDelete0, disc && disc->IsLocal() && disc->IsWritable());
    Offer(PopupMenuDelete1, ListViewDisc->Items().Count() > 0);
    Offer(PopupMenuMount1, ListViewDisc->Selected() != nullptr);
    Offer(PopupMenuMediaInfo0, FormNetMedia && FormNetMedia->isVisible() && disc && disc->IsLocal());
    Offer(PopupMenuMediaInfo1, true);
    Offer(PopupMenuInternet1, !FindPellixWindow());
}
