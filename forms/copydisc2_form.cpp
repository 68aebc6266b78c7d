/*
 * Drives one RVDiscCopy through reading, copying and the final summary, using a single form with
 * three layouts. ExecuteRead fills the copier's track table and icon, ExecuteCopy then writes the
 * folder, and ShowResult loads the new disc back from that folder to describe it. During both long
 * steps the copier calls a Progress function that updates the labels, pumps messages and returns
 * false once CancelAsked sees a cancel. The copier and its table outlive each step, so the caller
 * can read the tracks and set options between them. The free functions at the top turn kinds and
 * sizes into text numbers and megabytes.
 */
#include "forms/copydisc2_form.h"

#include "forms/formstack2.h"
#include "forms/keeper_drive.h"
#include "forms/keeper_icons.h"
#include "forms/resources.h"
#include "forms/selecticon_form.h"
#include "common/keeper.h"
#include "common/rvlog2.h"
#include "disc/logdumps.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "platform/clock.h"
#include "recording/copydisc.h"
#include "scsi/drives.h"
#include "virtual/Vdcls.h"
#include "virtual/vd_paths.h"

#include <QFont>
#include <algorithm>

// Adding 2^20 - 1 before the shift rounds up: 0 bytes give 0, 1 byte gives 1, 1048576 give 1 and
// 1048577 give 2.
int MBytes(std::uint64_t bytes) { return static_cast<int>((bytes + (1u << 20) - 1) >> 20); }

// Length, gap and tail are counted in blocks and multiplied by the track's own block size. A track
// of 1000 + 150 + 2 blocks at 2352 bytes adds 1152 * 2352 = 2709504 bytes, which MBytes shows as
// 3.
std::uint64_t TrackBytes(const CDTRACKS& tracks, bool audio)
{
    std::uint64_t bytes = 0;
    for (int i = 0; i < tracks.Count(); ++i) {
        const CDTRACK& t = *tracks.Item(i);
        if (((t.BlockMode & BLOCK_AUDIO) != 0) == audio)
            bytes += static_cast<std::uint64_t>(t.Length + t.Pregap + t.UnreadableTail) * static_cast<std::uint64_t>(t.BlockSize);
    }
    return bytes;
}

int DiscKindText(std::int32_t kind, bool large, bool mode2)
{
    switch (kind) {
    case DISC_KIND_AUDIO: return 624;
    // Large is tested before mode2, so a large mode 2 disc gets 619, not 618. Both flags matter
    // for DISC_KIND_DATA alone.
    case DISC_KIND_DATA: return large ? 619 : mode2 ? 618 : 617;
    case DISC_KIND_MIXED: return 622;
    case DISC_KIND_CDEXTRA: return 623;
    case DISC_KIND_PHOTOCD: return 625;
    case DISC_KIND_VIDEOCD: return 626;
    default: return 152;
    }
}

// Kinds 6 and 7 share a text, and a kind outside 2 to 8 falls back to 702.
int FileKindText(int kind)
{
    switch (kind) {
    case 2: return 705;
    case 3: return 708;
    case 4: return 703;
    case 5: return 704;
    case 6:
    case 7: return 706;
    case 8: return 707;
    default: return 702;
    }
}

