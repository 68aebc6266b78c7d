/*
 * Asks for a password in a modal dialog and lets a check function decide whether it is taken. The
 * string form of Execute and Confirm both end in the Execute that takes a function. Typed keys
 * pass through FilterKey, MaskEditChange switches OK by length, and ButtonOkClick runs the stored
 * check, which either ends the dialog or leaves it open after a message. PublishingDialog must be
 * set before Confirm to have an effect on the position.
 */
#include "mirel/password.h"

#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "forms/statuswindow.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>

#include <algorithm>

namespace {

constexpr int kMaxLength = 8;
constexpr int kMinLength = 2;
constexpr int kConfirmOffset = 24;
// A count and not a flag: when the inner of two nested questions closes, it goes from 2 to 1 and
// IsOpen stays true.
int openQuestions = 0;

bool IsAsciiLetterOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

TFormPassword::TFormPassword(vcl::TForm* owner) : vcl::TForm(owner)
{
    setObjectName("FormPassword");
    SetBorderStyle(vcl::bsDialog);
    SetFormStyle(vcl::fsStayOnTop);
    SetPosition(vcl::poScreenCenter);
    LabelTitle = new vcl::TLabel(this, "LabelTitle");
    LabelTitle->SetWordWrap(true);
    MaskEdit = new vcl::TMaskEdit(this, "MaskEdit");
    MaskEdit->SetMaxLength(kMaxLength);
    MaskEdit->SetPasswordChar('*');
    MaskEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
    ButtonOk = new vcl::TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    ButtonCancel = new vcl::TButton(this, "ButtonCancel");
    ButtonCancel->SetCancel(true);

    auto* grid = new QGridLayout(ClientArea());
    grid->addWidget(LabelTitle, 0, 0, 1, 2);
    grid->addWidget(MaskEdit, 1, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    // Room the window has beyond its controls goes below them, never above the text.
    grid->setRowStretch(3, 1);
    grid->setAlignment(LabelTitle, Qt::AlignTop);
    setMinimumWidth(320);

    MaskEdit->OnKeyPress = vcl::Bind(this, &TFormPassword::MaskEditKeyPress);
    MaskEdit->OnChange = vcl::Bind(this, &TFormPassword::MaskEditChange);
    MaskEdit->OnKeyUp = [this](vcl::TObject* sender, vcl::Word&, vcl::TShiftState) { MaskEditChange(sender); };
    ButtonOk->OnClick = vcl::Bind(this, &TFormPassword::ButtonOkClick);
    ButtonCancel->OnClick = vcl::Bind(this, &TFormPassword::ButtonCancelClick);

    SetCaption(vcl::Application ? vcl::Application->Title() : std::string());
    if (vcl::Application && vcl::Application->MainForm()) SetIcon(vcl::Application->MainForm()->windowIcon());
    ButtonOk->SetCaption(LangText(40));
    ButtonCancel->SetCaption(LangText(41));
    MaskEdit->SetText(LangText(152));
    LabelTitle->SetCaption(LangText(152));
    RestoreFormPlacement(this);
    DoCreate();
}

TFormPassword::~TFormPassword()
{
    DoDestroy();
    // A position taken from the publishing dialog must not replace the saved placement, which the
    // constructor restores.
    if (!PublishingDialog) SaveFormPlacement(this);
}

bool TFormPassword::Execute(const std::string& expected)
{
    // An empty expected password becomes an empty function, for which the other overload returns
    // true without showing the dialog.
    if (expected.empty()) return Execute(std::function<bool(const std::string&)>());
    return Execute([expected](const std::string& typed) { return typed == expected; });
}

bool TFormPassword::Execute(const std::function<bool(const std::string&)>& accepts)
{
    // Only a caption still equal to the application's title is replaced, so the one Confirm has
    // set stays.
    if (vcl::Application && Caption() == vcl::Application->Title()) SetCaption(LangText(1022));
    accepts_ = accepts;
    ButtonOk->SetEnabled(false);
    if (LabelTitle->Caption().empty()) LabelTitle->SetCaption(LangText(1023));
    FitHeight();
    if (TheFormStack) TheFormStack->Push(this);
    int result = vcl::mrOk;
    if (accepts_) {
        ShowSplashText(nullptr);
        ++openQuestions;
        result = ShowModal();
        --openQuestions;
    }
    if (TheFormStack) TheFormStack->Pop(this);
    return result == vcl::mrOk;
}

// As tall as the text, the box and the buttons need at the window's width, whatever
// height it had or was given back from the last time.
void TFormPassword::FitHeight()
{
    if (layout()) layout()->activate();
    if (QLayout* inner = ClientArea()->layout()) inner->activate();
    // The wrapped title makes the needed height depend on the width. This step only shrinks: with
    // 140 wanted, a height of 300 becomes 140 (or the minimum height, if larger), while 100 stays.
    const int wanted = hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height();
    if (wanted > 0 && height() > wanted) resize(width(), std::max(wanted, minimumHeight()));
}

bool TFormPassword::IsOpen() { return openQuestions > 0; }

bool TFormPassword::Confirm(const std::string& newPassword)
{
    SetCaption(LangText(1024));
    LabelTitle->SetCaption(LangText(1025));
    // With the publishing dialog at (200, 150) this window goes to (176, 126).
    if (PublishingDialog) move(PublishingDialog->pos() - QPoint(kConfirmOffset, kConfirmOffset));
    return Execute(newPassword);
}

void TFormPassword::MaskEditKeyPress(vcl::TObject*, char& key) { FilterKey(key); }

void TFormPassword::FilterKey(char& key)
{
    // Where char is signed, a byte such as 0xE9 is negative and would pass as a control key; the
    // cast makes it 233, which is refused. Control keys must pass, or Backspace (0x08) would be
    // dropped.
    const unsigned char c = static_cast<unsigned char>(key);
    if (c < 0x20 || c == 0x7F || IsAsciiLetterOrDigit(key)) return;
    vcl::MessageBeep(0xFFFFFFFF);
    key = 0;
}

void TFormPassword::MaskEditChange(vcl::TObject*)
{
    ButtonOk->SetEnabled(static_cast<int>(MaskEdit->Text().size()) >= kMinLength);
}

void TFormPassword::ButtonOkClick(vcl::TObject*)
{
    // OK is off while the check runs; after a refusal MaskEditChange turns it on again once the
    // box holds at least two characters.
    ButtonOk->SetEnabled(false);
    if (accepts_ && accepts_(MaskEdit->Text())) {
        SetModalResult(vcl::mrOk);
        return;
    }
    const std::string why = Refusal ? Refusal() : std::string();
    ErrorBox(why.empty() ? LangText(1026) : why.c_str());
    MaskEdit->SetText(LangText(152));
    SetActiveControl(MaskEdit);
}

void TFormPassword::ButtonCancelClick(vcl::TObject*) { SetModalResult(vcl::mrCancel); }
