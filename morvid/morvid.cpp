/*
 * Connects the SCSI port to the emulated drives. DriverEntry registers the callbacks,
 * MorvidFindAdapter builds the device extension and starts the worker, and MorvidStartIo then
 * either executes a command on the spot or copies it into a Job for MorvidThread. The worker marks
 * the Job done and MorvidTimer copies the result back, so execution on the worker sees only the
 * Job's own buffers. CurrentSrb is the threaded request the port still waits for; a time-out or
 * bus reset clears it and parks a running Job in LateJob. MorvidUnload ends the worker before it
 * destroys what the worker uses.
 */
#include "morvid/morvid.h"

#include "driver/firm.h"
#include "driver/state.h"
#include "driver/support.h"
#include "driver/trace.h"
#include "platform/sysinfo.h"

#include <cstring>
#include <new>

namespace morvid {

using namespace platform::nt;
using driver::TraceEprintf;
using driver::TracePrintf;

namespace {

const char* const Source = "morvid";

// One start of the adapter, from DriverEntry to MorvidUnload: the driver's state
// and the frame's own.
struct Adapter {
    driver::DriverState Driver;
    std::uint32_t OsMajorVersion = 0;
    std::uint32_t OsMinorVersion = 0;
    std::uint32_t OsBuildNumber = 0;
    DEVICE_EXTENSION* Extension = nullptr;
};
// Null while no start is alive. Its Extension stays null until MorvidFindAdapter succeeds, which
// tells DriverEntry and MorvidUnload whether a worker exists.
std::unique_ptr<Adapter> Started;

DEVICE_EXTENSION* Ext(void* deviceExtension) { return static_cast<DEVICE_EXTENSION*>(deviceExtension); }

void Complete(DEVICE_EXTENSION* ext, SCSI_REQUEST_BLOCK* srb)
{
    ScsiPortNotification(ScsiNotificationType::RequestComplete, ext, srb);
    ScsiPortNotification(ScsiNotificationType::NextRequest, ext);
    TracePrintf("MorvidStartIo() End SrbStatus=%d\n", srb->SrbStatus);
}

// Short commands and plain reads need no worker: the port's caller waits for them
// anyway, and a read done here goes straight into its buffer.
bool RunsInline(std::uint8_t opcode)
{
    return driver::CommandAttributes(opcode) & (driver::CMD_AT_ONCE | driver::CMD_PLAIN_READ);
}

// Takes the next request when no late job still runs; a bus reset that waited for
// that job resets the drives first.
void NextWhenIdle(DEVICE_EXTENSION* ext)
{
    // Having no LateJob also counts as idle. On this early return LateJob stays set, which
    // MorvidTimer takes as the sign to arm the timer again.
    if (ext->LateJob && !ext->LateJob->Done.load())
        return;
    ext->LateJob.reset();
    if (ext->ResetAfterLate) {
        ext->ResetAfterLate = false;
        driver::FirmReset();
    }
    ScsiPortNotification(ScsiNotificationType::NextRequest, ext);
}

} // namespace

// The result borrows data and sense, so both must outlive it.
driver::Srb ToDriver(const SCSI_REQUEST_BLOCK& s, std::uint8_t* data, std::uint8_t* sense)
{
    driver::Srb d;
    d.Function = s.Function;
    d.PathId = s.PathId;
    d.TargetId = s.TargetId;
    d.Lun = s.Lun;
    d.CdbLength = s.CdbLength;
    std::memcpy(d.Cdb.data(), s.Cdb, d.Cdb.size());
    d.DataBuffer = data;
    d.DataTransferLength = s.DataTransferLength;
    d.SenseInfoBuffer = sense;
    // Capped at the 18 bytes of Job::Sense: a caller's 32 becomes 18, while 14 stays 14.
    d.SenseInfoBufferLength = std::min<std::uint8_t>(s.SenseInfoBufferLength, 18);
    return d;
}

// Each value is optional: one missing from the registry leaves the state as it was, and the result
// is true either way.
bool SetParameter(const std::string& registryPath)
{
    driver::DriverState& s = driver::State();
    std::string key = registryPath + "\\Parameters";
    std::int32_t value = 0;
    if (RtlQueryRegistryDword(key, "PrintfEnabled", &value) == STATUS_SUCCESS)
        s.PrintfEnabled = value;
    if (RtlQueryRegistryDword(key, "DriveCount", &value) == STATUS_SUCCESS)
        s.DriveCount = value;
    if (RtlQueryRegistryDword(key, "AssignMode", &value) == STATUS_SUCCESS)
        s.AssignMode = value;
    return true;
}

NTSTATUS DriverEntry(void* driverObject, const std::string& registryPath)
{
    if (!Started)
        Started = std::make_unique<Adapter>();
    Adapter& adapter = *Started;
    SetParameter(registryPath);
    TracePrintf("DriverEntry() Begin [%s %s]\n", __DATE__, __TIME__);
    TracePrintf("DriverObject=%p\n", driverObject);
    TracePrintf("Argument2   =%s\n", registryPath.c_str());
    TracePrintf("DriveCount  =%d\n", adapter.Driver.DriveCount);
    platform::OsVersionInfo version;
    if (platform::GetVersionEx(&version)) {
        adapter.OsMajorVersion = version.majorVersion;
        adapter.OsMinorVersion = version.minorVersion;
        adapter.OsBuildNumber = version.buildNumber;
    }
    TracePrintf("OsVersion %d.%d.%d\n", adapter.OsMajorVersion, adapter.OsMinorVersion, adapter.OsBuildNumber);

    HW_INITIALIZATION_DATA data;
    // Size and callback go together: major version 4 gives 76 and leaves HwAdapterControl unset, 5
    // gives 80 and sets it below. A failed version query leaves 0 and so counts as older than 5.
    data.HwInitializationDataSize = adapter.OsMajorVersion < 5 ? 76 : 80;
    data.AdapterInterfaceType = InterfaceType::Isa;
    data.HwInitialize = MorvidHwInitialize;
    data.HwStartIo = MorvidStartIo;
    data.HwInterrupt = MorvidInterrupt;
    data.HwFindAdapter = MorvidFindAdapter;
    data.HwResetBus = MorvidResetBus;
    data.HwAdapterState = MorvidAdapterState;
    if (adapter.OsMajorVersion >= 5)
        data.HwAdapterControl = MorvidAdapterControl;
    data.DeviceExtensionSize = sizeof(DEVICE_EXTENSION);
    data.NumberOfAccessRanges = 2;
    data.MapBuffers = true;
    data.AutoRequestSense = true;
    NTSTATUS result = ScsiPortInitialize(driverObject, registryPath, &data, nullptr);
    if (result != STATUS_SUCCESS) {
        data.AdapterInterfaceType = InterfaceType::MicroChannel;
        result = ScsiPortInitialize(driverObject, registryPath, &data, nullptr);
    }
    TracePrintf("DriverEntry() End Result=0x%X(%d)\n", result, result);
    // Trace output the registry switched on lasts only through the start.
    adapter.Driver.PrintfEnabled = adapter.Driver.PrintfEnabled < 0 ? -1 : 0;
    // A start of which nothing runs ends here, its state with it.
    if (result != STATUS_SUCCESS && !adapter.Extension)
        Started.reset();
    // adapter may refer to freed state by now, so only the local result is used.
    return result;
}

bool MorvidHwInitialize(void*)
{
    TracePrintf("MorvidHwInitialize();\n");
    return true;
}

bool MorvidInterrupt(void*)
{
    TracePrintf("%s(%d) MorvidInterrupt();\n", Source, __LINE__);
    return false;
}

bool MorvidAdapterState(void*, void*, bool)
{
    TracePrintf("MorvidAdapterState() TRUE\n");
    return true;
}

// Needs Started, which DriverEntry makes before it registers this callback. A failed FirmOpen
// returns before the extension exists, leaving Started->Extension null.
std::uint32_t MorvidFindAdapter(void* deviceExtension, void*, void*, const char* argumentString,
                                PORT_CONFIGURATION_INFORMATION* config, bool*)
{
    driver::PrintfEnabler enabler(true);
    TracePrintf("MorvidFindAdapter() Begin ArgumentString=%s\n", argumentString ? argumentString : "");
    if (!driver::FirmOpen()) {
        TraceEprintf("MorvidFindAdapter() End. SP_RETURN_ERROR\n");
        return SP_RETURN_ERROR;
    }
    config->Master = true;
    config->NumberOfBuses = 1;
    config->MaximumNumberOfTargets = 8;
    config->TaggedQueuing = false;
    config->MultipleRequestPerLu = false;
    config->InitiatorBusId[0] = 7;
    config->MaximumTransferLength = 65535;
    config->AutoRequestSense = true;

    // Built in memory the port provides, so MorvidUnload ends it by calling the destructor and not
    // by delete.
    DEVICE_EXTENSION* ext = new (deviceExtension) DEVICE_EXTENSION();
    Started->Extension = ext;
    // Both events must exist before the thread starts. As synchronization events they reset when a
    // wait succeeds, so one signal releases one wait.
    KeInitializeEvent(&ext->WorkEvent, EVENT_TYPE::SynchronizationEvent, false);
    KeInitializeEvent(&ext->DoneEvent, EVENT_TYPE::SynchronizationEvent, false);
    PsCreateSystemThread(&ext->WorkerThread, MorvidThread, ext);

    driver::FirmOpen();
    TracePrintf("MorvidFindAdapter() End. SP_RETURN_FOUND\n");
    return SP_RETURN_FOUND;
}

// Returns true on every path; the outcome travels in srb->SrbStatus. A threaded request returns
// with CurrentSrb still set and is completed later, the others leave through Complete.
bool MorvidStartIo(void* deviceExtension, SCSI_REQUEST_BLOCK* srb)
{
    DEVICE_EXTENSION* ext = Ext(deviceExtension);
    if (srb->Function == driver::SRB_FUNCTION_ABORT_COMMAND) {
        TraceEprintf("%s(%d) MorvidStartIo() SRB_FUNCTION_ABORT_COMMAND\n", Source, __LINE__);
        if (!ext->CurrentSrb) {
            srb->SrbStatus = driver::SRB_STATUS_ABORT_FAILED;
            Complete(ext, srb);
            return true;
        }
    }
    // Makes sure Cdb[0] exists before it selects the route; a 16-byte command is refused here.
    if (srb->CdbLength < 1 || srb->CdbLength > 12) {
        TraceEprintf("%s(%d) SRB_STATUS_INVALID_REQUEST\n", Source, __LINE__);
        srb->SrbStatus = driver::SRB_STATUS_INVALID_REQUEST;
        Complete(ext, srb);
        return true;
    }
    switch (srb->Function) {
    case driver::SRB_FUNCTION_EXECUTE_SCSI: {
        TracePrintf("Morvid-StartIo: case SRB_FUNCTION_EXECUTE_SCSI:\n");
        ext->CurrentSrb = srb;
        if (RunsInline(srb->Cdb[0])) {
            driver::Srb d = ToDriver(*srb, static_cast<std::uint8_t*>(srb->DataBuffer),
                                     static_cast<std::uint8_t*>(srb->SenseInfoBuffer));
            MorvidExecution(d);
            srb->SrbStatus = d.SrbStatus;
            srb->ScsiStatus = d.ScsiStatus;
            // Cleared before Complete asks for the next request, so that MorvidTimer cannot take
            // this one for pending work.
            ext->CurrentSrb = nullptr;
            Complete(ext, srb);
            return true;
        }
        std::shared_ptr<Job> job = std::move(ext->SpareJob);
        // A count above 1 means somebody still holds the spare, and reusing it would overwrite
        // data under them.
        if (!job || job.use_count() != 1)
            job = std::make_shared<Job>();
        // A reused Job still says done from last time; left so, MorvidTimer could complete the new
        // request before it has run.
        job->Done.store(false);
        job->Sense.fill(0);
        // A null buffer gives an empty range. The contents are copied for reads too: MorvidTimer
        // copies all of Data back, so bytes the command leaves unwritten must hold the caller's
        // own values.
        job->Data.assign(static_cast<std::uint8_t*>(srb->DataBuffer),
                         static_cast<std::uint8_t*>(srb->DataBuffer) + (srb->DataBuffer ? srb->DataTransferLength : 0));
        // Must follow assign, which may move Data's storage: the driver's Srb points into Data and
        // Sense.
        job->Srb = ToDriver(*srb, job->Data.empty() ? nullptr : job->Data.data(), job->Sense.data());
        ext->CurrentJob = job;
        {
            // The worker takes WorkJob under the same lock. The event is set only after this, or
            // the worker could wake, find nothing and sleep again.
            std::lock_guard g(ext->JobLock);
            ext->WorkJob = job;
        }
        ext->StartTick = driver::GetTickCount();
        KeSetEvent(&ext->WorkEvent);
        ScsiPortNotification(ScsiNotificationType::RequestTimerCall, ext, MorvidTimer, TimerPeriodUs);
        return true;
    }
    case driver::SRB_FUNCTION_RESET_BUS:
        TraceEprintf("Morvid-StartIo: Reset bus request received\n");
        MorvidResetBus(ext, srb->PathId);
        srb->SrbStatus = driver::SRB_STATUS_SUCCESS;
        break;
    case driver::SRB_FUNCTION_RESET_DEVICE:
        TraceEprintf("Morvid-StartIo: Reset device.\n");
        srb->SrbStatus = driver::SRB_STATUS_SUCCESS;
        break;
    default:
        TraceEprintf("Morvid-StartIo: Srb->Function=%d\n", srb->Function);
        srb->SrbStatus = driver::SRB_STATUS_INVALID_REQUEST;
        break;
    }
    Complete(ext, srb);
    return true;
}

// Polls for the end of the current request. One arming gives one call, so the paths that still
// have something to wait for arm the timer again.
void MorvidTimer(void* deviceExtension)
{
    DEVICE_EXTENSION* ext = Ext(deviceExtension);
    if (!ext->CurrentSrb) {
        // Nothing to complete; a late job may still hold the next request back.
        if (ext->LateJob) {
            if (ext->LateJob->Done.load())
                NextWhenIdle(ext);
            else
                ScsiPortNotification(ScsiNotificationType::RequestTimerCall, ext, MorvidTimer, TimerPeriodUs);
        }
        return;
    }
    SCSI_REQUEST_BLOCK* srb = ext->CurrentSrb;
    std::shared_ptr<Job> job = ext->CurrentJob;
    std::uint32_t zero = 0;
    // A zero time-out returns at once and only uses up the signal; the result is ignored because
    // Done decides.
    KeWaitForSingleObject(&ext->DoneEvent, &zero);
    // Done is the job's own: a late finish of an earlier request never counts here.
    if (job && job->Done.load()) {
        if (srb->DataBuffer && !job->Data.empty())
            std::memcpy(srb->DataBuffer, job->Data.data(), job->Data.size());
        if (srb->SenseInfoBuffer)
            std::memcpy(srb->SenseInfoBuffer, job->Sense.data(), std::min<std::size_t>(srb->SenseInfoBufferLength, 18));
        srb->SrbStatus = job->Srb.SrbStatus;
        srb->ScsiStatus = job->Srb.ScsiStatus;
        // Cleared before the port is told, since NextRequest can bring in a request that sets
        // these fields anew. The finished Job becomes the spare.
        ext->CurrentSrb = nullptr;
        ext->SpareJob = std::move(ext->CurrentJob);
        ScsiPortNotification(ScsiNotificationType::RequestComplete, ext, srb);
        ScsiPortNotification(ScsiNotificationType::NextRequest, ext);
        return;
    }
    // Started at tick 5000, a request still waits at 15000, as 10000 is not above the limit, and
    // times out from 15001 on.
    if (driver::GetTickCount() - ext->StartTick > RequestTimeoutMs) {
        srb->SrbStatus = driver::SRB_STATUS_TIMEOUT;
        if (srb->ScsiStatus)
            srb->SrbStatus |= driver::SRB_STATUS_AUTOSENSE_VALID;
        ext->CurrentSrb = nullptr;
        // A running Job is not interrupted: it lives on as LateJob and finishes into its own
        // buffers. NextWhenIdle may find it done already and clear it; otherwise the timer keeps
        // watching.
        ext->LateJob = std::move(ext->CurrentJob);
        ScsiPortNotification(ScsiNotificationType::RequestComplete, ext, srb);
        NextWhenIdle(ext);
        if (ext->LateJob)
            ScsiPortNotification(ScsiNotificationType::RequestTimerCall, ext, MorvidTimer, TimerPeriodUs);
        return;
    }
    ScsiPortNotification(ScsiNotificationType::RequestTimerCall, ext, MorvidTimer, TimerPeriodUs);
}

// Runs one Job after another. StopThread is looked at only between them, so a command under way is
// finished before the thread ends.
void MorvidThread(void* deviceExtension)
{
    DEVICE_EXTENSION* ext = Ext(deviceExtension);
    while (ext->StopThread.load() == 0) {
        if (KeWaitForSingleObject(&ext->WorkEvent, nullptr) != STATUS_SUCCESS) {
            TraceEprintf("VOID MorvidThread(IN VOID* DevExt); Timeout!\n");
            continue;
        }
        std::shared_ptr<Job> job;
        {
            std::lock_guard g(ext->JobLock);
            // Moving empties WorkJob, so a Job is run once per hand-over. The lock covers just
            // this step; held during execution it would block MorvidStartIo.
            job = std::move(ext->WorkJob);
        }
        // The wake-up from MorvidUnload brings no Job; going round again lets the loop see
        // StopThread.
        if (!job)
            continue;
        MorvidExecution(job->Srb);
        // Set last: whoever sees Done may read the statuses, data and sense, which are complete by
        // then.
        job->Done.store(true);
        // Let go first: the finished job can then serve the next request.
        job.reset();
        KeSetEvent(&ext->DoneEvent);
        // The timer stays the fallback for work that waits; finished work is taken now.
        ScsiPortTimerNow(ext);
    }
    PsTerminateSystemThread(STATUS_SUCCESS);
}

void MorvidExecution(driver::Srb& srb)
{
    TracePrintf("MorvidExecution() Begin: Index=%d Cdb=%*D\n", srb.TargetId * 8 | srb.Lun, srb.CdbLength,
                srb.Cdb.data());
    srb.SrbStatus = 0;
    srb.ScsiStatus = 0;
    std::uint8_t result;
    // Tested before the drive count, so an INQUIRY to ID 7 is answered whatever DriveCount is.
    // Otherwise a DriveCount of 4 lets indexes up to 3 through and gives NO_DEVICE from 4 on.
    if (srb.TargetId == 7 && srb.Cdb[0] == driver::op::kInquiry) {
        TracePrintf("    HostInquiry(Srb)\n");
        result = driver::HostInquiry(&srb);
    } else if (driver::IdToIndex(srb.TargetId, srb.Lun) >= driver::State().DriveCount) {
        result = driver::SRB_STATUS_NO_DEVICE;
    } else {
        result = driver::FirmExecute(&srb);
    }
    srb.SrbStatus = result;
    // Marks the sense data as valid for the port; ORed in so that the result itself is kept.
    if (srb.ScsiStatus)
        srb.SrbStatus |= driver::SRB_STATUS_AUTOSENSE_VALID;
    TracePrintf("MorvidExecution() End: ScsiStatus=%d(%02X)  SrbStatus=%d(%02X)\n", srb.ScsiStatus, srb.ScsiStatus,
                srb.SrbStatus, srb.SrbStatus);
}

bool MorvidResetBus(void* deviceExtension, std::uint32_t pathId)
{
    DEVICE_EXTENSION* ext = Ext(deviceExtension);
    TraceEprintf("MorvidResetBus() Begin\n");
    // 0xFF for target and unit stands for all of them, so the outstanding requests on the path end
    // with BUS_RESET.
    ScsiPortCompleteRequest(ext, static_cast<std::uint8_t>(pathId), 0xFF, 0xFF, driver::SRB_STATUS_BUS_RESET);
    // Must be read before CurrentJob is moved away below.
    bool running = ext->CurrentJob && !ext->CurrentJob->Done.load();
    if (ext->CurrentSrb) {
        ext->CurrentSrb = nullptr;
        ext->LateJob = std::move(ext->CurrentJob);
    }
    if (running) {
        // The drives are reset once the worker has let go of them.
        ext->ResetAfterLate = true;
        ScsiPortNotification(ScsiNotificationType::RequestTimerCall, ext, MorvidTimer, TimerPeriodUs);
    } else {
        // A Job that finished but was not yet delivered is dropped here, its request having ended
        // with BUS_RESET.
        ext->LateJob.reset();
        driver::FirmReset();
        ScsiPortNotification(ScsiNotificationType::NextRequest, ext);
    }
    TraceEprintf("MorvidResetBus() End\n");
    return true;
}

ScsiAdapterControlStatus MorvidAdapterControl(void*, ScsiAdapterControlType type, void* parameters)
{
    TraceEprintf("%s(%d) MorvidAdapterControl() Type=%d\n", Source, __LINE__, static_cast<int>(type));
    switch (type) {
    case ScsiAdapterControlType::ScsiQuerySupportedControlTypes: {
        // parameters: the count the caller has room for, then that many flags.
        auto* list = static_cast<std::uint32_t*>(parameters);
        static const bool supported[5] = {true, true, true, false, false};
        // A caller with room for 3 gets 3 flags; with room for 8, the first 5 are written and the
        // rest left alone.
        std::uint32_t n = std::min<std::uint32_t>(list[0], 5);
        auto* flags = reinterpret_cast<bool*>(list + 1);
        for (std::uint32_t i = 0; i < n; ++i)
            flags[i] = supported[i];
        return ScsiAdapterControlStatus::ScsiAdapterControlSuccess;
    }
    case ScsiAdapterControlType::ScsiStopAdapter:
    case ScsiAdapterControlType::ScsiRestartAdapter:
        return ScsiAdapterControlStatus::ScsiAdapterControlSuccess;
    default:
        return ScsiAdapterControlStatus::ScsiAdapterControlUnsuccessful;
    }
}

void MorvidUnload()
{
    platform::nt::port::Shutdown();
    if (!Started)
        return;
    if (DEVICE_EXTENSION* ext = Started->Extension) {
        // The flag must precede the signal: a worker woken without it would go back to sleep, and
        // the wait below would not end.
        ext->StopThread.store(1);
        KeSetEvent(&ext->WorkEvent);
        WaitForSystemThread(ext->WorkerThread);
        // The worker has ended, so it cannot be inside a drive that is being unloaded. Empty slots
        // are null.
        for (driver::VDrive* drive : Started->Driver.Drives)
            if (drive)
                drive->Unload();
        driver::DriveRelease();
        ext->~DEVICE_EXTENSION();
    }
    Started.reset();
}

} // namespace morvid
