/*
 * Lets the user choose a source drive and copy options, and watches that drive for a disc.
 * Choosing a drive stores it in source_ and starts the timer; once the drive has been ready and
 * unchanged long enough, TimerTimer calls ReadSource. The track table it reads lives in the copier
 * of progress_, where UpdateSourceInfo, HaveTable and the copy itself find it. Clearing that table
 * is therefore how the form forgets a disc. Drive access from the timer and the tray load is
 * bracketed by TakeCommandBusy, and a call that took it must give it back.
 */
#include "forms/copydisc_form.h"

#include "forms/copydisc2_form.h"
#include "forms/driveconfig_form.h"
#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "forms/managerservices.h"
#include "forms/resources.h"
#include "disc/disckind.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/settings.h"
#include "common/utility.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "recording/copydisc.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <cstdio>

namespace {

// The folder the last copy went to, kept while the program runs.
std::string lastFolder;

// The time in milliseconds that the ready state must stay unchanged before TimerTimer acts on it.
constexpr unsigned kStableMs = 1000;

} // namespace

TFormCopyDisc::TFormCopyDisc(QWidget* owner) : TForm(owner)
{
    SetName("FormCopyDisc");
    BuildControls();
    // Choosing a drive and the menu's update command share one handler, so picking a drive always
    // starts from a cleared source.
    ComboBoxSrcDrive->OnChange = [this](vcl::TObject* s) { MenuOpeUpdateSrcClick(s); };
    ButtonStart->OnClick = [this](vcl::TObject* s) { MenuOpeStartClick(s); };
    ButtonBrowse->OnClick = [this](vcl::TObject* s) { ButtonBrowseClick(s); };
    ButtonSelIcon->OnClick = [this](vcl::TObject* s) { ButtonSelIconClick(s); };
    ComboBoxRaw->OnChange = [this](vcl::TObject* s) { ComboBoxRawChange(s); };
    ComboBoxAuto->OnChange = [this](vcl::TObject* s) { ComboBoxAutoChange(s); };
    ComboBoxError->OnChange = [this](vcl::TObject* s) { ComboBoxErrorChange(s); };
    Timer->OnTimer = [this](vcl::TObject* s) { TimerTimer(s); };
    EditDiscName->OnChange = [this](vcl::TObject*) { EnableControls(true); };
    EditDiscPath->OnChange = [this](vcl::TObject*) { EnableControls(true); };
    EditDiscPath->OnKeyUp = [this](vcl::TObject* s, vcl::Word& key, vcl::TShiftState shift) {
        EditDiscPathKeyUp(s, key, shift);
    };
    MenuFileShowNavi->OnClick = [this](vcl::TObject* s) { MenuFileShowNaviClick(s); };
    MenuFileExit->OnClick = [this](vcl::TObject* s) { MenuFileExitClick(s); };
    MenuOperation->OnClick = [this](vcl::TObject* s) { MenuOperationClick(s); };
    MenuOpeUpdateSrc->OnClick = [this](vcl::TObject* s) { MenuOpeUpdateSrcClick(s); };
    MenuOpeConfig->OnClick = [this](vcl::TObject* s) { MenuOpeConfigClick(s); };
    MenuOpeStart->OnClick = [this](vcl::TObject* s) { MenuOpeStartClick(s); };
    MenuHelpTopic->OnClick = [this](vcl::TObject* s) { MenuHelpTopicClick(s); };
    MenuHelpAbout->OnClick = [this](vcl::TObject* s) { MenuHelpAboutClick(s); };
    // These handlers must be in place before DoCreate, which leads to FormCreate.
    OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
    OnShow = [this](vcl::TObject* s) { FormShow(s); };
    OnHide = [this](vcl::TObject* s) { FormHide(s); };
    DoCreate();
}

