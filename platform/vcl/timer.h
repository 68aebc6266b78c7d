#pragma once
// TTimer: Interval, Enabled, OnTimer. Normally a Qt timer; with clock timers on (the
// test support's manual clock), due timers fire from ProcessMessages by the suite's
// clock, so that waits of seconds or minutes run at once and in a fixed order.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <optional>

#include "platform/vcl/classes.h"

namespace vcl {

class TTimer : public QObject, public TObject {
public:
    explicit TTimer(QObject* owner, const std::string& name = {});
    ~TTimer() override;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned ms);
    std::intptr_t Tag() const { return tag_; }
    void SetTag(std::intptr_t tag) { tag_ = tag; }
    // Runs OnTimer now, as one tick would.
    void Fire();
    TNotifyEvent OnTimer;

    // The clock tick at which a clock timer fires next (running timers only).
    std::optional<std::uint64_t> DueTick() const;
    void Restart();

private:
    QTimer qt_;
    bool enabled_ = true;
    unsigned interval_ = 1000;
    std::intptr_t tag_ = 0;
    std::uint64_t due_ = 0;
};

// Fires every clock timer whose time has come (each at most once per call).
void RunDueTimers();
// The earliest due tick of the running clock timers.
std::optional<std::uint64_t> NextTimerDue();

} // namespace vcl
