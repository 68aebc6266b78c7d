/*
 * Copies one track of the disc into a file and shows the progress in the same dialog. Execute
 * refills the track list first and opens the dialog only if the drive reports a track. Start asks
 * for a file name and calls ReadTrack, which fills a read thread from the drive's track
 * information and waits for it. Meanwhile a ReadView carries progress to the form and the cancel
 * flag back to the wait. CancelRequested joins the Cancel button, the window's close and the
 * running read, so it is cleared before each read.
 */
#include "ostrel/formreadtrack.h"

#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/rvlog2.h"
#include "common/utility.h"
#include "ostrel/formmain.h"
#include "ostrel/formselecttrack.h"
#include "platform/byteorder.h"
#include "recording/threadwait.h"
#include "recording/thrdcd.h"
#include "ostrel/sourcefiles.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <QBoxLayout>
#include <QGridLayout>

#include <cstdio>
#include <cstring>

char TrackFilePath[260] = {};

namespace {

// The Config page's layouts for a data track: block mode and bytes a block.
struct Layout {
    int mode;
    // -1 gives no size of its own: the size label then counts 2048 bytes a block, while ReadTrack
    // hands the -1 to SetBlockMode as it is.
    int size;
};
// The rows are the positions in ComboBoxMode and ComboBoxHeader, so the order in which the
// constructor adds the items must match these cases. For the two form modes, a header row above 0
// adds 8 bytes to the block: 2048 becomes 2056 and 2324 becomes 2332. The other modes ignore the
// header row.
Layout ConfigLayout(int modeRow, int headerRow)
{
    switch (modeRow) {
    case 1: return {0x20, 2336};
    case 2: return {0x20, headerRow > 0 ? 2056 : 2048};
    case 3: return {0x20, headerRow > 0 ? 2332 : 2324};
    default: return {0x10, -1};
    }
}

// The read's progress on the dialog, and its Cancel.
class ReadView : public DiscThreadView {
public:
    // A count of zero or less becomes 1, so that Progress cannot divide by zero.
    ReadView(TFormReadTrack& form, int blocks) : form_(form), blocks_(blocks > 0 ? blocks : 1) {}
    void Progress(std::int32_t done) override
    {
        // Multiplied in 64 bits before the division: 90000 of 360000 blocks gives 25.
        form_.ProgressBar->SetPosition(int(std::int64_t(done) * 100 / blocks_));
        form_.LabelGauge->SetCaption(LangTextF(157, form_.ProgressBar->Position()));
    }
    void ShowMessage(const char* text) override { form_.LabelMessage->SetCaption(text ? text : ""); }
    bool CancelRequested() override { return form_.CancelRequested; }

private:
    // The view lives on ReadTrack's stack, so the form outlives this reference.
    TFormReadTrack& form_;
    int blocks_;
};

} // namespace

