#pragma once
// The driver's mutable state: the drive table, the driver-wide settings, and the
// trace switches and output. A frame makes one for each start of the driver (the NT
// and 9x adapters from DriverEntry to their unload, a tool for its run, a test for
// its case); the driver reaches the current one through State().
#include "driver/trace.h"
#include "platform/fs.h"
#include "platform/ntkernel.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace driver {

class VDrive;

inline constexpr int DriveSlots = 23;

class DriverState {
public:
    // Becomes the current state. States end in the reverse order of their making;
    // the one made before is current again after this one ends.
    DriverState();
    // Deletes the drive objects and closes the report file while still current.
    ~DriverState();
    DriverState(const DriverState&) = delete;
    DriverState& operator=(const DriverState&) = delete;

    // The drive objects by index, each made on the first request for it.
    std::array<VDrive*, DriveSlots> Drives{};
    // The status of the last failed file operation.
    platform::nt::NTSTATUS LastError = platform::nt::STATUS_SUCCESS;
    // The 9x adapter runs the core: set by its entry, it switches on what the core
    // does differently there (beeps, attached records, hidden headers).
    bool Win9x = false;
    // Driver parameters, read once at start.
    int DriveCount = 3;
    int AssignMode = 0;
    // While set, BinToMsf writes and MsfToBin reads BCD fields (the 9x adapter's setting).
    int BcdAddressMode = 0;
    // The sense last traced by TEST UNIT READY, per drive.
    std::array<std::int32_t, DriveSlots> TracedSense{};

    // Trace switches (trace.h).
    int PrintfEnabled = -1;        // <0 nothing, 0 error traces and enabler scopes, >0 everything
    int SerialReportPort = 0;
    int SerialReportLevel = 0;
    int ParallelReportPort = 0;
    int ParallelReportLevel = 0;
    int FileReportLevel = 0;
    int BeepReportLevel = 0;
    int TraceOn = 0;
    int TraceLimit = 0;
    int TraceCount = 0;

    // Trace output: the previous line, compared whole whether or not it was written;
    // the printer column; beeps and serial set-ups so far; the report file; and the
    // standard error stand-in (empty: standard error itself).
    char LastStr[TraceLineBuffer] = {};
    int Column = 0;
    int Beeps = 0;
    int SerialSetups = 0;
    platform::HANDLE ReportFile = platform::INVALID_HANDLE_VALUE;
    std::function<void(const char*, std::size_t)> ErrorOutput;

private:
    DriverState* previous_;
};

// The current state. Code that runs with no state of its own made gets one that
// lasts as long as the process.
DriverState& State();

} // namespace driver
