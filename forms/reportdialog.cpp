/*
 * Shows a short report or question that accepts itself when nobody answers. Execute reads the
 * captions and the visible icon as it finds them, so they must be set before the call. It then
 * starts a one-second timer and runs the form modally. Each tick advances the bar, and a full bar
 * ends the loop with mrYes, which Execute treats like OK.
 */
#include "forms/reportdialog.h"

#include "forms/formstack2.h"
#include "forms/keeper_forms.h"
#include "forms/newdiscdialog.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/rvlog2.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "rvl/rvsys.h"

#include <QFont>

TFormReport::TFormReport(QWidget* owner) : TForm(owner)
{
    LogFormTick("FormReport->FormCreate(Begin) Tick=%d\n", RVElapsedTicks());
    SetBorderStyle(vcl::bsDialog);
    SetFormStyle(vcl::fsStayOnTop);
    PanelReport = new vcl::TPanel(this, "PanelReport");
    PanelReport->SetBevelOuter(vcl::bvNone);
    ImageQuestion = new vcl::TImage(PanelReport, "ImageQuestion");
    ImageInformation = new vcl::TImage(PanelReport, "ImageInformation");
    QIcon icon;
    // One icon variable serves both images, since MessageIcon overwrites it on success; on failure
    // the image is left without a picture.
    if (MessageIcon(vcl::MB_ICONQUESTION, icon)) ImageQuestion->SetIcon(icon);
    if (MessageIcon(vcl::MB_ICONINFORMATION, icon)) ImageInformation->SetIcon(icon);
    LabelTitle = new vcl::TLabel(PanelReport, "LabelTitle");
    QFont bold = LabelTitle->font();
    bold.setBold(true);
    LabelTitle->setFont(bold);
    LabelNote = new vcl::TLabel(PanelReport, "LabelNote");
    LabelPrompt = new vcl::TLabel(PanelReport, "LabelPrompt");
    for (vcl::TLabel* label : {LabelTitle, LabelNote, LabelPrompt}) label->SetWordWrap(true);
    LabelGauge = new vcl::TLabel(this, "LabelGauge");
    LabelGauge->Hide();
    ButtonOk = new vcl::TButton(this, "ButtonOk", LangText(40));
    ButtonOk->SetModalResult(vcl::mrOk);
    ButtonOk->SetDefault(true);
    ButtonCancel = new vcl::TButton(this, "ButtonCancel", LangText(41));
    ButtonCancel->SetModalResult(vcl::mrCancel);
    ButtonCancel->SetCancel(true);
    ProgressBar = new vcl::TProgressBar(this, "ProgressBar");
    ProgressBar->SetMin(0);
    // 30 steps of one, at one tick per 1000 ms, give about 30 seconds until the form answers for
    // itself.
    ProgressBar->SetMax(30);
    ProgressBar->SetStep(1);
    ProgressBar->setTextVisible(false);
    Timer = new vcl::TTimer(this, "Timer");
    Timer->SetEnabled(false);
    Timer->SetInterval(1000);
    Timer->OnTimer = vcl::Bind(this, &TFormReport::TimerTimer);

    SetClientSize(303, 148);
    PanelReport->SetBounds(0, 0, 303, 84);
    ImageQuestion->SetBounds(12, 14, 32, 32);
    // Both images share one place, so only one should be visible at a time.
    ImageInformation->SetBounds(12, 14, 32, 32);
    LabelTitle->SetBounds(56, 10, 238, 20);
    LabelNote->SetBounds(56, 32, 238, 20);
    LabelPrompt->SetBounds(56, 56, 238, 20);
    ProgressBar->SetBounds(9, 92, 104, 20);
    LabelGauge->SetBounds(17, 87, 100, 16);
    ButtonOk->SetBounds(128, 92, 70, 20);
    ButtonCancel->SetBounds(212, 92, 70, 20);
    DoCreate();
}

TFormReport::~TFormReport()
{
    DoDestroy();
    LogFormTick("FormReport->FormDestroy(Begin) Tick=%d\n", RVElapsedTicks());
}

bool TFormReport::Execute()
{
    SetCaption(vcl::Application ? vcl::Application->Title() : std::string());
    LabelTitle->Show();
    LabelNote->SetVisible(!LabelNote->Caption().empty());
    LabelPrompt->SetVisible(!LabelPrompt->Caption().empty());
    ProgressBar->SetPosition(0);
    // Cancel makes sense only for a question; a plain report can just be acknowledged.
    ButtonCancel->SetEnabled(ImageQuestion->Visible());
    SetActiveControl(ButtonOk);
    Timer->SetEnabled(true);
    CenterForm(this);
    // An owner that is a form overrides the centring above. With the owner at 100 and 800 wide, a
    // form 310 wide goes to 100 + 490 / 2 = 345.
    if (auto* owner = dynamic_cast<vcl::TForm*>(parentWidget())) {
        SetBounds(owner->Left() + (owner->Width() - Width()) / 2, owner->Top() + (owner->Height() - Height()) / 2,
                  Width(), Height());
    }
    const int result = ShowModalStacked(this);
    // Stopped here as well, because a button may end the form before the time is up and later
    // ticks would set a modal result on a closed form.
    Timer->SetEnabled(false);
    return result == vcl::mrOk || result == vcl::mrYes;
}

void TFormReport::TimerTimer(vcl::TObject*)
{
    ProgressBar->StepIt();
    const int position = ProgressBar->Position();
    // The time limit holds only while the bar is visible; a hidden bar leaves the form waiting for
    // a button.
    if (ProgressBar->Visible() && position >= ProgressBar->Max()) {
        Timer->SetEnabled(false);
        SetModalResult(vcl::mrYes);
        return;
    }
    // Beeps on every second tick at positions 1, 3 and so on to 19, ten times, then stays quiet
    // for the remaining seconds.
    if (position < 20 && position % 2 == 1) vcl::MessageBeep(vcl::MB_ICONEXCLAMATION);
}
