/*
 * Runs a disc copy from the choice of source drive to the finished write. Choosing a source reads
 * its layout into Tracks, and from that the write type, the on-the-fly mode and DiscAccepted are
 * worked out. The tracks then either go straight to the recorder or are first read into temporary
 * images by TrackCopyToFile and written by WriteDisc. OnTheFlyMode, WriteType and the other
 * settings are globals shared with the dialogs, while OnTheFlyPreference remembers the wish across
 * a change of drives. Images must be deleted while Tracks still holds their names, so
 * ConfirmDiscardImages runs before the table is cleared.
 */
#include "ostrel/unitcopy.h"

#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/runstatus.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "common/utility.h"
#include "ostrel/formconfig.h"
#include "ostrel/formcopyread.h"
#include "ostrel/formcopyrecord.h"
#include "ostrel/formmain.h"
#include "ostrel/sourcefiles.h"
#include "platform/msgbox.h"
#include "rvl/rvsys.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <cstdio>

TUnitCopy* UnitCopy = nullptr;

namespace {

constexpr const char* kKey = "Copy";

RVDrive* Recorder() { return CurrentDrive; }

// The drive's disc as it answers now (DiscIdentity); empty when none is ready in it.
std::string ReadyDiscIdentity(RVDrive& drive)
{
    return (drive.TestReady(0) & DRIVE_READY) ? DiscIdentity(drive) : std::string();
}

} // namespace

// The order counts. The drive list must be filled before a source is picked, and ReadSettings must
// run before DefaultSettings, which then replaces the loaded write type, write speed and
// on-the-fly mode with ones that suit the drives. DriveChanged comes last because it uses the
// preference left by DefaultSettings.
TUnitCopy::TUnitCopy()
{
    UnitCopy = this;
    LogLine("UnitCopy->FormCreate(Begin) Tick=%d\n", int(RVElapsedTicks()));
    if (TheLog)
        TheLog->Flush();
    ConnectServices();
    if (FormMain)
        for (TMenuItem* item : {FormMain->MenuFileNew, FormMain->MenuRefresh, FormMain->MenuRepairDisc,
                                FormMain->MenuBlankDisc, FormMain->MenuConfigDefault, FormMain->MenuConfigCustom,
                                FormMain->MenuHelpTopic, FormMain->MenuVersionInfo})
            item->SetEnabled(true);
    ClearSourceInfo();
    for (auto& recent : ProjectFiles)
        recent[0] = '\0';
    FillSourceDrives();
    if (SourceDrives.empty() && FormMain)
        ErrorBox(LangText(851));
    SourceIndex = 0;
    if (!SourceDrives.empty()) {
        SourceDrive = SourceDrives[0];
        // Another drive is preferred as source, so that the copy can run on the fly. If the
        // recorder is first of two drives, index 1 is taken; if it is the only one, it serves as
        // both.
        if (SourceDrive == Recorder() && SourceDrives.size() > 1) {
            SourceIndex = 1;
            SourceDrive = SourceDrives[1];
        }
    }
    // The box itself shows no choice until the user makes one.
    if (FormMain)
        FormMain->ComboBoxSrcDrive->SetItemIndex(-1);
    CopiesMade = 0;
    ImagesPresent = false;
    ReadSettings();
    BlockMode = 0x10;
    ProjectMode = 0x10000000;
    NeedsSessionAtOnce = false;
    OnTheFlyPreference = OnTheFlyMode != 0;
    PreTestDone = false;
    DiscAccepted = false;
    StatusTick = 0;
    DefaultSettings();
    DriveChanged();
}

TUnitCopy::~TUnitCopy()
{
    LogLine("UnitCopy->FormDestroy(Begin) Tick=%d\n", int(RVElapsedTicks()));
    DeleteImages();
    WriteSettings();
    RVDrive* recorder = Recorder();
    if (CustomMode && recorder && recorder->IsVirtualDrive() && FormMain && FormMain->BlankDisc)
        SetMirelRunStatus(RUNSTATUS_REQ_RELOADDISC, 0);
    // The recorder is left attached because it remains the program's current drive after the copy
    // ends.
    if (SourceDrive && SourceDrive != recorder)
        SourceDrive->Detach();
    LogLine("*** End COPY mode\n");
    // Cleared only while it still points here, so that a controller made in the meantime keeps its
    // registration.
    if (UnitCopy == this)
        UnitCopy = nullptr;
}

