#pragma once
// TFormCopyRecord: carries out a disc copy whose layout the copy controller holds.
// In read mode it reads every source track into a temporary track image; in write
// mode it writes the copy to the blank disc in the recorder from the images or on
// the fly from the source drive: a test pass first when asked, then the real pass
// with the session layouts, power calibration, the sessions closed for track at once,
// and the data tracks compared. Further blank discs can follow.
#include "platform/vcl/vcl.h"

#include <cstdint>

class CDTRACK;
class CDTRACKS;
class RVDrive;
class TThreadWriteCd;
class TUnitCopy;

class TFormCopyRecord : public vcl::TForm {
public:
    explicit TFormCopyRecord(QWidget* owner = nullptr);
    ~TFormCopyRecord() override;

    // True when the last pass succeeded.
    bool Execute();

    vcl::TPanel* PanelProgress;
    vcl::TLabel* LabelTitle;
    vcl::TLabel* LabelCount;
    vcl::TLabel* LabelPosition;
    vcl::TProgressBar* ProgressBar;
    vcl::TLabel* LabelGauge;
    vcl::TPanel* PanelComment;
    vcl::TLabel* LabelComment;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonCancel;
    vcl::TTimer* TimerProgress;
    vcl::TTimer* TimerKick;

    void ButtonOkClick(vcl::TObject* sender);
    void TimerProgressTimer(vcl::TObject* sender);
    void FormCloseQuery(vcl::TObject* sender, bool& canClose);

    // Result of the last pass: 0 ok, 1 cancelled or not ready, 2 failed, 3 underrun,
    // 11 file missing, 21 drive or parameter error, 23 data mismatch, 24 image file error.
    int StatusCode = 0;
    bool Success = false;
    bool ReadMode() const { return (passFlags_ >> 8) == 1; }
    // After a buffer underrun in a test pass: true when the test runs again slower.
    bool SlowerAfterUnderrun();

private:
    void Prepare();
    void EnableCancel(bool on);
    bool MakeImages();
    bool RecordDisc();
    bool SendSessionLayout(int session);
    bool PrepareTrackMode(const CDTRACK& track, bool test);
    bool Calibrate();
    bool CloseSession();
    bool Verify();
    bool WriteTrack(TThreadWriteCd& thread, int index, int& address);
    bool EveryTrackWhole() const;
    bool ConfirmStop();
    bool OnTheFlySourceReady();
    void SetSourceSpeed();
    void ShowProgress(const char* text);
    void EndPass();
    void EndWith(int result);
    bool FromSettings() const;

    TUnitCopy* unit_;
    CDTRACKS* tracks_;
    RVDrive* source_;
    RVDrive* recorder_;
    bool preTest_ = false;
    bool ownStart_ = true;
    std::uint32_t startTime_ = 0;
    int estimate_ = 0;
    int blockProgress_ = -1;
    int totalBlocks_ = 0;
    int blocksWritten_ = 0;
    bool highCapacity_ = false;
    bool written_ = false;
    int passFlags_ = 0;
    int nextTrack_ = 1;
    int writeTypeBefore_ = 0;
    int ending_ = 0;   // the modal result to end with after the pass
};

extern TFormCopyRecord* FormCopyRecord;