TFormCopyDisc2::TFormCopyDisc2(QWidget* owner) : TForm(owner)
{
    SetName("FormCopyDisc2");
    copier_ = std::make_unique<RVDiscCopy>(nullptr);
    Label1 = new vcl::TLabel(this, "Label1");
    Label2 = new vcl::TLabel(this, "Label2");
    Label3 = new vcl::TLabel(this, "Label3");
    Label4 = new vcl::TLabel(this, "Label4");
    ProgressBar = new vcl::TProgressBar(this, "ProgressBar");
    ButtonCancel = new vcl::TButton(this, "ButtonCancel");
    ButtonMore = new vcl::TButton(this, "ButtonMore");
    ButtonExit = new vcl::TButton(this, "ButtonExit");
    PanelFinish = new vcl::TPanel(this, "PanelFinish");
    // From here on the summary labels are children of PanelFinish, so SetLayout shows or hides
    // them together by switching the panel.
    LabelName = new vcl::TLabel(PanelFinish, "LabelName");
    LabelTitle = new vcl::TLabel(PanelFinish, "LabelTitle");
    PanelFormat = new vcl::TPanel(PanelFinish, "PanelFormat");
    Label00 = new vcl::TLabel(PanelFinish, "Label00");
    Label10 = new vcl::TLabel(PanelFinish, "Label10");
    Label20 = new vcl::TLabel(PanelFinish, "Label20");
    Label21 = new vcl::TLabel(PanelFinish, "Label21");
    Label01 = new vcl::TLabel(PanelFinish, "Label01");
    Label02 = new vcl::TLabel(PanelFinish, "Label02");
    Label11 = new vcl::TLabel(PanelFinish, "Label11");
    Label12 = new vcl::TLabel(PanelFinish, "Label12");
    Label22 = new vcl::TLabel(PanelFinish, "Label22");
    ButtonCancel->SetModalResult(vcl::mrCancel);
    ButtonMore->SetModalResult(mrMore);
    ButtonExit->SetModalResult(vcl::mrOk);
    // Assigned after the controls exist and before DoCreate, because FormCreate sets captions and
    // fonts on them.
    OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
    DoCreate();
}

TFormCopyDisc2::~TFormCopyDisc2()
{
    DoDestroy();
}

void TFormCopyDisc2::FormCreate(vcl::TObject*)
{
    if (vcl::Application && vcl::Application->MainForm())
        SetIcon(vcl::Application->MainForm()->windowIcon());
    SetBorderStyle(vcl::bsDialog);
    SetPosition(vcl::poScreenCenter);
    SetCaption(LangText(557));
    LabelTitle->SetCaption(LangText(639));
    ButtonMore->SetCaption(LangText(649));
    ButtonCancel->SetCaption(LangText(650));
    ButtonExit->SetCaption(LangText(651));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    ProgressBar->SetMin(0);
    ProgressBar->SetMax(100);
}

// Switches the visible controls and the window size together. Layouts 0 and 1 share their bounds
// and differ in Label3, which is shown while copying. Layout 2 swaps Cancel for More and Exit.
void TFormCopyDisc2::SetLayout(int layout)
{
    const bool result = layout == 2;
    PanelFinish->SetVisible(result);
    for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{Label1, Label2, Label4, ProgressBar})
        c->SetVisible(!result);
    Label3->SetVisible(layout == 1);
    ButtonCancel->SetVisible(!result);
    ButtonMore->SetVisible(result);
    ButtonExit->SetVisible(result);
    if (result) {
        SetClientSize(350, 236);
        PanelFinish->SetBounds(0, 0, 350, 172);
        LabelName->SetBounds(16, 8, 320, 18);
        LabelTitle->SetBounds(16, 30, 320, 18);
        PanelFormat->SetBounds(16, 52, 318, 22);
        Label00->SetBounds(16, 82, 110, 18);
        Label01->SetBounds(128, 82, 100, 18);
        Label02->SetBounds(232, 82, 100, 18);
        Label10->SetBounds(16, 104, 110, 18);
        Label11->SetBounds(128, 104, 100, 18);
        Label12->SetBounds(232, 104, 100, 18);
        Label20->SetBounds(16, 130, 110, 18);
        Label21->SetBounds(128, 130, 100, 18);
        Label22->SetBounds(232, 130, 100, 18);
        ButtonMore->SetBounds(150, 180, 90, 24);
        ButtonExit->SetBounds(248, 180, 90, 24);
    } else {
        SetClientSize(303, 148);
        Label1->SetBounds(12, 8, 280, 18);
        Label2->SetBounds(12, 30, 280, 18);
        Label3->SetBounds(12, 50, 280, 18);
        ProgressBar->SetBounds(12, 72, 279, 14);
        Label4->SetBounds(12, 96, 120, 18);
        ButtonCancel->SetBounds(212, 96, 80, 24);
    }
}

void TFormCopyDisc2::SetDrive(RVDrive* drive) { copier_->SetDrive(drive); }

