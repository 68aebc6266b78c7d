/*
 * Runs a disc project made of an audio half and a data half, each kept by a unit of its own.
 * NewDisc examines the disc in the drive and records whether it will do and whether it already
 * holds an open or a closed audio session. Writable, PreTest and Write weigh those flags against
 * the number of items in the halves, so their answers depend on NewDisc having run for the current
 * disc. Loading and saving pass one project file through both halves, data first.
 */
#include "ostrel/unitmixed.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/pfile.h"
#include "common/projectsettings.h"
#include "common/utility.h"
#include "ostrel/formmain.h"
#include "ostrel/formwritedisc.h"
#include "ostrel/sourcefiles.h"
#include "ostrel/unitaudio.h"
#include "ostrel/unitdata.h"
#include "ostrel/units.h"
#include "rvl/rvsys.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

TUnitExtraMix* UnitExtraMix = nullptr;

namespace {

// Blocks a folder's records take in its parent and path table, 64 bytes each.
int RecordBlocks(int count) { return (count * 64 + 2047) / 2048; }

} // namespace

TUnitExtraMix::TUnitExtraMix(std::int32_t kind)
    : Kind(kind), audio_(std::make_unique<TUnitAudio>(kind)), data_(std::make_unique<TUnitData>(kind))
{
    UnitExtraMix = this;
    DiscAccepted = false;
    AppendTo = 0;
    WriteType = 0;
    // CD-Extra's data session is Mode 2 Form 1 (XA); a mixed-mode data track Mode 1.
    BlockMode = kind == KIND_EXTRA ? 0x21 : 0x10;
}

TUnitExtraMix::~TUnitExtraMix()
{
    // The data half goes first, then the audio half, as the window deletes them.
    data_.reset();
    audio_.reset();
    // Cleared only if it still points here, so that an object made later keeps its place.
    if (UnitExtraMix == this)
        UnitExtraMix = nullptr;
}

void TUnitExtraMix::NewDisc()
{
    RVSetCursor hourglass(vcl::crHourGlass);
    // Reset ahead of the test for a drive, so the session flags of an earlier disc do not stay
    // when there is none.
    AudioSessionOpen = false;
    AudioSessionClosed = false;
    AppendTo = 0;
    RVDrive* drive = CurrentDrive;
    if (!drive)
        return;
    // A blank disc is not asked about tracks and sessions; fixed values stand in for the answers.
    // The chain below runs from the general refusals to the special cases, so its order matters.
    const bool blank = drive->IsBlankDisc();
    const bool finalised = !blank && drive->IsDiscClosed();
    const bool lastClosed = !blank && drive->IsClosedLastSession();
    const int tracks = blank ? 0 : drive->GetTrackCount();
    const bool firstAudio = tracks > 0 && drive->IsAudioTrack(1);
    const int sessions = blank ? 0 : drive->GetSessionCount();
    const int nextSession = blank ? -1 : drive->GetNextSessionAddress();
    const int nextTrack = blank ? -1 : drive->GetNextTrackAddress();
    if (FormMain) {
        FormMain->ListViewTracks->SetEnabled(true);
        FormMain->SetStatusText("");
    }
    if (finalised) {
        ErrorBox(LangText(750));
    } else if (blank) {
        const std::uint8_t* caps = drive->CapabilitiesPage();
        // The page may be missing, so caps is tested before byte 3 is read; one of that byte's two
        // lowest bits must be set.
        if (!drive->IsHighCapacityDisc() && caps && (caps[3] & 0x03)) {
            InfoBox(LangText(747));
            DiscAccepted = true;
        } else {
            ErrorBox(LangText(913));
        }
    } else if (Kind == KIND_MIXED) {
        ErrorBox(LangText(746));
    } else if ((lastClosed && nextSession == -1) || (!lastClosed && nextTrack == -1)) {
        ErrorBox(LangText(751));
    } else if (firstAudio && sessions == 0 && !lastClosed) {
        if (MsgBox(36, LangTextF(748, tracks)) == 6) {
            AudioSessionOpen = true;
            DiscAccepted = true;
        }
    } else if (firstAudio && sessions == 1 && audio_->Items.Count() == 0) {
        ErrorBox(LangText(749));
        AudioSessionClosed = true;
        DiscAccepted = true;
    } else {
        ErrorBox(LangText(750));
    }
    UpdateMenus(true);
}

