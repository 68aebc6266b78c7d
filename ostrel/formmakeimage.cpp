/*
 * Runs a modal dialog that makes a disc image of the data project and shows its progress. Execute
 * asks for the file name, resets the dialog and arms a timer, and the timer's first tick starts
 * MakeImage from inside the modal loop. The worker is handed callbacks that read and change the
 * form, so cancelling goes through the cancelRequested_ flag and made_ carries the result back to
 * Execute. The Cancel button's enabled state also tells the close query whether work is still
 * going on.
 */
#include "ostrel/formmakeimage.h"

#include "forms/discplace.h"
#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "forms/resources.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/projectsettings.h"
#include "common/rvlog2.h"
#include "common/utility.h"
#include "ostrel/formmain.h"
#include "ostrel/imagemaker.h"
#include "ostrel/unitdata.h"
#include "rvl/rvsys.h"

#include <QBoxLayout>
#include <cstdio>
#include <cstring>

TFormMakeImage::TFormMakeImage(QWidget* owner) : TForm(owner), unit_(UnitData)
{
    setObjectName("FormMakeImage");
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    auto* column = new QVBoxLayout(ClientArea());
    PanelProcess = new TPanel(this, "PanelProcess");
    auto* process = new QVBoxLayout(PanelProcess);
    LabelTitle = new TLabel(PanelProcess, "LabelTitle");
    LabelItem = new TLabel(PanelProcess, "LabelItem");
    ProgressBar = new TProgressBar(PanelProcess, "ProgressBar");
    ProgressBar->SetMax(100);
    LabelGauge = new TLabel(PanelProcess, "LabelGauge");
    for (QWidget* w : std::initializer_list<QWidget*>{LabelTitle, LabelItem, ProgressBar, LabelGauge})
        process->addWidget(w);
    PanelFinish = new TPanel(this, "PanelFinish");
    auto* finish = new QHBoxLayout(PanelFinish);
    ImageFinish = new TImage(PanelFinish, "ImageFinish");
    LabelFinish = new TLabel(PanelFinish, "LabelFinish");
    finish->addWidget(ImageFinish);
    finish->addWidget(LabelFinish, 1);
    column->addWidget(PanelProcess);
    column->addWidget(PanelFinish);
    ButtonOk = new TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    ButtonOk->SetModalResult(mrOk);
    ButtonCancel = new TButton(this, "ButtonCancel");
    ButtonCancel->OnClick = Bind(this, &TFormMakeImage::ButtonCancelClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    column->addLayout(buttons);
    TimerKick = new TTimer(this);
    TimerKick->SetEnabled(false);
    TimerKick->SetInterval(100);
    TimerKick->OnTimer = Bind(this, &TFormMakeImage::TimerKickTimer);
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };

    LogFormTick("FormMakeImage->FormCreate(Begin) Tick=%d\n", RVElapsedTicks());
    if (FormMain) {
        setFont(FormMain->font());
        // Maintenance stays disabled for the lifetime of this form; the destructor enables it
        // again, so the two calls must stay paired.
        FormMain->EnableMainte(false);
    }
    SetCaption(Application ? Application->Title() : "");
    ButtonOk->SetCaption(LangText(40));
    ButtonCancel->SetCaption(LangText(41));
    LabelFinish->SetCaption(LangText(862));
    QFont bold = LabelFinish->font();
    bold.setBold(true);
    LabelFinish->setFont(bold);
    LabelTitle->setFont(bold);
    if (CustomMode)
        RestoreFormPlacementIn(ProjectKindName(ProjectMode), this);
}

TFormMakeImage::~TFormMakeImage()
{
    LogFormTick("FormMakeImage->FormDestroy(Begin) Tick=%d\n", RVElapsedTicks());
    if (CustomMode)
        SaveFormPlacementIn(ProjectKindName(ProjectMode), this);
    if (FormMain)
        FormMain->EnableMainte(true);
}

