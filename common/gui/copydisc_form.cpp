/*
 * Copies the disc in a chosen CD drive to a named target in a folder. A timer polls the drive;
 * once a disc has settled, its track table is read through the progress form, which owns the
 * copier that the labels, the size estimate and the copy itself then use. haveTable_ tells whether
 * that table belongs to the disc now in the drive, and waitingForChange_ holds back reading until
 * the drive has been empty. With a preselected drive the controls stay locked and the copy starts
 * by itself after the read.
 */
#include "common/gui/copydisc_form.h"

#include "common/gui/copydisc2_form.h"
#include "common/gui/formstack2.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/utility.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "recording/copydisc.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <cstdio>

namespace {

// The folder the last copy went to, kept while the program runs.
std::string lastFolder;

constexpr unsigned kStableMs = 1000;

bool FolderExists(const std::string& path)
{
    // The failure value has to be ruled out first, since its bits include the directory bit.
    const platform::DWORD a = platform::GetFileAttributes(path);
    return a != platform::INVALID_FILE_ATTRIBUTES && (a & platform::FILE_ATTRIBUTE_DIRECTORY);
}

// One language text holds all the choices of a box, one per line. The first is selected, so a
// remembered choice has to be set after this call.
void FillFromText(vcl::TComboBox* box, int text)
{
    box->SetStyle(vcl::csDropDownList);
    box->Items().SetText(LangText(text));
    box->SetItemIndex(0);
}

} // namespace

TFormCopyDisc::TFormCopyDisc(QWidget* owner) : TForm(owner)
{
    SetName("FormCopyDisc");
    ComboBoxSrcDrive = new vcl::TComboBox(this, "ComboBoxSrcDrive");
    PanelVolumeName = new vcl::TPanel(this, "PanelVolumeName");
    LabelFormat = new vcl::TLabel(this, "LabelFormat");
    LabelData2 = new vcl::TLabel(this, "LabelData2");
    LabelData3 = new vcl::TLabel(this, "LabelData3");
    LabelAudio2 = new vcl::TLabel(this, "LabelAudio2");
    LabelAudio3 = new vcl::TLabel(this, "LabelAudio3");
    LabelTotal3 = new vcl::TLabel(this, "LabelTotal3");
    EditDiscName = new vcl::TEdit(this, "EditDiscName");
    EditDiscPath = new vcl::TEdit(this, "EditDiscPath");
    ComboBoxRaw = new vcl::TComboBox(this, "ComboBoxRaw");
    ComboBoxError = new vcl::TComboBox(this, "ComboBoxError");
    ComboBoxTest = new vcl::TComboBox(this, "ComboBoxTest");
    ComboBoxCompData = new vcl::TComboBox(this, "ComboBoxCompData");
    ComboBoxCompAudio = new vcl::TComboBox(this, "ComboBoxCompAudio");
    ButtonStart = new vcl::TButton(this, "ButtonStart");
    StatusBar = new vcl::TStatusBar(this, "StatusBar");
    Timer = new vcl::TTimer(this, "Timer");
    ComboBoxSrcDrive->OnChange = [this](vcl::TObject* s) { MenuOpeUpdateSrcClick(s); };
    ButtonStart->OnClick = [this](vcl::TObject* s) { MenuOpeStartClick(s); };
    Timer->OnTimer = [this](vcl::TObject* s) { TimerTimer(s); };
    EditDiscName->OnChange = [this](vcl::TObject*) { EnableControls(true); };
    EditDiscPath->OnChange = [this](vcl::TObject*) { EnableControls(true); };
    // Set last, once every control exists, because FormCreate fills and places them all.
    OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
    DoCreate();
}

TFormCopyDisc::~TFormCopyDisc()
{
    DoDestroy();
    // The edits and boxes are read here while they still exist; the base class takes its children
    // down after this body.
    lastFolder = EditDiscPath->Text();
    WriteSettingInt("DataCompressLevel", ComboBoxCompData->ItemIndex());
    WriteSettingInt("AudioCompressLevel", ComboBoxCompAudio->ItemIndex());
    delete progress_;
}

