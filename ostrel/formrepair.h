#pragma once
// TFormRepair: the wizard that makes readable again a disc whose recording was left
// unfinished. It closes what is open, builds a new file system over an earlier
// session's content (or an empty one) with the formatter and writes it as one more
// track. It works only on the recorder named on its first page and confirmed there,
// and checks before anything is written, so that a repair that cannot be done leaves
// the disc as it was.
#include "ostrel/estimatedprogress.h"
#include "platform/vcl/vcl.h"

#include <cstdint>
#include <string>

class RVDrive;
struct RepairImageRun;

class TFormRepair : public vcl::TForm {
public:
    explicit TFormRepair(QWidget* owner = nullptr);
    ~TFormRepair() override;

    // True when the disc was repaired.
    bool Execute();

    vcl::TPanel* PanelCarrier;
    vcl::TPanel* PanelTop;
    vcl::TLabel* LabelTopTitle;
    vcl::TLabel* LabelTop;
    vcl::TPanel* PanelSelect;
    vcl::TLabel* LabelSelectTitle;
    vcl::TLabel* LabelSelect1;
    vcl::TLabel* LabelSelect2;
    vcl::TRadioButton* RadioButtonAppend;
    vcl::TRadioButton* RadioButtonNew;
    vcl::TCheckBox* CheckBoxCloseDisc;
    vcl::TPanel* PanelProgress;
    vcl::TLabel* LabelProgressTitle;
    vcl::TLabel* LabelProgress1;
    vcl::TLabel* LabelProgress2;
    vcl::TProgressBar* ProgressBar;
    vcl::TLabel* LabelGauge;
    vcl::TPanel* PanelFinish;
    vcl::TLabel* LabelFinishTitle;
    vcl::TGroupBox* GroupBoxInfo;
    vcl::TLabel* LabelSize;
    vcl::TLabel* LabelSizeMB;
    vcl::TLabel* LabelSizeMSF;
    vcl::TLabel* LabelVolume;
    vcl::TLabel* LabelVName;
    vcl::TLabel* LabelStatus;
    vcl::TButton* ButtonRew;
    vcl::TButton* ButtonFwd;
    vcl::TButton* ButtonCancel;
    vcl::TButton* ButtonHelp;
    vcl::TTimer* TimerProgress;

    void ButtonFwdClick(vcl::TObject* sender);
    void ButtonRewClick(vcl::TObject* sender);
    void ButtonHelpClick(vcl::TObject* sender);

    // 0 ok, 1 cancelled, 2 failed, 3 buffer underrun, 21 calibration failed.
    int Status = 0;
    // 0 a new session, N appended to session N, 0x7FFFFFFF the last.
    int Session = 0;
    int FreeBlocks = 0;
    int FreeMB = 0;
    bool EjectAtEnd = false;
    // Some files of the session were not written whole and are carried only in part.
    bool PartialRepair = false;
    EstimatedProgress Estimate;

private:
    void SetFirstPage();
    bool CheckDisc();
    bool PrepareDisc();
    bool CloseTracks();
    bool RepairState();
    bool WriteTrack(const char* image, int address, int blocks);
    bool SetTrackMode();
    bool Calibrate();
    bool ShowFinish();
    // The recorder is still the one the user confirmed; otherwise says so.
    bool OnConfirmedDrive();
    void UpdateButtons();
    void HidePanels();
    void DisableButtons();
    void ShowStatus(const std::string& text);
    void FormCloseQuery(vcl::TObject* sender, bool& canClose);
    int Megabytes(int blocks) const;
    // A line for each file carried in part or left out.
    static std::string UnwrittenList(const RepairImageRun& run);

    RVDrive* drive_;
    std::uint16_t confirmed_ = 0;
    bool confirmedOnce_ = false;
};
