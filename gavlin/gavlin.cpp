/*
 * Runs a virtual SCSI adapter in the shape of a Windows 9x miniport. DriverEntry reads the INI
 * file and the registry settings and hands the Quarn callbacks to the port; QuarnFindAdapter then
 * opens the emulation and sets up the device extension. Requests arrive at QuarnStartIo, and a
 * SCSI command is run to its end by QuarnExecution before Complete gives it back to the port.
 * Started holds the state of one start, so DriverEntry has to come first and GavlinUnload last.
 */
#include "gavlin/gavlin.h"

#include "driver/firm.h"
#include "driver/state.h"
#include "driver/support.h"
#include "driver/trace.h"
#include "morvid/morvid.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/scsi_wire.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>

namespace gavlin {

using namespace platform::nt;
using driver::TraceEprintf;
using driver::TracePrintf;

namespace {

// The INI file's name lies behind the marker, zero-filled to 260 bytes.
const char IniFileArea[8 + 260] = "IniFile=C:\\GAVLIN.INI";

const char* const Source = "gavlin";

// Lies in memory the port supplies: QuarnFindAdapter builds it there with placement new, so
// nothing here deletes it.
struct DEVICE_EXTENSION {
    std::uint8_t PathId = 0;
    // The request in flight; every request ends inside StartIo, so only there.
    SCSI_REQUEST_BLOCK* InFlight = nullptr;
};

// One start of the adapter, from DriverEntry to GavlinUnload: the driver's state and
// the frame's own.
struct Adapter {
    driver::DriverState Driver;
    int PowerControl = 0;
    int SerialReportLevel = 0;
    DEVICE_EXTENSION* Extension = nullptr;
};
// Null between starts. QuarnFindAdapter uses it directly, so DriverEntry fills it before it calls
// ScsiPortInitialize.
std::unique_ptr<Adapter> Started;

void Complete(void* ext, SCSI_REQUEST_BLOCK* srb)
{
    // Cleared before the port is told, so that nothing which follows the notification finds the
    // finished request still in flight.
    static_cast<DEVICE_EXTENSION*>(ext)->InFlight = nullptr;
    ScsiPortNotification(ScsiNotificationType::RequestComplete, ext, srb);
    ScsiPortNotification(ScsiNotificationType::NextRequest, ext);
}

// The next line of the file as the one-byte reader gives it: CR skipped, the line
// ends after its LF or when `limit` bytes are in, 0x1A or 0 ends the file.
bool NextLine(std::ifstream& in, std::string& line, std::size_t limit)
{
    line.clear();
    char c;
    // A line longer than the limit comes in pieces: with a limit of 128, a line of 200 characters
    // gives 128 and then the other 72 with the LF, and IniLine tests the second piece as a line of
    // its own. A skipped CR doesn't count towards the limit.
    while (line.size() < limit && in.get(c)) {
        if (c == 0x1A || c == 0) {
            // Marks the stream itself as ended, so the next call reads nothing behind the end
            // byte. What was gathered before that byte is still returned as a line.
            in.setstate(std::ios::eofbit);
            break;
        }
        if (c == '\r')
            continue;
        line += c;
        if (c == '\n')
            return true;
    }
    return !line.empty();
}

bool IniLine(const std::string& path, const std::string& key, std::size_t limit, std::string& value)
{
    std::string host;
    if (!platform::WinToHostPath(path, host))
        return false;
    std::ifstream in(host, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (NextLine(in, line, limit)) {
        // The "=" must follow the key directly: for TraceCount, "TraceCount=5" matches, but
        // "TraceCounter=5", "TraceCount =5" and an indented line don't. The length test comes
        // first and keeps the index inside the line.
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=') {
            value = line.substr(key.size() + 1);
            // A last line without LF, or one cut at the limit, has no line end; find_first_of then
            // gives npos and substr keeps the whole value.
            value = value.substr(0, value.find_first_of("\r\n"));
            return true;
        }
    }
    return false;
}

} // namespace

int ArgumentValue(const std::string& arguments, const std::string& key)
{
    // An empty key would be found at position 0 of every text, so it is turned away first.
    if (key.empty())
        return 0;
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::string text = lower(arguments);
    std::size_t at = text.find(lower(key));
    if (at == std::string::npos)
        return 0;
    std::size_t after = at + key.size();
    // Lowering the case keeps the length, so a position in text is also right in arguments. For
    // "DriveCount=3" the key is found at 0, after is 10 and the number is read from 11.
    if (after < text.size() && text[after] == '=')
        return driver::atoi(arguments.c_str() + after + 1);
    // Standing alone means at the end of the text or before a space: "PowerControl" gives 1,
    // "PowerControlX" gives 0.
    return after >= text.size() || text[after] == ' ' ? 1 : 0;
}

std::string AdapterSettings()
{
    using namespace platform;
    HKEY root = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, AdapterEnumKey, KEY_READ, &root) != ERROR_SUCCESS)
        return {};
    std::string settings;
    char name[256];
    for (DWORD i = 0;; ++i) {
        // Set anew in each round, because RegEnumKeyEx replaces it with the length of the name it
        // returned.
        DWORD size = sizeof name;
        // A failure here, the end of the list included, stops the search, while a subkey that
        // can't be opened is only passed over.
        if (RegEnumKeyEx(root, i, name, &size) != ERROR_SUCCESS)
            break;
        HKEY sub = nullptr;
        if (RegOpenKeyEx(root, name, KEY_READ, &sub) != ERROR_SUCCESS)
            continue;
        auto text = [&](const char* value) {
            char buffer[512] = {};
            // One byte of the zeroed buffer is held back, so a text that fills the rest still ends
            // in a zero for strlen. A value that doesn't fit fails the query and counts as empty.
            DWORD n = sizeof buffer - 1;
            DWORD type = 0;
            if (RegQueryValueEx(sub, value, &type, reinterpret_cast<BYTE*>(buffer), &n) != ERROR_SUCCESS)
                return std::string();
            return std::string(buffer, std::strlen(buffer));
        };
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        bool ours = text("Mfg").rfind("KAVRIN", 0) == 0;
        if (ours)
            settings = text("AdapterSettings");
        RegCloseKey(sub);
        // The first match ends the search even when its settings are empty; the subkey is closed
        // before leaving.
        if (ours)
            break;
    }
    RegCloseKey(root);
    return settings;
}

