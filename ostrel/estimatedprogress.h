#pragma once
// The progress of a disc operation whose drive reports none (closing a session,
// erasing, repairing): the share of the estimated seconds gone since the start, on
// a bar and its gauge.
#include "platform/vcl/vcl.h"

#include <cstdint>

class EstimatedProgress {
public:
    EstimatedProgress(vcl::TProgressBar* bar, vcl::TLabel* gauge) : bar_(bar), gauge_(gauge) {}

    // The dialog's timer that ticks the estimate every 500 ms, off until started.
    vcl::TTimer* MakeTimer(QObject* owner);
    void Reset();
    // Starts the estimate of seconds from now.
    void Start(int seconds);
    // One tick of the dialog's timer: the position from the time gone; an estimate
    // of 0 (the virtual recorder's) leaves the bar alone.
    void Tick(bool timerRunning);
    // The gauge for the bar's position: "please wait" while the timer runs at 100 %.
    void ShowGauge(bool timerRunning);
    // After the operation: the bar runs on to 100 in steps, pumping between them.
    void RunToEnd(int step, unsigned pumpMs);
    // The estimate and the time it took, in the program log.
    void Report(const char* title) const;

    std::int64_t StartTime = 0;   // seconds since 1970, 0 before the start
    int Seconds = 0;

private:
    vcl::TTimer* timer_ = nullptr;
    vcl::TProgressBar* bar_;
    vcl::TLabel* gauge_;
};
