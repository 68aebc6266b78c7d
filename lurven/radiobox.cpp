/*
 * Builds the controls of one dialog and reuses them for one question after another. Reset clears
 * the texts and choices of the last question, SetChoices spreads a language text over the radio
 * buttons, and Execute stacks whatever has a caption from top to bottom, fits the window round it
 * and runs it modally. Captions and presets have to be set before Execute, which reads them for
 * the layout and for the state of the OK button.
 */
#include "lurven/radiobox.h"

#include "forms/formstack2.h"
#include "common/langtext.h"

#include <QFontMetrics>

#include <algorithm>
#include <vector>

TFormRadioBox* FormRadioBox = nullptr;

using namespace vcl;

namespace {

// Lines of a text, split at line feeds.
std::vector<std::string> LinesOf(const char* text)
{
    // "A\r\nB" gives "A" and "B"; an empty text gives one empty line, and a line feed at the end
    // adds an empty one.
    std::vector<std::string> lines;
    std::string line;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (*p != '\r') {
            line += *p;
        }
    }
    lines.push_back(line);
    return lines;
}

} // namespace

void SetChoices(TFormRadioBox& box, int text)
{
    const std::vector<std::string> lines = LinesOf(LangText(text));
    TRadioButton* buttons[] = {box.RadioButton1, box.RadioButton2, box.RadioButton3, box.RadioButton4};
    // Buttons without a line get an empty caption, which makes Execute hide them; a fifth line is
    // dropped.
    for (std::size_t i = 0; i < 4; ++i)
        buttons[i]->SetCaption(i < lines.size() ? lines[i] : "");
}

TFormRadioBox::TFormRadioBox(QWidget* owner) : TForm(owner)
{
    SetName("FormRadioBox");
    FormRadioBox = this;
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    Label1 = new TLabel(this, "Label1");
    Label2 = new TLabel(this, "Label2");
    RadioButton1 = new TRadioButton(this, "RadioButton1");
    RadioButton2 = new TRadioButton(this, "RadioButton2");
    RadioButton3 = new TRadioButton(this, "RadioButton3");
    RadioButton4 = new TRadioButton(this, "RadioButton4");
    CheckBox1 = new TCheckBox(this, "CheckBox1");
    ButtonOk = new TButton(this, "ButtonOk", LangText(40));
    ButtonCancel = new TButton(this, "ButtonCancel", LangText(41));
    ButtonOk->SetDefault(true);
    ButtonCancel->SetCancel(true);
    for (TRadioButton* button : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
        button->OnClick = [this](TObject* s) { RadioButtonClick(s); };
    ButtonOk->OnClick = [this](TObject*) { SetModalResult(mrOk); };
    ButtonCancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
    // Execute starts its layout from this left and top edge. The two buttons below get only their
    // size here; their place is set by Execute.
    Label1->SetBounds(16, 16, 367, 16);
    ButtonOk->SetBounds(0, 0, 80, 24);
    ButtonCancel->SetBounds(0, 0, 80, 24);
    SetClientSize(399, 297);
}

TFormRadioBox::~TFormRadioBox()
{
    if (FormRadioBox == this)
        FormRadioBox = nullptr;
}

void TFormRadioBox::Reset()
{
    Label1->SetCaption(LangText(152));
    Label2->SetCaption(LangText(152));
    Label2->Show();
    for (TRadioButton* button : {RadioButton1, RadioButton2, RadioButton3, RadioButton4}) {
        button->Show();
        button->SetEnabled(true);
        // Qt does not let the checked button of an exclusive group be unchecked, so the group rule
        // is lifted for the moment of clearing.
        button->setAutoExclusive(false);
        button->SetChecked(false);
        button->setAutoExclusive(true);
        button->SetCaption(LangText(152));
    }
    // The tick and the enabled state of CheckBox1 carry over from the last question; a caller that
    // shows it sets both, as ConfirmWrite does.
    CheckBox1->Show();
    CheckBox1->SetCaption(LangText(152));
}

bool TFormRadioBox::Execute()
{
    const QFontMetrics metrics(font());
    Label1->adjustSize();
    // From here y is the top of the next control, and w the widest content so far.
    int y = Label1->Top() + Label1->Height() + 8;
    int w = Label1->Width();
    if (!Label2->Caption().empty()) {
        Label2->adjustSize();
        Label2->SetBounds(Label1->Left(), y, Label2->Width(), Label2->Height());
        w = std::max(w, Label2->Width());
        y += Label2->Height() + 8;
        Label2->Show();
    } else {
        Label2->Hide();
    }
    // The captions go along because QWidget has none; the order of the list is the order on the
    // screen.
    const std::vector<std::pair<QWidget*, std::string>> controls = {
        {RadioButton1, RadioButton1->Caption()}, {RadioButton2, RadioButton2->Caption()},
        {RadioButton3, RadioButton3->Caption()}, {RadioButton4, RadioButton4->Caption()},
        {CheckBox1, CheckBox1->Caption()}};
    for (const auto& [control, caption] : controls) {
        if (caption.empty()) {
            control->hide();
            // Skipped before y moves on, so a hidden control leaves no gap.
            continue;
        }
        const int width = metrics.horizontalAdvance(QString::fromStdString(caption)) + 16;
        const int height = std::max(control->sizeHint().height(), 17);
        control->setGeometry(Label1->Left(), y, width + 16, height);
        control->show();
        w = std::max(w, width);
        y += height + 8;
    }
    // Room for the two buttons either side of the middle, however short the texts.
    w = std::max(w, 2 * (ButtonOk->Width() + 16) + 16);
    // With Label1 at 16 and buttons 80 wide, w is at least 208 and the window at least 240; OK
    // then starts at 24 and Cancel at 136.
    const int width = Label1->Left() * 2 + w;
    SetClientSize(width, y + ButtonOk->Height() + 32);
    ButtonOk->SetBounds(width / 2 - ButtonOk->Width() - 16, y, ButtonOk->Width(), ButtonOk->Height());
    ButtonCancel->SetBounds(width / 2 + 16, y, ButtonCancel->Width(), ButtonCancel->Height());
    // A hidden first choice is taken as a question without choices, so choices have to start at
    // RadioButton1. Otherwise OK waits for one to be checked.
    ButtonOk->SetEnabled(RadioButton1->isHidden() || RadioButton1->Checked() || RadioButton2->Checked() ||
                         RadioButton3->Checked() || RadioButton4->Checked());
    return ShowModalStacked(this) == mrOk;
}

void TFormRadioBox::RadioButtonClick(TObject*)
{
    // Never switched off again here, since a click can't leave an exclusive group without a
    // choice.
    ButtonOk->SetEnabled(true);
}
