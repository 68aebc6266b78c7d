#pragma once
// The virtual drive adapter as a Windows 9x SCSI miniport: parameters from the
// adapter settings string and the INI file, every request run and completed inside
// StartIo, the 9x status of a request, and BCD addresses. The emulation is driver/;
// the port stand-in and the daemon around it are shared with morvid.
#include <atomic>
#include <cstdint>
#include <string>

#include "driver/srb.h"
#include "platform/ntport.h"

namespace gavlin {

// Where the adapter's settings string lies below HKEY_LOCAL_MACHINE: the first
// subkey whose "Mfg" begins with "KAVRIN" holds it as "AdapterSettings".
inline constexpr const char* AdapterEnumKey = "Enum\\Root\\SCSIAdapter";

// A key of the settings string, found anywhere and without case: "key=number" gives
// the number, the key alone 1, a missing key 0.
int ArgumentValue(const std::string& arguments, const std::string& key);
// The adapter settings string from the registry; empty when there is none.
std::string AdapterSettings();

// The INI file's path: the data area "IniFile=" and the path behind it.
std::string IniPath();
// The first line "key=..." of the file, case included, sections ignored; 0 or empty
// when the file or the key is missing.
int IniNumber(const std::string& path, const std::string& key);
std::string IniText(const std::string& path, const std::string& key);

// Makes the adapter's state (the driver's, PowerControl and its own SerialReportLevel)
// for this start, which GavlinUnload ends; a start that fails without an adapter
// found ends it at once.
bool DriverEntry();
bool QuarnInitialize(void* deviceExtension);
bool QuarnStartIo(void* deviceExtension, platform::nt::SCSI_REQUEST_BLOCK* srb);
bool QuarnInterrupt(void* deviceExtension);
std::uint32_t QuarnFindAdapter(void* deviceExtension, void* context, void* busInformation,
                               const char* argumentString, platform::nt::PORT_CONFIGURATION_INFORMATION* config,
                               bool* again);
bool QuarnResetBus(void* deviceExtension, std::uint32_t pathId);
// As a bus reset, but every drive's disc is unloaded instead of the drives reset.
bool QuarnShutdown(void* deviceExtension, std::uint32_t pathId);
void QuarnTimer(void* deviceExtension);
void QuarnDmaStarted(void* deviceExtension);
bool QuarnAdapterState(void* deviceExtension, void* context, bool saveState);
// Runs a request to its 9x status: an absent drive's request (the host's INQUIRY
// included) ends with SRB_STATUS_ERROR.
void QuarnExecution(driver::Srb& srb);

bool GavlinServe(const std::atomic<bool>* stop);
void GavlinUnload();

} // namespace gavlin
