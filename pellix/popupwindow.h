#pragma once
// TFormPopupWindow: the small window that stays on top in a corner of the screen,
// announces newly arrived items one a second and shows a running receive. It has the
// shape of its background picture and is dragged by it with the mouse.
#include "platform/vcl/mouse.h"
#include "platform/vcl/vcl.h"

#include <QPoint>

#include <deque>
#include <string>

class TFormMain;

class TFormPopupWindow : public vcl::TForm {
public:
    explicit TFormPopupWindow(TFormMain* main);

    // Queues a notice; an empty text gives the notice of a new file.
    void AddNotice(const std::string& text);
    // The receive strip while a receive runs: started, at a percentage, ended.
    void StartReceive();
    void ShowReceived(int percent);
    void EndReceive();

    vcl::TImage *Image, *ImageLogo, *Image1;
    vcl::TLabel *LabelComment, *LabelRecv;
    // The two that take clicks are panels, which have them.
    vcl::TPanel *LabelOpen, *Image2;
    vcl::TPanel *PanelRecv, *PanelBar;
    vcl::TTimer* Timer;

    void TimerTimer(vcl::TObject* sender);
    void LabelOpenClick(vcl::TObject* sender);
    void Image2Click(vcl::TObject* sender);
    void FormShow(vcl::TObject* sender);
    void FormHide(vcl::TObject* sender);
    void FormClose(vcl::TObject* sender, vcl::TCloseAction& action);
    void FormMouseDown(vcl::TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
    void FormMouseMove(vcl::TObject* sender, vcl::TShiftState shift, int x, int y);
    void FormMouseUp(vcl::TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);

    const std::deque<std::string>& Notices() const { return notices_; }

private:
    TFormMain* main_;
    std::deque<std::string> notices_;
    bool firstTick_ = true;
    // Dragging: the mouse's last position on the screen.
    bool dragging_ = false;
    QPoint lastMouse_;
};
