/*
 * Builds one window with two panels, a bare logo and a wait message, of which each constructor
 * shows one. Both constructors call Build first, which makes all the controls and leaves the form
 * hidden with the wait panel chosen. They then load their picture and show the form only if that
 * worked. In debug mode a timer hides the window again after a while.
 */
#include "forms/logowindow.h"

#include "forms/resources.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/rvlog2.h"
#include "platform/clock.h"

#include <QFont>
#include <QHBoxLayout>
#include <QVBoxLayout>

TFormLogo* FormLogo = nullptr;

TFormLogo::TFormLogo(int imageId, const char* text) : TForm(nullptr)
{
    Build();
    SetBorderStyle(vcl::bsDialog);
    QPixmap picture;
    // Without the picture the form stays hidden, but it exists and FormLogo points to it.
    if (!LoadResourceBitmap(imageId, picture)) return;
    ImageWait->SetPicture(picture);
    setFixedSize(273, 192);
    ButtonOk->SetCaption(LangText(40));
    ButtonOk->SetEnabled(false);
    // No Close entry: the window goes when what it waits for has happened.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    LabelWaitTop->SetCaption(text ? text : "");
    QFont bold = LabelWaitTop->font();
    bold.setBold(true);
    LabelWaitTop->setFont(bold);
    Show();
    // Draws at once instead of waiting for the event loop, which a busy program may not reach for
    // some time.
    repaint();
}

TFormLogo::TFormLogo(int bitmapId) : TForm(nullptr)
{
    Build();
    PanelWait->Hide();
    PanelLogo->Show();
    QPixmap picture;
    if (!LoadResourceBitmap(bitmapId, picture)) return;
    ImageLogo->SetPicture(picture);
    ImageLogoSub->Hide();
    // The form is fixed to the bitmap's size, so a layout margin would take room from the picture.
    PanelLogo->layout()->setContentsMargins(0, 0, 0, 0);
    setFixedSize(picture.size());
    Show();
    repaint();
}

void TFormLogo::Build()
{
    // The newest window takes the pointer over, even if an older one still exists.
    FormLogo = this;
    LogFormTick("FormLogo->FormCreate(Begin) Tick=%d\n", platform::GetTickCount());
    SetBorderStyle(vcl::bsNone);
    SetPosition(vcl::poScreenCenter);
    auto* frame = new QVBoxLayout(ClientArea());
    frame->setContentsMargins(0, 0, 0, 0);

    PanelLogo = new vcl::TPanel(this, "PanelLogo");
    auto* logo = new QVBoxLayout(PanelLogo);
    ImageLogo = new vcl::TImage(PanelLogo, "ImageLogo");
    ImageLogoSub = new vcl::TImage(PanelLogo, "ImageLogoSub");
    logo->addWidget(ImageLogo);
    logo->addWidget(ImageLogoSub);
    frame->addWidget(PanelLogo);

    PanelWait = new vcl::TPanel(this, "PanelWait");
    auto* wait = new QVBoxLayout(PanelWait);
    PanelWaitTop = new vcl::TPanel(PanelWait, "PanelWaitTop");
    PanelWaitTop->SetBevelOuter(vcl::bvNone);
    auto* top = new QHBoxLayout(PanelWaitTop);
    ImageWait = new vcl::TImage(PanelWaitTop, "ImageWait");
    ImageWait->setFixedSize(64, 64);
    ImageWait->SetStretch(true);
    LabelWaitTop = new vcl::TLabel(PanelWaitTop, "LabelWaitTop");
    LabelWaitTop->SetWordWrap(true);
    top->addWidget(ImageWait, 0, Qt::AlignTop);
    top->addWidget(LabelWaitTop, 1);
    wait->addWidget(PanelWaitTop, 1);
    PanelButton = new vcl::TPanel(PanelWait, "PanelButton");
    PanelButton->SetBevelOuter(vcl::bvNone);
    auto* right = new QHBoxLayout(PanelButton);
    right->addStretch(1);
    ButtonOk = new vcl::TButton(PanelButton, "ButtonOk");
    right->addWidget(ButtonOk);
    wait->addWidget(PanelButton);
    frame->addWidget(PanelWait, 1);

    Timer = new vcl::TTimer(this, "Timer");
    Timer->SetInterval(10000);
    // The timer stays off until FormShow starts it.
    Timer->SetEnabled(false);
    Timer->OnTimer = vcl::Bind(this, &TFormLogo::TimerTimer);
    // Must be set before the constructors call Show, or the first showing would not reach
    // FormShow.
    OnShow = vcl::Bind(this, &TFormLogo::FormShow);
    DoCreate();

    Hide();
    SetCaption(LangMacro('M'));
    SetIcon(LoadResourceIcon(IconId));
    // The wait panel is the default, so only the logo constructor has to swap the panels.
    PanelLogo->Hide();
    PanelWait->Show();
}

TFormLogo::~TFormLogo()
{
    DoDestroy();
    LogFormTick("FormLogo->FormDestroy(Begin) Tick=%d\n", platform::GetTickCount());
    // The pointer may belong to a newer window by now, and must then survive this one.
    if (FormLogo == this) FormLogo = nullptr;
}

void TFormLogo::FormShow(vcl::TObject*)
{
    // The tag counts timer ticks and starts afresh with each showing.
    Timer->SetTag(0);
    Timer->SetEnabled(DebugMode);
}

void TFormLogo::TimerTimer(vcl::TObject*)
{
    Timer->SetTag(Timer->Tag() + 1);
    // Ticks 1 to 10 pass and the 11th hides the window, so at 10000 milliseconds each it stays for
    // about 110 seconds.
    if (Timer->Tag() > 10) {
        Timer->SetEnabled(false);
        Hide();
    }
}