TFormCopyDisc::~TFormCopyDisc()
{
    DoDestroy();
    // Taken from the edit field while the controls still exist, so that the next dialog can open
    // with the same folder.
    lastFolder = EditDiscPath->Text();
    UpdateCompression(false);
    SaveFormPlacement(this);
    // The levels come from the combo boxes' Tags, not from the visible selection; FormCreate fills
    // the same Tags from the settings.
    WriteSettingInt("DataCompressLevel", static_cast<int>(ComboBoxCompData->Tag()));
    WriteSettingInt("AudioCompressLevel", static_cast<int>(ComboBoxCompAudio->Tag()));
    // Created without an owner in FormCreate, so nothing else deletes it.
    delete progress_;
}

void TFormCopyDisc::FormCreate(vcl::TObject*)
{
    // Made first, because the steps below, from Reset on, work on its copier's table.
    progress_ = new TFormCopyDisc2(nullptr);
    ButtonSelIcon->SetVisible(CustomMode);
    // In custom mode the three read choices stay in view whatever the mode.
    PanelAutovd->SetVisible(!CustomMode);
    EditDiscPath->SetText(lastFolder);
    PanelAutovd->SetCaption({});
    QPixmap picture;
    if (LoadResourceBitmap(1223, picture))
        ImageAutovd->SetPicture(picture);
    FillDrives();
    SetPosition(vcl::poScreenCenter);
    preselected_ = 0;
    for (vcl::TComboBox* box : {ComboBoxError, ComboBoxMode, ComboBoxTest})
        box->SetTag(-1);
    // Runs before the compression levels are loaded, since it clears the source and brings the
    // controls to their starting state.
    Reset();
    ComboBoxCompData->SetItemIndex(ReadSettingInt("DataCompressLevel", 0));
    ComboBoxCompAudio->SetItemIndex(ReadSettingInt("AudioCompressLevel", 0));
    ComboBoxCompData->SetTag(ComboBoxCompData->ItemIndex());
    ComboBoxCompAudio->SetTag(ComboBoxCompAudio->ItemIndex());
    UpdateCompression(false);
    SetClientSize(baseWidth_, baseHeight_);
    RestoreFormPlacement(this);
}

void TFormCopyDisc::FormShow(vcl::TObject*)
{
    SetClientSize(baseWidth_, baseHeight_);
    // The hook is optional and is tested before use. False leaves the tray state while this window
    // is visible.
    if (Manager().EnterTaskTray)
        Manager().EnterTaskTray(false);
}

void TFormCopyDisc::FormHide(vcl::TObject*)
{
    // Goes back to the tray only when the disc window is not open; without a DiscWindowOpen hook
    // it counts as closed.
    if (Manager().EnterTaskTray && !(Manager().DiscWindowOpen && Manager().DiscWindowOpen()))
        Manager().EnterTaskTray(true);
}

// Keeps drives_ and the combo box items in step: item i belongs to drives_[i], and other methods
// index one with the other. A drive that is skipped must therefore be left out of both.
bool TFormCopyDisc::FillDrives()
{
    ComboBoxSrcDrive->Items().Clear();
    drives_.clear();
    if (!DriveKeeper)
        return false;
    DriveKeeper->Refresh();
    for (int i = 0; i < DriveKeeper->Count(); ++i) {
        RVDrive* d = DriveKeeper->GetDrive(i);
        if (d->IsVirtualDrive() && !DevelopmentMode)
            continue;
        char item[300];
        // The text starts with the drive letter, and ExecuteForDrive depends on that when it
        // compares item[0]. Longer names are cut to fit the buffer.
        std::snprintf(item, sizeof item, "%c: %s", d->Letter(), d->DisplayName.c_str());
        std::string text = item;
        if (CustomMode) {
            // DeviceId packs three numbers of three bits each, four bits apart: 0x123 is shown as
            // (1.2.3).
            std::snprintf(item, sizeof item, "(%d.%d.%d)", d->DeviceId >> 8 & 7, d->DeviceId >> 4 & 7, d->DeviceId & 7);
            text += item;
        }
        ComboBoxSrcDrive->Items().Add(text);
        drives_.push_back(d);
    }
    // No drive is selected after filling, so nothing is read until the user or ExecuteForDrive
    // picks one.
    ComboBoxSrcDrive->SetItemIndex(-1);
    return !drives_.empty();
}