void TUnitCopy::ReadSettings()
{
    // With fewer than two drives the source must be the recorder, which cannot read and write at
    // once, so the stored on-the-fly setting is ignored.
    const bool oneDrive = DriveKeeper && DriveKeeper->Count() < 2;
    OnTheFlyMode = !oneDrive && ReadSettingInt(kKey, "OnTheFlyMode", 1) != 0;
    RVDrive* recorder = Recorder();
    PreTestMode = ReadSettingInt(kKey, "PreTestMode", 1) != 0 && recorder && recorder->CanTestWrite();
    ReadSpeedTimes = ReadSettingInt(kKey, "ReadSpeedTimes", 1);
    WriteSpeedTimes = ReadSettingInt(kKey, "WriteSpeedTimes", 1);
    RecordingPauseMode = ReadSettingInt(kKey, "RecordingPauseMode", 0);
    CloseDiscMode = ExpertMode ? ReadSettingInt(kKey, "CloseDiscMode", 1) : 0;
    WriteType = ReadSettingInt(kKey, "WriteType", 0);
    VerifyMode = FormulateMode ? ReadSettingInt(kKey, "VerifyMode", VerifyMode) : 0;
    // On the fly the mode is fixed at 1. OnTheFlyMode must therefore have been read above.
    ReadDiscErrorMode = OnTheFlyMode ? 1 : ReadSettingInt(kKey, "ReadDiscErrorMode", 1);
}

void TUnitCopy::WriteSettings()
{
    WriteSettingInt(kKey, "OnTheFlyMode", OnTheFlyMode);
    WriteSettingInt(kKey, "PreTestMode", PreTestMode);
    WriteSettingInt(kKey, "RecordingPauseMode", RecordingPauseMode);
    WriteSettingInt(kKey, "ReadSpeedTimes", ReadSpeedTimes);
    WriteSettingInt(kKey, "WriteSpeedTimes", WriteSpeedTimes);
    WriteSettingInt(kKey, "CloseDiscMode", CloseDiscMode);
    WriteSettingInt(kKey, "WriteType", WriteType);
    WriteSettingInt(kKey, "VerifyMode", VerifyMode);
    WriteSettingInt(kKey, "ReadDiscErrorMode", ReadDiscErrorMode);
}

void TUnitCopy::FillSourceDrives()
{
    Tracks.Clear();
    if (FormMain)
        FormMain->SetFileSystemText(LangText(511));
    ClearSourceInfo();
    SourceDrives.clear();
    if (FormMain)
        FormMain->ComboBoxSrcDrive->Items().Clear();
    RVSetCursor hourglass(crHourGlass);
    // Box rows and SourceDrives are filled in step, because SourceDriveClick uses the row number
    // as an index into the vector. The list ends at 32 drives.
    for (int i = 0; DriveKeeper && i < DriveKeeper->Count() && SourceDrives.size() < 32; ++i) {
        RVDrive* drive = DriveKeeper->GetDrive(i);
        char row[128];
        std::snprintf(row, sizeof row, "%c: %s", char(drive->Letter()), drive->DisplayName.c_str());
        std::string text = row;
        if (CustomMode) {
            std::snprintf(row, sizeof row, "(%d.%d.%d)", drive->HostId, drive->TargetId, drive->DeviceId & 0xFF);
            text += row;
        }
        if (FormMain)
            FormMain->ComboBoxSrcDrive->Items().Add(text);
        SourceDrives.push_back(drive);
    }
}

// Asks only when images exist. Agreeing deletes them, so a true answer may already have changed
// the state.
bool TUnitCopy::CanClose() { return ConfirmDiscardImages(842); }

// Accepts only a drive from the source list; for another one it returns false and changes nothing.
// The former source is detached unless it is the recorder. The disc is not read here.
bool TUnitCopy::SetSourceDrive(RVDrive* drive)
{
    for (std::size_t i = 0; i < SourceDrives.size(); ++i) {
        if (SourceDrives[i] != drive)
            continue;
        if (SourceDrive && SourceDrive != drive && SourceDrive != Recorder())
            SourceDrive->Detach();
        SourceIndex = int(i);
        SourceDrive = drive;
        OnTheFlyMode = drive != Recorder() && OnTheFlyPreference;
        return true;
    }
    return false;
}

