/*
 * Builds a modal message dialog once and fits it to its text on each run. Execute turns the flags
 * into an icon, a sound and one or two of the four buttons, then Arrange computes every position
 * from the measured text before the form is centred and shown. The buttons carry modal results, so
 * the one pressed ends the loop and becomes the return value.
 */
#include "forms/newdiscdialog.h"

#include "forms/formstack2.h"
#include "forms/keeper_forms.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace {
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kIconSize = 32;
constexpr int kMargin = 20;
} // namespace

// On false the picture is left as it was, so the caller must test the result before using it.
bool MessageIcon(unsigned icon, QIcon& picture)
{
    QStyle::StandardPixmap kind;
    switch (icon) {
    case vcl::MB_ICONERROR: kind = QStyle::SP_MessageBoxCritical; break;
    case vcl::MB_ICONQUESTION: kind = QStyle::SP_MessageBoxQuestion; break;
    case vcl::MB_ICONEXCLAMATION: kind = QStyle::SP_MessageBoxWarning; break;
    case vcl::MB_ICONINFORMATION: kind = QStyle::SP_MessageBoxInformation; break;
    default: return false;
    }
    picture = QApplication::style()->standardIcon(kind);
    return true;
}

TFormNewDisc::TFormNewDisc(QWidget* owner) : TForm(owner)
{
    SetBorderStyle(vcl::bsDialog);
    SetPosition(vcl::poScreenCenter);
    if (vcl::Application && vcl::Application->MainForm()) setFont(vcl::Application->MainForm()->font());
    LabelTitle = new vcl::TLabel(this, "LabelTitle");
    QFont bold = LabelTitle->font();
    bold.setBold(true);
    LabelTitle->setFont(bold);
    LabelTitle->SetCaption(LangText(722));
    Bevel1 = new vcl::TBevel(this, "Bevel1");
    Bevel1->SetShape(vcl::bsTopLine);
    Image = new vcl::TImage(this, "Image");
    LabelMessage = new vcl::TLabel(this, "LabelMessage");
    LabelMessage->SetWordWrap(true);
    ButtonOk = new vcl::TButton(this, "ButtonOk", LangText(40));
    ButtonOk->SetModalResult(vcl::mrOk);
    ButtonCancel = new vcl::TButton(this, "ButtonCancel", LangText(41));
    ButtonCancel->SetModalResult(vcl::mrCancel);
    ButtonCancel->SetCancel(true);
    ButtonYes = new vcl::TButton(this, "ButtonYes", LangText(42));
    ButtonYes->SetModalResult(vcl::mrYes);
    ButtonNo = new vcl::TButton(this, "ButtonNo", LangText(43));
    ButtonNo->SetModalResult(vcl::mrNo);
    SetCaption(vcl::Application ? vcl::Application->Title() : std::string());
    StackWhileShown(this);
    DoCreate();
}

TFormNewDisc::~TFormNewDisc()
{
    DoDestroy();
}

int TFormNewDisc::Execute(unsigned flags, const char* text)
{
    // Flags 0x124 show the path: the icon part is 0x20, the question; 0x124 & 5 is 4, which picks
    // Yes and No; 0x100 makes No the active button.
    const unsigned icon = flags & 0x70;
    QIcon picture;
    const bool withImage = MessageIcon(icon, picture);
    if (withImage) {
        vcl::MessageBeep(icon);
        Image->SetIcon(picture);
    }
    Image->SetVisible(withImage);

    vcl::TButton* first = ButtonOk;
    vcl::TButton* second = nullptr;
    if ((flags & 5) == 1) second = ButtonCancel;
    if ((flags & 5) == 4) {
        first = ButtonYes;
        second = ButtonNo;
    }
    // Every button is set on each call, so a form that runs twice keeps none of the earlier
    // choice.
    for (vcl::TButton* button : {ButtonOk, ButtonCancel, ButtonYes, ButtonNo})
        button->SetVisible(button == first || button == second);

    LabelMessage->SetCaption(text ? text : "");
    Arrange(withImage, first, second);
    // 0x100 counts only when there is a second button; a lone OK stays active.
    SetActiveControl(second && (flags & 0x100) ? second : first);
    // Centring needs the final size, so it follows Arrange.
    CenterForm(this);
    // Changing a window flag hides a Qt window that is already showing, so this is done before
    // ShowModal.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    return ShowModal();
}

// The label starts half the screen wide, takes the text's own width when that is
// less, and widens in 40-pixel steps while it is less than twice as wide as high.
void TFormNewDisc::Arrange(bool withImage, vcl::TButton* first, vcl::TButton* second)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // 512 stands in when Qt reports no screen.
    const int half = screen ? screen->geometry().width() / 2 : 512;
    const QFontMetrics metrics(LabelMessage->font());
    int width = std::min(half, metrics.boundingRect(0, 0, half, 100000, Qt::TextWordWrap,
                                                    QString::fromStdString(LabelMessage->Caption())).width() + 1);
    int height = LabelMessage->heightForWidth(width);
    // Each step makes the text flatter, so the loop ends: 120 wide and 80 high is below 160, so
    // the label goes to 160 and is measured again. A long text may grow past half the screen.
    while (width < 2 * height) {
        width += 40;
        height = LabelMessage->heightForWidth(width);
    }

    // The minimum widths leave room for two buttons and their gap, 182 pixels in all, under a very
    // short text.
    const int formWidth = withImage ? std::max(width + 100, 320) : std::max(width + 40, 260);
    LabelTitle->adjustSize();
    const int titleTop = 12;
    LabelTitle->SetBounds((formWidth - LabelTitle->Width()) / 2, titleTop, LabelTitle->Width(), LabelTitle->Height());
    const int bevelWidth = LabelTitle->Width() + 20;
    const int bevelTop = titleTop + LabelTitle->Height() + 4;
    Bevel1->SetBounds((formWidth - bevelWidth) / 2, bevelTop, bevelWidth, 2);

    const int top = bevelTop + 14;
    int left = (formWidth - width) / 2;
    int bottom = top + height;
    if (withImage) {
        Image->SetBounds(kMargin, top, kIconSize, kIconSize);
        // Centred text must not run under the icon. A 200-pixel text gives a 320-pixel form and a
        // centred left of 60, which is moved to 72, 20 pixels right of the icon.
        left = std::max(left, kMargin + kIconSize + 20);
        // A one-line message is lower than the icon, so the buttons go below whichever reaches
        // further down.
        bottom = std::max(bottom, top + kIconSize);
    }
    LabelMessage->SetBounds(left, top, width, height);

    const int buttonTop = bottom + 24;
    const int centre = formWidth / 2;
    if (second) {
        first->SetBounds(centre - 16 - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
        second->SetBounds(centre + 16, buttonTop, kButtonWidth, kButtonHeight);
    } else {
        first->SetBounds(centre - kButtonWidth / 2, buttonTop, kButtonWidth, kButtonHeight);
    }
    SetClientSize(formWidth, buttonTop + kButtonHeight + 36);
}