// The drive is taken once, here; a later change of CurrentDrive does not reach an open form. It
// may be null, which the methods below test for.
TFormReadTrack::TFormReadTrack(QWidget* owner) : TForm(owner), drive_(CurrentDrive)
{
    LogLine("FormReadTrack->FormCreate(Begin) Tick=%d\n", int(RVElapsedTicks()));
    setObjectName("FormReadTrack");
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    auto* column = new QVBoxLayout(ClientArea());
    LabelTitle = new TLabel(this, "LabelTitle");
    LabelTitle->SetCaption("Copy from track to file.");
    QFont bold = LabelTitle->font();
    bold.setBold(true);
    LabelTitle->setFont(bold);
    column->addWidget(LabelTitle);
    PageControl = new TPageControl(this, "PageControl");
    column->addWidget(PageControl);
    TabSheetCopy = new TTabSheet(PageControl, "TabSheetCopy", "Copy");
    TabSheetConfig = new TTabSheet(PageControl, "TabSheetConfig", "Config");

    auto* copy = new QGridLayout(TabSheetCopy);
    LabelTrackNumber = new TLabel(TabSheetCopy, "LabelTrackNumber");
    LabelTrackNumber->SetCaption("&Track number");
    ComboBoxTrack = new TComboBox(TabSheetCopy, "ComboBoxTrack");
    ComboBoxTrack->SetStyle(csDropDownList);
    ComboBoxTrack->OnChange = Bind(this, &TFormReadTrack::ComboBoxTrackChange);
    ButtonTrackNumber = new TButton(TabSheetCopy, "ButtonTrackNumber", "Select track");
    ButtonTrackNumber->OnClick = Bind(this, &TFormReadTrack::ButtonTrackNumberClick);
    ButtonRefresh = new TButton(TabSheetCopy, "ButtonRefresh", LangText(55));
    ButtonRefresh->OnClick = Bind(this, &TFormReadTrack::ButtonRefreshClick);
    // The label's "&T" is the combo box's shortcut, shown underlined.
    LabelTrackNumber->setBuddy(ComboBoxTrack);
    copy->addWidget(LabelTrackNumber, 0, 0);
    copy->addWidget(ComboBoxTrack, 0, 1);
    copy->addWidget(ButtonTrackNumber, 0, 2);
    copy->addWidget(ButtonRefresh, 0, 3);
    int row = 1;
    // Each pass stores the new value label through the address of its field, so the three fields
    // are set here and nowhere else. The caption label in front has no field and is fetched back
    // from its grid cell.
    for (auto [caption, label, name] : {std::tuple{"Start Block", &LabelStartBlock, "LabelStartBlock"},
                                        std::tuple{"Number Of Block", &LabelNumberOfBlocks, "LabelNumberOfBlocks"},
                                        std::tuple{"Track size", &LabelTrackSize, "LabelTrackSize"}}) {
        copy->addWidget(new TLabel(TabSheetCopy, {}), row, 0);
        static_cast<TLabel*>(copy->itemAtPosition(row, 0)->widget())->SetCaption(caption);
        *label = new TLabel(TabSheetCopy, name);
        (*label)->SetCaption("Unknown");
        copy->addWidget(*label, row++, 1, 1, 3);
    }
    ProgressBar = new TProgressBar(TabSheetCopy, "ProgressBar");
    ProgressBar->SetMax(100);
    LabelGauge = new TLabel(TabSheetCopy, "LabelGauge");
    LabelGauge->SetCaption("0%");
    LabelMessage = new TLabel(TabSheetCopy, "LabelMessage");
    copy->addWidget(ProgressBar, row, 0, 1, 3);
    copy->addWidget(LabelGauge, row++, 3);
    copy->addWidget(LabelMessage, row++, 0, 1, 4);
    ButtonStart = new TButton(TabSheetCopy, "ButtonStart", LangText(51));
    ButtonStart->SetDefault(true);
    ButtonStart->OnClick = Bind(this, &TFormReadTrack::ButtonStartClick);
    ButtonCancel = new TButton(TabSheetCopy, "ButtonCancel", LangText(41));
    ButtonCancel->SetCancel(true);
    // During a read the flag is what stops it; with no read running, the modal result alone closes
    // the dialog.
    ButtonCancel->OnClick = [this](TObject*) {
        CancelRequested = true;
        SetModalResult(mrCancel);
    };
    copy->addWidget(ButtonStart, row, 2);
    copy->addWidget(ButtonCancel, row, 3);

    auto* config = new QGridLayout(TabSheetConfig);
    ComboBoxMode = new TComboBox(TabSheetConfig, "ComboBoxMode");
    ComboBoxMode->SetStyle(csDropDownList);
    for (const char* item : {"Mode 1", "Mode 2", "Mode 2 Form 1", "Mode 2 Form 2"})
        ComboBoxMode->Items().Add(item);
    ComboBoxHeader = new TComboBox(TabSheetConfig, "ComboBoxHeader");
    ComboBoxHeader->SetStyle(csDropDownList);
    for (const char* item : {"No header", "Only header", "Only sub header", "All header"})
        ComboBoxHeader->Items().Add(item);
    ComboBoxMode->OnChange = Bind(this, &TFormReadTrack::ComboBoxTrackChange);
    ComboBoxHeader->OnChange = Bind(this, &TFormReadTrack::ComboBoxTrackChange);
    CheckBoxData = new TCheckBox(TabSheetConfig, "CheckBoxData", "with Data");
    CheckBoxData->SetChecked(true);
    config->addWidget(new TLabel(TabSheetConfig, {}), 0, 0);
    config->addWidget(ComboBoxMode, 0, 1);
    config->addWidget(new TLabel(TabSheetConfig, {}), 1, 0);
    config->addWidget(ComboBoxHeader, 1, 1);
    config->addWidget(new TLabel(TabSheetConfig, {}), 2, 0);
    config->addWidget(CheckBoxData, 2, 1);
    const char* captions[] = {"Track mode", "Sub header", "User data"};
    for (int i = 0; i < 3; ++i)
        static_cast<TLabel*>(config->itemAtPosition(i, 0)->widget())->SetCaption(captions[i]);
    // Mode 1 without header is the starting choice, for which ConfigLayout gives mode 0x10 and
    // size -1.
    ComboBoxMode->SetItemIndex(0);
    ComboBoxHeader->SetItemIndex(0);
    LabelStatus = new TLabel(this, "LabelStatus");
    column->addWidget(LabelStatus);
    // Closing the window while a track is read cancels the read.
    OnClose = [this](TObject*, TCloseAction&) {
        if (ButtonCancel->Enabled() && ModalResult() != mrOk)
            CancelRequested = true;
    };
    if (FormMain)
        setFont(FormMain->font());
    SetCaption(LangText(1176));
}