std::string IniPath() { return std::string(IniFileArea + 8); }

// The limit of 128 covers the whole line, key included; IniText allows 256. A missing entry can't
// be told from a stored 0.
int IniNumber(const std::string& path, const std::string& key)
{
    std::string value;
    return IniLine(path, key, 128, value) ? driver::atoi(value.c_str()) : 0;
}

std::string IniText(const std::string& path, const std::string& key)
{
    std::string value;
    return IniLine(path, key, 256, value) ? value : std::string();
}

bool DriverEntry()
{
    // A further call without GavlinUnload keeps the existing state and reads the settings into it
    // again.
    if (!Started)
        Started = std::make_unique<Adapter>();
    Adapter& adapter = *Started;
    driver::DriverState& s = adapter.Driver;
    std::string ini = IniPath();
    // The report settings are stored before the first trace line below is written.
    s.ParallelReportLevel = IniNumber(ini, "ParallelReportLevel");
    s.ParallelReportPort = IniNumber(ini, "ParallelReportPort");
    s.SerialReportLevel = adapter.SerialReportLevel = IniNumber(ini, "SerialReportLevel");
    s.SerialReportPort = IniNumber(ini, "SerialReportPort");
    s.FileReportLevel = IniNumber(ini, "SerialReportLevel");
    int enable = IniNumber(ini, "EnablePrintf");
    // Both a missing entry and a stored 0 become -1; another number is passed on as it is.
    s.PrintfEnabled = enable == 0 ? -1 : enable;
    s.BcdAddressMode = IniNumber(ini, "BcdAddressMode");
    std::string reportFile = IniText(ini, "FileReportFile");
    s.BeepReportLevel = IniNumber(ini, "BeepReportLevel");
    s.TraceLimit = IniNumber(ini, "TraceCount");
    s.TraceCount = 0;
    s.Win9x = true;
    driver::SerialSetup();

    TracePrintf("=============================================================\n");
    TracePrintf("Quarn: DriverEntry Begin(%s, %s)\n", __DATE__, __TIME__);
    TracePrintf("ParallelReport: Level=%d, Port=%d\n", s.ParallelReportLevel, s.ParallelReportPort);
    TracePrintf("SerialReport:   Level=%d, Port=%d\n", s.SerialReportLevel, s.SerialReportPort);
    TracePrintf("FileReport:     Level=%d, File=%s\n", s.FileReportLevel, reportFile.c_str());
    driver::Beep(2);

    // The settings' power control chooses the data's form before the port looks at it.
    adapter.PowerControl = ArgumentValue(AdapterSettings(), "PowerControl");
    HW_INITIALIZATION_DATA data;
    data.HwInitializationDataSize = adapter.PowerControl ? 80 : 76;
    data.AdapterInterfaceType = InterfaceType::Isa;
    data.HwInitialize = QuarnInitialize;
    data.HwStartIo = QuarnStartIo;
    data.HwInterrupt = QuarnInterrupt;
    data.HwFindAdapter = QuarnFindAdapter;
    data.HwResetBus = QuarnResetBus;
    data.HwAdapterState = QuarnAdapterState;
    // The shorter 76-byte form goes without the control callback.
    if (data.HwInitializationDataSize == 80)
        data.HwAdapterControl = morvid::MorvidAdapterControl;
    data.DeviceExtensionSize = sizeof(DEVICE_EXTENSION);
    data.NumberOfAccessRanges = 1;
    data.MapBuffers = false;
    data.AutoRequestSense = true;
    NTSTATUS result = ScsiPortInitialize(nullptr, AdapterEnumKey, &data, nullptr);
    TracePrintf("Quarn: DriverEntry End =======================================\n");
    driver::Beep(1);
    // A start of which nothing runs ends here, its state with it.
    if (result != STATUS_SUCCESS && !adapter.Extension)
        Started.reset();
    return result == STATUS_SUCCESS;
}

