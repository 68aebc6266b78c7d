#pragma once
// TFormWriteDisc: records the current project on the recorder. It builds the data
// image (or the on-the-fly list) or copies CD tracks to temporary waves, optionally
// tests the write first, sends the layout, calibrates the power, writes the tracks,
// closes the session and compares a data track with its image.
#include "platform/vcl/vcl.h"

#include <cstdint>
#include <string>

class RVDrive;
class RVGetProgressTime;
class TThreadWriteCd;
class TUnitAudio;
class TUnitData;

// Results of a pass and of the dialog's steps.
enum : int {
    WRITE_OK = 0,
    WRITE_CANCELLED = 1,
    WRITE_FAILED_STEP = 2,
    WRITE_UNDERRUN_STEP = 3,
    WRITE_FILE_MISSING = 11,
    WRITE_DRIVE_REFUSED = 21,
    WRITE_COMPARE_ERROR = 23,
    WRITE_NO_ROOM = 25,
    WRITE_NOT_CLOSED = 26,
};

class TFormWriteDisc : public TForm {
public:
    explicit TFormWriteDisc(QWidget* owner = nullptr);
    ~TFormWriteDisc() override;

    bool Execute();

    TLabel* LabelTitle;
    TLabel* LabelItem;
    TLabel* LabelGauge;
    TImage* ImageLed;
    TLabel* LabelFinish;
    TImage* ImageFinish;
    TProgressBar* ProgressBar;
    TButton* ButtonOk;
    TButton* ButtonCancel;
    TTimer* TimerGauge;
    TTimer* TimerKick;
    TTimer* TimerBlink;

    void ButtonOkClick(TObject* sender);
    void ButtonCancelClick(TObject* sender);
    void TimerGaugeTimer(TObject* sender);
    void SetGauge(int percent);
    // After an underrun in a test pass: true when the test runs again, slower.
    bool SlowerAfterUnderrun();
    // The icon of the disc written to the virtual recorder, into the disc's folder.
    bool CreateIcon();
    // The speed the recorder takes for WriteSpeedTimes, confirmed by the user when it
    // is another.
    bool ConfirmWriteSpeed();

    // Fields.
    int KindTitle = 1119;
    bool LargeDisc = false;
    bool TestPass = false;
    bool PreTest = false;        // the write settings dialog's speed test
    int Result = 0;
    bool Success = false;
    int NextTrack = 1;
    int NextAddress = 0;
    int NextSession = 1;
    int DataBlocks = 0;
    int AudioBlocks = 0;
    int PaddingBlocks = 0;
    int TotalBlocks = 0;
    int ImageStart = -1;
    int BlocksDone = 0;
    bool CancelRequested = false;
    // The gauge: the estimate's start (seconds of the wall clock, 0 where the blocks
    // drive the bar) and length, and the percent the write itself reports (-1: none).
    std::int64_t EstimateStart = 0;
    int EstimateSeconds = 0;
    int ReportedPercent = -1;

private:
    void Write();
    bool WriteProject();
    bool Pass();
    bool RunWriteThread(TThreadWriteCd& thread, int track);
    bool DataTrack();
    bool AudioTracks();
    bool ExtraSessions();
    bool CopyTracksToWave();
    bool TrackNumbersFit();
    void SetReadSpeed(RVDrive* source);
    bool PrepareImage();
    const char* TrackFile() const;
    bool SendLayout(bool withData, bool withAudio);
    bool PowerCalibration();
    bool CloseSession(bool always = false);
    bool Verify();
    bool AskAfterTest();
    bool AskTrackAtOnceOnDvd();
    void StartEstimate(RVGetProgressTime& estimate);
    void FinishGauge();
    void EndWrite(bool written);
    void EjectAfterWriting();
    bool ProjectFits(int blocks);
    void ShowLed(int result);
    void SetPassTitle(int base);
    void EnableCancel(bool on);
    void FormCloseQuery(TObject* sender, bool& canClose);
    void TimerBlinkTimer(TObject* sender);

    RVDrive* drive_;
    TUnitData* unit_;
    TUnitAudio* audio_;
    bool realWriteTried_ = false;
    bool erasable_ = false;
    bool finished_ = false;
    int blink_ = 0;
    int gaugeTicks_ = 0;
};