void TFormCopyDisc::FormCreate(vcl::TObject*)
{
    // Made before anything calls ClearSource, which looks for its copier. It has no owner, so the
    // destructor deletes it.
    progress_ = new TFormCopyDisc2(nullptr);
    SetCaption(LangText(557));
    ButtonStart->SetCaption(LangText(605));
    FillFromText(ComboBoxRaw, 600);
    FillFromText(ComboBoxError, 602);
    FillFromText(ComboBoxTest, 604);
    FillFromText(ComboBoxCompData, 597);
    FillFromText(ComboBoxCompAudio, 599);
    ComboBoxCompData->SetItemIndex(ReadSettingInt("DataCompressLevel", 0));
    ComboBoxCompAudio->SetItemIndex(ReadSettingInt("AudioCompressLevel", 0));
    ComboBoxSrcDrive->SetStyle(vcl::csDropDownList);
    EditDiscPath->SetText(lastFolder);
    Timer->SetInterval(500);
    SetClientSize(420, 300);
    ComboBoxSrcDrive->SetBounds(12, 12, 396, 22);
    PanelVolumeName->SetBounds(12, 40, 396, 22);
    LabelFormat->SetBounds(12, 66, 396, 16);
    LabelData2->SetBounds(12, 86, 120, 16);
    LabelData3->SetBounds(140, 86, 120, 16);
    LabelAudio2->SetBounds(12, 104, 120, 16);
    LabelAudio3->SetBounds(140, 104, 120, 16);
    LabelTotal3->SetBounds(140, 122, 120, 16);
    EditDiscName->SetBounds(12, 146, 396, 22);
    EditDiscPath->SetBounds(12, 172, 396, 22);
    ComboBoxRaw->SetBounds(12, 202, 190, 22);
    ComboBoxError->SetBounds(218, 202, 190, 22);
    ComboBoxTest->SetBounds(12, 230, 190, 22);
    ComboBoxCompData->SetBounds(218, 230, 92, 22);
    ComboBoxCompAudio->SetBounds(316, 230, 92, 22);
    ButtonStart->SetBounds(328, 262, 80, 26);
    FillDrives();
    ClearSource();
}

// Fills the box and drives_ in step, so that an item's index is also the index of its drive;
// whatever skips a drive must skip it in both. Virtual drives are offered in development mode
// only. False means that there is nothing to choose.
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
        std::snprintf(item, sizeof item, "%c: %s", d->Letter(), d->DisplayName.c_str());
        std::string text = item;
        if (CustomMode) {
            // Three numbers of three bits, each in its own hex digit: a DeviceId of 0x123 shows as
            // (1.2.3).
            std::snprintf(item, sizeof item, "(%d.%d.%d)", d->DeviceId >> 8 & 7, d->DeviceId >> 4 & 7, d->DeviceId & 7);
            text += item;
        }
        ComboBoxSrcDrive->Items().Add(text);
        drives_.push_back(d);
    }
    return !drives_.empty();
}

// Runs the dialog for one drive: 0 leaves the choice to the user, '?' takes the first drive with a
// disc ready, and a letter takes the item that starts with it. Without a match it returns mrNone
// and shows nothing. A preselected_ other than 0 locks the controls and makes TimerTimer start the
// copy.
int TFormCopyDisc::ExecuteForDrive(int letter)
{
    preselected_ = letter;
    waitingForChange_ = false;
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
        // Replaces '?' by the letter of the drive found.
        preselected_ = ComboBoxSrcDrive->Items()[found][0];
    }
    MenuOpeUpdateSrcClick(this);
    EnableControls(true);
    return ShowModalStacked(this);
}

void TFormCopyDisc::MenuOpeUpdateSrcClick(vcl::TObject*)
{
    const int index = ComboBoxSrcDrive->ItemIndex();
    ClearSource();
    source_ = index >= 0 && index < static_cast<int>(drives_.size()) ? drives_[index] : nullptr;
    if (source_)
        source_->LoadEject(TRAY_LOAD);
    waitingForChange_ = false;
    // Neither 0 nor 1, so the first tick counts as a change and starts the settling time anew for
    // this drive.
    lastReady_ = -1;
    Timer->SetEnabled(source_ != nullptr);
}

void TFormCopyDisc::SetStatus(int status)
{
    static const int texts[] = {152, 606, 607, 152, 608, 609, 610};
    // The status is the index into the table: 4 shows text 608. Anything outside 1 to 6 falls back
    // to text 152.
    StatusBar->SetSimpleText(LangText(status >= 1 && status <= 6 ? texts[status] : 152));
}

void TFormCopyDisc::ClearSource()
{
    // Cleared before the calls below, which blank the labels and disable the start button because
    // of it.
    haveTable_ = false;
    // In custom mode a name the user typed survives a change of disc.
    if (!CustomMode || !EditDiscName->Modified())
        EditDiscName->SetText(LangText(152));
    UpdateSourceInfo();
    SetStatus(1);
    EnableControls(true);
}

// Reads the track table of the disc into the copier of progress_ and shows it. ClearSource runs
// first, so a drive that is not ready leaves no details of an earlier disc behind.
bool TFormCopyDisc::ReadSource()
{
    ClearSource();
    if (!source_ || !source_->IsReady(0))
        return false;
    SetStatus(2);
    EnableControls(false);
    haveTable_ = progress_->ExecuteRead(source_);
    // A failed or cancelled read is not tried again on the same disc; the timer waits until the
    // drive has been empty.
    if (!haveTable_)
        waitingForChange_ = true;
    SetStatus(haveTable_ ? 4 : 1);
    UpdateSourceInfo();
    EnableControls(true);
    return haveTable_;
}

