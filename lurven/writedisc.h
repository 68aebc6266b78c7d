#pragma once
// TFormWriteDisc: writes the project to the recorder in one session, on the dialog's
// own copy of the items: a data project as one track built on the fly by the image
// formatter, an audio project as one track per item; then the session is closed.
#include "lurven/stepform.h"

#include <string>

class RVDrive;
class TThreadWriteCd;

class TFormWriteDisc : public TFormProjectStep {
public:
    explicit TFormWriteDisc(QWidget* owner = nullptr);
    ~TFormWriteDisc() override;

    bool StartData(DITEMS& items);
    bool StartAudio(AITEMS& items);
    void Reset() override;
    // Blinking off; the LED lit (ok) or failed.
    void SetLed(bool ok);
    void TimerBlinkTimer(vcl::TObject* sender);
    // The gauge by the time the step has taken of its estimate (when it has one).
    void TimerGaugeTimer(vcl::TObject* sender);
    // Seconds the recorder's step is expected to take: 0 on the virtual recorder,
    // whose gauge follows its blocks.
    int EstimateSeconds(int blocks, int tracks, int sessions);
    // result: 0 success, 1 cancelled, 2 failed; kept once above 0 only by a worse one.
    void SetResult(int result);

    bool WaitDriveReady(int seconds);
    bool BuildImage();
    bool WriteDisc();
    bool WriteDataTrack();
    bool WriteAudioTracks();
    bool RunWriteThread(TThreadWriteCd& thread, int track);
    bool CloseSession();
    // The message of a failed track, by the thread's status (0x8000 | n).
    static int WriteErrorText(std::uint32_t status, std::uint32_t sense);

    vcl::TImage* ImageLed = nullptr;
    vcl::TTimer* TimerGauge = nullptr;
    vcl::TTimer* TimerBlink = nullptr;

    // Set by the main window before a run: whether the disc is closed after the session.
    bool CloseDisc = false;

    int ImageBlocks = 0;
    int AudioBlocks = 0;
    int TotalBlocks = 0;
    int BlocksDone = 0;
    int WriteAddress = 0;
    int WriteTrack = 0;
    int FormatterStart = 0;
    bool HighCapacity = false;
    bool Erasable = false;
    int NextSession = 1;
    // Seconds since 1970 at the start of a step (0 on the virtual drives), the step's
    // estimate in seconds, and the block percent the gauge averages with (custom only).
    std::int64_t StartTime = 0;
    int Estimate = 0;
    int BlockPercent = 0;
    // The LED picture shown (resource number).
    int LedPicture = 0;
    int Result = 0;
    bool Success = false;
    std::string ImageFile;

private:
    void ButtonOkClick(vcl::TObject* sender);
    void ItemShown() override { TimerGaugeTimer(nullptr); }
    void FinishGauge();
    void ShowLed(int picture);
    void StartBlinking();
    void StartClock();
    void FitQuestion();
    void FitGauge();
    void SetSourceSpeeds();
};

extern TFormWriteDisc* FormWriteDisc;
