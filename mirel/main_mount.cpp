// TFormMain: the one road by which a disc goes into a virtual drive or comes out,
// the manager status file around it, and the discs that requests ask for.
#include "mirel/mainform.h"
#include "mirel/shortcuts.h"

#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "common/utility.h"
#include "mirel/helpers.h"
#include "mirel/mountdisc.h"
#include "mirel/selectdisc.h"
#include "mirel/password.h"
#include "mirel/statusini.h"
#include "mediainfo/mediainfo.h"
#include "platform/clock.h"
#include "platform/protect.h"
#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"
#include "scsi/drivelock.h"
#include "scsi/drives.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <cstdio>

namespace {

// Moves discs in and out of the virtual drives and keeps the records that go with it. MountDisc is
// the centre: it empties the drive, gets access to a published disc, settles the password, mounts,
// and judges the result by what the drive then holds; with a null disc it only ejects.
// WriteStatusIni follows changes and also stores what each drive should remember. PendingDisc and
// admitted_ carry a disc and its password from one run to the next. The blank, open and delete
// requests at the end use the same lists, and take discs out through MountDisc.
constexpr std::int32_t kBlankKind = 0x10000;
constexpr int kHighestVersion = 255;
constexpr int kIndexLimit = 23;

int Tick() { return static_cast<int>(platform::GetTickCount()); }

const char* FolderOrNull(const RVQuarn* disc) { return disc ? disc->Folder().c_str() : "null"; }

using PasswordCheck = std::function<bool(const std::string&)>;
PasswordCheck CheckOf(const RVQuarn& disc)
{
    // An empty function means that no password is needed, and MountDisc tests for just that. The
    // check holds a reference to the disc, so it must not outlive it.
    if (!disc.HasPassword()) return {};
    return [&disc](const std::string& typed) { return disc.CheckPassword(typed); };
}
// Another computer's disc opens only when its owner says the password does; whether
// the owner answered at all is kept in silent.
PasswordCheck CheckOf(RVMediaItem& item, bool& silent)
{
    if (!item.HasPassword()) return {};
    // Both item and silent are held by reference. Every call sets silent anew, so it tells about
    // the latest question only.
    return [&item, &silent](const std::string& typed) {
        const OwnerAnswer said = AskOwner(item, typed);
        silent = said == OwnerAnswer::NoAnswer;
        return said == OwnerAnswer::Admits;
    };
}

} // namespace

// Takes either a list position or a device id. Values below 23 are positions: with 3 drives, 2
// gives the third and 5 gives null without a search. From 23 up the value is compared with the
// device ids.
RVQuarnd* TFormMain::DriveIndexOf(unsigned value)
{
    if (value < kIndexLimit) return static_cast<int>(value) < drives_->Count() ? drives_->Get(static_cast<int>(value)) : nullptr;
    for (int i = 0; i < drives_->Count(); ++i)
        if (drives_->Get(i)->Drive()->DeviceId == value) return drives_->Get(i);
    return nullptr;
}

// The drive's own waiting disc is quiet even with a window open; any other disc is quiet only when
// both windows are closed. It reads PendingDisc, so MountDisc must ask before clearing that field.
bool TFormMain::IsQuietMount(RVQuarn* disc, RVQuarnd* drive) const
{
    // Boxes speak to a user at the disc chooser or the disc window.
    return disc == drive->PendingDisc || (!FormMountDisc && !FormSelectDisc);
}