// Reads the source disc and fits the settings to it; true only when the layout was read. A request
// from the user goes to the read dialog without a ready test, while an automatic one on a drive
// that is not ready just leaves the panel empty.
bool TUnitCopy::SourceDiscRequested(bool fromUser)
{
    if (!ConfirmDiscardImages(843)) {
        if (FormMain)
            FormMain->ComboBoxSrcDrive->SetItemIndex(SourceIndex);
        return false;
    }
    ClearSourceInfo();
    BlocksCut = 0;
    if (!SourceDrive || (!fromUser && !SourceDrive->IsReady(0))) {
        SourceIdentity.clear();
        return false;
    }
    {
        TFormCopyReadContents form(SourceDrive, &Tracks, &CdText, FormMain);
        const bool read = form.Execute();
        NeedsSessionAtOnce = read && form.NeedsSessionAtOnce;
        // The disc looked at, read or not: the source is followed from here on.
        SourceIdentity = ReadyDiscIdentity(*SourceDrive);
        UpdateMenus(true);
        if (!read)
            return false;
    }
    RVDrive* recorder = Recorder();
    // CheckCapacity still sees the old DiscAccepted: if it was false, a copy that is too long is
    // refused without a question; if true, the user may agree to cut it.
    DiscAccepted = CheckCapacity() && FormMain && FormMain->BlankDisc;
    // The order of these two tests matters. For a disc of two sessions, type 2 first becomes 1,
    // and outside custom mode the next test turns that into 0 unless the disc is a CD-Extra.
    if (Tracks.Sessions > 1 && WriteType == 2)
        WriteType = 1;
    if (!CustomMode && Tracks.DiscKind != DISC_KIND_CDEXTRA && WriteType == 1)
        WriteType = 0;
    if (NeedsSessionAtOnce && recorder && !recorder->SupportsSessionAtOnce()) {
        InfoBox(LangText(849));
        NeedsSessionAtOnce = false;
        WriteType = 0;
    } else if (CustomMode && NeedsSessionAtOnce && WriteType == 0 &&
               MsgBox(MB_YESNO | MB_ICONQUESTION, LangText(848)) == IDYES) {
        WriteType = Tracks.Sessions <= 1 ? 2 : 1;
    }
    ShowSourceInfo();
    // A source this long is not read into images. Only the mode is changed, not
    // OnTheFlyPreference, so the user's wish is kept for the next source.
    if (!OnTheFlyMode && Tracks.TotalLength(0) > 0x1FFFFF) {
        MsgBox(MB_ICONINFORMATION, LangText(918));
        OnTheFlyMode = 1;
    }
    UpdateStatusBar();
    UpdateMenus(true);
    if (FormMain)
        FormMain->repaint();
    return true;
}

// Returns the mode that was set before. The preference is cleared along with the mode, or
// DriveChanged would turn on-the-fly back on.
int TUnitCopy::SetReadErrorMode(int mode)
{
    const int was = ReadDiscErrorMode;
    ReadDiscErrorMode = mode;
    if (mode != 0) {
        OnTheFlyMode = 0;
        OnTheFlyPreference = false;
    }
    return was;
}

// With write type 0, a track of 1000 blocks without a gap takes 1000 + 150 + 2 = 1152. Two such
// tracks in two sessions take 2304 + 11250 = 13554.
int TUnitCopy::RequiredBlocks() const
{
    std::int64_t blocks = 0;
    for (int k = 0; k < Tracks.Count(); ++k) {
        const CDTRACK& t = *Tracks.Item(k);
        blocks += t.Length + t.GapAfter + 150 + (WriteType == 0 ? 2 : 0);
    }
    // Between sessions the writer leaves the lead-out of one and the lead-in of the
    // next: 11,250 blocks after the first session, 6,750 after later ones.
    for (int s = 1; s < Tracks.Sessions; ++s)
        blocks += s == 1 ? 11250 : 6750;
    // The sum is kept in 64 bits and capped here, so a huge layout reads as too long instead of
    // turning negative.
    return int(std::min<std::int64_t>(blocks, 0x7FFFFFFF));
}

bool TUnitCopy::CheckCapacity()
{
    RVDrive* recorder = Recorder();
    const int free = FormMain ? FormMain->FreeBlocks : (recorder ? recorder->GetFreeBlocks() : -1);
    // The copy must stay below the free blocks; one that needs exactly all of them does not pass.
    if (RequiredBlocks() < free)
        return true;
    if (!DiscAccepted || free <= 0 || MsgBox(MB_YESNO | MB_ICONWARNING, LangText(958)) != IDYES)
        return false;
    // Takes one block a pass off the end. A last track of 752 blocks shrinks to 751, then 750, and
    // the third pass removes it whole, so no cut leaves a remnant shorter than 750 blocks.
    while (RequiredBlocks() >= free && Tracks.Count() > 0) {
        CDTRACK* last = Tracks.LastTrack();
        ++BlocksCut;
        if (last->Length <= 750)
            Tracks.DeleteTrack(Tracks.Count() - 1);
        else
            --last->Length;
    }
    return true;
}