// With count 5, index 0 gives factor 0, index 1 gives WMA with factor 0, and index 4 gives factor
// 3. With count 4, index 3 gives factor 3 directly. The max keeps an index of -1, no selection, at
// factor 0.
void TFormCopyDisc2::SetAudioChoice(int index, int count)
{
    copier_->WmaMode = count >= 5 && index == 1;
    copier_->AudioFactor = count >= 5 ? std::max(index - 1, 0) : std::max(index, 0);
}

bool TFormCopyDisc2::ExecuteRead(RVDrive* drive)
{
    if (drive != copier_->Drive())
        copier_->SetDrive(drive);
    cancelled_ = false;
    Label1->SetCaption(LangText(630));
    Label2->SetCaption(LangTextF(631, 0, 0));
    Label4->SetCaption(LangTextF(632, 0));
    ProgressBar->SetPosition(0);
    SetLayout(0);
    ButtonCancel->SetEnabled(true);
    // Cleared before reading starts, since CancelAsked would take an old mrCancel for a new one.
    SetModalResult(vcl::mrNone);
    copier_->Progress = [this](std::int32_t done, std::int32_t total) {
        // The product is formed in 64 bits because done * 100 leaves the 32-bit range once done
        // passes 21474836. A total of 0 counts as 0 percent instead of dividing by it.
        const int percent = total > 0 ? static_cast<int>(static_cast<long long>(done) * 100 / total) : 0;
        Label2->SetCaption(LangTextF(631, done, total));
        Label4->SetCaption(LangTextF(632, percent));
        ProgressBar->SetPosition(percent);
        WaitPumping(1);
        return !CancelAsked();
    };
    Show();
    // ReadFailed runs only when ReadContents fails, and it returns false, so ok stays false while
    // the message and cancelled_ are dealt with.
    const bool ok = copier_->ReadContents() || ReadFailed();
    // The function captures this form and belongs to the reading step; ExecuteCopy installs its
    // own.
    copier_->Progress = nullptr;
    // A read that succeeds but finds no tracks still makes the method return false, without a
    // picture or a message.
    const int n = copier_->Tracks.Count();
    if (ok && n > 0) {
        // An audio disc has the audio picture; a disc with data its own icon, else
        // the data picture.
        if (copier_->Tracks.DiscKind == DISC_KIND_AUDIO)
            TakePicture(75);
        else if (!TakeDiscIcon(drive))
            TakePicture(76);
        Label2->SetCaption(LangTextF(631, n, n));
        Label4->SetCaption(LangTextF(632, 100));
        ProgressBar->SetPosition(100);
        // Keeps the finished state on screen for about a second before the window is hidden, with
        // messages still handled.
        WaitPumping(1000);
        if (TheLog) {
            TheLog->Print("%s(%d):ReadDiscContents.\n", "copydisc2_form", __LINE__);
            DumpTrackList(*TheLog, copier_->Tracks);
        }
    }
    Hide();
    return ok && n > 0;
}

// Cancel in the dialog, or the program ending, stops the step under way.
bool TFormCopyDisc2::CancelAsked()
{
    if (ModalResult() != vcl::mrCancel && !(vcl::Application && vcl::Application->Terminated()))
        return false;
    // The copier stops when its callback returns, not at the click itself, so the button is greyed
    // to show that the cancel was taken.
    ButtonCancel->SetEnabled(false);
    return true;
}

// The reason the table could not be read, shown; a cancel is not.
bool TFormCopyDisc2::ReadFailed()
{
    // ErrorText -1 stands for a cancel and a positive value is a text number to show. With 0
    // nothing is shown and cancelled_ stays false.
    cancelled_ = copier_->ErrorText == -1;
    if (copier_->ErrorText > 0)
        ErrorBox(LangText(copier_->ErrorText));
    return false;
}

// Tries the number as a bitmap resource first, then as an icon drawn at 32 by 32. If neither gives
// a picture, the copier gets an empty icon instead of the one from an earlier disc.
void TFormCopyDisc2::TakePicture(int resource)
{
    picture_ = QPixmap();
    if (!LoadResourceBitmap(resource, picture_))
        picture_ = LoadResourceIcon(resource).pixmap(32, 32);
    copier_->Icon = picture_.isNull() ? std::vector<std::uint8_t>() : IconFileBytes(QIcon(picture_));
}

