#include "driver/firm_queries.h"

#include "driver/trace.h"
#include "platform/byteorder.h"

#include <algorithm>
#include <cstring>

namespace driver {

namespace {

const char* const Source = "firm_record";

// The vendor commands carry exactly one drive information record.
bool HasRecordBuffer(VDrive& drive)
{
    const Srb& srb = *drive.Srb;
    if (srb.DataBuffer && srb.DataTransferLength >= VDriveInfo::Size)
        return true;
    TraceEprintf("%s(%d) Drive information record needs %d bytes, got %d.\n", Source, __LINE__,
                 static_cast<int>(VDriveInfo::Size), srb.DataTransferLength);
    drive.SetSenseCode(SENSE_INVALID_FIELD);
    return false;
}

} // namespace

std::uint8_t Write(VDrive& drive)
{
    Srb& srb = *drive.Srb;
    TracePrintf("%s(%d) Write(); Begin.\n", Source, __LINE__);
    std::uint32_t block = platform::GetBe32(&srb.Cdb[2]);
    std::uint32_t count = srb.Cdb[0] == op::kWrite12 ? platform::GetBe32(&srb.Cdb[6]) : platform::GetBe16(&srb.Cdb[7]);
    if (!drive.IsReady())
        return SRB_STATUS_ERROR;
    TracePrintf("Write: Addr=%d, Count=%d\n", static_cast<std::int32_t>(block), count);
    if (count == 0)
        return SRB_STATUS_SUCCESS;
    bool ok;
    if (count & 0x8000)
        ok = drive.FileWrite(block, srb.DataBuffer, srb.DataBuffer ? srb.DataTransferLength : 0);
    else
        ok = drive.Write(static_cast<std::int32_t>(block), static_cast<std::int32_t>(count), srb.DataBuffer,
                         srb.DataBuffer ? srb.DataTransferLength : 0);
    if (ok)
        return SRB_STATUS_SUCCESS;
    drive.SetSenseCode(SENSE_ILLEGAL_MODE);
    TracePrintf("Write(); End. Error!\n");
    return SRB_STATUS_ERROR;
}

std::uint8_t SendCueSheet(VDrive& drive)
{
    PrintfEnabler on(true);
    Srb& srb = *drive.Srb;
    TracePrintf("%s(%d) SendCueSheet(); Begin.\n", Source, __LINE__);
    // The sheet is no longer than the data that came with it.
    std::uint32_t length = std::min(platform::GetBe24(&srb.Cdb[6]), srb.DataBuffer ? srb.DataTransferLength : 0);
    return drive.SetCueSheet(srb.DataBuffer, length) ? SRB_STATUS_SUCCESS : SRB_STATUS_ERROR;
}

std::uint8_t ReserveTrack(VDrive& drive)
{
    return drive.ReserveTrack(platform::GetBe32(&drive.Srb->Cdb[5])) ? SRB_STATUS_SUCCESS : SRB_STATUS_ERROR;
}

std::uint8_t CloseTrackSession(VDrive& drive)
{
    PrintfEnabler on(true);
    Srb& srb = *drive.Srb;
    TracePrintf("%s(%d) CloseTrackSession();\n", Source, __LINE__);
    bool ok;
    switch (srb.Cdb[2]) {
    case 1:
        TracePrintf("Qordv%d->CloseTrack: Track=%d.\n", drive.Index, srb.Cdb[5]);
        ok = drive.CloseTrack(srb.Cdb[5]);
        break;
    case 2:
        TracePrintf("Qordv%d->CloseSession.\n", drive.Index);
        ok = drive.CloseSession();
        break;
    default:
        drive.SetSenseCode(SENSE_ILLEGAL_MODE);
        ok = false;
        break;
    }
    return ok ? SRB_STATUS_SUCCESS : SRB_STATUS_ERROR;
}

std::uint8_t SynchronizeCache(VDrive& drive)
{
    PrintfEnabler on(true);
    TracePrintf("%s(%d) SynchronizeCache(); Begin.\n", Source, __LINE__);
    bool ok = drive.Write(0, 0, nullptr, 0);
    TracePrintf("SynchronizeCache(); End=%s\n", ok ? "Success" : "Error");
    return ok ? SRB_STATUS_SUCCESS : SRB_STATUS_ERROR;
}

std::uint8_t Blank(VDrive& drive)
{
    PrintfEnabler on(true);
    TracePrintf("%s(%d) Blank();\n", Source, __LINE__);
    // A recorder without a disc says so, so that the erase's program can tell its user.
    if (drive.LoadTick == 0) {
        drive.SetSenseCode(SENSE_NO_MEDIUM);
        drive.Srb = nullptr;
        return SRB_STATUS_ERROR;
    }
    bool ok = drive.BlankDisc();
    drive.Srb = nullptr;
    return ok ? SRB_STATUS_SUCCESS : SRB_STATUS_ERROR;
}

std::uint8_t SendOpcInformation(VDrive& drive)
{
    drive.Srb = nullptr;
    return SRB_STATUS_SUCCESS;
}

std::uint8_t ReadBufferCapacity(VDrive& drive)
{
    static const std::uint8_t capacity[12] = {0x00, 0x0A, 0x00, 0x00, 0x00, 0x00,
                                              0x12, 0x7A, 0x00, 0xE0, 0x70, 0x72};
    CopyAnswer(drive, capacity, sizeof capacity, sizeof capacity);
    return SRB_STATUS_SUCCESS;
}

std::uint8_t ReadDriveInfo(VDrive& drive)
{
    if (!HasRecordBuffer(drive))
        return SRB_STATUS_ERROR;
    return drive.ReadDriveInformation(drive.Srb->DataBuffer) ? SRB_STATUS_SUCCESS : SRB_STATUS_ERROR;
}

std::uint8_t WriteDriveInfo(VDrive& drive)
{
    if (!HasRecordBuffer(drive))
        return SRB_STATUS_ERROR;
    return drive.WriteDriveInformation(drive.Srb->DataBuffer) ? SRB_STATUS_SUCCESS : SRB_STATUS_ERROR;
}

} // namespace driver