// Returns true when the drive ends up with the asked disc, or is emptied for a null one.
// mountDeclined_ sets two failures apart from the rest: a password box that was not passed and an
// owner that did not answer.
bool TFormMain::MountDisc(RVQuarn* disc, RVQuarnd* drive)
{
    mountDeclined_ = false;
    if (!drive) return false;
    if (TheLog) TheLog->Print("%s(%d)MountDisc(%s, %d) Tick=%d;\n", "main", __LINE__, FolderOrNull(disc), drive->GetIndex(), Tick());
    drive->ReadInfo();
    if (disc && disc->Version > kHighestVersion) {
        ErrorBox(LangText(886));
        return false;
    }
    // A drive another program writes on keeps its disc until the writing ends.
    if ((drive->IsBusy() || RVDriveLockedElsewhere(*drive->Drive())) && !(disc && drive->MountedDisc() == disc)) {
        ErrorBox(LangText(1139));
        return false;
    }
    const bool quiet = disc && IsQuietMount(disc, drive);
    // The disc this drive remembered from the last end, coming back.
    const bool remount = disc && disc == drive->PendingDisc;
    // From here the disc no longer waits. The refusals above leave it waiting, while a later
    // failure forgets it, except for a silent owner, where it is put back. Ejecting or mounting
    // another disc drops it too.
    drive->PendingDisc = nullptr;
    if (disc && drive->MountedDisc() == disc) return true;
    if (!disc) return EjectDrive(drive);

    // The drive is emptied before access and password are settled, so a refusal further down
    // leaves it empty.
    if (drive->MountedDisc() && !EjectDrive(drive)) return false;
    bool takenElsewhere = false;
    // A disc sits in one drive at a time, so it is first taken out of the other one; if that drive
    // is busy or will not let go, the mount ends here.
    if (RVQuarnd* other = drives_->FindByDisc(disc); other && other != drive) {
        other->ReadInfo();
        if (other->IsBusy() || !EjectDrive(other)) return false;
        takenElsewhere = true;
    }
    FlushDrive(drive->Drive()->Letter());
    RVMediaItem* published = PublishedItem(disc);
    // Once access is granted, each early return below has to give the item back with ReleaseItem.
    // When the disc is in, EjectDrive does that later through ReleasePublished.
    if (published && !AcquireAccess(published, disc, quiet)) return false;
    if (!published && !disc->IsLocal()) {
        if (CustomMode && !quiet) ErrorBox(LangText(116));
        return false;
    }
    // A disc whose folder has gone is reported, never handed to the drive.
    if (!disc->IsAvailable()) {
        if (TheLog) TheLog->Print("MountDisc: Path=%s, not reachable\n", disc->Folder().c_str());
        if (!quiet) ErrorBox(LangTextF(538, disc->Folder().c_str()));
        if (published) mediaInfo_->ReleaseItem(published);
        return false;
    }
    // In CustomMode a disc just taken out of another drive goes in without a password question.
    if (!(CustomMode && takenElsewhere)) {
        // A published disc's password is the one its owner published; the owner checks it.
        bool silent = false;
        if (const PasswordCheck accepts = published ? CheckOf(*published, silent) : CheckOf(*disc)) {
            // The disc this drive held at the last end comes back without its password;
            // another computer's disc only while its owner admits the one remembered.
            const auto kept = admitted_.find(disc->Folder());
            const bool remembered = kept != admitted_.end();
            const char letter = static_cast<char>(drive->Drive()->Letter());
            // The owner is asked here only for a published disc that comes back with a remembered
            // password. In other cases the test stops early and silent stays false.
            const bool admits = remount && published && remembered && accepts(kept->second);
            if (remount && published && remembered && silent) {
                // An owner that does not answer has refused nothing: the disc waits for
                // it, remembered, and the user hears of it once.
                drive->PendingDisc = disc;
                mountDeclined_ = true;
                mediaInfo_->ReleaseItem(published);
                if (ownerSilent_.insert(disc).second) WarningBox(LangTextF(2040, disc->DiscName().c_str(), letter));
                return false;
            }
            // A local disc coming back passes without the box, and so does a published one whose
            // remembered password was admitted. A disc newly chosen by the user is asked for, as
            // is a published one with no remembered password or a refused one.
            if (!remount || (published && !admits)) {
                TFormPassword password(this);
                password.Refusal = [&]() {
                    return silent ? std::string(LangTextF(2041, disc->DiscName().c_str())) : std::string();
                };
                // Text 1800 is for a remembered password that was refused, 1801 for a disc with
                // none remembered.
                if (remount)
                    password.LabelTitle->SetCaption(LangTextF(remembered ? 1800 : 1801, disc->DiscName().c_str(), letter));
                std::string typed;
                // Execute tells only whether a password was accepted, so this wrapper keeps the
                // accepted text for admitted_.
                const PasswordCheck keeps = [&](const std::string& text) {
                    if (!accepts(text)) return false;
                    typed = text;
                    return true;
                };
                if (!password.Execute(keeps)) {
                    mountDeclined_ = true;
                    if (published) mediaInfo_->ReleaseItem(published);
                    return false;
                }
                // Kept for published discs only; WriteRemembered seals it into the settings for
                // the next start.
                if (published) admitted_[disc->Folder()] = typed;
            }
        }
    }
    disc->Refresh(false);
    // The status file names the new disc before the drive has it. The second call, after the
    // mount, writes what the drives really hold, so a failed mount does not stay on record.
    WriteStatusIni(drive, disc);
    drive->Mount(disc);
    WriteStatusIni(nullptr, nullptr);
    WaitForDrive(drive);
    if (!drive->MountedDisc() && drive->LoadError() != 0 && TheLog) {
        std::int32_t error = drive->LoadError();
        TheLog->Print("MountDisc: Path=%s, Status=", disc->Folder().c_str());
        // Negative codes are printed in hex, where they are easier to recognise: -2147467259 comes
        // out as 80004005, while 5 stays 5.
        if (error < 0) TheLog->Print("%X\n", static_cast<unsigned>(error));
        else TheLog->Print("%d\n", error);
    }
    const bool held = drive->MountedDisc() == disc;
    if (TheLog) TheLog->Print("%s(%d)MountDisc(%s, %d); Tick=%d, Result=%d\n", "main", __LINE__, disc->Folder().c_str(), drive->GetIndex(), Tick(), held ? 1 : 0);
    return held;
}