// On false, neither picture_ nor the copier's icon has been touched, so ExecuteRead can fall back
// to TakePicture.
bool TFormCopyDisc2::TakeDiscIcon(RVDrive* drive)
{
    vcl::TImage icon(nullptr);
    if (!LoadDiscIcon(&icon, KeeperDriveOf(drive)) || icon.pixmap().isNull())
        return false;
    picture_ = icon.pixmap();
    copier_->Icon = IconFileBytes(QIcon(picture_));
    return true;
}

bool TFormCopyDisc2::ShowProgress(int done, int total)
{
    const int percent = total > 0 ? static_cast<int>(static_cast<long long>(done) * 100 / total) : 0;
    ProgressBar->SetPosition(percent);
    Label4->SetCaption(LangTextF(636, percent));
    const RVDiscCopy& c = *copier_;
    Label2->SetCaption(LangTextF(634, c.CurrentTrack, c.Tracks.Count(), c.TrackBlocksDone, c.TrackBlocks));
    // Label3 has room for one message: converting comes first, then the number of retries, and
    // otherwise the time left.
    if (c.Converting) {
        Label3->SetCaption(LangText(638));
    } else if (c.Retries > 0) {
        Label3->SetCaption(LangTextF(637, c.Retries));
    } else {
        const double elapsed = (platform::GetTickCount() - startTick_) / 1000.0;
        // Assumes the rest runs at the average speed so far: 30 seconds for 1000 of 4000 blocks
        // give 30 * 4000 / 1000 - 30 = 90 seconds left. Before the first block is done there is no
        // speed, and 0 is used.
        const double left = done > 0 ? elapsed * total / done - elapsed : 0;
        // The text takes minutes, so 90 seconds become 1.5. Below 6 seconds the value stays at 0.1
        // and never reaches zero.
        Label3->SetCaption(LangTextF(635, left >= 6 ? left / 60 : 0.1));
    }
    WaitPumping(100);
    return !CancelAsked();
}

bool TFormCopyDisc2::ExecuteCopy(const std::string& folder)
{
    if (!copier_)
        return false;
    Label1->SetCaption(LangText(633));
    Label2->SetCaption(LangTextF(634, 0, 0, 0, 0));
    Label3->SetCaption(LangText(152));
    Label4->SetCaption(LangTextF(636, 0));
    ProgressBar->SetPosition(0);
    SetLayout(1);
    ButtonCancel->SetEnabled(true);
    SetModalResult(vcl::mrNone);
    // The start of the time that ShowProgress measures, so it is taken right before the copy and
    // not when the form is made.
    startTick_ = platform::GetTickCount();
    copier_->Progress = [this](std::int32_t done, std::int32_t total) { return ShowProgress(done, total); };
    Show();
    const bool ok = copier_->Copy(folder);
    // The same form is shown again below as a modal dialog, so its modeless showing has to end
    // first.
    Hide();
    copier_->Progress = nullptr;
    if (!ok) {
        ShowFailure();
        return false;
    }
    ShowResult(folder);
    // More and Exit both count as success here; the caller tells them apart by ModalResult.
    return ShowModalStacked(this) != vcl::mrCancel;
}

// A cancelled copy leaves a value that is not positive and ends without a message. ErrorArgument
// fills the placeholder of the text, if it has one.
void TFormCopyDisc2::ShowFailure()
{
    const RVDiscCopy& c = *copier_;
    if (c.ErrorText <= 0)
        return;
    ErrorBox(LangTextF(c.ErrorText, c.ErrorArgument.c_str()));
}

