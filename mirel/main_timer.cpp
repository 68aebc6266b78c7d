// TFormMain: the one-second main timer (remembered discs, the drives' records, the
// run-state requests, the installer's archive) and the requests writers leave in
// mirel's run state.
#include "mirel/mainform.h"

#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/signal.h"
#include "mirel/helpers.h"
#include "mirel/mountdisc.h"
#include "mirel/playmmd.h"
#include "mirel/password.h"
#include "mediainfo/mediainfo.h"
#include "platform/clock.h"
#include "platform/vcl/tray.h"
#include "scsi/drives.h"
#include "rvl/rvregistry.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <utility>
#include <vector>

namespace {

constexpr std::uint16_t kLoadAsked = 0x0004, kPlaying = 0x0010, kWriting = 0x0020, kTestWrite = 0x0040;
constexpr std::intptr_t kOwnerAskTicks = 30;
constexpr const char* kAutoInstall = "-AutoInstall=";

} // namespace

void TFormMain::TimerTimer(vcl::TObject*)
{
    if (!vcl::DesktopHasTray()) return;
    if (restartCountdown_ != 0 && --restartCountdown_ == 0)
        PostToSelf(WM_SUITE, SUITE_CLOSE_RESTART, 0);
    if (!Timer->Enabled() || !SetCommandBusy(true, Timer)) return;
    Timer->SetEnabled(false);
    const std::intptr_t tick = Timer->Tag();
    // The turn of the loop that brings the player's end-of-play notice.
    mediaPlayer_->Poll();
    playMmd_->Poll();
    // A tray host that came up after the icon was made (or came back) gets the icon.
    if (tick % 2 == 1 && tray_) tray_->Readd();
    std::string stranded;
    for (int i = 0; i < drives_->Count(); ++i) {
        RVQuarnd* drive = drives_->Get(i);
        // A disc whose owner did not answer is asked for again every so often only: each
        // ask waits for the owner.
        const bool due = tick % 2 == 0 && !(ownerSilent_.count(drive->PendingDisc) && tick % kOwnerAskTicks != 0);
        if (due && drive->PendingDisc && drive->PendingDisc->IsAvailable()) {
            RVQuarn* pending = drive->PendingDisc;
            if (drive->MountedDisc() && drive->MountedDisc() != pending && !drives_->FindByDisc(pending)) {
                // Another program filled the drive meanwhile: its disc stays, and the
                // remembered one waits for the drive, named once.
                if (namedWaiting_.insert({i, pending}).second) {
                    if (!stranded.empty()) stranded += ", ";
                    stranded += std::string(1, static_cast<char>(drive->Drive()->Letter())) + ": " + pending->DiscName();
                }
            } else {
                RVQuarn* keep = nullptr;
                if (!drive->MountedDisc() && !drives_->FindByDisc(pending)) {
                    if (MountDisc(pending, drive)) {
                        // The disc window shows the disc that came back at once, not at its next refresh.
                        if (FormMountDisc) {
                            FormMountDisc->UpdateDrive();
                            FormMountDisc->UpdateDisc(pending);
                        }
                    } else if (IsEnding() || drive->PendingDisc == pending) {
                        // The end came while its password was asked, or the disc waits for
                        // its owner's answer: still remembered.
                        keep = pending;
                    }
                } else if (drive->MountedDisc() == pending) {
                    // Left in by an end that could not take it out: still this program's disc.
                    drive->Adopt();
                }
                drive->PendingDisc = keep;
                if (!keep) namedWaiting_.erase({i, pending});
                if (!keep) ownerSilent_.erase(pending);
            }
        }
        RVQuarnd::RecordHold hold(*drive);
        if (!drive->ReadInfo()) continue;
        if (!Visible()) ServeAudioRequest(drive);
        std::uint16_t status = drive->Status();
        if ((status & kLoadAsked) && !(status & RVQuarnd::STATUS_LOADED)) {
            PostToSelf(WM_MIREL_SELECTDISC, static_cast<platform::WPARAM>(i) << 16, 0);
            status &= ~kLoadAsked;
        }
        status &= ~(kPlaying | kWriting | kTestWrite);
        drive->SetStatus(status);
    }
    FollowDrives(false);
    ServeRunStatusRequest();
    if (!TFormPassword::IsOpen() && !terminating_) ReleaseUnusedAccess(tick);
    if (tick % 4 == 0) {
        RVStr value;
        if (ReadSettingString("RunOnce", value) && std::string(value.CStr()).rfind(kAutoInstall, 0) == 0) {
            PostAtomToSelf(WM_MIREL_NEWDISC, value.CStr() + std::string(kAutoInstall).size());
            RVRegistry2(LangText(22)).DeleteValue("RunOnce");
        }
    }
    Timer->SetTag(tick + 1);
    Timer->SetEnabled(true);
    SetCommandBusy(false, Timer);
    for (const HeldMessage& held : std::exchange(heldWhileBusy_, {}))
        PostToSelf(held.msg, held.wParam, held.lParam);
    if (!stranded.empty()) WarningBox(LangTextF(1596, stranded.c_str()));
}

