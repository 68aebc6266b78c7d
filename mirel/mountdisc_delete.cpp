// TFormMountDisc: deleting the files of discs (one by one with questions, or all of
// them at once), withdrawing a disc from the catalogue first, starting a disc, and
// the boxes that say why a disc could not be mounted.
#include "mirel/mountdisc.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "mediainfo/mediainfo.h"
#include "mirel/mainform.h"
#include "mirel/netmedia.h"
#include "platform/msgbox.h"
#include "rvl/rvsys.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

namespace {

constexpr std::uint32_t kMountedTooSoon = 0x20010016;
constexpr std::uint32_t kAccessDenied = 0x20010015;
constexpr int kNotListed = 0x800C;
constexpr unsigned kWarnNo = platform::MB_ICONWARNING | platform::MB_DEFBUTTON2;

int DeleteErrorText(std::uint32_t error)
{
    switch (error) {
    case 0x20010006: return 105;
    case 0x20010007: return 97;
    case 0x20010013: return 882;
    default: return 134;
    }
}

// Its name, or its network id for a disc of another computer.
std::string ShownName(RVQuarn& disc)
{
    return disc.IsLocal() || disc.Owner().empty() ? disc.DiscName() : disc.DiscName() + "@" + disc.Owner();
}

} // namespace

bool TFormMountDisc::IsPublished(RVQuarn* disc)
{
    RVMediaInfo* catalogue = FormMain ? FormMain->MediaInfo() : nullptr;
    RVMediaItem* item = disc && catalogue ? catalogue->FindDisc(*disc) : nullptr;
    return item && !item->IsWithdrawn();
}

// The disc leaves the current catalogue; its files are then reached by local paths.
bool TFormMountDisc::WithdrawAll(RVQuarn* disc)
{
    RVMediaInfo* catalogue = FormMain ? FormMain->MediaInfo() : nullptr;
    const bool published = catalogue && catalogue->FindDisc(*disc);
    if (published && !(FormNetMedia ? FormNetMedia->UnpublishDisc(*disc) : catalogue->WithdrawDisc(*disc))) {
        if (catalogue->LastError() != kNotListed) ErrorBox(LangTextF(855, catalogue->Name().c_str()));
        return false;
    }
    disc->SetLocalPaths();
    return true;
}

void TFormMountDisc::MenuFileDeleteClick(vcl::TObject* sender)
{
    if (!SetBusy(true, sender)) return;
    DeleteSelected(true);
    Refresh(nullptr);
    EnableControls(true);
    ShowStatus("");
    SetBusy(false, sender);
}

// Interactive: asks before each disc and may end the whole command; silent (Delete
// all, already asked): only the refusals are shown.
void TFormMountDisc::DeleteSelected(bool interactive)
{
    vcl::TListItems& items = ListViewDisc->Items();
    for (int i = 0; i < items.Count();) {
        vcl::TListItem* item = items[i++];
        RVQuarn* disc = item->Selected() ? DiscOfItem(item) : nullptr;
        if (!disc) continue;
        const std::string name = ShownName(*disc);
        if (CustomMode && disc->IsValid() && !disc->CheckFolder()) {
            ErrorBox(LangText(1052));
            continue;
        }
        if (!disc->IsLocal()) {
            ErrorBox(LangText(interactive ? 849 : 848));
            continue;
        }
        if (!disc->IsWritable()) {
            ErrorBox(LangTextF(97, disc->Folder().c_str()));
            continue;
        }
        if (disc->IsInUse()) {
            ErrorBox(LangTextF(882, name.c_str()));
            continue;
        }
        if (interactive && IsPublished(disc) &&
            (MsgBox(platform::MB_YESNO | kWarnNo, LangText(512)) != platform::IDYES || !WithdrawAll(disc)))
            continue;
        if (interactive && MsgBox(platform::MB_OKCANCEL | kWarnNo, LangTextF(511, name.c_str())) != platform::IDOK)
            return;
        // A mounted disc leaves its drive before its files go.
        if (RVQuarnd* drive = FormMain->Drives().FindByDisc(disc)) {
            if (drive->WaitLoaded(0) &&
                MsgBox(platform::MB_OKCANCEL | kWarnNo, LangTextF(519, name.c_str())) != platform::IDOK)
                return;
            ShowStatus(LangText(530));
            FormMain->MountDisc(nullptr, drive);
            drive->PendingDisc = nullptr;
            ShowStatus("");
        }
        if (disc->HasReadOnlyFiles() &&
            MsgBox(platform::MB_OKCANCEL | kWarnNo, LangTextF(518, name.c_str())) != platform::IDOK)
            continue;
        ShowStatus(LangText(526));
        if (FormMain->DeleteDisc(disc)) {
            item->Delete();
            --i;   // the next item has taken this place
        } else {
            ErrorBox(LangTextF(DeleteErrorText(disc->LastError()), disc->LastErrorFile().c_str()));
        }
    }
}

void TFormMountDisc::MenuFileDeleteAllClick(vcl::TObject* sender)
{
    RVQuarns& rack = FormMain->Discs();
    int published = 0;
    for (int i = 0; i < rack.Count(); ++i)
        if (RVQuarn* disc = rack.Get(i); disc && !disc->IsMarkedForRemoval() && IsPublished(disc)) ++published;
    const int answer = published ? MsgBox(platform::MB_YESNO | kWarnNo, LangText(514))
                                 : MsgBox(platform::MB_OKCANCEL | kWarnNo, LangText(513));
    if (answer != platform::IDOK && answer != platform::IDYES) return;
    if (!SetBusy(true, sender)) return;
    vcl::TListItems& items = ListViewDisc->Items();
    for (int i = 0; i < items.Count(); ++i) items[i]->SetSelected(true);
    if (items.Count() > 0) items[0]->SetFocused(true);
    DeleteSelected(false);
    Refresh(nullptr);
    EnableControls(true);
    ShowStatus("");
    SetBusy(false, sender);
}

void TFormMountDisc::ShowDiscError(RVQuarn* disc)
{
    if (!disc) return;
    const bool published = IsPublished(disc);
    if (published && FormMain->MediaInfo()) FormMain->MediaInfo()->ReleaseDisc(*disc);
    const std::string name = ShownName(*disc);
    const unsigned stop = platform::MB_OK | platform::MB_ICONSTOP;
    RVQuarnd* drive = FormMain->Drives().FindByDisc(disc);
    if (drive && drive->IsBusy()) {
        MsgBox(stop, LangTextF(882, name.c_str()));
    } else if (disc->IsAvailable() && (disc->IsLocal() || published)) {
        if (RVIsNt4OrLater() && disc->LastError() == kMountedTooSoon) MsgBox(stop, LangText(127));
        else if (DevelopmentMode) MsgBoxF(stop, "%s\n\nErrorCode: %X", LangText(856), disc->LastError());
        else MsgBox(stop, LangText(856));
    } else if (disc->IsAvailable()) {
        MsgBox(stop, LangTextF(878, name.c_str()));
    } else if (CustomMode && disc->LastError() == kAccessDenied) {
        MsgBox(stop, LangTextF(126, name.c_str()));
    } else {
        // The folder that cannot be reached, as the one road of a mount names it.
        MsgBox(stop, LangTextF(538, disc->Folder().c_str()));
    }
}