void TFormCopyDisc::UpdateSourceInfo()
{
    const RVDiscCopy* copier = progress_ ? progress_->Copier() : nullptr;
    if (!haveTable_ || !copier) {
        PanelVolumeName->SetCaption(LangText(152));
        LabelFormat->SetCaption(LangText(152));
        for (vcl::TLabel* l : {LabelData2, LabelData3, LabelAudio2, LabelAudio3, LabelTotal3})
            l->SetCaption({});
        return;
    }
    const CDTRACKS& tracks = copier->Tracks;
    const std::uint64_t dataBytes = TrackBytes(tracks, false);
    const std::uint64_t audioBytes = TrackBytes(tracks, true);
    LabelData2->SetCaption(LangTextF(572, tracks.DataTracks));
    LabelData3->SetCaption(LangTextF(573, MBytes(dataBytes)));
    LabelAudio2->SetCaption(LangTextF(575, tracks.AudioTracks));
    LabelAudio3->SetCaption(LangTextF(576, MBytes(audioBytes)));
    LabelTotal3->SetCaption(LangTextF(579, MBytes(dataBytes + audioBytes)));
    // The count is tested first, as a table without tracks has no item 0.
    const bool mode2 = tracks.Count() && (tracks.Item(0)->BlockMode & BLOCK_MODE2);
    LabelFormat->SetCaption(LangText(DiscKindText(tracks.DiscKind, tracks.TotalLength(0) > 450000, mode2)));
    PanelVolumeName->SetCaption(LangText(616));
    // A disc of 360000 blocks or more has no place for the block table.
    ComboBoxCompData->SetEnabled((tracks.DiscKind & DISC_KIND_DATA) && tracks.TotalLength(0) <= 359999);
    ComboBoxCompAudio->SetEnabled(tracks.DiscKind & DISC_KIND_AUDIO);
    // The disc's own volume name is only a suggestion and does not replace a name already there.
    if (EditDiscName->Text().empty() && tracks.VolumeName[0])
        EditDiscName->SetText(tracks.VolumeName);
}

// Start needs a table that was read, an existing folder and a name, which is why both edits call
// this on every change. With a preselected drive everything here stays disabled even when on is
// true; TimerTimer then calls the start handler directly.
void TFormCopyDisc::EnableControls(bool on)
{
    const bool free = on && !preselected_;
    ButtonStart->SetEnabled(free && haveTable_ && FolderExists(EditDiscPath->Text()) && !EditDiscName->Text().empty());
    ComboBoxSrcDrive->SetEnabled(free);
    EditDiscName->SetEnabled(free);
    EditDiscPath->SetEnabled(free);
}

bool TFormCopyDisc::IsTargetTaken() const
{
    const std::string target = EditDiscPath->Text() + "\\" + EditDiscName->Text();
    // Anything of that name counts as taken, a folder as well as a file.
    return platform::GetFileAttributes(target) != platform::INVALID_FILE_ATTRIBUTES;
}

// The second choice of the error box gives 4, or 8 with the test on; the third adds 64 to either,
// giving 68 or 72. The first choice gives 1 and ignores the test.
int TFormCopyDisc::ErrorMode() const
{
    const bool test = ComboBoxTest->ItemIndex() > 0;
    switch (ComboBoxError->ItemIndex()) {
    case 1: return test ? 8 : 4;
    case 2: return test ? 72 : 68;
    default: return 1;
    }
}

// Estimates the space for the copy in units of 1048576 bytes, each track rounded up by itself.
// 300000 audio blocks of 2352 bytes make 705600000 bytes, counted as 673, or as 68 with a divisor
// of 10. Data tracks count in full even when data compression is chosen.
double TFormCopyDisc::NeededMBytes() const
{
    const RVDiscCopy* copier = progress_->Copier();
    if (!copier)
        return 0;
    const int raw = ComboBoxRaw->ItemIndex() > 0 ? 2352 : 0;
    const int items = ComboBoxCompAudio->Items().Count();
    const int index = std::max(ComboBoxCompAudio->ItemIndex(), 0);
    static const int divisors[] = {1, 10, 2, 3, 4};
    // With more than four choices the divisor comes from the table, so index 1 divides by 10 and
    // index 2 by 2. A shorter list divides by index + 1. The result is at least 1, as index is not
    // negative.
    const int r = items > 4 && index < 5 ? divisors[index] : index + 1;
    double needed = 0;
    for (int i = 0; i < copier->Tracks.Count(); ++i) {
        const CDTRACK& t = *copier->Tracks.Item(i);
        // A raw copy counts 2048-byte blocks as 2352; blocks that are already larger keep their
        // size.
        std::uint64_t bytes = static_cast<std::uint64_t>(t.Length + t.GapAfter) * static_cast<std::uint64_t>(std::max(t.BlockSize, raw));
        if (t.BlockMode & BLOCK_AUDIO)
            bytes /= static_cast<std::uint64_t>(r);
        needed += static_cast<double>((bytes + (1u << 20) - 1) >> 20);
    }
    return needed;
}

