// TFormMountDisc: what the disc window does with the network media window: publishing
// the selected discs, opening the window, taking published discs of other computers
// onto the rack, and telling the window when a published disc came or went.
#include "mirel/mountdisc.h"

#include "forms/statuswindow.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "mediainfo/mediainfo.h"
#include "mirel/helpers.h"
#include "mirel/mainform.h"
#include "mirel/netmedia.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <algorithm>

namespace {

// Moves discs between the rack and the network catalogue. AddMediaItem puts one published disc on
// the rack and reports its own failures, while MenuOperationRegistMifClick goes the other way and
// records the catalogue's path in each disc it publishes. UpdateNetMedia is the shared way to
// refresh the media window after a published disc changed.
constexpr int kShareNameLimit = 12;

} // namespace

bool TFormMountDisc::AddMediaItem(RVMediaItem& item)
{
    // Off Windows NT a share name of 12 characters passes and one of 13 is refused.
    if (!IsWinNT() && RVPath(item.Folder.c_str()).ShareName().Length() > kShareNameLimit) {
        ErrorBox(LangTextF(125, item.Folder.c_str()));
        return false;
    }
    RVQuarns& rack = FormMain->Discs();
    RVQuarn disc;
    if (!disc.Load(item.Folder)) {
        ErrorBox(LangTextF(914, item.Folder.c_str()));
        return false;
    }
    // The owner is set before the rack is searched, so that Find gets the disc complete with its
    // owner.
    disc.SetOwner(item.Owner);
    if (RVQuarn* known = rack.Find(disc)) {
        if (!known->IsMarkedForRemoval()) {
            ErrorBox(LangTextF(517, known->DiscName().c_str()));
            return false;
        }
        // An entry that is only waiting for removal gives way to the new copy. This comes before
        // the limit test, which then counts the rack without it.
        rack.Remove(known);
    }
    if (rack.Count() >= RackLimit || !rack.AddCopy(disc)) {
        ErrorBox(LangText(854));
        return false;
    }
    return true;
}

void TFormMountDisc::MenuOperationRegistMifClick(vcl::TObject*)
{
    if (!FormNetMedia || !FormMain) return;
    RVMediaInfo* catalogue = FormMain->MediaInfo();
    EnableControls(false);
    // The selection is gathered before anything is published, so the loop below does not depend on
    // the list's rows staying as they are.
    std::vector<RVQuarn*> chosen;
    for (int i = 0; i < ListViewDisc->Items().Count(); ++i)
        if (RVQuarn* disc = ListViewDisc->Items()[i]->Selected() ? DiscOfItem(ListViewDisc->Items()[i]) : nullptr)
            chosen.push_back(disc);
    for (RVQuarn* disc : chosen) {
        if (!FormNetMedia->PublishDisc(*disc)) continue;
        std::vector<std::string>& folders = disc->MediaInfo();
        // The vector is the disc's own, taken by reference, so the path is stored in the disc. The
        // search keeps a second publishing from adding the same path twice.
        if (std::find(folders.begin(), folders.end(), catalogue->GetPath()) == folders.end()) {
            folders.push_back(catalogue->GetPath());
            std::sort(folders.begin(), folders.end());
        }
        // A limited disc in a drive counts this computer's use at once.
        if (disc->AccessLimit() != RVMediaItem::NoAccessLimit && FormMain->Drives().FindByDisc(disc) &&
            catalogue->AcquireDisc(*disc))
            FormNetMedia->MenuViewUpdateClick(nullptr);
    }
    ListViewDisc->ClearSelection();
    EnableControls(true);
    ShowStatus("");
    FormNetMedia->raise();
    FormNetMedia->activateWindow();
}

void TFormMountDisc::MenuOperationOpenMifClick(vcl::TObject* sender)
{
    if (!FormNetMedia || !SetCommandBusy(true, sender)) return;
    if (!FormNetMedia->isVisible()) FormNetMedia->Open();
    SetCommandBusy(false, sender);
    // Asked again because Open may return without the window being visible.
    if (FormNetMedia->isVisible()) {
        FormNetMedia->raise();
        FormNetMedia->activateWindow();
    }
    EnableControls(true);
}

void TFormMountDisc::UpdateNetMedia(bool published)
{
    // A missing main form counts as a missing catalogue, and either one makes the call do nothing.
    RVMediaInfo* catalogue = FormMain ? FormMain->MediaInfo() : nullptr;
    if (published && FormNetMedia && catalogue && catalogue->LastError() != MEDIAINFO_NO_CATALOGUE)
        FormNetMedia->MenuViewUpdateClick(nullptr);
}
