/*
 * Turns the wall-clock time since Start into a percentage on a bar and its gauge label. The timer
 * made here drives Tick, and RunToEnd fills what the estimate left once the operation is over.
 */
#include "ostrel/estimatedprogress.h"

#include "common/keeper.h"
#include "common/langtext.h"
#include "common/rvlog2.h"
#include "platform/clock.h"

vcl::TTimer* EstimatedProgress::MakeTimer(QObject* owner)
{
    timer_ = new vcl::TTimer(owner);
    timer_->SetEnabled(false);
    timer_->SetInterval(500);
    timer_->OnTimer = [this](vcl::TObject*) { Tick(timer_->Enabled()); };
    return timer_;
}

void EstimatedProgress::Reset()
{
    StartTime = 0;
    Seconds = 0;
    bar_->SetPosition(0);
    ShowGauge(false);
}

void EstimatedProgress::Start(int seconds)
{
    Seconds = seconds;
    StartTime = platform::WallClockSeconds();
}

void EstimatedProgress::Tick(bool timerRunning)
{
    if (!timerRunning || StartTime == 0 || Seconds <= 0)
        return;
    // 45 s into an estimate of 60 gives 4500 / 60 = 75; the test above keeps the divisor over 0.
    bar_->SetPosition(int((platform::WallClockSeconds() - StartTime) * 100 / Seconds));
    ShowGauge(timerRunning);
}

void EstimatedProgress::ShowGauge(bool timerRunning)
{
    const int position = bar_->Position();
    gauge_->SetCaption(timerRunning && position >= 100 ? LangText(135) : LangTextF(157, position));
}

void EstimatedProgress::RunToEnd(int step, unsigned pumpMs)
{
    // step must be positive, or the loop does not end; from 70 with a step of 20 it takes two
    // rounds.
    while (bar_->Position() < 100) {
        bar_->SetPosition(bar_->Position() + step);
        ShowGauge(false);
        if (pumpMs)
            WaitPumping(pumpMs);
    }
    ShowGauge(false);
}

void EstimatedProgress::Report(const char* title) const
{
    if (TheLog)
        TheLog->ProgressReport(std::time_t(StartTime), Seconds, title);
}
