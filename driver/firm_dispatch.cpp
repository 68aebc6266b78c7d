#include "driver/firm.h"
#include "driver/firm_queries.h"

#include "driver/support.h"
#include "driver/trace.h"

#include <algorithm>
#include <new>

namespace driver {

namespace {

using Handler = std::uint8_t (*)(VDrive&);

std::uint8_t NoOperation(VDrive&) { return SRB_STATUS_SUCCESS; }

struct Command {
    std::uint8_t Opcode;
    const char* Name;
    Handler Execute;
    std::uint8_t Attributes;
};

// One entry per operation code the drives answer. Commands whose handlers this drive
// does not have yet answer as unsupported.
const Command Commands[] = {
    {op::kTestUnitReady, "TEST UNIT READY", TestUnitReady, CMD_AT_ONCE | CMD_WHILE_WRITING},
    {op::kRezeroUnit, "REZERO UNIT", RezeroUnit, CMD_AT_ONCE},
    {op::kRequestSense, "REQUEST SENSE", RequestSense, CMD_AT_ONCE | CMD_WHILE_WRITING},
    {op::kRead6, "READ(6)", Read, CMD_PLAIN_READ},
    {op::kSeek6, "SEEK(6)", NoOperation, CMD_AT_ONCE},
    {op::kInquiry, "INQUIRY", Inquiry, CMD_AT_ONCE | CMD_WHILE_WRITING},
    {op::kModeSelect6, "MODE SELECT(6)", ModeSelect, 0},
    {op::kModeSense6, "MODE SENSE(6)", ModeSense, CMD_WHILE_WRITING},
    {op::kStartStopUnit, "START STOP UNIT", StartStop, 0},
    {op::kSendDiagnostic, "SEND DIAGNOSTIC", NoOperation, 0},
    {op::kPreventAllowMediumRemoval, "PREVENT ALLOW MEDIUM REMOVAL", LockUnlockDoor, 0},
    {op::kReadCapacity, "READ CAPACITY", ReadCdRecordedCapacity, 0},
    {op::kRead10, "READ(10)", Read, CMD_PLAIN_READ},
    {op::kWrite10, "WRITE(10)", Write, CMD_WHILE_WRITING},
    {op::kSeek10, "SEEK(10)", Seek, 0},
    {op::kSynchronizeCache, "SYNCHRONIZE CACHE", SynchronizeCache, CMD_WHILE_WRITING},
    {op::kReadSubChannel, "READ SUB-CHANNEL", ReadSubChannel, 0},
    {op::kReadToc, "READ TOC", ReadToc, 0},
    {op::kPlayAudio10, "PLAY AUDIO(10)", PlayAudio, 0},
    {op::kGetConfiguration, "GET CONFIGURATION", GetConfiguration, 0},
    {op::kPlayAudioMsf, "PLAY AUDIO MSF", PlayAudioMsf, 0},
    {op::kGetEventStatusNotification, "GET EVENT STATUS NOTIFICATION", GetEventStatusNotification, 0},
    {op::kPauseResume, "PAUSE/RESUME", PauseResume, 0},
    {op::kStopPlayScan, "STOP PLAY/SCAN", StopPlay, 0},
    {op::kReadDiscInformation, "READ DISC INFORMATION", ReadDiscInformation, CMD_WHILE_WRITING},
    {op::kReadTrackInformation, "READ TRACK INFORMATION", ReadTrackInformation, CMD_WHILE_WRITING},
    {op::kReserveTrack, "RESERVE TRACK", ReserveTrack, 0},
    {op::kSendOpcInformation, "SEND OPC INFORMATION", SendOpcInformation, 0},
    {op::kModeSelect10, "MODE SELECT(10)", ModeSelect, 0},
    {op::kModeSense10, "MODE SENSE(10)", ModeSense, CMD_WHILE_WRITING},
    {op::kCloseTrackSession, "CLOSE TRACK/SESSION", CloseTrackSession, CMD_WHILE_WRITING},
    {op::kReadBufferCapacity, "READ BUFFER CAPACITY", ReadBufferCapacity, CMD_WHILE_WRITING},
    {op::kSendCueSheet, "SEND CUE SHEET", SendCueSheet, 0},
    {op::kBlank, "BLANK", Blank, 0},
    {op::kReportKey, "REPORT KEY", ReportKey, 0},
    {op::kPlayAudio12, "PLAY AUDIO(12)", PlayAudio, 0},
    {op::kLoadUnloadCd, "LOAD/UNLOAD CD", ReadCdMsf, 0},
    {op::kRead12, "READ(12)", Read, CMD_PLAIN_READ},
    {op::kWrite12, "WRITE(12)", Write, CMD_WHILE_WRITING},
    {op::kGetPerformance, "GET PERFORMANCE", GetPerformance, 0},
    {op::kReadDvdStructure, "READ DVD STRUCTURE", ReadDvdStructure, 0},
    {op::kReadCdMsf, "READ CD MSF", ReadCdMsf, 0},
    {op::kSetCdSpeed, "SET CD SPEED", SetCdSpeed, 0},
    {op::kMechanismStatus, "MECHANISM STATUS", MechanismStatus, 0},
    {op::kReadCd, "READ CD", ReadCd, 0},
    {op::kReadCdDa, "READ CD-DA", ReadCdda, CMD_UNTRACED},
    {op::kReadDriveInformation, "READ DRIVE INFORMATION", ReadDriveInfo, CMD_WHILE_WRITING | CMD_UNTRACED},
    {op::kWriteDriveInformation, "WRITE DRIVE INFORMATION", WriteDriveInfo, CMD_WHILE_WRITING | CMD_UNTRACED},
};

// Operation codes of the vendor groups (6 and 7) start here.
constexpr int FirstVendorOpcode = 0xC0;

// Every operation code's row, built once. An opcode the table lacks has no handler;
// it is answered at once where the short commands are (up to INQUIRY), and traced
// unless it is a vendor one.
std::array<Command, 256> BuildIndex()
{
    std::array<Command, 256> index{};
    for (int opcode = 0; opcode < 256; ++opcode) {
        std::uint8_t attributes = (opcode <= op::kInquiry ? CMD_AT_ONCE : 0) |
                                  (opcode >= FirstVendorOpcode ? CMD_UNTRACED : 0);
        index[opcode] = {static_cast<std::uint8_t>(opcode), nullptr, nullptr, attributes};
    }
    for (const Command& c : Commands)
        index[c.Opcode] = c;
    return index;
}

const Command& Row(std::uint8_t opcode)
{
    static const std::array<Command, 256> index = BuildIndex();
    return index[opcode];
}

// Bytes of the command block worth showing in a trace.
int TracedCdbLength(const driver::Srb* srb)
{
    return srb->Cdb[0] == op::kTestUnitReady ? 6 : std::min<int>(srb->CdbLength, 12);
}

} // namespace

std::uint8_t CommandAttributes(std::uint8_t opcode) { return Row(opcode).Attributes; }

int FirmOpen() { return 1; }

int FirmReset()
{
    DriveReset();
    return 1;
}

void DriveReset()
{
    for (VDrive* drive : State().Drives)
        if (drive)
            drive->Reset();
}

void DriveRelease()
{
    for (VDrive*& drive : State().Drives) {
        delete drive;
        drive = nullptr;
    }
}

int IdToIndex(int target, int lun)
{
    const DriverState& s = State();
    if (s.AssignMode == 0 || (s.AssignMode == 2 && s.DriveCount > 7))
        return target * 8 + lun;
    return target + lun * 7;
}

VDrive* GetDrive(driver::Srb* srb)
{
    int index = IdToIndex(srb->TargetId, srb->Lun);
    if (index < 0 || index >= DriveSlots)
        return nullptr;
    VDrive*& drive = State().Drives[index];
    if (!drive)
        drive = new (std::nothrow) VDrive(index);
    return drive;
}

int IsExecutable(VDrive* drive, driver::Srb* srb)
{
    if (!drive)
        return 0;
    if (drive->wTrack && !(CommandAttributes(srb->Cdb[0]) & CMD_WHILE_WRITING)) {
        TracePrintf("      Error: Cancel %02X command. Now writing!\n", srb->Cdb[0]);
        // The refusal is this command's reason, whatever an earlier one left.
        drive->SetSenseCode(0);
        drive->SetSenseCode(SENSE_WRITING);
        return 0;
    }
    return 1;
}

std::uint8_t FirmExecute(driver::Srb* srb)
{
    int cdbLength = TracedCdbLength(srb);
    VDrive* drive = GetDrive(srb);
    if (!drive || !IsExecutable(drive, srb)) {
        TracePrintf("      Not executable. Target=%d, Cdb=%*D\n", srb->TargetId, cdbLength, srb->Cdb.data());
        return SRB_STATUS_ERROR;
    }
    bool traced = !(CommandAttributes(srb->Cdb[0]) & CMD_UNTRACED);
    DriverState& s = State();
    s.TraceOn = s.TraceLimit > s.TraceCount && srb->TargetId == 0 && traced ? 1 : 0;
    if (s.TraceOn) {
        PrintfEnabler enable(true);
        TracePrintf("Trace: Drive=%d, Cdb=%*D\n", srb->TargetId, cdbLength, srb->Cdb.data());
        ++s.TraceCount;
        if (s.TraceLimit <= s.TraceCount)
            s.TraceLimit = 0;
    }
    if (!drive->Begin(srb)) {
        TracePrintf("      Busy: Drive=%d, Cdb=%*D\n", drive->Index, cdbLength, srb->Cdb.data());
        return SRB_STATUS_ERROR;
    }
    std::uint8_t status = SRB_STATUS_ERROR;
    drive->PullSharedRecord();
    if (Handler execute = Row(srb->Cdb[0]).Execute)
        status = execute(*drive);
    else
        TracePrintf("Error: Not supported command. (CDB=%*D)\n", cdbLength, srb->Cdb.data());
    drive->PushSharedRecord();
    drive->Srb = nullptr;
    return status;
}

std::uint8_t Unsupported(VDrive& drive)
{
    TracePrintf("Error: Not supported command. (CDB=%*D)\n", TracedCdbLength(drive.Srb), drive.Srb->Cdb.data());
    drive.SetSenseCode(SENSE_INVALID_COMMAND);
    return SRB_STATUS_ERROR;
}

} // namespace driver