bool TFormMakeImage::Execute()
{
    SaveDialog.Filter = LangText(861);
    SaveDialog.DefaultExt = "ISO";
    SaveDialog.FileName = IsoImageFile;
    // A missing or empty project ends here, before the user is asked for a file name.
    if (!unit_ || unit_->Items.Count() == 0)
        return false;
    if (!SaveDialog.Execute())
        return false;
    output_ = std::make_unique<WindowOutput>(SaveDialog.FileName);
    if (!output_->Ask())
        return false;
    // The name is kept once Ask has accepted it, so the next Execute proposes it again; snprintf
    // cuts it to the buffer size.
    std::snprintf(IsoImageFile, kSettingsPathSize, "%s", SaveDialog.FileName.c_str());
    ButtonCancel->SetEnabled(true);
    SetModalResult(mrNone);
    LabelTitle->SetCaption(LangText(860));
    LabelItem->SetCaption(LangText(152));
    LabelGauge->SetCaption(LangTextF(157, 0));
    ProgressBar->SetPosition(0);
    ButtonOk->SetEnabled(false);
    PanelFinish->Hide();
    PanelProcess->Show();
    // Execute can run again on the same form, so both flags are cleared before the timer can start
    // the work.
    made_ = false;
    cancelRequested_ = false;
    // The tick is delivered by the modal loop, so the work begins about 100 ms after the dialog
    // opens and Execute needs no separate start call.
    TimerKick->SetEnabled(true);
    ShowModalStacked(this);
    output_.reset();
    return made_;
}

void TFormMakeImage::TimerKickTimer(TObject*)
{
    // Stopping the timer first makes it a single shot; otherwise it could fire again while
    // MakeImage runs.
    TimerKick->SetEnabled(false);
    if (FormMain)
        FormMain->SetEnabled(false);
    made_ = MakeImage();
    if (made_) {
        PanelProcess->Hide();
        PanelFinish->Show();
    }
    // This runs after success and failure alike. With Cancel disabled, FormCloseQuery no longer
    // holds the dialog open; after a failure the process panel stays, with the title set by
    // MakeImage.
    ButtonCancel->SetEnabled(false);
    ButtonOk->SetEnabled(true);
    ButtonOk->SetFocus();
    if (FormMain)
        FormMain->SetEnabled(true);
}

void TFormMakeImage::ButtonCancelClick(TObject*)
{
    cancelRequested_ = true;
}

void TFormMakeImage::FormCloseQuery(TObject*, bool& canClose)
{
    // While the image is made a close request cancels it and waits for its end.
    if (ButtonCancel->Enabled()) {
        cancelRequested_ = true;
        canClose = false;
    }
}

bool TFormMakeImage::MakeImage()
{
    // Bit 0x02 must be set: mode 0x23 passes, since 0x23 & 0x02 is 0x02, while 0x21 would be
    // refused.
    if (!(ProjectMode & 0x02))
        return false;
    char temp[260];
    std::memcpy(temp, unit_->TempImageFile, sizeof temp);
    if (!MakeTempFileName(temp, 1))
        return false;
    LabelTitle->SetCaption(LangTextF(562));
    if (!output_ || !output_->Begin())
        return false;
    ProjectImageRun run;
    run.imageFile = output_->Work().c_str();
    run.startBlock = 0;
    run.minimumBlocks = 600;
    run.xa = ProjectMode == 0x23;
    ImageProgressView view;
    view.item = LabelItem;
    view.gauge = LabelGauge;
    view.bar = ProgressBar;
    // The flag is read at the time of the call, so a click made after the view was set up is still
    // seen.
    view.cancelled = [this] { return cancelRequested_; };
    view.cancelling = [this] { ButtonCancel->SetEnabled(false); };
    // Commit is reached only when the image was made; if either step fails, the work goes to
    // Discard below.
    if (MakeProjectImage(*unit_, run, view) && output_->Commit())
        return true;
    // The earlier file, if any, stays as it was.
    output_->Discard();
    LabelTitle->SetCaption(LangText(run.status == 19 ? 863 : 864));
    return false;
}
