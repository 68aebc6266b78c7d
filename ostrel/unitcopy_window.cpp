// TUnitCopy in the main window: the source panel (drive box, disc kind, volume name,
// totals), the destination panel's disc state, the status bar's next step, which
// commands are allowed, the source drive's choice, the CD-TEXT and the write settings
// dialog as a copy needs it.
#include "ostrel/unitcopy.h"

#include "forms/driveconfig_form.h"
#include "forms/keeper_drive.h"
#include "forms/keeper_icons.h"
#include "forms/statuswindow.h"
#include "forms/writerservices.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/signal.h"
#include "ostrel/formcdtextlist.h"
#include "ostrel/formconfig.h"
#include "ostrel/formcopyrecord.h"
#include "ostrel/formmain.h"
#include "ostrel/pictures.h"
#include "platform/msgbox.h"
#include "rvl/rvpath.h"
#include "rvl/rvstr.h"
#include "rvl/rvsys.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <algorithm>
#include <cmath>

namespace {

RVDrive* Recorder() { return CurrentDrive; }

bool IsAudio(const CDTRACK& t) { return (t.BlockMode & BLOCK_AUDIO) != 0; }

// -1 without a main window. NewDisc also takes -1 as the state with no usable disc, and no copy
// fits into it.
int FreeBlocks() { return FormMain ? FormMain->FreeBlocks : -1; }

// Bytes in units of K² (K the size unit), rounded up; the panel shows the whole part.
// Whole megabytes, rounded half up; a size above 0 but below one shows as 1, so that
// a track never reads as empty. The total is rounded from the sum of the bytes, so
// that it never runs past the parts.
int Megabytes(double bytes)
{
    const double unit = double(SizeUnit) * double(SizeUnit);
    if (bytes <= 0)
        return 0;
    // With a SizeUnit of 1024, 1,572,864 bytes are 1.5 units and show as 2, while 300,000 bytes
    // would round to 0 and are raised to 1.
    return std::max(1, int(bytes / unit + 0.5));
}

} // namespace

// The callbacks capture nothing and look up UnitCopy at each call, so they may outlive this
// controller. Once it is gone they answer with 1 for the error mode and null for the drive.
void TUnitCopy::ConnectServices()
{
    WriterServices& writer = Writer();
    writer.CopyControllerExists = [] { return UnitCopy != nullptr; };
    writer.GetReadErrorMode = [] { return UnitCopy ? UnitCopy->ReadErrorMode() : 1; };
    writer.SetReadErrorMode = [](int mode) { return UnitCopy ? UnitCopy->SetReadErrorMode(mode) : 1; };
    writer.CopySourceDrive = []() -> RVDrive* { return UnitCopy ? UnitCopy->SourceDrive : nullptr; };
    writer.OnTheFly = [] { return OnTheFlyMode != 0; };
    // Changes the mode alone. OnTheFlyPreference stays, so the next change of drive goes by the
    // preference again.
    writer.SetOnTheFly = [](bool on) { OnTheFlyMode = on; };
}

// Empties the track table and puts the panel back to its state without a source. The names of
// temporary images go with the table, so images must have been dropped before. It also runs from
// the constructor, when there is no source drive yet.
void TUnitCopy::ClearSourceInfo()
{
    NeedsSessionAtOnce = false;
    Tracks.Clear();
    if (FormMain) {
        TFormMain& m = *FormMain;
        for (TLabel* label : {m.LabelSrcData, m.LabelSrcData2, m.LabelSrcData3, m.LabelSrcAudio, m.LabelSrcAudio2,
                              m.LabelSrcAudio3, m.LabelSrcTotal, m.LabelSrcTotal2, m.LabelSrcTotal3})
            label->SetEnabled(false);
        m.PanelSrcVolume->SetCaption(LangText(152));
        // UpdateStatusBar recognises an empty panel by this very caption, so it must be set before
        // the call below.
        m.PanelSrcFormat->SetCaption(LangText(798));
        const std::pair<TLabel*, int> zeros[] = {{m.LabelSrcData2, 769},  {m.LabelSrcData3, 770},
                                                 {m.LabelSrcAudio2, 772}, {m.LabelSrcAudio3, 773},
                                                 {m.LabelSrcTotal2, 775}, {m.LabelSrcTotal3, 776}};
        for (const auto& [label, text] : zeros)
            label->SetCaption(LangTextF(text, 0));
        m.SetFileSystemText(LangText(511));
        m.ImageSrcDisc->SetPicture(QPixmap());
    }
    UpdateStatusBar();
    if (SourceDrive)
        RVRefreshRemovableDrives(SourceDrive->Letter());
    if (FormMain)
        FormMain->repaint();
}