bool QuarnInitialize(void*)
{
    TracePrintf("QuarnInitialize begin\n");
    TracePrintf("QuarnInitialize end\n");
    return true;
}

bool QuarnInterrupt(void* deviceExtension)
{
    TracePrintf("QuarnInterrupt\n");
    auto* ext = static_cast<DEVICE_EXTENSION*>(deviceExtension);
    // QuarnStartIo clears InFlight through Complete before it returns, so between requests there
    // is nothing to finish here.
    if (ext->InFlight)
        Complete(ext, ext->InFlight);
    return true;
}

void QuarnTimer(void*) { TracePrintf("QuarnTimer\n"); }

void QuarnDmaStarted(void*) { TracePrintf("QuarnDmaStarted\n"); }

bool QuarnAdapterState(void*, void*, bool) { return true; }

std::uint32_t QuarnFindAdapter(void* deviceExtension, void*, void*, const char* argumentString,
                               PORT_CONFIGURATION_INFORMATION* config, bool*)
{
    // The port stand-in passes no settings string; the registry holds it.
    std::string arguments = argumentString && *argumentString ? argumentString : AdapterSettings();
    int count = ArgumentValue(arguments, "DriveCount");
    // A missing or zero count leaves the state's present count alone, while AssignMode and
    // PowerControl below fall to 0 when their keys are missing.
    if (count > 0)
        Started->Driver.DriveCount = count;
    Started->Driver.AssignMode = ArgumentValue(arguments, "AssignMode");
    Started->PowerControl = ArgumentValue(arguments, "PowerControl");
    TracePrintf("QuarnFindAdapter Begin\n");
    // Leaving here keeps Extension null; DriverEntry then drops the state if the port reports
    // failure, and GavlinUnload sends no shutdown request.
    if (!driver::FirmOpen())
        return SP_RETURN_ERROR;
    config->Master = false;
    config->NumberOfBuses = 1;
    config->MaximumNumberOfTargets = 8;
    // The host itself takes ID 7 of the eight IDs 0 to 7; QuarnExecution answers an INQUIRY to
    // that ID through HostInquiry.
    config->InitiatorBusId[0] = 7;
    config->MaximumTransferLength = 65536;
    config->AutoRequestSense = true;
    Started->Extension = new (deviceExtension) DEVICE_EXTENSION();
    TracePrintf("QuarnFindAdapter End\n");
    return SP_RETURN_FOUND;
}