// Checks the target name, the size limit and the free space in that order, before anything is
// changed, so that each refusal leaves the form as it was. It relies on a table having been read,
// since it uses the copier and its first track.
void TFormCopyDisc::MenuOpeStartClick(vcl::TObject*)
{
    if (IsTargetTaken()) {
        ErrorBox(LangTextF(653, EditDiscName->Text().c_str()));
        return;
    }
    std::string folder = EditDiscPath->Text();
    const std::uint32_t free = GetFreeMBytes(folder.c_str());
    const double needed = NeededMBytes();
    RVDiscCopy* copier = progress_->Copier();
    const bool oneTrackOrMode1 = copier->Tracks.Count() == 1 || copier->Tracks.Item(0)->BlockMode == BLOCK_MODE1;
    if (needed > (oneTrackOrMode1 ? 131072 : 4090)) {
        ErrorBox(LangText(134));
        return;
    }
    if (needed > free) {
        ErrorBox(LangTextF(655, needed / 1024));
        return;
    }
    const int reserve = ReadSettingInt("SizeLimitMBytes", 0);
    // needed is no more than free at this point, so a reserve of 0 never asks. The subtraction is
    // done in double and cannot wrap.
    if (free - needed < reserve &&
        MsgBox(vcl::MB_YESNO | vcl::MB_ICONEXCLAMATION, LangTextF(654, reserve / 1024.0)) != vcl::IDYES)
        return;
    // "X:\" becomes "X:", so that the name follows one backslash.
    if (folder.size() == 3 && folder[1] == ':' && folder[2] == '\\')
        folder.resize(2);
    EnableControls(false);
    // No tick may clear the table or begin a read while the copier is at work.
    Timer->SetEnabled(false);
    SetStatus(5);
    copier->RawBlockSize = ComboBoxRaw->ItemIndex() > 0 ? 2352 : 0;
    copier->ErrorMode = static_cast<std::uint8_t>(ErrorMode());
    copier->DataCompression = ComboBoxCompData->ItemIndex() > 0;
    // The copier gets the index of the choice, not the divisor that NeededMBytes derives from it.
    copier->AudioFactor = std::max(ComboBoxCompAudio->ItemIndex(), 0);
    const bool copied = progress_->ExecuteCopy(folder + "\\" + EditDiscName->Text());
    EnableControls(true);
    // The user wants to copy another disc: the form stays open and waits for this one to be taken
    // out.
    if (copied && progress_->ModalResult() == TFormCopyDisc2::mrMore) {
        ClearSource();
        waitingForChange_ = true;
    } else if (copied) {
        SetModalResult(vcl::mrOk);
    } else {
        // The table is still valid after a failed copy, so the user can start again without a new
        // read.
        SetStatus(4);
    }
    Timer->SetEnabled(true);
}

// A disc put into the drive is read once the drive has stayed as it is for a
// second; after a copy or a cancelled read the drive must be empty first.
void TFormCopyDisc::TimerTimer(vcl::TObject*)
{
    if (!source_) {
        ClearSource();
        lastReady_ = -1;
        return;
    }
    const int ready = source_->IsReady(0) ? 1 : 0;
    if (ready != lastReady_) {
        lastReady_ = ready;
        readyChanged_ = platform::GetTickCount();
        return;
    }
    // Any change restarts this wait, so a drive that flickers while spinning up is not read too
    // early.
    if (platform::GetTickCount() - readyChanged_ <= kStableMs)
        return;
    if (waitingForChange_ || !ready || haveTable_) {
        // The disc was taken out: its table no longer holds, and the drive is flushed.
        if (!ready && haveTable_) {
            ClearSource();
            FlushDrive(source_->Letter());
        }
        // The drive has been seen empty, so the next disc that settles may be read.
        if (waitingForChange_ && !ready)
            waitingForChange_ = false;
        return;
    }
    EnableControls(false);
    if (ReadSource() && preselected_) {
        Timer->SetEnabled(false);
        MenuOpeStartClick(this);
        // Nobody can press start in a locked form, so a copy that was refused, failed or ended
        // with a wish for more closes it with mrAbort.
        if (ModalResult() == vcl::mrNone)
            SetModalResult(vcl::mrAbort);
        return;
    }
    EnableControls(true);
}
