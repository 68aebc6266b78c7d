/*
 * Reads the entries marked Write one after another, each with its own read thread, while a modal
 * dialog shows how far the run is. Run arms a 100 ms timer and shows the dialog; the timer calls
 * the OK handler, which starts Process on its first call and closes the dialog on later ones. For
 * each track Process prepares the drive, starts the thread and waits in WaitDiscThread, which
 * reaches the dialog through a WaveView. The first failed or cancelled track ends the run.
 */
#include "ostrel/formmakewaveexec.h"

#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "common/utility.h"
#include "ostrel/formmain.h"
#include "ostrel/formmakewave.h"
#include "ostrel/sourcefiles.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "recording/threadwait.h"
#include "recording/thrdcd.h"
#include "rvl/rvsys.h"
#include "scsi/drives.h"

#include <QBoxLayout>

#include <ctime>

namespace {

// The run's progress on the dialog while one track is read.
class WaveView : public DiscThreadView {
public:
    // One view serves one track and keeps references to the dialog and the thread, so both must
    // outlive it. done holds the blocks of the entries before this one, which lets Progress show
    // the whole run.
    WaveView(TFormMakeWaveExec& form, const TThreadReadCd& thread, int entry, int entries, std::int64_t done,
             std::int64_t total, std::time_t start)
        : form_(form), thread_(thread), entry_(entry), entries_(entries), done_(done), total_(total), start_(start)
    {
    }
    void Progress(std::int32_t blocks) override
    {
        const std::int64_t now = done_ + blocks;
        const int percent = int(now * 100 / std::max<std::int64_t>(1, total_));
        form_.ProgressBar->SetPosition(percent);
        const std::int64_t elapsed = std::time(nullptr) - start_;
        // Waiting for more than 750 blocks also keeps now from being zero in the division. With
        // total 10000, now 2000 and 30 s elapsed, the estimate is 5000 * 30 / 1000 = 150 s, and
        // (150 - 30 + 5) / 60 shows 2 minutes left.
        if (CustomMode && now > 750) {
            const std::int64_t estimate = total_ * 1000 / now * elapsed / 1000;
            form_.LabelGauge->SetCaption(LangTextF(1307, percent, int((estimate - elapsed + 5) / 60)));
        } else {
            form_.LabelGauge->SetCaption(LangTextF(157, percent));
        }
        current_ = blocks;
    }
    void ShowMessage(const char* text) override
    {
        if (text && *text)
            form_.LabelItem->SetCaption(text);
        else
            form_.LabelItem->SetCaption(
                FormatStr("Track=%d/%d, Sector=%d/%d", entry_, entries_, int(current_), int(thread_.Blocks)));
    }
    bool CancelRequested() override { return form_.CancelRequested; }
    void Cancelling() override { form_.ButtonCancel->SetEnabled(false); }

private:
    TFormMakeWaveExec& form_;
    const TThreadReadCd& thread_;
    int entry_, entries_;
    std::int64_t done_, total_;
    std::time_t start_;
    std::int32_t current_ = 0;
};

} // namespace

