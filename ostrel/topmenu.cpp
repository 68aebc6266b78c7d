/*
 * Asks at start-up which kind of project to work on, with one radio button and one explaining
 * label for each kind. Execute preselects a row, runs the dialog modally and returns the chosen
 * kind, or 0 when it was closed without a choice. The OK button and a double click on a radio
 * button or label all end in ButtonOkClick, the only place that sets a kind in chosen_. Rows are
 * matched by index, so the table and the control arrays must keep the same order.
 */
#include "ostrel/topmenu.h"

#include "forms/formstack2.h"
#include "forms/resources.h"
#include "common/langtext.h"
#include "common/projectsettings.h"
#include "common/settings.h"
#include "common/utility.h"
#include "ostrel/formmain.h"
#include "rvl/rvsys.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QMouseEvent>

namespace {

struct Row {
    std::int32_t kind;
    int radioText;
    int labelText;
};
// The first row is also what Execute falls back on when the offered kind is not in the table.
constexpr Row kRows[5] = {{KIND_DATA, 350, 351}, {KIND_AUDIO, 352, 353}, {KIND_MIXED, 354, 355},
                          {KIND_EXTRA, 356, 357}, {KIND_COPY, 358, 359}};

} // namespace

// The base class handles the event first; only the left button then counts as a click.
void TFormTopMenu::TRowLabel::mouseReleaseEvent(QMouseEvent* event)
{
    TLabel::mouseReleaseEvent(event);
    if (OnClick && event->button() == Qt::LeftButton)
        OnClick(this);
}

void TFormTopMenu::TRowLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    TLabel::mouseDoubleClickEvent(event);
    if (OnDblClick)
        OnDblClick(this);
}

TFormTopMenu::TFormTopMenu(QWidget* owner) : TForm(owner)
{
    setObjectName("FormTopMenu");
    SetBorderStyle(bsDialog);
    SetFormStyle(fsStayOnTop);
    SetPosition(poScreenCenter);
    auto* column = new QVBoxLayout(ClientArea());
    PanelTitle = new TPanel(this, "PanelTitle");
    auto* title = new QHBoxLayout(PanelTitle);
    Image = new TImage(PanelTitle, "Image");
    title->addWidget(Image);
    title->addStretch(1);
    column->addWidget(PanelTitle);
    auto* grid = new QGridLayout;
    // Pointers to the members, because the loop creates the controls and stores them there. The
    // later arrays hold the controls themselves and are valid only after this.
    TRadioButtonX** radios[5] = {&RadioButton1, &RadioButton2, &RadioButton3, &RadioButton4, &RadioButton5};
    TRowLabel** labels[5] = {&Label1, &Label2, &Label3, &Label4, &Label5};
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i + 1);
        *radios[i] = new TRadioButtonX(this, "RadioButton" + n);
        *labels[i] = new TRowLabel(this, "Label" + n);
        (*labels[i])->SetWordWrap(true);
        (*labels[i])->OnClick = Bind(this, &TFormTopMenu::LabelClick);
        (*labels[i])->OnDblClick = Bind(this, &TFormTopMenu::ButtonOkClick);
        (*radios[i])->installEventFilter(this);
        grid->addWidget(*radios[i], i, 0);
        grid->addWidget(*labels[i], i, 1);
    }
    column->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ButtonOk = new TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    // The button's own result would close the dialog; ButtonOkClick can take it back when no row
    // is checked.
    ButtonOk->SetModalResult(mrOk);
    ButtonOk->OnClick = Bind(this, &TFormTopMenu::ButtonOkClick);
    ButtonClose = new TButton(this, "ButtonClose");
    ButtonClose->SetCancel(true);
    ButtonClose->SetModalResult(mrCancel);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonClose);
    column->addLayout(buttons);
    // The handlers are bound before DoCreate, and DoCreate comes last because FormCreate fills in
    // controls that must already exist.
    OnCreate = Bind(this, &TFormTopMenu::FormCreate);
    OnDestroy = Bind(this, &TFormTopMenu::FormDestroy);
    DoCreate();
}

// Called here, while this class's members are still alive, so that FormDestroy can run on a whole
// object.
TFormTopMenu::~TFormTopMenu() { DoDestroy(); }

