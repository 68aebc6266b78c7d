/*
 * Draws and runs a frameless notice window cut to the outline of its own picture. The constructor
 * builds the controls, cuts the shape and starts a one-second timer. AddNotice just fills a queue;
 * a tick takes at most one text from it and brings the window up. StartReceive, ShowReceived and
 * EndReceive belong in that order around one receive and change the strip at the bottom. Closing
 * hides the window, so the timer and the queue go on working.
 */
#include "pellix/popupwindow.h"

#include "pellix/client/client.h"
#include "pellix/formmain.h"
#include "pellix/windowregion.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>

using namespace vcl;

namespace {

// The pictures are not part of the suite: the background is drawn in the shipped
// picture's size, a rounded card on a colour that the window's shape leaves out.
constexpr int kPictureWidth = 197;
constexpr int kPictureHeight = 255;
constexpr QRgb kOutside = 0xFF00FF;

QColor InactiveCaption() { return QColor(0x7a, 0x96, 0xdf); }

QPixmap Background()
{
    QPixmap picture(kPictureWidth, kPictureHeight);
    picture.fill(QColor::fromRgb(kOutside));
    QPainter p(&picture);
    // Smoothed edges would blend into the outside colour and fringe the outline.
    p.setRenderHint(QPainter::Antialiasing, false);
    // With a pen the outline would add to the rectangle's size; without one the card fills exactly
    // 197 by 255 pixels.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x23, 0x40, 0x7a));
    p.drawRoundedRect(QRect(0, 0, kPictureWidth, kPictureHeight), 18, 18);
    p.setBrush(QColor(0xee, 0xf3, 0xfb));
    p.drawRoundedRect(QRect(8, 8, kPictureWidth - 16, 150), 10, 10);
    return picture;
}

void WhiteText(QWidget* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    label->setPalette(palette);
}

} // namespace

// main is kept as a bare pointer for the timer and for clicks on LabelOpen, so it must be alive
// whenever either can come.
TFormPopupWindow::TFormPopupWindow(TFormMain* main) : TForm(nullptr), main_(main)
{
    setObjectName("FormPopupWindow");
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    SetCaption(kProductName);
    Image = new TImage(this, "Image");
    Image->SetPicture(Background());
    Image->setFixedSize(kPictureWidth, kPictureHeight);
    auto* client = new QVBoxLayout(ClientArea());
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(Image, 0, Qt::AlignLeft | Qt::AlignTop);
    // The other controls lie on the picture.
    auto* frame = new QVBoxLayout(Image);
    frame->setContentsMargins(14, 14, 14, 12);
    ImageLogo = new TImage(Image, "ImageLogo");
    LabelComment = new TLabel(Image, "LabelComment");
    LabelComment->SetWordWrap(true);
    LabelComment->SetVisible(false);
    LabelOpen = new TPanel(Image, "LabelOpen", pellix::JText("ようこそ画面を開く"));
    LabelOpen->SetBevelOuter(bvNone);
    LabelOpen->setFixedHeight(22);
    WhiteText(LabelOpen);
    PanelRecv = new TPanel(Image, "PanelRecv");
    PanelRecv->SetColor(InactiveCaption());
    LabelRecv = new TLabel(PanelRecv, "LabelRecv");
    LabelRecv->SetCaption(pellix::JText("待機中"));
    WhiteText(LabelRecv);
    Image1 = new TImage(PanelRecv, "Image1");
    Image2 = new TPanel(PanelRecv, "Image2", "x");
    Image2->SetBevelOuter(bvNone);
    Image2->setFixedWidth(16);
    WhiteText(Image2);
    PanelBar = new TPanel(PanelRecv, "PanelBar");
    PanelBar->SetColor(Qt::green);
    PanelBar->setFixedHeight(2);
    PanelBar->setFixedWidth(0);
    PanelBar->SetVisible(false);
    // The strip: icon, text and close icon in a row, the bar below them.
    auto* strip = new QVBoxLayout(PanelRecv);
    strip->setContentsMargins(4, 2, 4, 2);
    strip->setSpacing(1);
    auto* row = new QHBoxLayout;
    row->addWidget(Image1);
    row->addWidget(LabelRecv, 1);
    row->addWidget(Image2);
    strip->addLayout(row);
    strip->addWidget(PanelBar);
    frame->addWidget(ImageLogo);
    frame->addWidget(LabelComment);
    frame->addStretch(1);
    frame->addWidget(LabelOpen);
    frame->addWidget(PanelRecv);
    SetClientSize(kPictureWidth + 8, kPictureHeight + 8);
    vcl::TRegion region;
    // Without a region the window stays a plain rectangle and works all the same.
    if (pellix::MakeWindowRegion(Image->pixmap(), region))
        vcl::SetWindowRgn(this, region, false);
    // The picture covers most of the form and gets the mouse there itself, so both need the
    // handlers; the sender is passed on because the coordinates are relative to it.
    for (TControl* dragged : std::initializer_list<TControl*>{this, Image}) {
        auto* mouse = new TMouseEvents(dragged);
        mouse->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState k, int x, int y) { FormMouseDown(s, b, k, x, y); };
        mouse->OnMouseMove = [this](TObject* s, TShiftState k, int x, int y) { FormMouseMove(s, k, x, y); };
        mouse->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState k, int x, int y) { FormMouseUp(s, b, k, x, y); };
    }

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

