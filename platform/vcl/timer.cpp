/*
 * Keeps a list of the live timers and drives them in one of two ways: by a Qt timer each, or,
 * while ClockTimers() is on, by RunDueTimers, which compares due ticks with the platform clock.
 * Restart sets the due tick, and both ways end in TTimer::Fire. The list has no lock, so timers
 * must be made, run and destroyed on one thread.
 */
#include "platform/vcl/timer.h"

#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/vcl/application.h"
#include "platform/vcl/control.h"

namespace vcl {
namespace {
std::vector<TTimer*>& Timers()
{
    static std::vector<TTimer*> timers;
    return timers;
}
} // namespace

TTimer::TTimer(QObject* owner, const std::string& name) : QObject(owner)
{
    SetObjectName(this, name);
    Timers().push_back(this);
    connect(&qt_, &QTimer::timeout, this, [this] { Fire(); });
    Restart();
}

TTimer::~TTimer()
{
    auto& timers = Timers();
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void TTimer::SetEnabled(bool on)
{
    enabled_ = on;
    Restart();
}

void TTimer::SetInterval(unsigned ms)
{
    interval_ = ms;
    Restart();
}

void TTimer::Restart()
{
    qt_.stop();
    due_ = platform::GetTickCount64() + interval_;
    if (enabled_ && interval_ > 0 && !ClockTimers()) qt_.start(static_cast<int>(interval_));
}

void TTimer::Fire() { vcl::Fire(OnTimer, this); }

std::optional<std::uint64_t> TTimer::DueTick() const
{
    if (!enabled_ || interval_ == 0) return std::nullopt;
    return due_;
}

void RunDueTimers()
{
    std::uint64_t now = platform::GetTickCount64();
    // A handler may create or delete timers: work on a copy, and check each is alive.
    std::vector<TTimer*> due;
    for (TTimer* t : Timers())
        if (auto tick = t->DueTick(); tick && *tick <= now) due.push_back(t);
    std::sort(due.begin(), due.end(), [](TTimer* a, TTimer* b) { return *a->DueTick() < *b->DueTick(); });
    for (TTimer* t : due) {
        auto& live = Timers();
        if (std::find(live.begin(), live.end(), t) == live.end()) continue;
        auto tick = t->DueTick();
        // An earlier handler may have disabled or restarted this timer: with now at 1000, a
        // restart at interval 500 moves its due tick to 1500, so it is skipped.
        if (!tick || *tick > now) continue;
        // Restarted before firing, because the handler may delete the timer.
        t->Restart();
        t->Fire();
    }
}

std::optional<std::uint64_t> NextTimerDue()
{
    std::optional<std::uint64_t> next;
    for (TTimer* t : Timers())
        if (auto tick = t->DueTick(); tick && (!next || *tick < *next)) next = tick;
    return next;
}

} // namespace vcl
