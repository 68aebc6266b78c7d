#pragma once
// The start-up logo, which doubles as a wait window: a picture, a bold text and a
// disabled OK button, shown while the program waits for something to happen.
#include "platform/vcl/comctrls.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timer.h"

class TFormLogo : public vcl::TForm {
public:
    // The wait window with the picture of a resource number and a text; it is shown
    // only when the picture loads.
    TFormLogo(int imageId, const char* text);
    // The logo alone: one bitmap without a border, the form sized to it; shown only
    // when the bitmap loads.
    explicit TFormLogo(int bitmapId);
    ~TFormLogo() override;

    vcl::TPanel* PanelLogo;
    vcl::TImage* ImageLogo;
    vcl::TImage* ImageLogoSub;
    vcl::TPanel* PanelWait;
    vcl::TPanel* PanelWaitTop;
    vcl::TLabel* LabelWaitTop;
    vcl::TImage* ImageWait;
    vcl::TPanel* PanelButton;
    vcl::TButton* ButtonOk;
    vcl::TTimer* Timer;

    // The wait window's program icon.
    static constexpr int IconId = 1464;

private:
    void Build();
    void FormShow(vcl::TObject* sender);
    void TimerTimer(vcl::TObject* sender);
};

// The program's logo window; null while there is none.
extern TFormLogo* FormLogo;