void TFormCopyDisc2::ShowResult(const std::string& folder)
{
    SetLayout(2);
    // Takes the part after the last backslash: "D:\Discs\Music" gives "Music". Without a backslash
    // find_last_of returns npos, npos + 1 wraps to 0, and the whole string is used.
    LabelName->SetCaption(folder.substr(folder.find_last_of('\\') + 1));
    // The file summary is tried first and reports whether it applies. It also returns false when
    // the disc cannot be loaded, and the track summary then shows its neutral texts.
    if (!ShowFileDiscResult(folder))
        ShowTrackDiscResult(folder);
    ButtonExit->SetFocus();
}

// Any other disc: its kind, its data and audio tracks and their sizes, and how far
// compression brought it.
void TFormCopyDisc2::ShowTrackDiscResult(const std::string& folder)
{
    // Reset up front because the early return below, and an OldCompressed value out of range,
    // leave labels as they are.
    for (vcl::TLabel* label : {Label01, Label02, Label11, Label12, Label20, Label21, Label22})
        label->SetCaption(LangText(152));
    std::string host;
    RVQuarn disc;
    if (!vdpaths::HostForm(folder, host) || !disc.Load(host)) {
        PanelFormat->SetCaption(LangText(152));
        return;
    }
    int dataTracks = 0, audioTracks = 0;
    // The second bound keeps the index inside Tracks even when TrackCount is larger than the
    // array.
    for (int i = 0; i < disc.TrackCount && i < MIREL_MAX_TRACKS; ++i)
        ++((disc.Tracks[i].Mode & BLOCK_AUDIO) ? audioTracks : dataTracks);
    // The first track alone decides mode 2, and the count is tested first because a disc may have
    // no tracks.
    const bool mode2 = disc.TrackCount > 0 && (disc.Tracks[0].Mode & BLOCK_MODE2);
    const std::int32_t kind = disc.GetCdType();
    PanelFormat->SetCaption(LangText(DiscKindText(kind, disc.Status & DISC_LARGE, mode2)));
    Label00->SetCaption(LangText(640));
    Label10->SetCaption(LangText(643));
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(disc.GetTotalBytes(0x10 | 0x20));
    const std::uint64_t audioBytes = static_cast<std::uint64_t>(disc.GetTotalBytes(0x08));
    Label01->SetCaption(LangTextF(641, dataTracks));
    Label02->SetCaption(LangTextF(642, MBytes(dataBytes)));
    Label11->SetCaption(LangTextF(644, audioTracks));
    Label12->SetCaption(LangTextF(645, MBytes(audioBytes)));
    // Label20 gets a percentage for 1 to 99 only; otherwise it keeps the neutral text set above.
    if (disc.OldCompressed >= 1 && disc.OldCompressed <= 99)
        Label20->SetCaption(LangTextF(646, disc.OldCompressed));
    Label22->SetCaption(LangTextF(647, MBytes(dataBytes + audioBytes)));
}

// A disc made of files (the build dialog's): how many files of which kind.
bool TFormCopyDisc2::ShowFileDiscResult(const std::string& folder)
{
    std::string host;
    RVQuarn disc;
    // The tests run in this order because Load needs the host path and the kind of disc is known
    // only after loading. False sends ShowResult on to the track summary.
    if (!vdpaths::HostForm(folder, host) || !disc.Load(host) || !(disc.HasFileTracks() || disc.IsImageFile()))
        return false;
    const bool audio = disc.GetCdType() == DISC_KIND_AUDIO;
    PanelFormat->SetCaption(LangText(701));
    Label00->SetCaption(LangText(731));
    Label10->SetCaption(LangText(733));
    Label20->SetCaption(LangText(734));
    // A file disc's first track is its file system; an image disc is one image file.
    const int files = disc.IsImageFile() ? 1 : disc.TrackCount - (audio ? 0 : 1);
    Label01->SetCaption(LangTextF(732, files));
    Label11->SetCaption(LangText(audio ? 152 : 702));
    Label21->SetCaption(LangText(FileKindText(disc.GetFileKind())));
    Label22->SetCaption(LangTextF(735, MBytes(static_cast<std::uint64_t>(disc.GetTotalBytes(0)))));
    // These two cells have no value in the file summary, and are reset in case the form showed a
    // track summary before.
    for (vcl::TLabel* label : {Label02, Label12})
        label->SetCaption(LangText(152));
    return true;
}
