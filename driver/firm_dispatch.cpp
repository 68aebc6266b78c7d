#include "driver/firm.h"
#include "driver/firm_queries.h"

#include "driver/support.h"
#include "driver/trace.h"

#include <algorithm>
#include <new>

namespace driver {

std::array<VDrive*, DriveSlots> Drives{};

const std::array<std::uint8_t, 12> wCom = {0x1A, 0x5A, 0x2A, 0xAA, 0x35, 0x03, 0x12, 0x52, 0x5C, 0xE8, 0xE9, 0x00};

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
    {0x00, "TEST UNIT READY", TestUnitReady},
    {0x01, "REZERO UNIT", RezeroUnit},
    {0x03, "REQUEST SENSE", RequestSense},
    {0x08, "READ(6)", Read},
    {0x0B, "SEEK(6)", NoOperation},
    {0x12, "INQUIRY", Inquiry},
    {0x15, "MODE SELECT(6)", ModeSelect},
    {0x1A, "MODE SENSE(6)", ModeSense},
    {0x1B, "START STOP UNIT", StartStop},
    {0x1D, "SEND DIAGNOSTIC", NoOperation},
    {0x1E, "PREVENT ALLOW MEDIUM REMOVAL", LockUnlockDoor},
    {0x25, "READ CAPACITY", ReadCdRecordedCapacity},
    {0x28, "READ(10)", Read},
    {0x2A, "WRITE(10)", Write},
    {0x2B, "SEEK(10)", Seek},
    {0x35, "SYNCHRONIZE CACHE", SynchronizeCache},
    {0x42, "READ SUB-CHANNEL", ReadSubChannel},
    {0x43, "READ TOC", ReadToc},
    {0x45, "PLAY AUDIO(10)", PlayAudio},
    {0x46, "GET CONFIGURATION", GetConfiguration},
    {0x47, "PLAY AUDIO MSF", PlayAudioMsf},
    {0x4A, "GET EVENT STATUS NOTIFICATION", GetEventStatusNotification},
    {0x4B, "PAUSE/RESUME", PauseResume},
    {0x4E, "STOP PLAY/SCAN", StopPlay},
    {0x51, "READ DISC INFORMATION", ReadDiscInformation},
    {0x52, "READ TRACK INFORMATION", ReadTrackInformation},
    {0x53, "RESERVE TRACK", ReserveTrack},
    {0x54, "SEND OPC INFORMATION", SendOpcInformation},
    {0x55, "MODE SELECT(10)", ModeSelect},
    {0x5A, "MODE SENSE(10)", ModeSense},
    {0x5B, "CLOSE TRACK/SESSION", CloseTrackSession},
    {0x5C, "READ BUFFER CAPACITY", ReadBufferCapacity},
    {0x5D, "SEND CUE SHEET", SendCueSheet},
    {0xA1, "BLANK", Blank},
    {0xA4, "REPORT KEY", ReportKey},
    {0xA5, "PLAY AUDIO(12)", PlayAudio},
    {0xA6, "LOAD/UNLOAD CD", ReadCdMsf},
    {0xA8, "READ(12)", Read},
    {0xAA, "WRITE(12)", Write},
    {0xAC, "GET PERFORMANCE", GetPerformance},
    {0xAD, "READ DVD STRUCTURE", ReadDvdStructure},
    {0xB9, "READ CD MSF", ReadCdMsf},
    {0xBB, "SET CD SPEED", SetCdSpeed},
    {0xBD, "MECHANISM STATUS", MechanismStatus},
    {0xBE, "READ CD", ReadCd},
    {0xD8, "READ CD-DA", ReadCdda},
    {0xE8, "READ DRIVE INFORMATION", ReadDriveInfo},
    {0xE9, "WRITE DRIVE INFORMATION", WriteDriveInfo},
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
    return srb->Cdb[0] == 0 ? 6 : std::min<int>(srb->CdbLength, 12);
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
