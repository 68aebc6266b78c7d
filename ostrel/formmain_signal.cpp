// The main window's signalling with its sibling instances and the disc manager, and
// the maintenance timer that watches the recorder.
#include "ostrel/formmain.h"

#include "forms/formstack2.h"
#include "forms/logowindow.h"
#include "forms/statuswindow.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/runstatus.h"
#include "common/signal.h"
#include "ostrel/formconfig.h"
#include "ostrel/units.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "rvl/rvsys.h"
#include "scsi/aspicommands.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <QGuiApplication>
#include <cstdio>

// The number of holds on the maintenance timer, which may run at 0. It starts at 1 so that the
// timer waits for FormShow to take that hold off.
int MainteHoldCount = 1;

namespace {

// The tick at which a drive that had been ready last reported 0x10. TimerMainteTimer measures its
// three seconds of grace from here.
std::uint32_t leavingTick = 0;

// The drive number of a virtual drive: byte 44 of its INQUIRY data.
int DriveNumber(RVDrive* drive) { return drive ? drive->Inquiry[44] : 0; }

// The drive number goes into the high word and the command 0x401 into the low one: drive 3 gives
// 0x30401. The text travels as an atom.
void PostAtomToMirel(int drive, const std::string& text)
{
    PostWithAtom(FindMirelWindow(), WM_SUITE, platform::WPARAM(drive) << 16 | 0x401, text);
}

} // namespace

// Holds the timer for as long as the object lives. Holds may be nested, since EnableMainte counts
// them.
RVAutoDisableMainte::RVAutoDisableMainte()
{
    if (FormMain) FormMain->EnableMainte(false);
}

// Takes off the hold of the constructor, also when the scope is left by an early return. FormMain
// must not come or go in between, or the count loses its balance.
RVAutoDisableMainte::~RVAutoDisableMainte()
{
    if (FormMain) FormMain->EnableMainte(true);
}

// Hands each known message to its handler and ignores the others.
void TFormMain::HandleSuiteMessage(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam)
{
    if (msg == WM_SUITE)
        OnSuiteMessage(wParam, lParam);
    else if (msg == WM_OSTREL_OPENFILE)
        OnOpenFileMessage(lParam);
    // Another program ends this one with WM_QUIT as well as with the session's end.
    else if (msg == WM_ENDSESSION || msg == platform::WM_QUERYENDSESSION || msg == platform::WM_QUIT)
        OnQueryEndSession();
}

// The low word of wParam is the command and the high word a number, as a rule the sender's:
// 0x20101 is command 0x101 from instance 2. Commands without a case change no state, but the Mirel
// controls are still refreshed below.
void TFormMain::OnSuiteMessage(platform::WPARAM wParam, platform::LPARAM)
{
    const unsigned high = unsigned(wParam >> 16 & 0xFFFF);
    // For the busy messages the high word may run from 0 to 31. A larger number gives an empty
    // mask and so changes nothing.
    const std::uint32_t bit = high < 32 ? 1u << high : 0;
    // The sender is taken from the low four bits, so 2 and 18 both stand for instance 2, with the
    // mask 0x4.
    const std::uint32_t sender = (high & 0xF) < 16 ? 1u << (high & 0xF) : 0;
    switch (wParam & 0xFFFF) {
    case 0x81: HideAllForms(); break;
    case 0x84: ShowAllForms(); break;
    // An unknown sender gets this instance's own 0x101 back and so learns of it. A known sender
    // gets no answer, which keeps two instances from greeting each other without end. A busy
    // instance repeats its 0x201, since the newcomer began with an empty mask.
    case 0x101:
        if (!(LiveInstances & sender)) {
            PostToSuite(WM_SUITE, platform::WPARAM(InstanceNumber) << 16 | 0x101, 0);
            if (BusyInstances & (1u << InstanceNumber))
                PostToOstrels(WM_SUITE, platform::WPARAM(InstanceNumber) << 16 | 0x201, 0);
        }
        LiveInstances |= sender;
        break;
    case 0x102:
        // An instance that has ended (a copier window that refused to start, say) is
        // busy no longer, whatever it last said of its forms and boxes.
        LiveInstances &= ~sender;
        // Both halves of the mask are cleared: for instance 2 these are bits 2 and 18.
        BusyInstances &= ~(sender | sender << 16);
        break;
    case 0x201: BusyInstances |= bit; break;
    case 0x202: BusyInstances &= ~bit; break;
    case 0x301: OnMirel = true; break;
    case 0x302: OnMirel = false; break;
    }
    // Switching to Mirel is offered when no instance is marked busy and its window can be found.
    MenuFileHalverd->SetEnabled(BusyInstances == 0 && FindMirelWindow() != nullptr);
    SpdBtnMirel->SetEnabled(MenuFileHalverd->Enabled());
}

