/*
 * Routes the free time functions through one atomically held source pointer: the steady and system
 * clocks by default, or a manual clock whose tick and wall time advance together under a mutex. A
 * swap takes effect at the next call, so a replaced source must outlive calls still running in it.
 * Zone values follow the C library's local time rules.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace platform {

namespace {

class RealClock : public ClockSource {
public:
    std::uint64_t TickMs() override
    {
        using namespace std::chrono;
        return static_cast<std::uint64_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    std::int64_t WallMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
    void Sleep(std::uint32_t ms) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

RealClock realClock;
std::atomic<ClockSource*> current{&realClock};

} // namespace

ManualClock::ManualClock(std::uint64_t startTick, std::int64_t startWallMs)
    : tick_(startTick), wall_(startWallMs) {}

std::uint64_t ManualClock::TickMs()
{
    std::lock_guard g(lock_);
    return tick_;
}

std::int64_t ManualClock::WallMs()
{
    std::lock_guard g(lock_);
    return wall_;
}

void ManualClock::Sleep(std::uint32_t ms)
{
    Advance(ms);
    // Lets other threads run, since a loop polling with Sleep never blocks here.
    std::this_thread::yield();
}

void ManualClock::Advance(std::uint64_t ms)
{
    std::lock_guard g(lock_);
    tick_ += ms;
    wall_ += static_cast<std::int64_t>(ms);
}

void ManualClock::SetWallMs(std::int64_t wallMs)
{
    std::lock_guard g(lock_);
    // The tick stays put, so a wall clock jump leaves measured intervals alone.
    wall_ = wallMs;
}

std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(current.load()->TickMs()); }
std::uint64_t GetTickCount64() { return current.load()->TickMs(); }
std::int64_t WallClockMs() { return current.load()->WallMs(); }
std::int64_t WallClockSeconds()
{
    std::int64_t ms = WallClockMs();
    // Rounds down before 1970 too: -1 ms gives -1, -1001 ms gives -2.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}
void Sleep(std::uint32_t ms) { current.load()->Sleep(ms); }

int LocalZoneValue(std::int64_t unixSeconds)
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return 0;
    // tm_gmtoff is seconds east of Greenwich, hence the minus: 7200 gives -8.
    return static_cast<int>(-local.tm_gmtoff / 60 / 15);
}

int LocalZoneValueAt(int year, int month, int day, int hour, int minute, int second)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Negative lets mktime decide whether summer time applies.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    // When mktime returns -1, the zone at the current source's wall time is used.
    return t == static_cast<std::time_t>(-1) ? LocalZoneValue(WallClockSeconds()) : static_cast<int>(-local.tm_gmtoff / 60 / 15);
}

void SetClockSource(ClockSource* source) { current.store(source ? source : &realClock); }
ClockSource& CurrentClock() { return *current.load(); }

} // namespace platform