// The totals, disc kind and volume name of the source read into the track table.
void TUnitCopy::ShowSourceInfo()
{
    int data = 0, audio = 0;
    double dataBytes = 0, audioBytes = 0;
    for (int k = 0; k < Tracks.Count(); ++k) {
        const CDTRACK& t = *Tracks.Item(k);
        // The block count becomes a double before the multiplication. 1,000,000 blocks of 2352
        // bytes are 2,352,000,000, which a 32-bit int cannot hold.
        const double bytes = double(t.Length + t.Pregap + t.GapAfter) * t.BlockSize;
        if (IsAudio(t)) {
            ++audio;
            audioBytes += bytes;
        } else {
            ++data;
            dataBytes += bytes;
        }
    }
    // The counts are stored before the test for a main window, so they are right without one too.
    DataTrackCount = data;
    AudioTrackCount = audio;
    if (!FormMain)
        return;
    TFormMain& m = *FormMain;
    const int dataSize = Megabytes(dataBytes);
    const int audioSize = Megabytes(audioBytes);
    for (TLabel* label : {m.LabelSrcData, m.LabelSrcData2, m.LabelSrcData3})
        label->SetEnabled(data > 0);
    for (TLabel* label : {m.LabelSrcAudio, m.LabelSrcAudio2, m.LabelSrcAudio3})
        label->SetEnabled(audio > 0);
    for (TLabel* label : {m.LabelSrcTotal, m.LabelSrcTotal2, m.LabelSrcTotal3})
        label->SetEnabled(data + audio > 0);
    m.LabelSrcData2->SetCaption(LangTextF(769, data));
    m.LabelSrcData3->SetCaption(LangTextF(770, dataSize));
    m.LabelSrcAudio2->SetCaption(LangTextF(772, audio));
    m.LabelSrcAudio3->SetCaption(LangTextF(773, audioSize));
    m.LabelSrcTotal2->SetCaption(LangTextF(775, data + audio));
    m.LabelSrcTotal3->SetCaption(LangTextF(776, Megabytes(dataBytes + audioBytes)));

    int format = 0, fileSystem = 0;
    switch (Tracks.DiscKind) {
    case DISC_KIND_AUDIO:
        format = 793;
        fileSystem = 517;
        LoadResourceBitmap(m.ImageSrcDisc, kPictureAudioDisc);
        break;
    case DISC_KIND_DATA:
        // Length is tested before the block mode, so a long disc gets text 790 even if its first
        // track is Mode 2.
        if (Tracks.TotalLength(0) > 450000)
            format = 790;
        else if (Tracks.Count() > 0 && (Tracks.Item(0)->BlockMode & BLOCK_MODE2))
            format = 789;
        else
            format = 788;
        fileSystem = 516;
        break;
    case DISC_KIND_MIXED: format = 794; fileSystem = 518; break;
    case DISC_KIND_CDEXTRA: format = 795; fileSystem = 519; break;
    case DISC_KIND_PHOTOCD: format = 796; fileSystem = 520; break;
    case DISC_KIND_VIDEOCD: format = 797; fileSystem = 521; break;
    }
    // A disc kind without a case above leaves format at 0, and the captions stay as they were.
    if (format) {
        m.PanelSrcFormat->SetCaption(LangText(format));
        m.SetFileSystemText(LangText(fileSystem));
    }
    // A general text goes in first and is replaced when the disc has a label that is not empty.
    // SourceVolumeName later reads this caption back, so a change here also affects the name of a
    // virtual disc.
    m.PanelSrcVolume->SetCaption(LangText(767));
    if (data > 0 && SourceDrive) {
        RVStr label;
        if (const char* name = SourceDrive->GetVolumeLabel(label); name && *name)
            m.PanelSrcVolume->SetCaption(name);
        if (!LoadDiscIcon(m.ImageSrcDisc, KeeperDriveOf(SourceDrive)))
            LoadResourceBitmap(m.ImageSrcDisc, kPictureDataDisc);
    }
}