// The text is taken before the tests, so the atom is dealt with even when the request is refused.
// While the window is disabled or an operation runs, the project is not opened.
void TFormMain::OnOpenFileMessage(platform::LPARAM lParam)
{
    const std::string path = TakeAtomText(lParam);
    if (!isEnabled() || !OperationGuard(true, this))
        return;
    OpenProject(path.c_str());
    OperationGuard(false, this);
    UpdateControls(true);
}

// Each form's visibility is kept in its Tag for ShowAllForms. Hide and show must alternate: a
// second hide would note the forms as hidden, and the next show would not bring them back.
void TFormMain::HideAllForms()
{
    for (TForm* form : vcl::Forms()) {
        form->SetTag(form->isVisible());
        form->Hide();
    }
    SetOstrelRunStatus(RUNSTATUS_HIDDEN);
}

// Restores the forms whose Tag says they were visible, in the reverse of the order in which they
// were hidden.
void TFormMain::ShowAllForms()
{
    const std::vector<TForm*> forms = vcl::Forms();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        (*it)->SetVisible((*it)->Tag() != 0);
    SetOstrelRunStatus(RUNSTATUS_ACTIVE);
}

// Each false needs its own true: after two holds, one release leaves the count at 1 and the timer
// off. A release at 0 is ignored. The result tells whether the holds are gone, which can be true
// while a hidden window still keeps the timer off.
bool TFormMain::EnableMainte(bool allow)
{
    if (!allow)
        ++MainteHoldCount;
    else if (MainteHoldCount > 0)
        --MainteHoldCount;
    TimerMainte->SetEnabled(MainteHoldCount == 0 && isVisible());
    return MainteHoldCount == 0;
}

// A drag holds the timer from its start to its end, so that no drive check runs in the middle of
// it.
void TFormMain::HoldMainteWhileDragging(vcl::TDragEvents& control)
{
    control.OnStartDrag = [this](TObject*) { EnableMainte(false); };
    control.OnEndDrag = [this](TObject*, TObject*, int, int) { EnableMainte(true); };
}

// The disc is looked at anew at the next look; till then the panel and the status line
// say so together, rather than the old disc's room beside a refusal.
void TFormMain::ResetDriveState()
{
    // A state of 0 makes the next ready answer count as a change, and the empty identity keeps
    // FollowMediaChange from comparing with the old disc.
    LastDriveState = 0;
    SeenDiscIdentity.clear();
    DiscAccepted = false;
    DiscUnread = true;
    ShowDiscState();
}

// Joins the raw disc information and table of contents into one string for comparison. The buffers
// start zeroed, so bytes that a short answer leaves out compare equal. If one command fails the
// other's data stands alone; if both fail the result is empty, which callers take as unknown.
std::string DiscIdentity(RVDrive& drive)
{
    std::uint8_t info[162] = {};
    std::uint8_t toc[804] = {};
    const bool hasInfo = AspiReadDiscInformation(drive.DeviceId, info) == 0;
    const bool hasToc = AspiReadToc(drive.DeviceId, 0, 0, toc, sizeof toc) == 0;
    if (!hasInfo && !hasToc)
        return {};
    std::string identity(reinterpret_cast<const char*>(info), hasInfo ? sizeof info : 0);
    identity.append(reinterpret_cast<const char*>(toc), hasToc ? sizeof toc : 0);
    return identity;
}

