/*
 * Runs a small modal dialog that writes the NoTrackGap flag of audio tracks. Execute needs the
 * audio controller and the main window, offers the two selection choices only while track rows are
 * selected, and then shows the form. A click on a radio button unlocks OK. OK writes straight into
 * the items of UnitAudio and closes with mrOk, so the caller learns only whether that happened.
 */
#include "ostrel/formgapctrl.h"

#include "forms/formstack2.h"
#include "common/langtext.h"
#include "common/rvlog2.h"
#include "ostrel/formmain.h"
#include "ostrel/listrows.h"
#include "ostrel/unitaudio.h"
#include "rvl/rvsys.h"

#include <QBoxLayout>
#include <sstream>

TFormGapCtrl::TFormGapCtrl(QWidget* owner) : TForm(owner)
{
    setObjectName("FormGapCtrl");
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    auto* column = new QVBoxLayout(ClientArea());
    Label1 = new TLabel(this, "Label1");
    column->addWidget(Label1);
    RadioButton1 = new TRadioButton(this, "RadioButton1");
    RadioButton2 = new TRadioButton(this, "RadioButton2");
    RadioButton3 = new TRadioButton(this, "RadioButton3");
    RadioButton4 = new TRadioButton(this, "RadioButton4");
    // One text carries all four captions, a line for each button in the loop's order; with fewer
    // lines than buttons, the buttons left over get an empty caption.
    std::istringstream lines(LangText(1460));
    for (TRadioButton* button : {RadioButton1, RadioButton2, RadioButton3, RadioButton4}) {
        std::string line;
        std::getline(lines, line);
        button->SetCaption(line);
        button->OnClick = Bind(this, &TFormGapCtrl::RadioGroupGapCtrlClick);
        column->addWidget(button);
    }
    ButtonOk = new TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    ButtonOk->OnClick = Bind(this, &TFormGapCtrl::ButtonOkClick);
    ButtonCancel = new TButton(this, "ButtonCancel");
    ButtonCancel->SetCancel(true);
    ButtonCancel->OnClick = Bind(this, &TFormGapCtrl::ButtonCancelClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    column->addLayout(buttons);
    LogFormTick("FormGapCtrl->FormCreate(Begin) Tick=%d\n", RVElapsedTicks());
    if (FormMain)
        setFont(FormMain->font());
    SetCaption(LangText(1458));
    Label1->SetCaption(LangText(1459));
    ButtonOk->SetCaption(LangText(40));
    ButtonCancel->SetCaption(LangText(41));
    // Nothing is chosen yet; RadioGroupGapCtrlClick enables OK with the first choice.
    ButtonOk->SetEnabled(false);
}

TFormGapCtrl::~TFormGapCtrl()
{
    LogFormTick("FormGapCtrl->FormDestroy(Begin) Tick=%d\n", RVElapsedTicks());
}

bool TFormGapCtrl::Execute()
{
    if (!UnitAudio || !FormMain)
        return false;
    // Without selected rows the first two choices would change nothing, so they are greyed and
    // only the choices for every track remain.
    const bool selection = !SelectedRows(FormMain->ListViewTracks).empty();
    RadioButton1->SetEnabled(selection);
    RadioButton2->SetEnabled(selection);
    return ShowModalStacked(this) == mrOk;
}

void TFormGapCtrl::RadioGroupGapCtrlClick(TObject*)
{
    ButtonOk->SetEnabled(true);
}

void TFormGapCtrl::ButtonOkClick(TObject*)
{
    AITEMS& items = UnitAudio->Items;
    // The flag is negative: the "no gap" button of each pair stores 1 or true, the "gap" button 0
    // or false. A list row serves directly as the item index, so rows at or beyond Count() are
    // skipped.
    if (RadioButton1->Checked() || RadioButton2->Checked()) {
        for (int row : SelectedRows(FormMain->ListViewTracks))
            if (row < items.Count())
                items.Item(row)->NoTrackGap = RadioButton2->Checked() ? 1 : 0;
    } else if (RadioButton3->Checked() || RadioButton4->Checked()) {
        items.SetNoTrackGap(RadioButton4->Checked());
    }
    SetModalResult(mrOk);
}

void TFormGapCtrl::ButtonCancelClick(TObject*)
{
    SetModalResult(mrCancel);
}