// Picks the next step from the panel's own caption, the copy mode and DiscAccepted, so it has to
// run after these have changed. Without a source it asks for a drive or a disc. Otherwise the
// choice depends on whether the tracks are at hand, on the fly or as images, and on whether the
// blank disc is accepted.
void TUnitCopy::UpdateStatusBar()
{
    if (!FormMain)
        return;
    TFormMain& m = *FormMain;
    int text;
    if (m.PanelSrcFormat->Caption() == LangText(798))
        text = m.ComboBoxSrcDrive->ItemIndex() < 0 ? 799 : 800;
    else if (OnTheFlyMode || ImagesPresent)
        text = DiscAccepted ? 804 : 803;
    else
        text = DiscAccepted ? 802 : 801;
    m.StatusBar->SetSimpleText(LangText(text));
}

// Works out from the present state which commands are allowed. False locks them during an
// operation; the caller must call again with true afterwards, as SourceDriveClick and Refresh do.
void TUnitCopy::UpdateMenus(bool enabled)
{
    if (!FormMain)
        return;
    TFormMain& m = *FormMain;
    const bool tracks = Tracks.Count() > 0;
    const bool selected = m.ComboBoxSrcDrive->ItemIndex() >= 0;
    // The same comparison as in CheckCapacity, but without its question or its cutting of tracks,
    // so it can be made at each update.
    const bool fits = RequiredBlocks() < FreeBlocks();
    m.MenuEditCdText->SetEnabled(enabled && tracks && IsAudio(*Tracks.Item(0)));
    m.MenuEditSelectAll->SetEnabled(false);
    m.MenuLoadSrcMirel->SetEnabled(enabled && SourceDrive && SourceDrive->IsVirtualDrive() && selected &&
                                   FindMirelWindow() != nullptr);
    m.MenuRefresh->SetEnabled(enabled && selected);
    m.ComboBoxSrcDrive->SetEnabled(enabled);
    m.ComboBoxDstDrive->SetEnabled(enabled);
    // On the fly there is nothing to read into files, and writing needs only the track table.
    // Otherwise reading comes first, and writing waits for the images.
    if (OnTheFlyMode) {
        m.MenuTrackCopyToFile->SetEnabled(false);
        m.MenuWriteDisc->SetEnabled(enabled && DiscAccepted && tracks && fits);
    } else {
        m.MenuTrackCopyToFile->SetEnabled(enabled && tracks);
        m.MenuWriteDisc->SetEnabled(enabled && DiscAccepted && ImagesPresent && fits);
    }
    m.SpdBtnWrite->SetEnabled(m.MenuTrackCopyToFile->Enabled() && m.MenuWriteDisc->Enabled());
    // Once the recorder's own source disc is held in images, the drive need not be tested as a
    // source. The write button keeps the state set just above.
    if (SourceDrive == Recorder() && ImagesPresent)
        return;
    bool ready = true;
    if (OnTheFlyMode && SourceDrive) {
        const std::uint8_t flags = SourceDrive->TestReady(3);
        const std::uint32_t now = RVElapsedTicks();
        // The moment the drive goes from ready to not ready is noted once. If that is tick 5000,
        // the drive still counts as ready up to tick 6999, provided the 0x10 flag stays set.
        if (SourceReadyFlags == 0x20 && (flags & 0x10)) {
            SourceLeftTick = now;
            RVRefreshRemovableDrives(SourceDrive->Letter());
        }
        SourceReadyFlags = flags;
        // A drive looks not ready for a moment while the system reads its disc again.
        ready = (flags & 0x20) || ((flags & 0x10) && now - SourceLeftTick < 2000);
    }
    m.PopupMenuWrite2->SetEnabled(selected && DiscAccepted && ready && tracks && fits);
    // Replaces the button state set earlier: off the fly it is enough to have tracks, because the
    // button can then start with reading.
    m.SpdBtnWrite->SetEnabled((tracks && !OnTheFlyMode) || m.MenuWriteDisc->Enabled());
}

void TUnitCopy::NewDisc()
{
    if (FormMain)
        FormMain->EnableMainte(true);
    ShowSplashText(nullptr);
    int text;
    // StatusTick starts only for a blank disc, and Tick does nothing while it is 0. CheckCapacity
    // may ask the user here if the copy no longer fits a disc that was accepted before.
    if (FormMain && FormMain->BlankDisc) {
        StatusTick = RVElapsedTicks();
        text = 786;
        DiscAccepted = CheckCapacity();
    } else if (FreeBlocks() == -1) {
        StatusTick = 0;
        text = 780;
        DiscAccepted = false;
    } else {
        StatusTick = 0;
        text = 785;
        DiscAccepted = false;
    }
    if (FormMain)
        FormMain->PanelDstStatus->SetCaption(LangText(text));
    UpdateStatusBar();
}