// Null stands for a local disc, one the catalogue does not have and one that was withdrawn.
// MountDisc tells the first from the others with IsLocal.
RVMediaItem* TFormMain::PublishedItem(RVQuarn* disc) const
{
    if (!mediaInfo_ || !disc || disc->IsLocal()) return nullptr;
    RVMediaItem* item = mediaInfo_->FindDisc(*disc);
    return item && !item->IsWithdrawn() ? item : nullptr;
}

// True means that the mount may go on, not that the item was acquired: a missing catalogue also
// gives true. With quiet set no box is shown, but the result is the same.
bool TFormMain::AcquireAccess(RVMediaItem* item, RVQuarn* disc, bool quiet)
{
    if (mediaInfo_->AcquireItem(item)) return true;
    const int error = mediaInfo_->LastError();
    if (!quiet) {
        switch (error) {
        case MEDIAINFO_NO_CATALOGUE: ErrorBox(LangText(876)); break;
        case MEDIAINFO_LIMIT: ErrorBox(LangText(880)); break;
        case MEDIAINFO_NOT_PUBLISHED: ErrorBox(LangTextF(878, disc->DiscName().c_str())); break;
        default: ErrorBox(LangText(873)); break;
        }
    }
    // Without its catalogue the disc cannot be counted, but it can still be used.
    if (error != MEDIAINFO_NO_CATALOGUE) return false;
    if (!quiet) WarningBox(LangText(881));
    return true;
}

// The published item is released first, while the drive still names its disc.
bool TFormMain::EjectDrive(RVQuarnd* drive)
{
    if (drive->MountedDisc() && mediaInfo_) ReleasePublished(drive->MountedDisc());
    StopDriveAudio(drive);
    // The limit counts from the mount, not from this call: a disc mounted at second 100 is waited
    // for until second 115, and one mounted long ago not at all.
    if (drive->MountedDisc() && RVIsNt4OrLater()) {
        // A disc the drive has not taken in yet is waited for, 15 s after its mount at most.
        while (!drive->WaitLoaded(0) && drive->MountedDisc() &&
               platform::WallClockSeconds() - drive->GetMountTime() < 15)
            WaitPumping(500);
    }
    // An eject that fails counts as an error only when another program has the drive locked;
    // otherwise the status is written and the result is true.
    if (!drive->Eject() && RVDriveLockedElsewhere(*drive->Drive())) {
        ErrorBox(LangText(1139));
        return false;
    }
    WriteStatusIni(nullptr, nullptr);
    return true;
}

