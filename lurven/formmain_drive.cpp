// The main window and the recorder: the drive timer, the status texts, the disc's
// root folder and the drive choice.
#include "lurven/formmain.h"

#include "forms/selectdrive_form.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/settings.h"
#include "common/utility.h"
#include "scsi/drivedisc.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <cstring>

using namespace vcl;

namespace {

// 80 minutes of 60 seconds at 75 blocks a second make 360000. UpdateStatus compares a blank disc's
// free blocks with it: up to and including this number the state is text 286, above it text 287.
constexpr int kBlankDiscLimit = 360000;   // blocks of an 80-minute disc

} // namespace

// A null drive gives false, so a false answer does not prove that there is a drive: callers test
// CurrentDrive for null as well. A virtual drive that is also a virtual recorder is not passive
// and is polled like a real one.
bool TFormMain::IsPassiveDrive(RVDrive* drive)
{
    return drive && drive->IsVirtualDrive() && !drive->IsVirtualRecorder();
}

// The setting holds the DeviceId that MenuSpecialSelectDriveClick stored, or 0 when there is none.
// A drive that is not found or does not attach is not selected; TimerTimer notices this by
// CurrentDrive still being null and opens the drive choice.
void TFormMain::ReadDefaultDrive()
{
    if (RVDrive* drive = DriveKeeper->GetDrive(ReadSettingInt("DefaultDrive", 0)))
        if (drive->Attach())
            DriveKeeper->SelectDrive(drive);
}

void TFormMain::TimerTimer(TObject* sender)
{
    // LockBusy stands last in the condition, so a stopped timer or a hidden window returns without
    // having taken the lock. The lock is given back below with the same owner expression.
    if (!Timer->Enabled() || !isVisible() || !LockBusy(true, sender ? sender : this))
        return;
    // The timer stays off for the whole pass, which may wait in the drive choice or on a slow
    // drive, so that no further tick starts a second pass meanwhile.
    Timer->SetEnabled(false);
    if (!CurrentDrive && RecorderCount > 0) {
        ReadDefaultDrive();
        if (!CurrentDrive)
            MenuSpecialSelectDriveClick(nullptr);
        else
            UpdateStatus();   // the remembered recorder, named at once even without a disc
    }
    PollDrive();
    // Whatever interval brought the first tick, later passes follow two seconds after the end of
    // the one before.
    Timer->SetInterval(2000);
    LockBusy(false, sender ? sender : this);
    Timer->SetEnabled(true);
}

void TFormMain::PollDrive()
{
    // The drive is not touched while a disc is being written or made. With Making alone neither
    // branch runs, so the last measured counts stay in force.
    if (CurrentDrive && !Writing && !Making && !IsPassiveDrive(CurrentDrive)) {
        const std::uint8_t ready = CurrentDrive->TestReady(0);
        if (ready & (DRIVE_READY | DRIVE_NO_MEDIUM)) {
            const bool isReady = (ready & DRIVE_READY) != 0;
            // The disc is measured on every pass: another disc, or the same one written
            // meanwhile, may have gone in between two passes or while the window was
            // hidden, and the drive's notice of the change may have gone to another program.
            const int free = isReady ? CurrentDrive->GetFreeBlocks() : -1;
            // For example, 300000 free and 60000 used blocks give a capacity of 360000. Free and
            // capacity are compared together, since writing to a disc may change one and leave the
            // other.
            const int capacity = isReady ? free + CurrentDrive->GetUsedBlocks() : 0;
            const bool changed = free >= 0 && (free != DiscFree || capacity != DiscCapacity);
            if (isReady && ((DiscCapacity == 0 && DiscFree == 0) || changed)) {
                DiscFree = free;
                DiscCapacity = capacity;
                // Blank means that the used part is zero: capacity and free space agree and are
                // not 0.
                DiscBlank = DiscCapacity != 0 && DiscCapacity == DiscFree;
                ReadDiscRoots();
                // A new measurement ends the erase state. This must come before UpdateStatus,
                // which shows the erase text as long as Blanking is set.
                Blanking = false;
                UpdateStatus();
            } else if (DiscCapacity != 0 && !isReady) {
                // This runs once when the disc goes: with DiscCapacity at 0 the branch is not
                // entered again. The roots are emptied too, or NameOnDisc would go on finding
                // names of the removed disc.
                DiscCapacity = DiscFree = 0;
                IsoRoot.Clear();
                JolietRoot.Clear();
                UpdateStatus();
            }
        } else {
            // The drive reported neither a disc nor an empty tray. With both counts at 0, the next
            // pass that finds it ready measures the disc as a new one.
            StatusPanels[0]->SetCaption(FormatStr("(%c:) %s", CurrentDrive->Letter(), LangText(285)));
            DiscCapacity = DiscFree = 0;
        }
    } else if (Writing) {
        // Zeroing the counts on each pass during a write makes the first ready pass after it
        // measure the disc again and reread its root folders.
        DiscCapacity = DiscFree = 0;
        UpdateStatus();
    }
}

