#pragma once
// TFormMakeWaveExec: the progress dialog of the WAV tool. It reads the marked tracks
// one after another into their files with the read thread; in test mode it only reads,
// to measure the drive.
#include "platform/vcl/vcl.h"

class RVWaveFiles;

class TFormMakeWaveExec : public vcl::TForm {
public:
    explicit TFormMakeWaveExec(QWidget* owner = nullptr);
    ~TFormMakeWaveExec() override;

    // True when every marked file was made.
    bool Run(RVWaveFiles& files);

    vcl::TLabel* LabelTitle;
    vcl::TLabel* LabelItem;
    vcl::TProgressBar* ProgressBar;
    vcl::TLabel* LabelGauge;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonCancel;
    vcl::TTimer* TimerKick;

    void ButtonOkClick(vcl::TObject* sender);
    bool Process();

    bool TestMode = false;
    bool CancelRequested = false;

private:
    RVWaveFiles* files_ = nullptr;
    bool success_ = false;
    bool started_ = false;
};