// Ends when the disc is loaded, when the drive no longer has it, or 3 seconds after the mount.
// Messages are handled during the wait.
void TFormMain::WaitForDrive(RVQuarnd* drive)
{
    while (drive->MountedDisc() && !drive->WaitLoaded(0) &&
           platform::WallClockSeconds() - drive->GetMountTime() < 3)
        WaitPumping(500);
}

// For the given drive the given disc is written instead of the mounted one; two nulls write the
// state as it is. Without a status file path it returns at once, and the remembered discs are not
// stored by this call either.
void TFormMain::WriteStatusIni(RVQuarnd* drive, RVQuarn* disc)
{
    if (StatusIniPath().empty()) return;
    WriteStatusCounts(drives_->Count(), -1);
    for (int i = 0; i < drives_->Count(); ++i) {
        RVQuarnd* d = drives_->Get(i);
        StatusDrive entry;
        entry.letter = d->Drive()->Letter();
        entry.disc = d == drive ? disc : d->MountedDisc();
        WriteStatusDrive(i, entry);
    }
    WriteStatusCounts(-1, discs_->Count());
    for (int i = 0; i < discs_->Count(); ++i)
        if (RVQuarn* q = discs_->Get(i)) WriteStatusDisc(i, *q);
    for (int i = 0; i < drives_->Count(); ++i) WriteRemembered(i, RememberedFolder(drives_->Get(i)));
}

std::string TFormMain::RememberedFolder(RVQuarnd* drive)
{
    // A disc still to come back stays remembered until it is in, whatever another
    // program put in its drive meanwhile.
    if (drive->PendingDisc && drive->MountedDisc() != drive->PendingDisc) return drive->PendingDisc->Folder();
    // A disc is remembered only when this program put it in and the drive has finished loading it.
    if (drive->LoadedHere() && drive->WaitLoaded(0)) return drive->MountedDisc()->Folder();
    return LangText(152);
}

void TFormMain::WriteRemembered(int index, const std::string& folder)
{
    WriteSettingStringF("Drive%d", index, folder);
    const auto admitted = folder.empty() ? admitted_.end() : admitted_.find(folder);
    const std::string password = admitted == admitted_.end() ? std::string() : admitted->second;
    // New entries are empty, while the text compared below holds at least the line break, so the
    // first write for a drive goes through.
    if (static_cast<int>(writtenPasswords_.size()) <= index) writtenPasswords_.resize(index + 1);
    // Sealing gives a new text each time: the value is written when its password changes.
    const std::string written = folder + '\n' + password;
    if (writtenPasswords_[index] == written) return;
    writtenPasswords_[index] = written;
    std::string sealed;
    // With no password, or one that cannot be sealed, the stored value is deleted, so that an
    // earlier disc's password does not stay beside the new folder.
    if (password.empty() || !platform::ProtectText(password, sealed)) {
        RVRegistry2(LangText(22)).DeleteValueFormat("Drive%dPassword", index);
        return;
    }
    WriteSettingStringF("Drive%dPassword", index, sealed);
}

void TFormMain::ForgetRemembered(int index)
{
    RVRegistry2 settings(LangText(22));
    settings.DeleteValueFormat("Drive%d", index);
    settings.DeleteValueFormat("Drive%dPassword", index);
    // Emptied so that the next WriteRemembered for this drive is not taken for a repeat and
    // skipped.
    if (index < static_cast<int>(writtenPasswords_.size())) writtenPasswords_[index].clear();
}

// Gives the first available blank in list order. One lying in a drive that is not a recorder is
// taken out first; one in a recorder stays there.
RVQuarn* TFormMain::FindBlankDisc()
{
    for (int i = 0; i < discs_->Count(); ++i) {
        RVQuarn* disc = discs_->Get(i);
        if (!disc || disc->IsMarkedForRemoval()) continue;
        disc->Refresh(false);
        if (!disc->IsAvailable() || disc->GetCdType() != kBlankKind) continue;
        if (RVQuarnd* holder = drives_->FindByDisc(disc); holder && !holder->Drive()->IsRecorder())
            MountDisc(nullptr, holder);
        return disc;
    }
    return nullptr;
}

void TFormMain::OfferBlank(const BlankChoice& choice)
{
    offerFolder_ = choice.folder;
    offerName_ = choice.name;
    offerCapacity_ = choice.capacity;
}