TFormReadTrack::~TFormReadTrack() { LogLine("FormReadTrack->FormDestroy(Begin) Tick=%d\n", int(RVElapsedTicks())); }

// The list is refilled by a direct call to the refresh handler, which also sets trackCount_. The
// result is true only for mrOk, which ButtonStartClick sets once ReadTrack has succeeded.
bool TFormReadTrack::Execute()
{
    ProgressBar->SetPosition(0);
    EnableStart(true);
    ProgressBar->Hide();
    LabelGauge->Hide();
    ButtonRefresh->Show();
    ButtonRefreshClick(nullptr);
    if (trackCount_ <= 0) {
        ErrorBox(LangText(892));
        return false;
    }
    return ShowModalStacked(this) == mrOk;
}

void TFormReadTrack::EnableStart(bool on)
{
    ButtonStart->SetEnabled(on);
    // Cancel stays enabled whatever the argument, so the user can leave the dialog at any time.
    ButtonCancel->SetEnabled(true);
}

void TFormReadTrack::ButtonRefreshClick(TObject*)
{
    LabelStatus->SetCaption(LangText(1182));
    // Painted at once, because the drive is asked next and the event loop does not run again until
    // this handler returns.
    LabelStatus->repaint();
    // No drive counts as no tracks, which Execute turns into an error box.
    trackCount_ = drive_ ? drive_->GetLastTrack() : 0;
    ComboBoxTrack->Items().Clear();
    for (int i = 1; i <= trackCount_; ++i) {
        char row[64];
        std::snprintf(row, sizeof row, "%s %d", LangText(925), i);
        ComboBoxTrack->Items().Add(row);
    }
    ComboBoxTrack->SetItemIndex(trackCount_ > 0 ? 0 : -1);
    ComboBoxTrackChange(nullptr);
    LabelStatus->SetCaption(LangText(152));
}

int TFormReadTrack::SelectedTrack() const
{
    // The rows hold the tracks 1 to the last in order; the row says the number even
    // where the word before it holds digits.
    const int row = ComboBoxTrack->ItemIndex();
    return row < 0 ? -1 : row + 1;
}

// Also bound to both Config page lists, since mode and header change the size shown for a data
// track.
void TFormReadTrack::ComboBoxTrackChange(TObject*)
{
    const int track = SelectedTrack();
    const int start = drive_ && track > 0 ? drive_->GetTrackStart(track) : -1;
    const int length = drive_ && track > 0 ? drive_->GetTrackLength(track) : -1;
    // -1 stands for no drive, no selection or no answer from the drive; one of them is enough to
    // blank all three labels.
    if (start == -1 || length == -1) {
        for (TLabel* label : {LabelStartBlock, LabelNumberOfBlocks, LabelTrackSize})
            label->SetCaption("Unknown");
        return;
    }
    const int unit = CustomMode ? 1000 : 1024;
    char text[64];
    std::snprintf(text, sizeof text, "Block %d", start);
    LabelStartBlock->SetCaption(text);
    // Blocks always, with the playing time for an audio track; the size is what the
    // copy writes: 2352 bytes a block of an audio track, the Config page's block of a
    // data track.
    const bool audio = drive_->IsAudioTrack(track);
    // There are 75 blocks in a second and 4500 in a minute. 20000 blocks give 4 minutes, the
    // remaining 2000 give 26 seconds, and 50 blocks are left: 4'26"50.
    if (audio)
        std::snprintf(text, sizeof text, "%d Block(s) (%d'%02d\"%02d)", length, length / 4500, length % 4500 / 75,
                      length % 75);
    else
        std::snprintf(text, sizeof text, "%d Block(s)", length);
    LabelNumberOfBlocks->SetCaption(text);
    const int layout = ConfigLayout(ComboBoxMode->ItemIndex(), ComboBoxHeader->ItemIndex()).size;
    const int bytes = audio ? 2352 : layout > 0 ? layout : 2048;
    // Half a unit is added so that the division rounds to the nearest. 1000 audio blocks are
    // 2352000 bytes, shown as 2297 kB with a unit of 1024 and as 2352 with 1000. The product is
    // 64-bit because it can outgrow an int.
    std::snprintf(text, sizeof text, "%d kB", int((std::int64_t(length) * bytes + unit / 2) / unit));
    LabelTrackSize->SetCaption(text);
}

void TFormReadTrack::ButtonTrackNumberClick(TObject*)
{
    TFormSelectTrack chooser;
    // The chooser works with track numbers and the list with rows from 0, hence the +1 here and
    // the -1 below. A number outside 1 to trackCount_ clears the selection, and the labels turn to
    // Unknown.
    const int track = chooser.Execute(ComboBoxTrack->ItemIndex() + 1, false);
    ComboBoxTrack->SetItemIndex(track > 0 && track <= trackCount_ ? track - 1 : -1);
    ComboBoxTrackChange(nullptr);
}