// Catches a disc that was swapped while the drive kept answering ready. Returns true after it has
// dropped the cached data and reset the state, so that the caller reads the new disc.
bool TFormMain::FollowMediaChange()
{
    if (!CurrentDrive || LastDriveState != 0x20)
        return false;
    const std::string now = DiscIdentity(*CurrentDrive);
    // A disc taken before its identity was noted is noted at the first look.
    if (SeenDiscIdentity.empty())
        SeenDiscIdentity = now;
    // An empty identity is a failed read and not a change of disc.
    if (now.empty() || now == SeenDiscIdentity)
        return false;
    CurrentDrive->InvalidateCache();
    ResetDriveState();
    return true;
}

// One look at the drive. In the answer s, 0x20 is handled as ready, 0x10 as not ready and 0x40 as
// nothing to judge this time. A state that differs from LastDriveState starts the full reading of
// the disc; an unchanged one costs little more than the test itself.
void TFormMain::TimerMainteTimer(TObject* sender)
{
    LabelDebug->SetCaption(std::to_string(int(isEnabled())));
    if (!ProjectMode || !CurrentDrive)
        return;
    // A hidden window reads no disc, but it forgets one that has gone, so that the disc is read
    // again when the window is back.
    if (!isVisible()) {
        if (LastDriveState && !CurrentDrive->IsReady(0))
            LastDriveState = 0;
        return;
    }
    // If another operation runs, this look is skipped and the next tick tries again. Past this
    // point the method must reach the release at its end.
    if (!OperationGuard(true, sender))
        return;
    if (ProjectMode == KIND_COPY && StatusBar->SimpleText().empty() && ComboBoxSrcDrive->ItemIndex() < 0)
        PendingStatusText = LangText(799);
    // A waiting text is shown at the first tick after the hold time has run out.
    if (!PendingStatusText.empty() && platform::WallClockSeconds() >= StatusHoldTime) {
        StatusBar->SetSimpleText(PendingStatusText);
        PendingStatusText.clear();
    }
    // With no form above the main window, this instance tells its siblings that it is no longer
    // busy.
    if (!TheFormStack || TheFormStack->Top() == this || TheFormStack->Top() == nullptr)
        PostToOstrels(WM_SUITE, platform::WPARAM(InstanceNumber) << 16 | 0x202, 0);

    std::uint8_t s = CurrentDrive->TestReady(0);
    // A swapped disc sets LastDriveState to 0 here, so the grace period below is passed over and
    // the new disc is read within this same tick.
    if (s & 0x20)
        FollowMediaChange();
    // A drive back within 3000 ms is treated as never having left. If 0x10 was noted at tick 10000
    // and the drive is ready at 12000, the state goes back to 0x20 and no reading follows.
    if (LastDriveState) {
        if (LastDriveState == 0x20 && (s & 0x10))
            leavingTick = platform::GetTickCount();
        // A disc only briefly not ready is the same disc. One the drive reported gone was
        // forgotten at that look (free space, blank, session), so it is looked at again
        // however soon it is back; a disc swapped that fast is no other case.
        if ((s & 0x20) && !(LastDriveState & DRIVE_NO_MEDIUM) && platform::GetTickCount() - leavingTick < 3000)
            LastDriveState = 0x20;
    }
    // A ready disc whose information cannot be loaded is turned into 0x40. The block below is then
    // skipped, LastDriveState stays as it was, and the next tick tries again.
    if (LastDriveState != 0x20 && (s & 0x20) && !CurrentDrive->ReloadDiscInfo())
        s = 0x40;
    if (!(s & 0x40)) {
        // This is the bare 0x10 with no other bit. It is not stored in LastDriveState, so the same
        // disc needs no new reading when it is ready again; a different one is found by
        // FollowMediaChange.
        const bool notReady = s == 0x10;
        if (notReady != DiscNotReady) {
            DiscNotReady = notReady;
            // ShowDiscPanel tests DiscUnread before DiscNotReady, so the flag must give way for
            // the not-ready text to appear.
            DiscUnread = DiscUnread && !notReady;
            ShowDiscState();
        }
        if (notReady) {
            if (UnitCopy)
                PanelDstStatus->SetCaption(LangText(781));
        } else if ((s & ~0x40) != LastDriveState) {
            // The new state is stored before the reading, so the next tick does not start it
            // again. What was known of the old disc is dropped, and -1 makes GetFreeBlocks ask the
            // drive.
            LastDriveState = s & ~0x40;
            DiscUnread = false;
            BlankDisc = false;
            FullDisc = false;
            ClosedDisc = false;
            FreeBlocks = -1;
            if (s & 0x20) {
                SeenDiscIdentity = DiscIdentity(*CurrentDrive);
                OverburnAccepted = false;
                ShowSplashText(LangText(1320));
                // The panel shows the reading text while this is set, and repaint brings it to the
                // screen before the slow drive commands begin.
                ReadingDisc = true;
                ShowDiscState();
                repaint();
                // The repair is offered in data projects, or in any project under custom mode.
                // After Yes the state is reset, so the repaired disc is read anew; after No its
                // free space stays unknown at -1.
                DamagedDisc = CurrentDrive->IsDamagedDisc();
                if (DamagedDisc && (CustomMode || ProjectMode == KIND_DATA)) {
                    ShowSplashText(nullptr);
                    if (MsgBox(platform::MB_YESNO | platform::MB_ICONEXCLAMATION, LangText(726)) == platform::IDYES) {
                        MenuRepairDiscClick(nullptr);
                        ResetDriveState();
                    }
                } else {
                    FreeBlocks = GetFreeBlocks();
                    // The three flags exclude each other: blank needs free blocks, full needs
                    // none, and closed is asked for when there are none and the disc is not full.
                    if (FreeBlocks > 0)
                        BlankDisc = CurrentDrive->IsBlankDisc();
                    else
                        FullDisc = FreeBlocks == 0 && CurrentDrive->IsFullDisc();
                    ClosedDisc = FreeBlocks == 0 && !FullDisc && CurrentDrive->IsDiscClosed();
                    UpdateControls(false);
                    CurrentDrive->SetTestWrite(false);
                    MenuBlankDisc->SetEnabled(CurrentDrive->IsErasableDisc());
                    DiscAccepted = false;
                    // A full disc is offered to no project: none could add to it.
                    const int offeredTo = FullDisc && ProjectMode != KIND_COPY ? 0 : ProjectMode;
                    switch (offeredTo) {
                    case KIND_DATA: if (UnitData) UnitData->NewDisc(); break;
                    case KIND_AUDIO: if (UnitAudio) UnitAudio->NewDisc(); break;
                    case KIND_MIXED:
                    case KIND_EXTRA: if (UnitExtraMix) UnitExtraMix->NewDisc(); break;
                    case KIND_COPY: if (UnitCopy) UnitCopy->NewDisc(); break;
                    }
                    if (FormConfig)
                        FormConfig->LoadSettings();
                }
                // Must be cleared before the ShowDiscState below, or the panel would keep its
                // reading text.
                ReadingDisc = false;
                ShowSplashText(nullptr);
                UpdateControls(true);
            } else if (s & 0x10) {
                // The drive answered 0x10 together with another bit. The units drop what they held
                // of the old disc; the copy unit learns of it through the same NewDisc as for a
                // new one.
                DiscAccepted = false;
                if (UnitData)
                    UnitData->ForgetSession();
                if (UnitCopy)
                    UnitCopy->NewDisc();
            }
            ShowDiscState();
            UpdateControls(true);
        }
        if (UnitCopy)
            UnitCopy->Tick();
        if (UnitAudio)
            UnitAudio->Tick();
    }
    // The copy's source is followed even when the answer of the current drive was not to be
    // judged.
    if (UnitCopy)
        UnitCopy->FollowSource();
    OperationGuard(false, sender);
}