// Letter 0 opens the dialog without a choice, '?' takes the first drive that is ready, and another
// value must match a drive letter in the list. With no match it returns mrNone and the dialog is
// never shown. A preselected drive also makes TimerTimer start the copy by itself after reading.
int TFormCopyDisc::ExecuteForDrive(int letter)
{
    Reset();
    preselected_ = letter;
    EnableControls(true);
    if (letter) {
        int found = -1;
        for (std::size_t i = 0; i < drives_.size() && found < 0; ++i) {
            const std::string item = ComboBoxSrcDrive->Items()[static_cast<int>(i)];
            if (letter == '?' ? drives_[i]->IsReady(0) : item[0] == letter)
                found = static_cast<int>(i);
        }
        if (found < 0)
            return vcl::mrNone;
        ComboBoxSrcDrive->SetItemIndex(found);
        // Replaces '?' by the letter of the drive that was found.
        preselected_ = ComboBoxSrcDrive->Items()[found][0];
        MenuOpeUpdateSrcClick(this);
        // Checked again because the update handler can open a dialog and works on the drive, and
        // the selection may be gone afterwards.
        if (ComboBoxSrcDrive->ItemIndex() < 0)
            return vcl::mrNone;
    }
    return ShowModalStacked(this);
}

void TFormCopyDisc::Reset()
{
    Timer->SetEnabled(false);
    EditDiscName->SetText(LangText(152));
    EditDiscName->SetModified(false);
    ClearSource();
    if (ComboBoxSrcDrive->ItemIndex() >= 0) {
        // With no source, the direct call to TimerTimer takes its clearing branch; the update
        // handler then sets the selected drive anew.
        source_ = nullptr;
        TimerTimer(Timer);
        MenuOpeUpdateSrcClick(this);
    }
    EnableControls(true);
    SetStatus(1);
}

void TFormCopyDisc::MenuOpeUpdateSrcClick(vcl::TObject*)
{
    const int index = ComboBoxSrcDrive->ItemIndex();
    // Guards the lookup in drives_ and covers -1, the combo box's value for no selection.
    if (index < 0 || index >= static_cast<int>(drives_.size()))
        return;
    progress_->Copier()->Tracks.Clear();
    progress_->Copier()->CdText.Clear();
    // Dropping the source first makes the TimerTimer call clear the old disc's details and set
    // lastReady_ to -1 before the new drive is stored.
    source_ = nullptr;
    TimerTimer(Timer);
    source_ = drives_[index];
    progress_->SetDrive(source_);
    Timer->SetEnabled(false);
    driveErrorMode_ = 0;
    {
        // Made for the drive, the dialog applies the drive model's settings.
        TFormDriveConfig config(this, source_);
        // Holding Ctrl while choosing a drive opens the configuration; otherwise the object is
        // just built and destroyed.
        if (RVIsKeyDown(vcl::VK_CONTROL)) {
            static const int fromDialog[] = {1, 16, 4, 68};
            if (config.Execute()) {
                const int choice = config.ComboBoxErrorMode->ItemIndex();
                // Translates the position in the list into the mode value: position 2 gives 4 and
                // position 3 gives 68. A position outside 0 to 3 gives 1.
                driveErrorMode_ = choice >= 0 && choice < 4 ? fromDialog[choice] : 1;
            }
        }
    }
    RVRefreshRemovableDrives(source_->Letter());
    // If another command holds the drive, the tray is not loaded, but watching still starts below.
    if (TakeCommandBusy(true, this)) {
        source_->LoadEject(TRAY_LOAD);
        TakeCommandBusy(false, this);
    }
    waitingForChange_ = false;
    // -1 equals neither 0 nor 1, so the first tick counts as a change and the waiting time starts
    // afresh for this drive.
    lastReady_ = -1;
    Timer->SetEnabled(true);
}