void TFormMain::UpdateStatus()
{
    if (!CurrentDrive || IsPassiveDrive(CurrentDrive)) {
        for (TLabel* panel : StatusPanels)
            panel->SetCaption("");
        return;
    }
    // Both counts are also 0 during a write, because PollDrive clears them. Blanking and Writing
    // are therefore tested before noDisc, which would otherwise report a missing disc.
    const bool noDisc = DiscCapacity == 0 && DiscFree == 0;
    const char* state;
    if (Blanking)
        // An end asked for meanwhile waits for the erase: the window says why it stays.
        state = LangText(Application && Application->Terminated() ? 2117 : 291);
    else if (Writing)
        state = "Write Disc";
    else if (noDisc)
        state = LangText(284);
    else if (DiscCapacity != 0 && DiscCapacity == DiscFree)
        state = LangText(DiscFree > kBlankDiscLimit ? 287 : 286);
    else if (DiscCapacity != 0 && DiscFree != 0 && RadioButtonData->Checked())
        state = LangText(289);
    else
        state = LangText(288);
    StatusPanels[0]->SetCaption(FormatStr("(%c:) %s", CurrentDrive->Letter(), state));
    if (noDisc) {
        StatusPanels[1]->SetCaption("");
        StatusPanels[2]->SetCaption("");
    } else if (RadioButtonAudio->Checked()) {
        // At 75 blocks a second a minute has 4500 blocks: 359849 blocks give 359849 / 4500 = 79
        // minutes and 359849 / 75 % 60 = 57 seconds. The rest of a second is dropped.
        StatusPanels[1]->SetCaption(LangTextF(281, DiscCapacity / 4500, DiscCapacity / 75 % 60));
        StatusPanels[2]->SetCaption(LangTextF(283, DiscFree / 4500, DiscFree / 75 % 60));
    } else {
        // 512 blocks of 2048 bytes make a megabyte; dividing by 512.0 keeps the fraction, so
        // 360000 blocks become 703.125.
        StatusPanels[1]->SetCaption(LangTextF(280, DiscCapacity / 512.0));
        StatusPanels[2]->SetCaption(LangTextF(282, DiscFree / 512.0));
    }
    if (!NaviBar->isVisible() && !MenuViewShowNavi->Checked())
        return;
    // The order matters: the first condition that holds decides the hint. A data project that does
    // not fit gets 297 if there is some free space and 296 if there is none. An audio project
    // first needs a blank disc that is not of high capacity, then at most 99 tracks, and only then
    // is its size compared.
    int navi;
    if (Writing)
        navi = 152;
    else if (noDisc)
        navi = 295;
    else if (DataItems.Count() == 0 && AudioItems.Count() == 0)
        navi = 292;
    else if (RadioButtonData->Checked())
        navi = ProjectBlocks < DiscFree ? 293 : DiscFree != 0 ? 297 : 296;
    else if (CurrentDrive->IsHighCapacityDisc() || DiscCapacity == 0 || DiscCapacity != DiscFree)
        navi = 296;
    else if (AudioItems.Count() > 99)
        navi = 298;
    else
        navi = ProjectBlocks < DiscFree ? 293 : 297;
    NaviBar->SetSimpleText(LangText(navi));
}