// Gives the stored number unless it is -1, and does not store a new one: the caller does that. The
// drive is asked up to five times until the answer lies between 0 and 2407499.
int TFormMain::GetFreeBlocks()
{
    if (FreeBlocks != -1)
        return FreeBlocks;
    // The error box below can let timer messages through, so the timer is held until the return.
    RVAutoDisableMainte hold;
    const int plausible = 2407500;
    int blocks = -1;
    for (int i = 0; i < 5; ++i) {
        blocks = CurrentDrive ? CurrentDrive->GetFreeBlocks() : -1;
        if (blocks >= 0 && blocks < plausible)
            break;
    }
    // With a ready drive but no usable number, 333000 blocks are assumed after a message, which
    // the panel shows as 74 minutes. A drive that is not ready counts as having no room.
    if (blocks < 0 || blocks >= plausible) {
        if (CurrentDrive && CurrentDrive->IsReady(0)) {
            ErrorBox(LangText(1322));
            blocks = 333000;
        } else {
            blocks = 0;
        }
    }
    return blocks;
}

// The disc panel and the status line are set together from the same disc state, so
// that the one never contradicts the other.
void TFormMain::ShowDiscState()
{
    ShowDiscPanel();
    ShowDiscStatus();
}

void TFormMain::ShowDiscStatus()
{
    if (ProjectMode == KIND_COPY)
        return;
    const std::string text = DiscStatusText();
    // A text shown for a few seconds keeps them; the disc's text follows it.
    if (platform::WallClockSeconds() < StatusHoldTime) {
        PendingStatusText = text;
        return;
    }
    StatusBar->SetSimpleText(text);
    PendingStatusText.clear();
}