// Cancel returns false and changes nothing. Otherwise the count of copies and the test result are
// reset even when there were no images, since they belong to the former source.
bool TUnitCopy::ConfirmDiscardImages(int text)
{
    if (ImagesPresent) {
        if (MsgBox(MB_OKCANCEL | MB_ICONQUESTION | 0x100, LangText(text)) == IDCANCEL)
            return false;
        DeleteImages();
    }
    CopiesMade = 0;
    PreTestDone = false;
    return true;
}

// Finds the files through the names in Tracks, so it must run before the table is cleared. Each
// name is emptied afterwards, which makes a second call harmless.
void TUnitCopy::DeleteImages()
{
    for (int k = 0; k < Tracks.Count(); ++k) {
        CDTRACK& t = *Tracks.Item(k);
        if (t.TempFile[0] && PathExistsAny(t.TempFile))
            DeleteSourceFile(t.TempFile);
        t.TempFile[0] = '\0';
    }
    ImagesPresent = false;
    CopiesMade = 0;
    PreTestDone = false;
    NeedsSessionAtOnce = false;
}

bool TUnitCopy::WriteDisc()
{
    RVDrive* recorder = Recorder();
    if (!recorder || !recorder->WaitReady(3))
        return false;
    // Until the user accepts the settings dialog, the defaults are worked out afresh for the
    // present tracks and drives. This may switch OnTheFlyMode, so it has to precede the checks
    // below.
    if (DefaultsApplied)
        DefaultSettings();
    if (!OnTheFlyMode && SourceIndex < 0) {
        ErrorBox(LangText(852));
        return false;
    }
    if (Tracks.Count() == 0) {
        ErrorBox(LangText(853));
        return false;
    }
    if (!OnTheFlyMode && !ImagesPresent) {
        ErrorBox(LangText(854));
        return false;
    }
    if (OnTheFlyMode && (!SourceDrive || !SourceDrive->WaitReady(3)))
        return false;
    if (!CheckCapacity())
        return false;
    TFormCopyRecord form(FormMain);
    return form.Execute();
}

bool TUnitCopy::TrackCopyToFile()
{
    if (SourceIndex < 0 || !SourceDrive) {
        ErrorBox(LangText(852));
        return false;
    }
    if (Tracks.Count() == 0) {
        ErrorBox(LangText(853));
        return false;
    }
    // The drive is tested first, so that existing images are not given up for a source that cannot
    // be read.
    if (!SourceDrive->WaitReady(3) || !ConfirmDiscardImages(846))
        return false;
    bool read = false;
    int result = mrNone;
    {
        TFormCopyRecord form(FormMain);
        read = form.Execute();
        result = form.ModalResult();
    }
    PreTestDone = false;
    RVDrive* recorder = Recorder();
    // When one drive does both jobs, the disc in it now may be the destination. The tray is loaded
    // and the blank state and free blocks are taken again; whether the copy fits is checked in
    // WriteDisc.
    if (result == mrOk && SourceDrive == recorder) {
        recorder->LoadEject(TRAY_LOAD);
        if (FormMain)
            FormMain->ResetDriveState();
        if (recorder->WaitReady(3)) {
            DiscAccepted = recorder->IsBlankDisc();
            if (FormMain)
                FormMain->FreeBlocks = recorder->GetFreeBlocks();
        }
    }
    // A read that failed or was broken off may leave some tracks on disk, so they are removed.
    if (!read)
        DeleteImages();
    return read;
}

void TUnitCopy::DefaultSettings()
{
    DefaultsApplied = true;
    WriteType = Tracks.Sessions <= 1 ? 2 : 1;
    RVDrive* recorder = Recorder();
    if (recorder) {
        recorder->SetSpeed(recorder->SupportsUnderrunProtection() ? 0xFFFF : 4);
        // The speed is asked for after SetSpeed and divided down to a multiple: 7056 gives 40, and
        // a value below 176 is raised from 0 to 1.
        WriteSpeedTimes = std::max(1, recorder->GetWriteSpeed() / 176);
    }
    OnTheFlyMode = SourceDrive && SourceDrive != recorder;
    OnTheFlyPreference = OnTheFlyMode != 0;
}

// Works the mode out from the preference each time: choosing the recorder as source turns it off,
// and choosing another drive brings it back.
void TUnitCopy::DriveChanged()
{
    OnTheFlyMode = SourceDrive != Recorder() && OnTheFlyPreference;
    UpdateMenus(true);
}