void TFormCopyDisc::SetStatus(int status)
{
    static const int texts[] = {152, 606, 607, 152, 608, 609, 610};
    status_ = status;
    // The status is the index into texts: 2 shows 607 and 4 shows 608. A value outside 1 to 6
    // shows 152.
    StatusBar->SetSimpleText(LangText(status >= 1 && status <= 6 ? texts[status] : 152));
}

bool TFormCopyDisc::HaveTable() const { return progress_ && progress_->Copier()->Tracks.Count() > 0; }

void TFormCopyDisc::ClearSource()
{
    if (progress_) {
        progress_->Copier()->Tracks.Clear();
        progress_->Copier()->CdText.Clear();
    }
    // A name typed by the user survives a change of disc in custom mode only; otherwise it is
    // reset with the disc.
    if (!CustomMode || !EditDiscName->Modified())
        EditDiscName->SetText(LangText(152));
    // Needs the table cleared above, as it rebuilds the labels from whatever the copier holds.
    UpdateSourceInfo();
    SetStatus(1);
    ComboBoxRaw->SetEnabled(true);
    ComboBoxRaw->SetItemIndex(0);
    ComboBoxAuto->SetItemIndex(0);
    UpdateModeCombos();
    EnableControls(true);
}

// Starts from a cleared form, so a drive that is not ready or a failed read leaves no details of
// the previous disc behind.
bool TFormCopyDisc::ReadSource()
{
    ClearSource();
    if (!source_ || !source_->IsReady(0))
        return false;
    SetStatus(2);
    // ExecuteRead pumps messages while it works, so the controls are locked to keep the user from
    // starting something else meanwhile.
    EnableControls(false);
    const bool ok = progress_->ExecuteRead(source_);
    if (ok) {
        const CDTRACKS& tracks = progress_->Copier()->Tracks;
        // Finds the smallest raw read size among the tracks, capped at 2448. Sizes of 2448 and
        // 2352 give 2352, which removes the second mode but leaves ComboBoxRaw enabled; a single 0
        // disables it.
        int smallest = 2448;
        for (int i = 0; i < tracks.Count(); ++i)
            smallest = std::min(smallest, tracks.Item(i)->RawReadSize);
        ComboBoxRaw->SetEnabled(smallest > 0);
        // The full list is loaded again first, because an earlier disc may have had its second
        // entry deleted.
        ComboBoxMode->Items().SetText(LangText(603));
        if (smallest < 2448 && ComboBoxMode->Items().Count() > 1)
            ComboBoxMode->Items().Delete(1);
        if (CustomMode && ComboBoxAuto->ItemIndex() < 2 && tracks.Count() && tracks.Item(0)->FoundBySubchannel) {
            ComboBoxError->SetItemIndex(1);
            ComboBoxTest->SetItemIndex(1);
        }
    } else if (progress_->Cancelled()) {
        // Without this the timer would find the same disc ready and without a table, and would
        // read it again right after the cancel.
        waitingForChange_ = true;
    }
    SetStatus(ok ? 4 : 1);
    EnableControls(true);
    UpdateSourceInfo();
    return ok;
}

