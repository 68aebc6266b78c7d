/*
 * Shows a small window with one line of text and takes it away again. The free functions pass
 * their text to the form in FormSplash, and SetMessage does the work: it sizes and shows the
 * window, disables the form on top of the stack meanwhile, and sets a deadline. The timer polls
 * that deadline and ends the display through SetMessage itself.
 */
#include "forms/statuswindow.h"

#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/modes.h"
#include "platform/clock.h"
#include "platform/vcl/application.h"

#include <QFont>
#include <QPalette>
#include <QVBoxLayout>
#include <cstdarg>
#include <cstdio>

TFormSplash* FormSplash = nullptr;

TFormSplash::TFormSplash(QWidget* owner) : TForm(owner), debugFlag_(&DebugMode)
{
    FormSplash = this;
    SetBorderStyle(vcl::bsToolWindow);
    SetFormStyle(vcl::fsStayOnTop);
    SetPosition(vcl::poScreenCenter);
    auto* frame = new QVBoxLayout(ClientArea());
    frame->setContentsMargins(0, 0, 0, 0);
    PanelMessage = new vcl::TPanel(this, "PanelMessage");
    PanelMessage->SetBevelOuter(vcl::bvLowered);
    PanelMessage->OnClick = vcl::Bind(this, &TFormSplash::TimerTimer);
    auto* inner = new QVBoxLayout(PanelMessage);
    inner->setContentsMargins(5, 5, 5, 5);
    LabelMessage = new vcl::TLabel(PanelMessage, "LabelMessage");
    LabelMessage->setAlignment(Qt::AlignCenter);
    inner->addWidget(LabelMessage);
    frame->addWidget(PanelMessage);
    Timer = new vcl::TTimer(this, "Timer");
    // The deadline is checked every 200 ms, so a text may stay that much longer than asked.
    Timer->SetInterval(200);
    Timer->SetEnabled(false);
    Timer->OnTimer = vcl::Bind(this, &TFormSplash::TimerTimer);
    if (vcl::Application && vcl::Application->MainForm()) setFont(vcl::Application->MainForm()->font());
    QFont bold = LabelMessage->font();
    bold.setBold(true);
    bold.setPointSize(10);
    LabelMessage->setFont(bold);
    // The window is disabled while it shows (it takes no input), but its text must
    // not look greyed out.
    QPalette palette = LabelMessage->palette();
    palette.setColor(QPalette::Disabled, QPalette::WindowText, palette.color(QPalette::Active, QPalette::WindowText));
    LabelMessage->setPalette(palette);
    SetCaption(vcl::Application ? vcl::Application->Title() : std::string());
    StackWhileShown(this);
    DoCreate();
}

TFormSplash::~TFormSplash()
{
    DoDestroy();
    if (FormSplash == this) FormSplash = nullptr;
}

// Belongs before the first message: once stacked_ is false, SetMessage no longer calls EnableTop,
// so a form it had already disabled would not be enabled again. The pointer is kept and read at
// each showing, so the flag must outlive the window.
void TFormSplash::LeaveFormsAlone(const bool* debugFlag)
{
    stacked_ = false;
    debugFlag_ = debugFlag;
    OnShow = nullptr;
    OnHide = nullptr;
    OnDestroy = nullptr;
}

void TFormSplash::SetMessage(unsigned time, const char* text)
{
    // Stopped first, so that the deadline of the previous text cannot hide the new one.
    Timer->SetEnabled(false);
    if (text && *text) {
        if (LabelMessage->Caption() != text) {
            const int oldWidth = Width();
            LabelMessage->SetCaption(text);
            LabelMessage->adjustSize();
            const int clientWidth = LabelMessage->Width() + 50, clientHeight = LabelMessage->Height() + 30;
            SetClientSize(clientWidth, clientHeight);
            // A window never grows below its layout's own minimum; this one may shrink.
            resize(Width() - ClientWidth() + clientWidth, Height() - ClientHeight() + clientHeight);
            // Moves the window by half the change in width to keep its centre in place: growing
            // from 200 to 300 shifts it 50 to the left.
            SetLeft(Left() - (Width() - oldWidth) / 2);
        }
        if (!isVisible()) {
            SetCaption(vcl::Application ? vcl::Application->Title() : std::string());
            SetFormStyle(*debugFlag_ ? vcl::fsNormal : vcl::fsStayOnTop);
            Show();
            if (stacked_ && TheFormStack) TheFormStack->EnableTop(false);
            WaitPumping(100);
        }
        repaint();
    } else {
        // The form below is enabled before the window hides. With a time other than 0 the window
        // stays up for now, and the timer hides it when the deadline passes.
        if (stacked_ && TheFormStack) TheFormStack->EnableTop(true);
        if (time == 0) {
            Hide();
            SetFormStyle(vcl::fsNormal);
            WaitPumping(10);
        }
    }
    // 119 is taken as seconds and gives 119000 ms, while 120 is already milliseconds and gives
    // 120.
    const std::uint32_t span = time >= 120 ? time : time * 1000;
    deadline_ = platform::GetTickCount() + span;
    if (time != 0) Timer->SetEnabled(true);
}

void TFormSplash::TimerTimer(vcl::TObject*)
{
    // The signed difference stays right when the 32-bit tick count wraps: with the deadline at 100
    // and the count 100 before the wrap, it is -200, so the text stays.
    if (static_cast<std::int32_t>(platform::GetTickCount() - deadline_) >= 0) SetMessage(0, nullptr);
}

void ShowSplashText(const char* text) { ShowSplashTextFor(0, text); }

void ShowSplashTextFor(unsigned time, const char* text)
{
    if (FormSplash) FormSplash->SetMessage(time, text);
}

void ShowSplashTextF(const char* format, ...)
{
    char text[2048];
    // A null format leaves the text empty, which hides the window.
    text[0] = '\0';
    std::va_list args;
    va_start(args, format);
    if (format) std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ShowSplashTextFor(0, text);
}