void QuarnExecution(driver::Srb& srb)
{
    srb.SrbStatus = 0;
    srb.ScsiStatus = 0;
    // Worked out before the command runs, because the last step needs it again to choose the final
    // status.
    bool present = driver::IdToIndex(srb.TargetId, srb.Lun) < driver::State().DriveCount;
    std::uint8_t result;
    if (srb.TargetId == 7 && srb.Cdb[0] == driver::op::kInquiry) {
        result = driver::HostInquiry(&srb);
    } else if (present) {
        result = driver::FirmExecute(&srb);
    } else {
        driver::Report(4, "Error: Target=%d, Lun=%d\n", srb.TargetId, srb.Lun);
        // With 10 drives, 10 / 7 = 1, so a miss at LUN 0 is reported as a missing device and one
        // at LUN 1 as an invalid LUN. With fewer than 7 drives the quotient is 0 and each miss is
        // an invalid LUN. The difference shows only in the trace, since the final status is the
        // same error.
        if (srb.Lun < driver::State().DriveCount / 7) {
            driver::Report(3, "Error: Illegal Target ID(%d)\n", srb.TargetId);
            result = driver::SRB_STATUS_NO_DEVICE;
        } else {
            driver::Report(3, "Error: Illegal LUN(%d)\n", srb.Lun);
            result = driver::SRB_STATUS_INVALID_LUN;
        }
    }
    // TEST UNIT READY that ends in status 2, check condition, is kept out of the trace: it is the
    // normal answer of a drive without a disc, and hosts poll with this command.
    if (result != driver::SRB_STATUS_SUCCESS && !(srb.Cdb[0] == driver::op::kTestUnitReady && srb.ScsiStatus == 2)) {
        const std::uint8_t* sense = srb.SenseInfoBuffer;
        driver::Report(2, "Err: Dr=%d, Ln=%d, Rc=0X%02X, Cdb=%*D", srb.TargetId, srb.Lun, result, srb.CdbLength,
                        srb.Cdb.data());
        // In fixed-format sense data the key is the low half of byte 2, and bytes 12 and 13 hold
        // the additional code and its qualifier.
        driver::Report(2, ", Sc=%02X%02X%02X\n", sense ? sense[2] & 0x0F : 0, sense ? sense[12] : 0,
                        sense ? sense[13] : 0);
    }
    srb.SrbStatus = result;
    // The flag is added to the result, not put in its place, and tells the port that the sense
    // buffer is filled. An absent drive loses it again below, where the whole status is replaced.
    if (srb.ScsiStatus)
        srb.SrbStatus |= driver::SRB_STATUS_AUTOSENSE_VALID;
    // The 9x status: whatever was set, a request off the drives ends in an error.
    if (!present)
        srb.SrbStatus = driver::SRB_STATUS_ERROR;
}

bool QuarnResetBus(void* deviceExtension, std::uint32_t pathId)
{
    TracePrintf("QuarnResetBus\n");
    // Target and LUN 0xFF stand for all units of the path, so every outstanding request there ends
    // with the bus-reset status.
    ScsiPortCompleteRequest(deviceExtension, static_cast<std::uint8_t>(pathId), 0xFF, 0xFF,
                            driver::SRB_STATUS_BUS_RESET);
    ScsiPortNotification(ScsiNotificationType::NextRequest, deviceExtension);
    driver::FirmReset();
    return true;
}