// Rebuilds the source details from the copier's table and also serves to blank them: with an empty
// table the kind is 0 and the picture is removed. It must run after each change of the table.
void TFormCopyDisc::UpdateSourceInfo()
{
    const CDTRACKS* tracks = progress_ ? &progress_->Copier()->Tracks : nullptr;
    const int dataTracks = tracks ? tracks->DataTracks : 0;
    const int audioTracks = tracks ? tracks->AudioTracks : 0;
    const std::uint64_t dataBytes = tracks ? TrackBytes(*tracks, false) : 0;
    const std::uint64_t audioBytes = tracks ? TrackBytes(*tracks, true) : 0;
    LabelData2->SetCaption(LangTextF(572, dataTracks));
    LabelData3->SetCaption(LangTextF(573, MBytes(dataBytes)));
    LabelAudio2->SetCaption(LangTextF(575, audioTracks));
    LabelAudio3->SetCaption(LangTextF(576, MBytes(audioBytes)));
    LabelTotal2->SetCaption(LangText(578));
    LabelTotal3->SetCaption(LangTextF(579, MBytes(dataBytes + audioBytes)));
    LabelData->SetEnabled(dataTracks > 0);
    LabelAudio->SetEnabled(audioTracks > 0);
    LabelTotal->SetEnabled(dataTracks + audioTracks > 0);
    PanelVolumeName->SetCaption(LangText(616));
    const std::int32_t kind = tracks && tracks->Count() ? tracks->DiscKind : 0;
    Image->SetPicture({});
    if (kind == 0 || kind == DISC_KIND_BLANK) {
        PanelVolumeName->SetCaption(LangText(152));
        LabelFormat->SetCaption(LangText(152));
    } else {
        const bool mode2 = tracks->Item(0)->BlockMode & BLOCK_MODE2;
        // A total length above 450000 selects the text for a large disc; the mode comes from the
        // first track.
        LabelFormat->SetCaption(LangText(DiscKindText(kind, tracks->TotalLength(0) > 450000, mode2)));
        Image->SetPicture(progress_->Picture());
    }
    if (dataTracks > 0) {
        PanelVolumeName->SetCaption(tracks->VolumeName);
        // The volume name is a proposal for an empty field and does not replace a name that is
        // already there.
        if (EditDiscName->Text().empty())
            EditDiscName->SetText(tracks->VolumeName);
    }
    // Reached with an empty field when there is no data track or the volume has no name; then the
    // album title is used. The Japanese title needs both a Japanese system and a title that is not
    // empty.
    if (EditDiscName->Text().empty() && tracks) {
        const bool japanese = RVIsJapaneseSystem() && tracks->AlbumTitleJ[0];
        EditDiscName->SetText(japanese ? tracks->AlbumTitleJ : tracks->AlbumTitleE);
    }
    UpdateCompression(true);
    EnableControls(true);
}

// A disc put into the drive is read once the drive has stayed as it is for a
// second; after a copy or a cancelled read the drive must be empty first.
void TFormCopyDisc::TimerTimer(vcl::TObject*)
{
    // Reset and the update handler call this method directly with source_ null to clear the form,
    // so this test comes before the one for an enabled timer.
    if (!source_) {
        ClearSource();
        lastReady_ = -1;
        return;
    }
    // Skips the tick when the drive is in use elsewhere. Once the command is taken, each way out
    // below has to release it.
    if (!Timer->Enabled() || !TakeCommandBusy(true, Timer))
        return;
    Timer->SetTag(Timer->Tag() + 1);
    const int ready = source_->IsReady(0) ? 1 : 0;
    if (ready != lastReady_) {
        lastReady_ = ready;
        // A change restarts the wait: with a disc seen ready at 5000, a tick at 6000 is still too
        // early, because 1000 is not above 1000, and a tick at 6050 goes on.
        readyChanged_ = platform::GetTickCount();
    } else if (platform::GetTickCount() - readyChanged_ > kStableMs) {
        // Here there is nothing to read: the drive must first be emptied, has no disc, or its disc
        // is already in the table.
        if (waitingForChange_ || !ready || HaveTable()) {
            // The disc was taken out, so its details are dropped and the drive is flushed.
            if (!ready && HaveTable()) {
                ClearSource();
                FlushDrive(source_->Letter());
            }
            if (waitingForChange_ && !ready) {
                // The drive has been seen empty, so the next disc put in will be read.
                waitingForChange_ = false;
                FlushDrive(source_->Letter());
            }
        } else {
            EnableControls(false);
            const bool read = ReadSource();
            SetStatus(read ? 4 : 1);
            if (read && preselected_) {
                // The timer is stopped and the command released before StartCopy, so that the copy
                // does not find the drive held by this tick.
                Timer->SetEnabled(false);
                TakeCommandBusy(false, Timer);
                StartCopy();
                if (ModalResult() == vcl::mrNone)
                    SetModalResult(vcl::mrAbort);
                return;
            }
            EnableControls(true);
        }
    }
    TakeCommandBusy(false, Timer);
}