RVQuarn* TFormMain::NewBlankDisc(std::int32_t capacity)
{
    // The disc made is a local object; callers get the list's own entry, which stays after this
    // method returns.
    auto take = [this](RVQuarn& made) {
        RVQuarn* entry = discs_->AddCopy(made);
        WriteStatusIni(nullptr, nullptr);
        return entry;
    };
    if (!offerName_.empty()) {
        RVQuarn made;
        std::string parent = offerFolder_.empty() ? defaultDiscFolder_ : offerFolder_;
        bool ok = made.Create(parent, offerName_, offerCapacity_);
        // The offer counts once: it is cleared whether or not Create succeeds, and after a failure
        // the numbered names are tried.
        offerName_ = LangText(152);
        offerCapacity_ = 0;
        if (ok) return take(made);
    }
    // The number moves on only after a failed Create, so the next call starts from the one last
    // used. In CustomMode DISC9999 is followed by DISC0000, and after 256 failures the result is
    // null.
    for (int tries = 0; tries < 256; ++tries) {
        char name[128];
        if (CustomMode) std::snprintf(name, sizeof name, "DISC%04d", nextDiscNumber_);
        else std::snprintf(name, sizeof name, "%s", LangTextF(1159, nextDiscNumber_));
        RVQuarn made;
        if (made.Create(defaultDiscFolder_, name, capacity)) return take(made);
        nextDiscNumber_ = (nextDiscNumber_ + 1) % 10000;
    }
    return nullptr;
}

bool TFormMain::OpenDisc(RVQuarn* disc)
{
    if (TheLog) TheLog->Print("TFormMain::OpenDisc(%s) Begin\n", FolderOrNull(disc));
    // A disc that is not in the list is refused.
    if (!disc || discs_->IndexOf(disc) < 0) return false;
    disc->Refresh(true);
    if (disc->Status & 0x04) {
        if (TheLog) TheLog->Print("Disc At Once\n");
        return false;
    }
    if (disc->TrackCount == 0) {
        if (TheLog) TheLog->Print("No Track\n");
        return false;
    }
    const bool audioSession = disc->GetCdType() == 1 && disc->SessionCount == 1;
    bool ok;
    // A disc in a drive is reopened through that drive, with the record held and read afresh
    // before the write; one that lies in no drive is changed directly.
    if (RVQuarnd* drive = drives_->FindByDisc(disc)) {
        RVQuarnd::RecordHold hold(*drive);
        drive->ReadInfo();
        ok = drive->WriteInfo(audioSession ? RVQuarnd::VDI_OPEN_SESSION : RVQuarnd::VDI_REOPEN_DISC);
    } else {
        ok = audioSession ? disc->OpenSession() : disc->OpenDisc();
    }
    if (TheLog) TheLog->Print("TFormMain::OpenDisc(%s) End\n", disc->Folder().c_str());
    return ok;
}

bool TFormMain::DeleteDisc(RVQuarn* disc)
{
    if (!disc) return false;
    if (RVQuarnd* drive = drives_->FindByDisc(disc); drive && !MountDisc(nullptr, drive)) return false;
    // Taken before the deletion, since the disc object may be gone afterwards and the shortcuts
    // are found by this path.
    const std::string header = disc->HeaderPath();
    bool ok = discs_->DeleteDisc(disc, false);
    if (ok) DeleteDiscShortcuts(header);
    WriteStatusIni(nullptr, nullptr);
    return ok;
}

// A disc that is not local needs an entry in the catalogue. Unlike PublishedItem, this does not
// look at whether the entry was withdrawn.
bool TFormMain::IsDiscUsable(RVQuarn* disc)
{
    if (!disc || disc->IsMarkedForRemoval()) return false;
    return disc->IsLocal() || (mediaInfo_ && mediaInfo_->FindDisc(*disc));
}

// The caller makes sure that mediaInfo_ exists. An item not in use is left alone, so a disc
// without acquired access can come through here too.
void TFormMain::ReleasePublished(RVQuarn* disc)
{
    if (RVMediaItem* item = mediaInfo_->FindDisc(*disc); item && item->InUse()) mediaInfo_->ReleaseItem(item);
}