bool QuarnShutdown(void* deviceExtension, std::uint32_t pathId)
{
    TracePrintf("%s(%d) QuarnShutdown\n", Source, __LINE__);
    ScsiPortCompleteRequest(deviceExtension, static_cast<std::uint8_t>(pathId), 0xFF, 0xFF,
                            driver::SRB_STATUS_BUS_RESET);
    ScsiPortNotification(ScsiNotificationType::NextRequest, deviceExtension);
    for (driver::VDrive* drive : driver::State().Drives) {
        if (!drive)
            continue;
        // The order counts: the shared record is fetched before the unload changes the drive and
        // written back afterwards. Empty places in the list are skipped above.
        drive->PullSharedRecord();
        drive->Unload();
        drive->PushSharedRecord();
    }
    return true;
}

bool QuarnStartIo(void* deviceExtension, SCSI_REQUEST_BLOCK* srb)
{
    auto* ext = static_cast<DEVICE_EXTENSION*>(deviceExtension);
    driver::SerialSetup();
    ext->PathId = srb->PathId;
    srb->SrbStatus = 0;
    // The cases that return have had their request ended by QuarnResetBus or QuarnShutdown, which
    // also ask for the next one. Going on to Complete would finish the same request twice.
    switch (srb->Function) {
    case driver::SRB_FUNCTION_EXECUTE_SCSI: {
        driver::Report(1, "Quarn: QuarnStartIo Execution\n");
        ext->InFlight = srb;
        // Every command runs here to its end, file I/O included.
        driver::Srb d = morvid::ToDriver(*srb, static_cast<std::uint8_t*>(srb->DataBuffer),
                                         static_cast<std::uint8_t*>(srb->SenseInfoBuffer));
        QuarnExecution(d);
        // The command worked on the driver's own request, so both statuses must be copied back
        // before Complete hands srb to the port.
        srb->SrbStatus = d.SrbStatus;
        srb->ScsiStatus = d.ScsiStatus;
        break;
    }
    case driver::SRB_FUNCTION_SHUTDOWN:
        TracePrintf("%s(%d) Shutdown\n", Source, __LINE__);
        QuarnShutdown(ext, srb->PathId);
        return true;
    case driver::SRB_FUNCTION_REMOVE_DEVICE:
        TracePrintf("%s(%d) Remove device\n", Source, __LINE__);
        QuarnShutdown(ext, srb->PathId);
        return true;
    case driver::SRB_FUNCTION_ABORT_COMMAND:
        driver::Report(1, "Quarn: QuarnStartIo Abort\n");
        srb->SrbStatus = driver::SRB_STATUS_ABORT_FAILED;
        break;
    case driver::SRB_FUNCTION_RESET_BUS:
        driver::Report(1, "Quarn: QuarnStartIo ResetBus\n");
        QuarnResetBus(ext, srb->PathId);
        return true;
    default:
        driver::Report(1, "Quarn: QuarnStartIo default\n");
        srb->SrbStatus = driver::SRB_STATUS_INVALID_REQUEST;
        break;
    }
    Complete(ext, srb);
    return true;
}

bool GavlinServe(const std::atomic<bool>* stop)
{
    // A program's record in its shared memory reaches the drives as that memory.
    port::KeepSharedBuffers(true);
    // The bus is scanned before the first client is served.
    port::ScanBus();
    return port::Serve(platform::scsi::wire::AdapterSocketPath(), "gavlin", stop);
}

void GavlinUnload()
{
    // The system's shutdown request unloads every disc before the port goes.
    if (Started && Started->Extension) {
        // This request reaches QuarnShutdown by way of QuarnStartIo and needs the extension, the
        // port and the drive list, so it runs before any of them is taken down.
        SCSI_REQUEST_BLOCK shutdown;
        shutdown.Function = driver::SRB_FUNCTION_SHUTDOWN;
        port::ExecuteNow(shutdown);
    }
    // The port goes before the state, because its callbacks work on what Started holds.
    port::Shutdown();
    port::KeepSharedBuffers(false);
    // The drive objects go with the start's state.
    Started.reset();
}

} // namespace gavlin
