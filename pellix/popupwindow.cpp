#include "pellix/popupwindow.h"

#include "pellix/client/client.h"
#include "pellix/formmain.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>

using namespace vcl;

namespace {

// The pictures are not part of the suite: the window has the shipped picture's size.
constexpr int kPictureWidth = 197;
constexpr int kPictureHeight = 255;

QColor InactiveCaption() { return QColor(0x7a, 0x96, 0xdf); }

} // namespace

TFormPopupWindow::TFormPopupWindow(TFormMain* main) : TForm(nullptr), main_(main)
{
    setObjectName("FormPopupWindow");
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    SetCaption(kProductName);
    auto* frame = new QVBoxLayout(ClientArea());
    Image = new TImage(this, "Image");
    ImageLogo = new TImage(this, "ImageLogo");
    LabelComment = new TLabel(this, "LabelComment");
    LabelComment->SetWordWrap(true);
    LabelComment->SetVisible(false);
    LabelOpen = new TPanel(this, "LabelOpen", "Open Welcome");
    PanelRecv = new TPanel(this, "PanelRecv");
    PanelRecv->SetColor(InactiveCaption());
    auto* strip = new QVBoxLayout(PanelRecv);
    LabelRecv = new TLabel(PanelRecv, "LabelRecv");
    LabelRecv->SetCaption("Ready");
    Image1 = new TImage(PanelRecv, "Image1");
    Image2 = new TPanel(PanelRecv, "Image2", "x");
    PanelBar = new TPanel(PanelRecv, "PanelBar");
    PanelBar->SetColor(Qt::green);
    PanelBar->setFixedHeight(2);
    PanelBar->setFixedWidth(0);
    PanelBar->SetVisible(false);
    for (QWidget* w : std::initializer_list<QWidget*>{LabelRecv, Image1, Image2, PanelBar})
        strip->addWidget(w);
    for (QWidget* w : std::initializer_list<QWidget*>{ImageLogo, LabelComment, LabelOpen, PanelRecv})
        frame->addWidget(w);
    for (QLabel* label : {static_cast<QLabel*>(LabelRecv)}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
    }
    SetClientSize(kPictureWidth + 8, kPictureHeight + 8);

    Timer = new TTimer(this, "Timer");
    Timer->SetInterval(1000);
    Timer->OnTimer = [this](TObject* s) { TimerTimer(s); };
    Timer->SetEnabled(true);
    LabelOpen->OnClick = [this](TObject* s) { LabelOpenClick(s); };
    Image2->OnClick = [this](TObject* s) { Image2Click(s); };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnHide = [this](TObject* s) { FormHide(s); };
    OnClose = [this](TObject* s, TCloseAction& action) { FormClose(s, action); };
}

void TFormPopupWindow::AddNotice(const std::string& text)
{
    notices_.push_back(text.empty() ? std::string(pellix::JText("新しいファイルが届いています。")) : text);
}

void TFormPopupWindow::TimerTimer(TObject*)
{
    if (!Timer->Enabled())
        return;
    Timer->SetEnabled(false);
    if (!notices_.empty()) {
        LabelComment->SetCaption(notices_.front());
        notices_.pop_front();
        if (main_->ComboBoxPWMode->ItemIndex() != 2) {
            LabelComment->SetVisible(true);
            ImageLogo->SetVisible(false);
            Show();
        }
    }
    if (firstTick_) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            move(area.width() - width(), area.height() - height() - 32);
        }
        main_->Show();
        firstTick_ = false;
    }
    Timer->SetTag(Timer->Tag() + 1);
    Timer->SetEnabled(true);
}

void TFormPopupWindow::StartReceive()
{
    PanelRecv->SetColor(Qt::blue);
    PanelBar->setFixedWidth(0);
    PanelBar->SetVisible(true);
}

void TFormPopupWindow::ShowReceived(int percent)
{
    PanelBar->setFixedWidth(PanelRecv->width() * percent / 100);
    LabelRecv->SetCaption("Receiving..." + std::to_string(percent) + "%");
}

void TFormPopupWindow::EndReceive()
{
    LabelRecv->SetCaption("Ready");
    PanelRecv->SetColor(InactiveCaption());
}

void TFormPopupWindow::LabelOpenClick(TObject*) { main_->Show(); }
void TFormPopupWindow::Image2Click(TObject*) { Close(); }
void TFormPopupWindow::FormShow(TObject*) { SetCaption("KAVRIN Pellix Client"); }
void TFormPopupWindow::FormHide(TObject*) { SetCaption("KAVRIN Pellix Hidden client"); }
void TFormPopupWindow::FormClose(TObject*, TCloseAction& action) { action = caHide; }
