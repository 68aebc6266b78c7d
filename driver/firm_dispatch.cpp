#include "driver/firm.h"
#include "driver/firm_queries.h"

#include "driver/support.h"
#include "driver/trace.h"

#include <algorithm>
#include <new>

namespace driver {

std::array<VDrive*, DriveSlots> Drives{};

const std::array<std::uint8_t, 12> wCom = {op::kModeSense6,          op::kModeSense10,
                                           op::kWrite10,             op::kWrite12,
                                           op::kSynchronizeCache,    op::kRequestSense,
                                           op::kInquiry,             op::kReadTrackInformation,
                                           op::kReadBufferCapacity,  op::kReadDriveInformation,
                                           op::kWriteDriveInformation, op::kTestUnitReady};

namespace {

using Handler = std::uint8_t (*)(VDrive&);

std::uint8_t NoOperation(VDrive&) { return SRB_STATUS_SUCCESS; }

struct Command {
    std::uint8_t Opcode;
    const char* Name;
    Handler Execute;
};

// One entry per operation code the drives answer. Commands whose handlers this drive
// does not have yet answer as unsupported.
const Command Commands[] = {
    {op::kTestUnitReady, "TEST UNIT READY", TestUnitReady},
    {op::kRezeroUnit, "REZERO UNIT", RezeroUnit},
    {op::kRequestSense, "REQUEST SENSE", RequestSense},
    {op::kRead6, "READ(6)", Read},
    {op::kSeek6, "SEEK(6)", NoOperation},
    {op::kInquiry, "INQUIRY", Inquiry},
    {op::kModeSelect6, "MODE SELECT(6)", ModeSelect},
    {op::kModeSense6, "MODE SENSE(6)", ModeSense},
    {op::kStartStopUnit, "START STOP UNIT", StartStop},
    {op::kSendDiagnostic, "SEND DIAGNOSTIC", NoOperation},
    {op::kPreventAllowMediumRemoval, "PREVENT ALLOW MEDIUM REMOVAL", LockUnlockDoor},
    {op::kReadCapacity, "READ CAPACITY", ReadCdRecordedCapacity},
    {op::kRead10, "READ(10)", Read},
    {op::kWrite10, "WRITE(10)", Write},
    {op::kSeek10, "SEEK(10)", Seek},
    {op::kSynchronizeCache, "SYNCHRONIZE CACHE", SynchronizeCache},
    {op::kReadSubChannel, "READ SUB-CHANNEL", ReadSubChannel},
    {op::kReadToc, "READ TOC", ReadToc},
    {op::kPlayAudio10, "PLAY AUDIO(10)", PlayAudio},
    {op::kGetConfiguration, "GET CONFIGURATION", GetConfiguration},
    {op::kPlayAudioMsf, "PLAY AUDIO MSF", PlayAudioMsf},
    {op::kGetEventStatusNotification, "GET EVENT STATUS NOTIFICATION", GetEventStatusNotification},
    {op::kPauseResume, "PAUSE/RESUME", PauseResume},
    {op::kStopPlayScan, "STOP PLAY/SCAN", StopPlay},
    {op::kReadDiscInformation, "READ DISC INFORMATION", ReadDiscInformation},
    {op::kReadTrackInformation, "READ TRACK INFORMATION", ReadTrackInformation},
    {op::kReserveTrack, "RESERVE TRACK", ReserveTrack},
    {op::kSendOpcInformation, "SEND OPC INFORMATION", SendOpcInformation},
    {op::kModeSelect10, "MODE SELECT(10)", ModeSelect},
    {op::kModeSense10, "MODE SENSE(10)", ModeSense},
    {op::kCloseTrackSession, "CLOSE TRACK/SESSION", CloseTrackSession},
    {op::kReadBufferCapacity, "READ BUFFER CAPACITY", ReadBufferCapacity},
    {op::kSendCueSheet, "SEND CUE SHEET", SendCueSheet},
    {op::kBlank, "BLANK", Blank},
    {op::kReportKey, "REPORT KEY", ReportKey},
    {op::kPlayAudio12, "PLAY AUDIO(12)", PlayAudio},
    {op::kLoadUnloadCd, "LOAD/UNLOAD CD", ReadCdMsf},
    {op::kRead12, "READ(12)", Read},
    {op::kWrite12, "WRITE(12)", Write},
    {op::kGetPerformance, "GET PERFORMANCE", GetPerformance},
    {op::kReadDvdStructure, "READ DVD STRUCTURE", ReadDvdStructure},
    {op::kReadCdMsf, "READ CD MSF", ReadCdMsf},
    {op::kSetCdSpeed, "SET CD SPEED", SetCdSpeed},
    {op::kMechanismStatus, "MECHANISM STATUS", MechanismStatus},
    {op::kReadCd, "READ CD", ReadCd},
    {op::kReadCdDa, "READ CD-DA", ReadCdda},
    {op::kReadDriveInformation, "READ DRIVE INFORMATION", ReadDriveInfo},
    {op::kWriteDriveInformation, "WRITE DRIVE INFORMATION", WriteDriveInfo},
};

const Command* FindCommand(std::uint8_t opcode)
{
    for (const Command& c : Commands)
        if (c.Opcode == opcode)
            return &c;
    return nullptr;
}

// Bytes of the command block worth showing in a trace.
int TracedCdbLength(const driver::Srb* srb)
{
    return srb->Cdb[0] == op::kTestUnitReady ? 6 : std::min<int>(srb->CdbLength, 12);
}

} // namespace

int FirmOpen() { return 1; }

int FirmReset()
{
    DriveReset();
    return 1;
}

void DriveReset()
{
    for (VDrive* drive : Drives)
        if (drive)
            drive->Reset();
}

void DriveRelease()
{
    for (VDrive*& drive : Drives) {
        delete drive;
        drive = nullptr;
    }
}

int IdToIndex(int target, int lun)
{
    if (AssignMode == 0 || (AssignMode == 2 && DriveCount > 7))
        return target * 8 + lun;
    return target + lun * 7;
}

VDrive* GetDrive(driver::Srb* srb)
{
    int index = IdToIndex(srb->TargetId, srb->Lun);
    if (index < 0 || index >= DriveSlots)
        return nullptr;
    if (!Drives[index])
        Drives[index] = new (std::nothrow) VDrive(index);
    return Drives[index];
}

int IsExecutable(VDrive* drive, driver::Srb* srb)
{
    if (!drive)
        return 0;
    if (drive->wTrack && std::find(wCom.begin(), wCom.end(), srb->Cdb[0]) == wCom.end()) {
        printf("      Error: Cancel %02X command. Now writing!\n", srb->Cdb[0]);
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
        printf("      Not executable. Target=%d, Cdb=%*D\n", srb->TargetId, cdbLength, srb->Cdb.data());
        return SRB_STATUS_ERROR;
    }
    TraceOn = TraceLimit > TraceCount && srb->TargetId == 0 && srb->Cdb[0] < 0xC0 ? 1 : 0;
    if (TraceOn) {
        PrintfEnabler enable(true);
        printf("Trace: Drive=%d, Cdb=%*D\n", srb->TargetId, cdbLength, srb->Cdb.data());
        ++TraceCount;
        if (TraceLimit <= TraceCount)
            TraceLimit = 0;
    }
    if (!drive->Begin(srb)) {
        printf("      Busy: Drive=%d, Cdb=%*D\n", drive->Index, cdbLength, srb->Cdb.data());
        return SRB_STATUS_ERROR;
    }
    std::uint8_t status = SRB_STATUS_ERROR;
    drive->PullSharedRecord();
    if (const Command* command = FindCommand(srb->Cdb[0]))
        status = command->Execute(*drive);
    else
        printf("Error: Not supported command. (CDB=%*D)\n", cdbLength, srb->Cdb.data());
    drive->PushSharedRecord();
    drive->Srb = nullptr;
    return status;
}

std::uint8_t Unsupported(VDrive& drive)
{
    printf("Error: Not supported command. (CDB=%*D)\n", TracedCdbLength(drive.Srb), drive.Srb->Cdb.data());
    drive.SetSenseCode(SENSE_INVALID_COMMAND);
    return SRB_STATUS_ERROR;
}

} // namespace driver
