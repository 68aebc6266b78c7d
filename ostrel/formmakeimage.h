#pragma once
// TFormMakeImage: the data project written into an image file the user names, with
// a progress bar and Cancel; the file is made from block 0 as a new disc, beside its
// place, and replaces an earlier file only once whole.
#include "platform/vcl/vcl.h"

#include <memory>

class TUnitData;
class WindowOutput;

class TFormMakeImage : public TForm {
public:
    explicit TFormMakeImage(QWidget* owner = nullptr);
    ~TFormMakeImage() override;

    // True when the image was made.
    bool Execute();

    TPanel* PanelProcess;
    TLabel* LabelTitle;
    TLabel* LabelItem;
    TProgressBar* ProgressBar;
    TLabel* LabelGauge;
    TPanel* PanelFinish;
    TLabel* LabelFinish;
    TImage* ImageFinish;
    TButton* ButtonOk;
    TButton* ButtonCancel;
    TTimer* TimerKick;
    TSaveDialog SaveDialog;

    // The image is made once the dialog shows (its kick timer's handler).
    void TimerKickTimer(TObject* sender);
    void ButtonCancelClick(TObject* sender);

private:
    bool MakeImage();
    void FormCloseQuery(TObject* sender, bool& canClose);

    TUnitData* unit_;
    std::unique_ptr<WindowOutput> output_;   // the chosen file, made whole beside it
    bool made_ = false;
    bool cancelRequested_ = false;
};