bool TFormMain::FollowDrives(bool readRecords)
{
    bool changed = false;
    std::vector<RVQuarn*> rewritten;
    for (int i = 0; i < drives_->Count(); ++i) {
        RVQuarnd* drive = drives_->Get(i);
        RVQuarnd::RecordHold hold(*drive);
        if (readRecords && !drive->ReadInfo()) continue;
        changed = drive->Follow(*discs_) || changed;
        // A disc written in its drive (a recorder's session) has a new header: the
        // rack shows what it holds now, as the drive pane does.
        RVQuarn* disc = drive->MountedDisc();
        if (!disc || discs_->IndexOf(disc) < 0) continue;
        const std::int64_t stamp = disc->Stamp();
        if (disc->Refresh(false) && disc->Stamp() != stamp) rewritten.push_back(disc);
    }
    if (FormMountDisc)
        for (RVQuarn* disc : rewritten) FormMountDisc->UpdateDisc(disc);
    if (!changed && !rewritten.empty() && !FormMountDisc) WriteStatusIni(nullptr, nullptr);
    if (!changed) return false;
    WriteStatusIni(nullptr, nullptr);
    if (FormMountDisc) {
        FormMountDisc->UpdateDrive();
        FormMountDisc->UpdateDisc(nullptr);
    }
    return true;
}

void TFormMain::ReleaseUnusedAccess(std::intptr_t tick)
{
    if (!mediaInfo_ || mediaInfo_->Count() == 0 || drives_->Count() == 0) return;
    drives_->Get(static_cast<int>(tick % drives_->Count()))->WaitLoaded(0);
    RVMediaItem* item = mediaInfo_->GetItem(static_cast<int>(tick % mediaInfo_->Count()));
    if (!item || !item->InUse()) return;
    for (int i = 0; i < drives_->Count(); ++i)
        if (RVQuarn* held = drives_->Get(i)->MountedDisc(); held && mediaInfo_->FindDisc(*held) == item) return;
    mediaInfo_->ReleaseItem(item);
}

void TFormMain::ServeRunStatusRequest()
{
    const RUNSTATUS own = OwnRunState();
    const RUNSTATUS value = GetOwnRunStatus();
    if (!(value & RUNSTATUS_REQUEST)) return;
    RVQuarnd* drive = DriveIndexOf(value >> 16);
    RVQuarn* disc = nullptr;
    RUNSTATUS restore = own != 0 ? own : RUNSTATUS_ACTIVE;
    switch (value & 0xFFFF) {
    // A blank disc is made or found only for a drive that is there to take it.
    case RUNSTATUS_REQ_BLANKDISC:
        if (drive) disc = FindBlankDisc();
        if (drive && !disc) disc = NewBlankDisc(0);
        break;
    case RUNSTATUS_REQ_NEWDISC:
        if (drive) disc = NewBlankDisc(0);
        break;
    case RUNSTATUS_REQ_SELECTDISC:
        if (drive) PostToSelf(WM_MIREL_SELECTDISC, static_cast<platform::WPARAM>(drive->GetIndex()) << 16, 0);
        break;
    case RUNSTATUS_REQ_OPENDISC:
        if (drive && drive->MountedDisc()) OpenDisc(drive->MountedDisc());
        break;
    case RUNSTATUS_REQ_RELOADDISC:
        if (drive && drive->MountedDisc()) {
            RVQuarn* held = drive->MountedDisc();
            if (MountDisc(nullptr, drive)) DeleteDisc(held);
        }
        break;
    default: restore = RUNSTATUS_ACTIVE; break;
    }
    if (drive && disc) MountDisc(disc, drive);
    RestoreOwnRunStatus(restore);
}
