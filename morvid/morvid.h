#pragma once
// The virtual drive adapter as an NT SCSI miniport: start-up and its parameters,
// the adapter's port configuration, the route of a request (inline for the short
// commands and plain reads, on the worker thread for the rest), completion by a 10 ms
// timer with a 10 s time-out, bus reset and abort. The emulation itself is driver/.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/srb.h"
#include "platform/ntport.h"
#include "platform/ntsync.h"

namespace morvid {

using platform::nt::HANDLE;
using platform::nt::KEVENT;
using platform::nt::NTSTATUS;
using platform::nt::SCSI_REQUEST_BLOCK;

// The service key the adapter reads its parameters below.
inline constexpr const char* RegistryPath = "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\MORVID";
// Longest a threaded request may take.
inline constexpr std::uint32_t RequestTimeoutMs = 10000;
// The timer period, in microseconds.
inline constexpr std::uint32_t TimerPeriodUs = 10000;

// One threaded request as the worker runs it: its own copy of the data and sense,
// so that a request that timed out can finish late without touching the caller's
// buffers or the next request.
struct Job {
    driver::Srb Srb;
    std::vector<std::uint8_t> Data;
    std::array<std::uint8_t, 18> Sense{};
    std::atomic<bool> Done{false};
};

struct DEVICE_EXTENSION {
    std::uint32_t StartTick = 0;
    SCSI_REQUEST_BLOCK* CurrentSrb = nullptr;
    KEVENT WorkEvent;
    KEVENT DoneEvent;
    HANDLE WorkerThread = 0;
    std::atomic<std::int32_t> StopThread{0};
    // The worker's request, handed over under JobLock.
    std::mutex JobLock;
    std::shared_ptr<Job> WorkJob;
    // The job of CurrentSrb; and a job whose request was already completed (time-out,
    // bus reset) but which still runs: no next request is taken before it ends.
    std::shared_ptr<Job> CurrentJob;
    std::shared_ptr<Job> LateJob;
    // The last finished job, taken again for the next request while nobody else holds
    // it: its buffer is kept, so requests of the usual size allocate nothing.
    std::shared_ptr<Job> SpareJob;
    bool ResetAfterLate = false;
};

// Makes the adapter's state (the driver's and the frame's own) for this start, which
// MorvidUnload ends; a start that fails without an adapter found ends it at once.
NTSTATUS DriverEntry(void* driverObject, const std::string& registryPath);
bool SetParameter(const std::string& registryPath);

bool MorvidHwInitialize(void* deviceExtension);
bool MorvidStartIo(void* deviceExtension, SCSI_REQUEST_BLOCK* srb);
bool MorvidInterrupt(void* deviceExtension);
std::uint32_t MorvidFindAdapter(void* deviceExtension, void* context, void* busInformation,
                                const char* argumentString, platform::nt::PORT_CONFIGURATION_INFORMATION* config,
                                bool* again);
bool MorvidResetBus(void* deviceExtension, std::uint32_t pathId);
bool MorvidAdapterState(void* deviceExtension, void* context, bool saveState);
platform::nt::ScsiAdapterControlStatus MorvidAdapterControl(void* deviceExtension,
                                                          platform::nt::ScsiAdapterControlType type,
                                                          void* parameters);
void MorvidTimer(void* deviceExtension);
void MorvidThread(void* deviceExtension);
// The emulation's view of a port request, on the given buffers.
driver::Srb ToDriver(const SCSI_REQUEST_BLOCK& s, std::uint8_t* data, std::uint8_t* sense);
// Runs a request to its completion status.
void MorvidExecution(driver::Srb& srb);

// The way out the system's driver never takes: the worker ends, every disc is
// unloaded (files closed, headers written) and the start's state goes, its drive
// objects with it.
void MorvidUnload();

// Serves the programs on the adapter's socket until *stop turns true.
bool MorvidServe(const std::atomic<bool>* stop);

} // namespace morvid