// Equal texts are queued again, not merged, and three notices need three ticks to be shown.
void TFormPopupWindow::AddNotice(const std::string& text)
{
    notices_.push_back(text.empty() ? std::string(pellix::JText("新しいファイルが届いています。")) : text);
}

void TFormPopupWindow::TimerTimer(TObject*)
{
    if (!Timer->Enabled())
        return;
    // The timer is off while a tick is at work, so a tick that comes in meanwhile ends at the test
    // above. It must be switched on again at the end, or no later notice appears.
    Timer->SetEnabled(false);
    if (!notices_.empty()) {
        LabelComment->SetCaption(notices_.front());
        notices_.pop_front();
        // With item 2 chosen the notice has already left the queue: the window is not brought up
        // for it, now or later.
        if (main_->ComboBoxPWMode->ItemIndex() != 2) {
            LabelComment->SetVisible(true);
            ImageLogo->SetVisible(false);
            Show();
        }
    }
    if (firstTick_) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // A window of 205 by 263 on a screen of 1920 by 1080 goes to x 1715 and y 785, 32
            // pixels above the lower edge.
            const QRect area = screen->geometry();
            move(area.width() - width(), area.height() - height() - 32);
        }
        main_->Show();
        firstTick_ = false;
    }
    Timer->SetTag(Timer->Tag() + 1);
    Timer->SetEnabled(true);
}

// Takes the bar back to zero, since EndReceive leaves the last width; hiding the bar afterwards is
// left to TFormMain::Receive.
void TFormPopupWindow::StartReceive()
{
    PanelRecv->SetColor(Qt::blue);
    PanelBar->setFixedWidth(0);
    PanelBar->SetVisible(true);
}

void TFormPopupWindow::ShowReceived(int percent)
{
    // Whole pixels: at 33 percent a strip 150 wide gives 4950 / 100 = 49.
    PanelBar->setFixedWidth(PanelRecv->width() * percent / 100);
    LabelRecv->SetCaption(pellix::JText("受信中...") + std::to_string(percent) + "%");
}

void TFormPopupWindow::EndReceive()
{
    LabelRecv->SetCaption(pellix::JText("待機中"));
    PanelRecv->SetColor(InactiveCaption());
}

void TFormPopupWindow::LabelOpenClick(TObject*) { main_->Show(); }
// Close asks FormClose, whose caHide turns it into hiding; a later notice can show the window
// again.
void TFormPopupWindow::Image2Click(TObject*) { Close(); }
void TFormPopupWindow::FormShow(TObject*) { SetCaption("KAVRIN Pellix Client"); }
void TFormPopupWindow::FormHide(TObject*) { SetCaption("KAVRIN Pellix Hidden client"); }
void TFormPopupWindow::FormClose(TObject*, TCloseAction& action) { action = caHide; }

void TFormPopupWindow::FormMouseDown(TObject* sender, TMouseButton, TShiftState, int x, int y)
{
    dragging_ = true;
    // Kept in screen coordinates: x and y are relative to the sender, which moves along with the
    // window.
    lastMouse_ = ClientToScreen(dynamic_cast<TControl*>(sender), x, y);
}

void TFormPopupWindow::FormMouseMove(TObject* sender, TShiftState, int x, int y)
{
    if (!dragging_)
        return;
    const QPoint now = ClientToScreen(dynamic_cast<TControl*>(sender), x, y);
    // Moves by the step since the last event: from (500, 300) to (507, 296) is 7 right and 4 up.
    // lastMouse_ must follow, or the same step would be added again.
    move(pos() + now - lastMouse_);
    lastMouse_ = now;
}

void TFormPopupWindow::FormMouseUp(TObject*, TMouseButton, TShiftState, int, int) { dragging_ = false; }