// Both comparisons are strict, so a project that would fill the free space exactly is refused.
// Audio also needs a blank disc, and is measured by AudioBlocksNeeded instead of ProjectBlocks.
bool TFormMain::CanWrite()
{
    if (!CurrentDrive || ProjectBlocks == 0)
        return false;
    if (RadioButtonAudio->Checked())
        return DiscBlank && AudioBlocksNeeded() < DiscFree;
    return ProjectBlocks < DiscFree;
}

// The roots are cleared first, so each early return leaves them without entries of an earlier
// disc. NameOnDisc then finds nothing, which lets every name through.
void TFormMain::ReadDiscRoots()
{
    IsoRoot.Clear();
    JolietRoot.Clear();
    const int sessions = CurrentDrive ? CurrentDrive->GetSessionCount() : 0;
    if (sessions < 1)
        return;
    std::uint8_t blocks[6 * 2048];
    const int start = CurrentDrive->GetTrackStartFullToc(sessions);
    // ISO 9660 keeps its volume descriptors from the 16th block after the start onward. Six are
    // read at once: the first is used as the primary one, the other five are searched for Joliet.
    if (start < 0 || !CurrentDrive->Read(start + 16, 6, 2048, blocks))
        return;
    RVDriveDisc disc(CurrentDrive);
    DiscDrive* drive = &disc;
    // The root folder's record lies at byte 156 of a volume descriptor. If the ISO root cannot be
    // read, Joliet is not tried.
    if (!IsoRoot.ReadDirectory(drive, blocks + 156))
        return;
    // Descriptor type 2, the standard's mark CD001 and version 1: a supplementary volume
    // descriptor, which is where Joliet keeps its own root. The first match ends the search.
    static const std::uint8_t kJoliet[7] = {0x02, 'C', 'D', '0', '0', '1', 0x01};
    for (int i = 1; i < 6; ++i) {
        const std::uint8_t* descriptor = blocks + i * 2048;
        if (std::memcmp(descriptor, kJoliet, sizeof kJoliet) == 0) {
            JolietRoot.ReadDirectory(drive, descriptor + 156);
            break;
        }
    }
}

bool TFormMain::FindOnDisc(const char* path)
{
    return !NameOnDisc(path).empty();
}

// Only the last part of the path is looked up, and only in the disc's root folder, since that is
// where a project's items go. The result is the name as the disc has it, or an empty string when
// it is free.
std::string TFormMain::NameOnDisc(const char* path)
{
    const char* name = FileNamePart(path);
    // The long name first: it is the one the user sees on the disc.
    for (CDDIRS* root : {&JolietRoot, &IsoRoot}) {
        if (const std::uint8_t* record = root->Find(name)) {
            char shown[ISO_RECORD_COPY] = {};
            return DecodeRecordName(record, shown, root);
        }
    }
    return {};
}

void TFormMain::MenuSpecialSelectDriveClick(TObject* sender)
{
    if (!LockBusy(true, sender))
        return;
    // The dialog is created at the first use and kept. The constructor must set FormSelectDrive
    // itself, as the pointer is used right after.
    if (!FormSelectDrive)
        new TFormSelectDrive(this);
    FormSelectDrive->RecordersOnly = true;
    if (RVDrive* chosen = FormSelectDrive->SelectDrive(CurrentDrive)) {
        DriveKeeper->SelectDrive(chosen);
        // The old counts belong to the former drive. At 0 they show no disc until PollDrive has
        // measured the one in the new drive.
        DiscCapacity = DiscFree = 0;
        UnderrunProtection = CurrentDrive && CurrentDrive->SupportsUnderrunProtection();
        UpdateStatus();
        WriteSettingInt("DefaultDrive", CurrentDrive ? CurrentDrive->DeviceId : 0);
    }
    // This also covers a cancelled dialog: without any recorder the program ends, while an earlier
    // choice simply stays.
    if (!CurrentDrive && Application)
        Application->Terminate();
    LockBusy(false, sender);
}
