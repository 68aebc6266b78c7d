#pragma once
// What the writer knows about its current drive: identity and connection, the
// kind of drive, the media it writes, its speeds, test writing, buffer size, and
// whether it writes track at once and session at once.
#include "platform/vcl/vcl.h"

#include <string>
#include <vector>

class RVDrive;

class TFormDriveInfo : public vcl::TForm {
public:
    explicit TFormDriveInfo(QWidget* owner = nullptr);
    ~TFormDriveInfo() override;

    void Execute();
    void ShowMmcDrive();
    void ShowTeacDrive();

    vcl::TGroupBox* GroupBoxDrive = nullptr;
    vcl::TLabel* Label1 = nullptr;
    vcl::TLabel* Label2 = nullptr;
    vcl::TLabel* Label3 = nullptr;
    vcl::TLabel* Label4 = nullptr;
    vcl::TLabel* Label5 = nullptr;
    vcl::TLabel* LabelProduct = nullptr;
    vcl::TLabel* LabelVendor = nullptr;
    vcl::TLabel* LabelRevision = nullptr;
    vcl::TLabel* LabelInterFace = nullptr;
    vcl::TLabel* LabelPort = nullptr;
    vcl::TGroupBox* GroupBox2 = nullptr;
    vcl::TLabel* Label11 = nullptr;
    vcl::TLabel* Label12 = nullptr;
    vcl::TLabel* Label13 = nullptr;
    vcl::TLabel* Label14 = nullptr;
    vcl::TLabel* Label15 = nullptr;
    vcl::TLabel* Label16 = nullptr;
    vcl::TLabel* Label17 = nullptr;
    vcl::TLabel* Label18 = nullptr;
    vcl::TLabel* LabelFormatType = nullptr;
    vcl::TLabel* LabelMediaType = nullptr;
    vcl::TLabel* LabelReadTimes = nullptr;
    vcl::TLabel* LabelWriteTimes = nullptr;
    vcl::TLabel* LabelWriteTest = nullptr;
    vcl::TLabel* LabelCacheSize = nullptr;
    vcl::TLabel* LabelTrackAtOnce = nullptr;
    vcl::TLabel* LabelDiscAtOnce = nullptr;
    vcl::TButton* ButtonOk = nullptr;
    vcl::TTimer* Timer = nullptr;

private:
    void FormCreate(vcl::TObject* sender);
    void FormDestroy(vcl::TObject* sender);
    void TimerTimer(vcl::TObject* sender);
    void Layout();
};

// A list of speeds in KB/s as factors of 176: six of them, then the highest.
std::string SpeedFactorsText(const std::vector<int>& speeds);

extern TFormDriveInfo* FormDriveInfo;
