#pragma once
// A question with a progress bar that answers "yes" by itself when nobody reacts
// within 30 seconds, beeping now and then while it waits.
#include "platform/vcl/comctrls.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timer.h"

class TFormReport : public vcl::TForm {
public:
    explicit TFormReport(QWidget* owner);
    ~TFormReport() override;

    // The caller fills the labels and shows one of the two images first. True when
    // the dialog ended with OK or Yes.
    bool Execute();

    vcl::TPanel* PanelReport;
    vcl::TImage* ImageQuestion;
    vcl::TImage* ImageInformation;
    vcl::TLabel* LabelTitle;
    vcl::TLabel* LabelNote;
    vcl::TLabel* LabelPrompt;
    vcl::TLabel* LabelGauge;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonCancel;
    vcl::TProgressBar* ProgressBar;
    vcl::TTimer* Timer;

private:
    void TimerTimer(vcl::TObject* sender);
};
