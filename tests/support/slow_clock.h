#pragma once
// A real clock that runs a few times slower than the real one, for the life of the
// scope: a wait of fixed seconds in the code under test then holds on a loaded test
// machine, while every sleep and wait still takes real time. Ticks and the wall clock
// go on from where the real ones were, so stamps taken before stay comparable.
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace halverd::test {

class ScopedSlowClock : public platform::ClockSource {
public:
    explicit ScopedSlowClock(unsigned factor)
        : factor_(factor), startTick_(platform::CurrentClock().TickMs()), startWall_(platform::CurrentClock().WallMs())
    {
        platform::SetClockSource(this);
    }
    ~ScopedSlowClock() override { platform::SetClockSource(nullptr); }
    ScopedSlowClock(const ScopedSlowClock&) = delete;
    ScopedSlowClock& operator=(const ScopedSlowClock&) = delete;

    std::uint64_t TickMs() override { return startTick_ + Elapsed(); }
    std::int64_t WallMs() override { return startWall_ + static_cast<std::int64_t>(Elapsed()); }
    void Sleep(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms) * factor_); }

private:
    std::uint64_t Elapsed() const
    {
        const auto real = std::chrono::steady_clock::now() - start_;
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(real).count()) /
               factor_;
    }
    const unsigned factor_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    const std::uint64_t startTick_;
    const std::int64_t startWall_;
};

} // namespace halverd::test
