#pragma once
// The one tick source and wall clock of the suite. Tests replace the source so that
// time-outs of seconds and hours run without waiting.
#include <cstdint>
#include <mutex>

namespace platform {

class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual std::uint64_t TickMs() = 0;      // monotonic milliseconds
    virtual std::int64_t WallMs() = 0;       // milliseconds since 1970-01-01 UTC
    virtual void Sleep(std::uint32_t ms) = 0;
};

// GetTickCount: milliseconds, 32 bits, wraps after 49.7 days.
std::uint32_t GetTickCount();
std::uint64_t GetTickCount64();
// Seconds and milliseconds since 1970-01-01 UTC.
std::int64_t WallClockSeconds();
std::int64_t WallClockMs();
// Sleeps on the current source (returns at once on a manual clock, which advances).
void Sleep(std::uint32_t ms);

// The zone value of the local time zone, as callers hand it to the image formatter:
// the bias from local time to UTC in minutes (positive west of Greenwich) divided by
// 15. At a moment (seconds since 1970), or at a local date and time (year in full,
// month 1-12), so that a date in summer gets the summer zone.
int LocalZoneValue(std::int64_t unixSeconds);
int LocalZoneValueAt(int year, int month, int day, int hour, int minute, int second);

// Installs a source; nullptr restores the real clock. The caller keeps ownership.
void SetClockSource(ClockSource* source);
ClockSource& CurrentClock();

// A clock that moves only when told to, or by the time a Sleep asks for.
class ManualClock : public ClockSource {
public:
    explicit ManualClock(std::uint64_t startTick = 1000, std::int64_t startWallMs = 1'700'000'000'000);
    std::uint64_t TickMs() override;
    std::int64_t WallMs() override;
    void Sleep(std::uint32_t ms) override;
    void Advance(std::uint64_t ms);
    void SetWallMs(std::int64_t wallMs);

private:
    std::mutex lock_;
    std::uint64_t tick_;
    std::int64_t wall_;
};

// Installs a manual clock for the life of the scope.
class ScopedManualClock {
public:
    explicit ScopedManualClock(std::uint64_t startTick = 1000, std::int64_t startWallMs = 1'700'000'000'000)
        : clock_(startTick, startWallMs) { SetClockSource(&clock_); }
    ~ScopedManualClock() { SetClockSource(nullptr); }
    ManualClock& operator*() { return clock_; }
    ManualClock* operator->() { return &clock_; }

private:
    ManualClock clock_;
};

} // namespace platform