// Replaces the plain blank-disc caption once more than 3000 ticks have passed. The caption then
// differs from text 786, so later calls return early until NewDisc sets it again.
void TUnitCopy::Tick()
{
    if (!FormMain || !StatusTick || RVElapsedTicks() - StatusTick <= 3000 ||
        FormMain->PanelDstStatus->Caption() != LangText(786))
        return;
    const int free = FreeBlocks();
    if (DiscAccepted)
        FormMain->PanelDstStatus->SetCaption(
            LangTextF(787, free / 512.0, (free + 74) / 4500, (free + 74) / 75 % 60));
    else
        FormMain->PanelDstStatus->SetCaption(LangText(785));
}

// A disc the source drive lost, got or changed since the copy's source was read: the
// source panel shows what is there now. Not for a source that is the recorder, whose
// disc gives way to the blank one as a step of the copy, nor once track images hold
// the copy.
void TUnitCopy::FollowSource()
{
    if (!FormMain || !SourceDrive || SourceDrive == Recorder() || ImagesPresent ||
        FormMain->ComboBoxSrcDrive->ItemIndex() < 0)
        return;
    const std::uint8_t flags = SourceDrive->TestReady(0);
    // Busy, or still becoming ready: the next look tells.
    if ((flags & DRIVE_BUSY) || !(flags & (DRIVE_READY | DRIVE_NO_MEDIUM)))
        return;
    const std::string now = (flags & DRIVE_READY) ? DiscIdentity(*SourceDrive) : std::string();
    // A disc that is ready but gives no identity cannot be compared yet, so the panel is left
    // alone until a later look.
    if (now == SourceIdentity || ((flags & DRIVE_READY) && now.empty()))
        return;
    if (now.empty()) {
        SourceIdentity.clear();
        ClearSourceInfo();
    } else {
        // Noted first: a disc that cannot be read is not read again at every look.
        SourceIdentity = now;
        // No question about images can come up here, because the method has already returned if
        // there are any.
        SourceDiscRequested(false);
    }
    FormMain->UpdateControls(true);
}

void TUnitCopy::SourceDriveClick()
{
    if (!FormMain)
        return;
    TFormMain& m = *FormMain;
    const int row = m.ComboBoxSrcDrive->ItemIndex();
    if (row < 0 || row >= int(SourceDrives.size()))
        return;
    // The commands are locked before WaitPumping, which lets messages through, so that no second
    // command starts in between.
    UpdateMenus(false);
    WaitPumping(1);
    RVDrive* drive = SourceDrives[std::size_t(row)];
    // The new drive is attached before the old one is let go. If that fails, the box returns to
    // the old row and the former source remains in use. A virtual drive needs no attaching.
    if (!drive->IsVirtualDrive() && !drive->Attach()) {
        m.ComboBoxSrcDrive->SetItemIndex(SourceIndex);
        ErrorBox(LangText(885));
        UpdateMenus(true);
        return;
    }
    SourceIndex = row;
    if (SourceDrive && SourceDrive != drive && SourceDrive != Recorder())
        SourceDrive->Detach();
    SourceDrive = drive;
    {
        // Made for the drive, the dialog applies its stored settings; Ctrl shows it.
        // A window of its own: the form stack disables the main window meanwhile.
        TFormDriveConfig config(nullptr, drive);
        if (RVIsKeyDown(VK_CONTROL))
            config.Execute();
        // Must be settled before the disc is read, because SourceDiscRequested decides by it
        // whether a long source has to be switched to on-the-fly.
        OnTheFlyMode = drive != Recorder() && OnTheFlyPreference;
        drive->LoadEject(TRAY_LOAD);
        SourceDiscRequested(true);
    }
    m.repaint();
    UpdateMenus(true);
}

// Reads as an automatic request, so a drive that is not ready gives an empty panel instead of the
// read dialog. The result is true even then.
bool TUnitCopy::Refresh()
{
    UpdateMenus(false);
    if (FormMain && FormMain->ComboBoxSrcDrive->ItemIndex() >= 0)
        SourceDiscRequested(false);
    UpdateMenus(true);
    return true;
}

void TUnitCopy::EditCdText()
{
    TFormCdTextList dialog(nullptr);
    // The tracks hold text of their own, so an accepted edit must be carried over to them.
    if (dialog.ExecuteForCdText(CdText))
        CdText.ToTracks(Tracks);
}