void TFormTopMenu::FormCreate(TObject*)
{
    if (FormMain) {
        setFont(FormMain->font());
        setWindowIcon(FormMain->windowIcon());
    }
    SetCaption(LangText(349));
    PanelTitle->SetCaption(LangText(349));
    // Must follow SetCaption, as the width is measured from the window title.
    setMinimumWidth(TitleBarWidth());
    Application->SetTitle(LangMacro('D'));
    QPixmap picture;
    if (LoadResourceBitmap(1495, picture))
        Image->SetPicture(picture);
    ButtonOk->SetCaption(LangText(40));
    ButtonClose->SetCaption(LangText(47));
    TRadioButtonX* radios[5] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5};
    TRowLabel* labels[5] = {Label1, Label2, Label3, Label4, Label5};
    const bool smaller = EnglishTexts && RVIsEnglishSystem();
    for (int i = 0; i < 5; ++i) {
        radios[i]->SetCaption(LangText(kRows[i].radioText));
        labels[i]->SetCaption(LangText(kRows[i].labelText));
        if (smaller) {
            QFont f = Label1->font();
            f.setPointSize(std::max(1, f.pointSize() - 1));
            labels[i]->setFont(f);
        }
    }
}

// Wide enough that the title bar shows the whole question, in its bold font, beside
// the window's icon and buttons.
int TFormTopMenu::TitleBarWidth() const
{
    QString shown = windowTitle();
    const QString program = QGuiApplication::applicationDisplayName();
    // Qt adds the application's display name to a window title on some platforms, so it is
    // measured too unless the title already has it.
    if (!program.isEmpty() && !shown.contains(program))
        shown += QString::fromUtf8(" \u2014 ") + program;
    QFont bold = font();
    bold.setBold(true);
    // The 120 pixels are the allowance for icon and buttons: a title 400 wide gives 520.
    return QFontMetrics(bold).horizontalAdvance(shown) + 120;
}

void TFormTopMenu::FormDestroy(TObject*)
{
    if (FormMain)
        FormMain->UpdateCaption(ProjectMode);
}

std::int32_t TFormTopMenu::Execute(std::int32_t offered)
{
    // Cleared first, so that a cancelled dialog returns 0 even if the form was used before.
    chosen_ = 0;
    TRadioButtonX* radios[5] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5};
    int row = 0;
    // Starts at 1 because row 0 is already the default.
    for (int i = 1; i < 5; ++i)
        if (kRows[i].kind == offered)
            row = i;
    radios[row]->SetChecked(true);
    // Held off while the dialog is open and turned on again below; the push and pop on the form
    // stack are paired the same way.
    if (FormMain)
        FormMain->UpdateControls(false);
    if (TheFormStack)
        TheFormStack->Push(this);
    // The chooser is the one window the user can act on while it is open, whatever
    // state its owner is in (at start-up the main window is still being set up).
    setEnabled(true);
    ShowModal();
    if (TheFormStack)
        TheFormStack->Pop(this);
    if (FormMain)
        FormMain->UpdateControls(true);
    // Only a real choice is stored, so cancelling keeps the earlier setting.
    if (chosen_)
        WriteSettingString("ProjectMode", ProjectKindName(chosen_));
    return chosen_;
}

// Finds the row of either a radio button or its label; -1 for another sender, such as the OK
// button.
int TFormTopMenu::RowOf(TObject* sender) const
{
    const TObject* rows[5][2] = {{RadioButton1, Label1}, {RadioButton2, Label2}, {RadioButton3, Label3},
                                 {RadioButton4, Label4}, {RadioButton5, Label5}};
    for (int i = 0; i < 5; ++i)
        if (sender == rows[i][0] || sender == rows[i][1])
            return i;
    return -1;
}

void TFormTopMenu::ButtonOkClick(TObject* sender)
{
    TRadioButtonX* radios[5] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5};
    // A double-clicked row is checked first and so becomes the choice. From the OK button the row
    // is -1, and the row already checked stands.
    const int row = RowOf(sender);
    if (row >= 0)
        radios[row]->SetChecked(true);
    SetModalResult(mrOk);
    chosen_ = 0;
    for (int i = 0; i < 5; ++i)
        if (radios[i]->Checked())
            chosen_ = kRows[i].kind;
    // With no row checked, the result set above is withdrawn and the dialog stays open.
    if (!chosen_)
        SetModalResult(mrNone);
}

void TFormTopMenu::LabelClick(TObject* sender)
{
    TRadioButtonX* radios[5] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5};
    const int row = RowOf(sender);
    if (row >= 0)
        radios[row]->SetChecked(true);
}

// A double click on a radio button works like one on its label: it selects the row and confirms.
// Returning true keeps the event from the button itself; other events go on to the base class.
bool TFormTopMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick)
        if (auto* radio = dynamic_cast<TRadioButtonX*>(watched)) {
            ButtonOkClick(radio);
            return true;
        }
    return TForm::eventFilter(watched, event);
}