bool TUnitExtraMix::Writable() const
{
    const int audio = audio_->Items.Count();
    if (!DiscAccepted || data_->Items.Count() == 0 || MissingItemCount != 0)
        return false;
    // With a closed audio session the project may hold no audio items; otherwise it needs an open
    // session on the disc or audio items of its own. A mixed-mode project needs audio items in any
    // case.
    if (Kind == KIND_EXTRA)
        return AudioSessionClosed ? audio == 0 : AudioSessionOpen || audio > 0;
    return audio > 0;
}

void TUnitExtraMix::UpdateMenus(bool enable)
{
    if (!FormMain)
        return;
    FormMain->MenuEditCdText->SetEnabled(enable && Kind == KIND_EXTRA && WriteType != 0 &&
                                         FormMain->ListViewTracks->Items().Count() > 0);
    const bool write = enable && CurrentDrive && CurrentDrive->IsReady(0) && Writable();
    FormMain->MenuWriteDisc->SetEnabled(write);
    FormMain->SpdBtnWrite->SetEnabled(write);
}

bool TUnitExtraMix::ApplyConfig()
{
    // The data half runs the dialog and lets every item be tested again when the
    // file system changed.
    return data_->ApplyConfig();
}

void TUnitExtraMix::RefreshAfterOpen()
{
    data_->RefreshFolders();
    audio_->CheckAfterOpen();
}

bool TUnitExtraMix::PreTest()
{
    const int audio = audio_->Items.Count();
    // These tests go with those in Writable but give a message for each reason, so the user learns
    // what is missing.
    if (audio == 0 && !AudioSessionOpen && !AudioSessionClosed) {
        ErrorBox(LangText(1314));
        return false;
    }
    if (audio > 0 && AudioSessionClosed) {
        ErrorBox(LangText(1315));
        return false;
    }
    if (data_->Items.Count() == 0) {
        ErrorBox(LangText(1316));
        return false;
    }
    return Write(true);
}

bool TUnitExtraMix::WriteDisc() { return Write(false); }

bool TUnitExtraMix::Write(bool preTest)
{
    RVSetCursor hourglass(vcl::crHourGlass);
    RVTrayLock tray(CurrentDrive);
    if (data_->Items.Count() > 0 && !data_->CheckBeforeWrite(true))
        return false;
    if (BootImageFile[0] && !PathExistsAny(BootImageFile)) {
        ErrorBoxF(LangText(907), BootImageFile);
        return false;
    }
    // Audio items cannot go with a closed audio session. The answer 1 removes them from the
    // project and goes on; another answer stops before anything is written.
    if (AudioSessionClosed && audio_->Items.Count() > 0) {
        if (MsgBox(0x31, LangText(1004)) != 1)
            return false;
        audio_->DeleteAll();
    }
    if (audio_->Items.Count() > 0 && !audio_->CheckItems(true))
        return false;
    // Not a child of the main window, which the dialog disables while it writes.
    TFormWriteDisc dialog(nullptr);
    dialog.PreTest = preTest;
    return dialog.Execute();
}

int TUnitExtraMix::RequiredBlocks() const
{
    int blocks = 0;
    // Each track counts its length and 150 blocks more, with another 2 when WriteType is 0: a
    // track of 1000 blocks then takes 1152.
    for (int i = 0; i < audio_->Items.Count(); ++i)
        blocks += audio_->Items.Item(i)->Length + 150 + (WriteType == 0 ? 2 : 0);
    blocks += 20;
    for (int i = 0; i < data_->Items.Count(); ++i) {
        const DITEM* item = data_->Items.Item(i);
        // RecordBlocks rounds up to whole blocks: 32 entries of 64 bytes fill one, 33 need two,
        // and none takes none. The item's own data and one block per folder are added to that.
        blocks += item->Blocks + item->Folders + RecordBlocks(item->Folders) + RecordBlocks(item->Files);
    }
    blocks += (WriteType == 0 ? 2 : 0) + 150;
    if (!CloseDiscMode && WriteType != 2)
        blocks += 6750;
    return blocks;
}

bool TUnitExtraMix::LoadProject(const char* path)
{
    // A file of another kind is refused before either half is touched.
    if (ReadProjectKind(path) != Kind)
        return false;
    // The data half clears and loads first; if it fails, the audio half is left as it was.
    return data_->LoadProject(path) && audio_->LoadProject(path);
}

bool TUnitExtraMix::SaveProject(const char* path)
{
    // Both halves write into the same open file, under the kind that LoadProject compares.
    return WriteProject(path, Kind, [this](PFILE& file) {
        data_->SaveKeys(file);
        audio_->SaveKeys(file);
    });
}