TFormMakeWaveExec::TFormMakeWaveExec(QWidget* owner) : TForm(owner)
{
    LogLine("FormMakeWaveExec->FormCreate(Begin) Tick=%d\n", int(RVElapsedTicks()));
    setObjectName("FormMakeWaveExec");
    SetBorderStyle(bsDialog);
    if (FormMain)
        setFont(FormMain->font());
    auto* column = new QVBoxLayout(ClientArea());
    LabelTitle = new TLabel(this, "LabelTitle");
    LabelTitle->SetCaption(LangText(1302));
    QFont bold = LabelTitle->font();
    bold.setBold(true);
    LabelTitle->setFont(bold);
    LabelItem = new TLabel(this, "LabelItem");
    LabelItem->SetCaption(LangText(136));
    ProgressBar = new TProgressBar(this, "ProgressBar");
    ProgressBar->SetMax(100);
    ProgressBar->setFixedWidth(280);
    LabelGauge = new TLabel(this, "LabelGauge");
    LabelGauge->SetCaption(LangTextF(157, 0));
    column->addWidget(LabelTitle);
    column->addWidget(LabelItem);
    column->addWidget(ProgressBar, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->addWidget(LabelGauge, 1);
    ButtonOk = new TButton(this, "ButtonOk", LangText(40));
    ButtonOk->OnClick = Bind(this, &TFormMakeWaveExec::ButtonOkClick);
    // Return closes the finished box; while the files are made OK is disabled.
    ButtonOk->SetDefault(true);
    ButtonCancel = new TButton(this, "ButtonCancel", LangText(41));
    ButtonCancel->OnClick = [this](TObject*) {
        CancelRequested = true;
        // Before the timer has started the run there is no thread to stop, so the dialog closes at
        // once. Later the flag alone is set, and the view passes it on.
        if (!started_)
            SetModalResult(mrCancel);
    };
    for (TButton* button : {ButtonOk, ButtonCancel}) {
        button->setFixedSize(70, 20);
        row->addWidget(button);
    }
    column->addLayout(row);
    TimerKick = new TTimer(this, "TimerKick");
    TimerKick->SetInterval(100);
    TimerKick->SetEnabled(false);
    TimerKick->OnTimer = Bind(this, &TFormMakeWaveExec::ButtonOkClick);
    SetCaption(LangText(1301));
    if (CustomMode)
        RestoreFormPlacement(this);
    if (FormMain)
        FormMain->EnableMainte(false);
    resize(303, 148);
}

TFormMakeWaveExec::~TFormMakeWaveExec()
{
    LogLine("FormMakeWaveExec->FormDestroy(Begin) Tick=%d\n", int(RVElapsedTicks()));
    TimerKick->SetEnabled(false);
    if (CustomMode)
        SaveFormPlacement(this);
    if (FormMain)
        FormMain->EnableMainte(true);
}

bool TFormMakeWaveExec::Run(RVWaveFiles& files)
{
    files_ = &files;
    success_ = false;
    // ShowModalStacked returns when the dialog closes, so the timer must be armed first. Nothing
    // here resets started_ or CancelRequested: each run needs a new dialog object.
    TimerKick->SetEnabled(true);
    ShowModalStacked(this);
    TimerKick->SetEnabled(false);
    return success_;
}

void TFormMakeWaveExec::ButtonOkClick(TObject*)
{
    // started_ keeps a second call from entering Process again. It also lets OK close the box
    // after a failed run, whose title is still text 1302.
    if (LabelTitle->Caption() != LangText(1302) || started_) {
        SetModalResult(success_ ? mrOk : mrAbort);
        return;
    }
    started_ = true;
    TimerKick->SetEnabled(false);
    ButtonOk->SetEnabled(false);
    ButtonCancel->SetEnabled(true);
    ButtonCancel->SetFocus();
    success_ = Process();
    ButtonOk->SetEnabled(true);
    ButtonOk->SetFocus();
    ButtonCancel->SetEnabled(false);
}

bool TFormMakeWaveExec::Process()
{
    if (!files_)
        return false;
    std::int64_t total = 0, done = 0;
    int marked = 0;
    for (int i = 0; i < files_->Count(); ++i)
        if (files_->Item(i)->Write) {
            total += files_->Item(i)->Blocks;
            ++marked;
        }
    ProgressBar->SetPosition(0);
    const std::time_t start = std::time(nullptr);
    const std::int64_t unit = CustomMode ? 1000 : 1024;
    for (int i = 0; i < files_->Count(); ++i) {
        RVWaveFile* file = files_->Item(i);
        if (!file->Write)
            continue;
        if (!TestMode) {
            // An audio sector holds 2352 bytes: 20000 blocks are 47040000 bytes, which gives 44
            // with a unit of 1024 and 47 with 1000. The division drops the fraction, so free space
            // equal to the result is refused too.
            const std::int64_t needed = std::int64_t(file->Blocks) * 2352 / (unit * unit);
            if (needed >= std::int64_t(GetFreeMBytes(file->Path))) {
                ErrorBox(LangTextF(1305, file->Path));
                return false;
            }
            if (ImageFileSize(file->Path) > 0 &&
                MsgBox(platform::MB_YESNO | platform::MB_ICONQUESTION, LangTextF(1306, file->Path)) != platform::IDYES) {
                // Keeping an existing file is not a failure. Its blocks count as done, so the
                // percentage still fits the total.
                done += file->Blocks;
                continue;
            }
        }
        RVDrive* drive = file->Drive;
        drive->LoadEject(TRAY_LOAD_LOCK);
        if (file->ReadSpeed > 0)
            drive->SetSpeed(file->ReadSpeed);
        drive->SetBlockMode(0x08, -1);
        TThreadReadCd thread;
        thread.Drive = drive;
        thread.Address = file->Start;
        thread.Blocks = file->Blocks;
        if (!TestMode)
            thread.File = file->Path;
        WaveView view(*this, thread, i + 1, files_->Count(), done, total, start);
        const std::uint32_t began = platform::GetTickCount();
        thread.Resume();
        const std::uint32_t status = WaitDiscThread(thread, view);
        // Unsigned subtraction stays right when the 32-bit tick count wraps during the read.
        const std::uint32_t took = platform::GetTickCount() - began;
        // Done before the status is looked at, so that a failed track also gives up the tray lock.
        drive->LoadEject(TRAY_ALLOW_REMOVAL);
        bool failed = false;
        if (status == THREAD_DONE) {
            done += file->Blocks;
            LabelItem->SetCaption(FormatStr("Track=%d/%d, Sector=%d/%d", i + 1, files_->Count(), file->Blocks, file->Blocks));
        } else {
            failed = true;
            LogLine("ReadCd=%d, AspiSenseCode=%06X\n", int(status), unsigned(thread.FirstSenseCode));
            // In test mode the thread was given no file, so a file already at this path is not
            // this run's to delete.
            if (!TestMode)
                DeleteSourceFile(file->Path);
            if (status == THREAD_CANCELLED)
                ErrorBox(LangText(1308));
            else
                ShowReadStatus(thread);
        }
        // took is a divisor and must not be zero. Audio plays 75 blocks a second, so 13.333 (1000
        // / 75) turns blocks per millisecond into a multiple of playing speed: 15000 blocks in
        // 19000 ms give 10.
        if ((DevelopmentMode || SpecialMode) && marked == 1 && !failed && took > 0)
            InfoBox(LangTextF(1310, int(took / 1000), int(file->Blocks * 13.333 / took)));
        // Set before the failure return, so the drive does not stay in the mode chosen for
        // reading.
        drive->SetBlockMode(0x10, -1);
        if (failed)
            return false;
    }
    LabelTitle->SetCaption(LangText(1303));
    ProgressBar->SetPosition(100);
    LabelGauge->SetCaption("100%");
    return true;
}
