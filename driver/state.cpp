#include "driver/state.h"

#include "driver/firm.h"

namespace driver {

namespace {

// Set before any thread of a frame starts and put back after they end; read by them all.
std::atomic<DriverState*> Current{nullptr};

} // namespace

DriverState::DriverState() : previous_(Current.exchange(this)) {}

DriverState::~DriverState()
{
    DriveRelease();
    SetReportFile("");
    Current.store(previous_);
}

DriverState& State()
{
    if (DriverState* state = Current.load())
        return *state;
    static DriverState* const standalone = new DriverState();
    return *standalone;
}

} // namespace driver
