#pragma once
// mirel's two launcher windows, with one face: a title picture and six picture
// buttons for what the suite does (virtual discs, the simple writer, disc copy, the
// CD writer, media information, the exchange program). TFormTopMenu appears over the
// disc window and hands the choice back to it; TFormQuesk stands alone and starts the
// programs itself.
#include "platform/vcl/comctrls.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timer.h"

#include <array>

class TFormLauncher : public vcl::TForm {
public:
    enum PictureState : int { Normal = 0, Pressed = 1, Hover = 2 };

    vcl::TPanel* PanelTitle;
    vcl::TImage* Image;
    vcl::TPanel* PanelMain;
    vcl::TImage* ImageVD;
    vcl::TImage* ImageEW;
    vcl::TImage* ImageDC;
    vcl::TImage* ImageDW;
    vcl::TImage* ImageMI;
    vcl::TImage* ImageVX;
    vcl::TButton* ButtonClose;
    vcl::TTimer* Timer;

    // The picture a button shows now.
    PictureState StateOf(const vcl::TImage* image) const;
    void ImageMouseMove(vcl::TObject* sender);
    void ImageMouseDown(vcl::TObject* sender);
    void PanelMainMouseMove(vcl::TObject* sender);
    virtual void ImageClick(vcl::TObject* sender) = 0;
    void ButtonCloseClick(vcl::TObject* sender);

protected:
    TFormLauncher(QWidget* owner, const char* name);
    // The face both launchers share; the caption is text 342.
    void FormCreate();
    std::array<vcl::TImage*, 6> Buttons() const { return {ImageVD, ImageEW, ImageDC, ImageDW, ImageMI, ImageVX}; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetState(int button, PictureState state);
    std::array<PictureState, 6> states_{};
};

class TFormTopMenu : public TFormLauncher {
public:
    // Shows itself from its timer once the disc window is visible.
    explicit TFormTopMenu(QWidget* owner);
    ~TFormTopMenu() override;
    void ImageClick(vcl::TObject* sender) override;
    void TimerTimer(vcl::TObject* sender);

private:
    void FormShow(vcl::TObject* sender);
    void FormClose(vcl::TObject* sender, vcl::TCloseAction& action);
};

class TFormQuesk : public TFormLauncher {
public:
    explicit TFormQuesk(QWidget* owner);
    ~TFormQuesk() override;
    void ImageClick(vcl::TObject* sender) override;

private:
    void FormShow(vcl::TObject* sender);
    void FormHide(vcl::TObject* sender);
};

// The one window of each; null while there is none.
extern TFormTopMenu* FormTopMenu;
extern TFormQuesk* FormQuesk;

// Resource numbers of the launchers' pictures: the title, then three per button
// (normal, pressed, under the mouse) in the buttons' order.
inline constexpr int kLauncherTitle = 1189;
inline constexpr int kLauncherButtons = 1190;