// The first test that holds decides the text, so the order is a ranking. Flags about the reading
// come first, because FreeBlocks means little until the disc has been read.
void TFormMain::ShowDiscPanel()
{
    if (ReadingDisc || DiscUnread) {
        SetDiscStateText(LangText(1321));
        return;
    }
    if (DiscNotReady) {
        SetDiscStateText(LangText(508));
        return;
    }
    if (FreeBlocks == -1) {
        SetDiscStateText(LangText(507));
        return;
    }
    if (FullDisc) {
        SetDiscStateText(LangText(743));
        return;
    }
    if (ClosedDisc) {
        SetDiscStateText(LangText(2090));
        return;
    }
    // An empty project needs 0 blocks, so it does not turn the panel red below.
    const int needed = ProjectEmpty() ? 0 : RequiredBlocks();
    if (DiscTooSmall()) {
        SetDiscStateText(LangText(509));
        return;
    }
    // Half the unit is the number of blocks in one megabyte, as a block holds two kilobytes. At 75
    // blocks a second and 4500 a minute, 333000 blocks give 650.4 M with a unit of 1024, 74
    // minutes and 0 seconds.
    const double megabytes = double(FreeBlocks) / (SizeUnit / 2);
    SetDiscStateText(LangTextF(510, megabytes, "M", FreeBlocks / 4500, (FreeBlocks / 75) % 60));
    if (CustomMode && FreeBlocks < needed)
        PanelDiscState->setStyleSheet("color: red");
}

// The text now showing is kept as the pending one, and the timer puts it back after five seconds.
// If a text is already waiting it stays, so a second short message does not make the first one
// come back.
void TFormMain::ShowStatusTemporarily(const std::string& text)
{
    StatusHoldTime = platform::WallClockSeconds() + 5;
    if (PendingStatusText.empty())
        PendingStatusText = StatusBar->SimpleText();
    StatusBar->SetSimpleText(text);
}

// Does not touch the status line itself; TimerMainteTimer shows the text once any hold time is
// over.
void TFormMain::SetStatusText(const std::string& text) { PendingStatusText = text; }