// Only a virtual recorder gets a name; for others the result is empty. A disc with data takes the
// caption of the source panel. An audio disc, or an empty caption, falls back on the English album
// title, or on the Japanese one if the system is Japanese and that title is filled in.
std::string TUnitCopy::SourceVolumeName() const
{
    RVDrive* recorder = Recorder();
    if (!recorder || !recorder->IsVirtualDrive())
        return {};
    std::string name;
    if (Tracks.DiscKind != DISC_KIND_AUDIO && FormMain)
        name = FormMain->PanelSrcVolume->Caption();
    if (name.empty()) {
        name = CdText.AlbumTitleE.CStr();
        if (RVIsJapaneseSystem() && !CdText.AlbumTitleJ.IsEmpty())
            name = CdText.AlbumTitleJ.CStr();
    }
    return name;
}

void TUnitCopy::DrivesRegistered() { FillSourceDrives(); }

bool TUnitCopy::ApplyConfig()
{
    if (!FormConfig)
        return false;
    TFormConfig& dialog = *FormConfig;
    const int wasOnTheFly = OnTheFlyMode;
    const int wasType = WriteType;
    const bool oneSession = Tracks.Sessions <= 1;
    // Types that do not suit the source are taken out of the dialog, and WriteType is moved off
    // them before it is selected. With one session, type 1 becomes 2. With two, type 2 becomes 1,
    // and then 0 outside custom mode unless the disc is a CD-Extra.
    if (!oneSession) {
        dialog.RemoveWriteType(2);
        if (WriteType == 2)
            WriteType = 1;
    }
    if (!CustomMode && Tracks.DiscKind != DISC_KIND_CDEXTRA) {
        dialog.RemoveWriteType(1);
        if (WriteType == 1)
            WriteType = oneSession ? 2 : 0;
    }
    dialog.SelectWriteType(WriteType);
    const bool oneDrive = DriveKeeper && DriveKeeper->Count() < 2;
    // On-the-fly is ruled out once images exist, with a single drive, or when the disc to be
    // copied is in the recorder.
    if (ImagesPresent || oneDrive || (Tracks.Count() > 0 && SourceDrive == Recorder())) {
        dialog.CheckBoxOnTheFly->SetChecked(false);
        dialog.CheckBoxOnTheFly->SetEnabled(false);
    }
    if (FormCopyRecord) {
        dialog.ComboBoxWriteType->SetEnabled(!NeedsSessionAtOnce && oneSession);
        dialog.CheckBoxOnTheFly->SetEnabled(false);
    }
    // Stands after the other tests so that it wins: a source this long is shown as on-the-fly
    // whatever they decided.
    if (Tracks.TotalLength(0) > 0x1FFFFF) {
        dialog.CheckBoxOnTheFly->SetChecked(true);
        dialog.CheckBoxOnTheFly->SetEnabled(false);
    }
    // Cleared first, so that afterwards it tells whether this run of the dialog changed something.
    // A change makes an earlier test write worthless.
    ProjectModified = false;
    const bool ok = dialog.Execute();
    // From here on the user's own choice holds, and WriteDisc no longer works out the defaults
    // again.
    if (ok)
        DefaultsApplied = false;
    if (ProjectModified)
        PreTestDone = false;
    RVDrive* recorder = Recorder();
    // The tracks call for session-at-once, so a change to type 0 is questioned. Answering No sets
    // type 2.
    if (wasType != 0 && WriteType == 0 && NeedsSessionAtOnce && recorder && recorder->SupportsSessionAtOnce() &&
        MsgBox(platform::MB_YESNO | platform::MB_ICONQUESTION, LangText(847)) == platform::IDNO)
        WriteType = 2;
    const bool audioDisc = Tracks.DiscKind == DISC_KIND_AUDIO;
    // For an audio disc these changes cost the images. If the user will not give them up, the
    // setting goes back to what it was.
    if (audioDisc && wasOnTheFly && !OnTheFlyMode && !ConfirmDiscardImages(845))
        OnTheFlyMode = 1;
    if (audioDisc && WriteType != wasType && !ConfirmDiscardImages(844))
        WriteType = wasType;
    UpdateMenus(true);
    // Stored last, so that the preference matches the mode left after the questions above.
    OnTheFlyPreference = OnTheFlyMode != 0;
    return ok;
}
