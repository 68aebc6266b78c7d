#pragma once
// The NT SCSI port driver as a miniport sees it, and the few kernel services a
// miniport calls besides: the port takes the miniport's initialisation data, finds
// its adapter, scans its bus with INQUIRY, and hands it one request at a time
// (StartIo), waiting for RequestComplete and NextRequest and calling its timer
// routine when asked. Requests come from the suite's programs over the adapter's
// socket (platform/scsi_wire.h) or from callers in the same process.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ntkernel.h"
#include "platform/ntsync.h"

namespace platform::nt {

enum : NTSTATUS { STATUS_NO_SUCH_DEVICE = 0xC000000E };

// The request block the port hands to the miniport.
struct SCSI_REQUEST_BLOCK {
    std::uint8_t Function = 0;
    std::uint8_t SrbStatus = 0;
    std::uint8_t ScsiStatus = 0;
    std::uint8_t PathId = 0;
    std::uint8_t TargetId = 0;
    std::uint8_t Lun = 0;
    std::uint8_t CdbLength = 0;
    std::uint8_t SenseInfoBufferLength = 0;
    std::uint8_t Cdb[16] = {};
    std::uint32_t DataTransferLength = 0;
    std::uint32_t TimeOutValue = 0;      // seconds, as the caller asked; informational
    void* DataBuffer = nullptr;
    void* SenseInfoBuffer = nullptr;
};

enum : std::uint8_t {
    PORT_SRB_FUNCTION_EXECUTE_SCSI = 0x00,
    PORT_SRB_FUNCTION_ABORT_COMMAND = 0x10,
    PORT_SRB_FUNCTION_RESET_BUS = 0x12,
    PORT_SRB_FUNCTION_RESET_DEVICE = 0x13,
    PORT_SRB_STATUS_PENDING = 0x00,
    PORT_SRB_STATUS_SUCCESS = 0x01,
    PORT_SRB_STATUS_INVALID_REQUEST = 0x06,
};

enum class ScsiNotificationType { RequestComplete, NextRequest, RequestTimerCall };
enum class InterfaceType { Isa = 1, MicroChannel = 3 };
enum : std::uint32_t { SP_RETURN_NOT_FOUND = 0, SP_RETURN_FOUND = 1, SP_RETURN_ERROR = 2 };
enum class ScsiAdapterControlType {
    ScsiQuerySupportedControlTypes = 0,
    ScsiStopAdapter,
    ScsiRestartAdapter,
    ScsiSetBootConfig,
    ScsiSetRunningConfig,
};
enum class ScsiAdapterControlStatus { ScsiAdapterControlSuccess = 0, ScsiAdapterControlUnsuccessful };

struct PORT_CONFIGURATION_INFORMATION {
    bool Master = false;
    std::uint8_t NumberOfBuses = 0;
    std::uint8_t MaximumNumberOfTargets = 0;
    bool TaggedQueuing = false;
    bool MultipleRequestPerLu = false;
    std::uint8_t InitiatorBusId[8] = {};
    std::uint32_t MaximumTransferLength = 0;
    bool AutoRequestSense = false;
};

using PHW_INITIALIZE = bool (*)(void* deviceExtension);
using PHW_STARTIO = bool (*)(void* deviceExtension, SCSI_REQUEST_BLOCK* srb);
using PHW_INTERRUPT = bool (*)(void* deviceExtension);
using PHW_FIND_ADAPTER = std::uint32_t (*)(void* deviceExtension, void* context, void* busInformation,
                                           const char* argumentString, PORT_CONFIGURATION_INFORMATION* config,
                                           bool* again);
using PHW_RESET_BUS = bool (*)(void* deviceExtension, std::uint32_t pathId);
using PHW_ADAPTER_STATE = bool (*)(void* deviceExtension, void* context, bool saveState);
using PHW_ADAPTER_CONTROL = ScsiAdapterControlStatus (*)(void* deviceExtension, ScsiAdapterControlType type,
                                                        void* parameters);
using PHW_TIMER = void (*)(void* deviceExtension);

struct HW_INITIALIZATION_DATA {
    std::uint32_t HwInitializationDataSize = 0;
    InterfaceType AdapterInterfaceType = InterfaceType::Isa;
    PHW_INITIALIZE HwInitialize = nullptr;
    PHW_STARTIO HwStartIo = nullptr;
    PHW_INTERRUPT HwInterrupt = nullptr;
    PHW_FIND_ADAPTER HwFindAdapter = nullptr;
    PHW_RESET_BUS HwResetBus = nullptr;
    PHW_ADAPTER_STATE HwAdapterState = nullptr;
    PHW_ADAPTER_CONTROL HwAdapterControl = nullptr;
    std::uint32_t DeviceExtensionSize = 0;
    std::uint32_t NumberOfAccessRanges = 0;
    bool MapBuffers = false;
    bool AutoRequestSense = false;
};

// Registers the miniport and finds its adapter: a zeroed device extension of the
// asked size, HwFindAdapter, then HwInitialize. STATUS_NO_SUCH_DEVICE when the
// adapter was not found; one adapter per process.
NTSTATUS ScsiPortInitialize(void* driverObject, const std::string& registryPath, HW_INITIALIZATION_DATA* data,
                            void* context);
void ScsiPortNotification(ScsiNotificationType type, void* deviceExtension, SCSI_REQUEST_BLOCK* srb = nullptr);
void ScsiPortNotification(ScsiNotificationType type, void* deviceExtension, PHW_TIMER timer,
                          std::uint32_t microseconds);
// For a miniport's own thread, outside any call from the port: runs an armed timer
// call now, on that thread, instead of at its time, so work that finished is
// completed at once.
void ScsiPortTimerNow(void* deviceExtension);
// Completes every request the miniport holds on the path (0xFF target or LUN: all).
void ScsiPortCompleteRequest(void* deviceExtension, std::uint8_t pathId, std::uint8_t targetId, std::uint8_t lun,
                             std::uint8_t srbStatus);

// The port's side, for its host.
namespace port {

// Runs one request through the miniport and waits until the miniport completes
// it. The buffers stay the caller's; the port touches them only until completion.
void Execute(SCSI_REQUEST_BLOCK& srb);
// Hands a request to the miniport at once, beside the one in flight, as the port
// does with aborts and resets; returns once the miniport has completed it.
void ExecuteNow(SCSI_REQUEST_BLOCK& srb);
// Asks the miniport to reset its bus.
void ResetBus();
// Sends INQUIRY to targets 0-6, LUNs 0-7 and keeps the devices that answer: the
// inquiry data list.
struct InquiryData {
    std::uint8_t PathId = 0;
    std::uint8_t TargetId = 0;
    std::uint8_t Lun = 0;
    std::uint8_t InquiryData[96] = {};
};
void ScanBus();
std::vector<InquiryData> InquiryDataList();
// Serves the adapter's socket until *stop turns true. Only connections of the
// user the process runs as are taken. False when the socket cannot be made.
bool Serve(const std::string& socketPath, const std::string& identifier, const std::atomic<bool>* stop);
// Whether a request whose data lies in the client's named shared memory reaches
// the miniport on that memory itself (mapped here for the request) rather than on
// a copy. Off unless the miniport asks.
void KeepSharedBuffers(bool keep);
// The adapter controls the miniport takes, by control type (query, stop, restart, set
// boot and running configuration), as it answered the port's query at its start;
// empty when it registered no control routine.
std::vector<bool> SupportedAdapterControls();
// The port's own timer thread ends; a miniport that takes the stop control is told
// first, and is otherwise left as it is.
void Shutdown();
// True when the peer of a connected Unix socket runs as the same user as we do.
bool PeerIsOwnUser(int fd);

} // namespace port

} // namespace platform::nt