void TFormReadTrack::ButtonStartClick(TObject*)
{
    const int track = SelectedTrack();
    // Also catches the -1 that SelectedTrack gives when no row is selected.
    if (track < 1 || track > 99) {
        ErrorBox(LangText(1177));
        return;
    }
    TSaveDialog dialog;
    dialog.Title = LangText(1178);
    dialog.Filter = LangText(1179);
    dialog.Options |= ofOverwritePrompt;
    if (ProjectMode == 2) {
        dialog.DefaultExt = "ISO";
    } else {
        dialog.FilterIndex = 2;
        dialog.DefaultExt = "TRK";
    }
    dialog.FileName = TrackFilePath;
    // Nothing on the form has changed yet, so giving up the save dialog leaves it ready for
    // another Start.
    if (!dialog.Execute() || dialog.FileName.empty())
        return;
    ProgressBar->Show();
    LabelGauge->Show();
    TabSheetConfig->SetEnabled(false);
    ButtonTrackNumber->SetEnabled(false);
    // Start is off while the read runs, so that a second read cannot begin on top of the first.
    ButtonStart->SetEnabled(false);
    ButtonRefresh->Hide();
    CancelRequested = false;
    if (ReadTrack(track, dialog.FileName)) {
        // Stored only after a successful read, and cut to 259 bytes and the terminator if longer.
        std::snprintf(TrackFilePath, sizeof TrackFilePath, "%s", dialog.FileName.c_str());
        // Each outcome sets a modal result, so the dialog closes after one attempt; a cancel is
        // told apart from a failed read by the flag.
        SetModalResult(mrOk);
    } else if (CancelRequested) {
        ErrorBox(LangText(883));
        SetModalResult(mrCancel);
    } else {
        ErrorBox(LangText(1180));
        SetModalResult(mrAbort);
    }
}

// Returns true only when the thread ends with THREAD_DONE. The early returns come before any
// change of block mode, so they have nothing to put back.
bool TFormReadTrack::ReadTrack(int track, const std::string& file)
{
    ProgressBar->SetPosition(0);
    if (!drive_ || !drive_->WaitReady(3))
        return false;
    drive_->SetSpeed(ReadSpeedTimes);
    std::uint8_t info[28] = {};
    if (!drive_->ReadTrackInformation(track, info)) {
        ErrorBox(LangText(1181));
        return false;
    }
    TThreadReadCd thread;
    thread.Drive = drive_;
    // Start and length are big-endian fields of the drive's answer; the second fills bytes 24 to
    // 27, the last of the 28.
    thread.Address = platform::GetBeI32(info + 8);
    thread.Blocks = platform::GetBeI32(info + 24);
    thread.File = file;
    // An audio track ignores the Config page and goes without the run-out test below.
    const bool audio = info[5] == 0 && info[6] == 15;
    if (audio) {
        drive_->SetBlockMode(0x08, -1);
    } else {
        const Layout layout = ConfigLayout(ComboBoxMode->ItemIndex(), ComboBoxHeader->ItemIndex());
        // Set before the run-out test, which passes the drive's block size to CanReadBlock. With
        // 1002 blocks reported and the last two unreadable, the test fails at offsets 1001 and
        // 1000, and 1000 blocks are left to copy.
        drive_->SetBlockMode(layout.mode, layout.size);
        // A track written track at once ends in two run-out blocks that cannot be
        // read; the track is what precedes them.
        for (int runOut = 0; runOut < 2 && thread.Blocks > 0 &&
                             !drive_->CanReadBlock(thread.Address + thread.Blocks - 1, drive_->BlockSize);
             ++runOut)
            --thread.Blocks;
    }
    ReadBlocks = thread.Blocks;
    ReadBlockSize = drive_->BlockSize;
    // Made after the run-out blocks are taken off, so that the last block copied stands for 100
    // percent.
    ReadView view(*this, thread.Blocks);
    // The thread's fields are all filled by now. The thread and the view are locals, so the wait
    // has to end before this method returns.
    thread.Resume();
    const std::uint32_t status = WaitDiscThread(thread, view);
    const bool success = status == THREAD_DONE;
    if (!success) {
        LogLine("ReadCd=%d, AspiSenseCode=%06X\n", int(status), unsigned(thread.FirstSenseCode));
        // An incomplete file is removed, except in debug mode, where it is kept.
        if (!DebugMode)
            DeleteSourceFile(file.c_str());
        // A cancel gets no status box here, because ButtonStartClick reports it.
        if (status != THREAD_CANCELLED)
            ShowReadStatus(thread);
    }
    // Done after success and failure alike, so that the chosen layout does not stay set on the
    // drive for later reads.
    drive_->SetBlockMode(0x10, -1);
    return success;
}