// Hands the screen to Mirel and waits until it is done. Mirel is told to show itself, the siblings
// and this instance hide, and afterwards 0x84 and ShowAllForms bring them back. The guard stays
// taken throughout.
void TFormMain::MenuFileHalverdClick(TObject* sender)
{
    if (!OperationGuard(true, sender))
        return;
    if (PostToMirel(WM_SUITE, 0x84, 0)) {
        PostToOstrels(WM_SUITE, platform::WPARAM(InstanceNumber) << 16 | 0x81, 0);
        HideAllForms();
        auto wait = std::make_unique<TFormLogo>(1481, LangText(135));
        // Mirel gets at most 100 rounds to become active. If it does not, the next loop ends at
        // once and the windows return.
        for (int i = 0; i < 100 && GetMirelRunStatus() != RUNSTATUS_ACTIVE; ++i)
            WaitPumping(100);
        wait.reset();
        // Messages are still handled during the wait, so the program may be ended meanwhile;
        // without the Terminated test the loop would go on until Mirel left its active state.
        while (GetMirelRunStatus() == RUNSTATUS_ACTIVE && !Application->Terminated())
            WaitPumping(100);
        PostToOstrels(WM_SUITE, platform::WPARAM(InstanceNumber) << 16 | 0x84, 0);
        ShowAllForms();
    } else {
        ErrorBox(LangText(134));
    }
    OperationGuard(false, sender);
    UpdateControls(true);
}

void TFormMain::MenuDoorActionClick(TObject* sender)
{
    // Disabled before the guard is tried and enabled after it, so the button also comes back when
    // the guard refuses.
    SpdBtnEject->SetEnabled(false);
    if (OperationGuard(true, sender)) {
        if (CurrentDrive && CurrentDrive->GetTrayState() != TRAY_LOCKED) {
            // An empty virtual drive has no disc to move, so Mirel is asked for one through its
            // run status: a blank disc for a copy, a choice of disc otherwise.
            if (CurrentDrive->IsVirtualDrive() && !CurrentDrive->IsReady(0))
                SetMirelRunStatus(ProjectMode == KIND_COPY ? RUNSTATUS_REQ_BLANKDISC : RUNSTATUS_REQ_SELECTDISC, 0);
            else
                CurrentDrive->LoadEject(CurrentDrive->GetTrayState() == TRAY_CLOSED ? TRAY_EJECT : TRAY_LOAD);
            // Whatever the tray did, the disc is taken as unread until the next look.
            ResetDriveState();
        }
        OperationGuard(false, sender);
    }
    SpdBtnEject->SetEnabled(true);
}

void TFormMain::MenuLoadMirelClick(TObject* sender)
{
    if (!OperationGuard(true, sender))
        return;
    // A locked tray is left alone: no eject and no request.
    if (CurrentDrive && CurrentDrive->GetTrayState() != TRAY_LOCKED) {
        if (CurrentDrive->GetTrayState() == TRAY_CLOSED)
            CurrentDrive->LoadEject(TRAY_EJECT);
        std::string name = CustomMode && UnitData ? VolumeName : "";
        char text[300];
        // In custom mode with a data unit, the volume name "Songs" gives "-|Songs|0". With no name
        // its place is held by a dash, as in "-|-|0". A name too long for the buffer is cut.
        std::snprintf(text, sizeof text, "-|%s|%d", name.empty() ? "-" : name.c_str(), 0);
        PostAtomToMirel(DriveNumber(CurrentDrive), text);
        ResetDriveState();
    }
    OperationGuard(false, sender);
}

// A virtual disc for the copy's source drive: the disc manager is asked to put one
// in, and the source is read again.
void TFormMain::MenuLoadSrcMirelClick(TObject* sender)
{
    // The guard is the last test, so it is not taken when there is no source drive and the early
    // return has nothing to release.
    if (!UnitCopy || !UnitCopy->SourceDrive || !OperationGuard(true, sender))
        return;
    RVDrive* source = UnitCopy->SourceDrive;
    if (source->GetTrayState() != TRAY_LOCKED) {
        RVSetCursor hourglass(crHourGlass);
        if (source->GetTrayState() == TRAY_CLOSED)
            source->LoadEject(TRAY_EJECT);
        PostAtomToMirel(DriveNumber(source), "-|-|-");
        UnitCopy->SourceDiscRequested(true);
    }
    OperationGuard(false, sender);
    UpdateControls(true);
}
