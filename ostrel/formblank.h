#pragma once
// TFormBlank: erases the rewritable disc in a drive, quickly (the table of contents
// only) or fully, with an estimated progress; the erase thread sends BLANK and waits
// for the drive. The disc checked, the drive named in the question and the drive
// erased are always the same one.
#include "ostrel/estimatedprogress.h"
#include "platform/vcl/vcl.h"

#include <memory>

class RVDrive;
class TThreadBlank;

class TFormBlank : public vcl::TForm {
public:
    explicit TFormBlank(QWidget* owner = nullptr);
    ~TFormBlank() override;

    // True when the disc was erased.
    bool Execute();

    vcl::TPanel* PanelPrompt;
    vcl::TLabel* LabelSpeed;
    vcl::TLabel* LabelFull;
    vcl::TRadioButton* RadioButtonSpeedErase;
    vcl::TRadioButton* RadioButtonFullErase;
    vcl::TPanel* PanelProgress;
    vcl::TLabel* LabelProgress;
    vcl::TProgressBar* ProgressBar;
    vcl::TLabel* LabelGauge;
    vcl::TPanel* PanelFinish;
    vcl::TLabel* LabelFinish;
    vcl::TImage* Image;
    vcl::TProgressBar* ProgressBar1;
    vcl::TLabel* LabelGauge1;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonCancel;
    vcl::TButton* ButtonDrive;
    vcl::TTimer* TimerProgress;

    void ButtonOkClick(vcl::TObject* sender);
    void ButtonDriveClick(vcl::TObject* sender);

    // The drive the erase is for.
    RVDrive* Drive() const;
    // Blocks the estimate counted, and its seconds.
    int BlockCount = 0;
    bool Success = false;
    bool CancelRequested = false;
    EstimatedProgress Estimate;

private:
    int Erase();
    int Check();
    int CountBlocks();
    void SetDriveCaption();
    void ShowPanel(vcl::TPanel* panel);
    void FormCloseQuery(vcl::TObject* sender, bool& canClose);

    std::unique_ptr<TThreadBlank> thread_;
    bool started_ = false;
};
