#include "driver/firm.h"

#include "driver/support.h"
#include "driver/trace.h"
#include "platform/byteorder.h"

#include <algorithm>

namespace driver {

namespace {

const char* const Source = "firm_transfer";

constexpr std::int32_t HeaderReadBit = 0x8000;

// The bytes the request's buffer holds.
std::uint32_t TransferRoom(const driver::Srb* srb) { return srb->DataBuffer ? srb->DataTransferLength : 0; }

int CdbLengthOf(const driver::Srb* srb) { return std::min<int>(srb->CdbLength ? srb->CdbLength : 12, 12); }

// READ CD bytes per block of a block mode with the fields byte 9 selects.
std::int32_t ReadCdBlockSize(std::uint8_t mode, std::uint8_t fields, std::int32_t driveBlockSize)
{
    bool data = (mode & TRACK_DATA_BITS) != 0;
    std::int32_t size;
    std::int32_t edc = 0;
    bool subHeader = false;
    switch (mode) {
    case TRACK_AUDIO: return CD_FRAME_BYTES;
    case TRACK_MODE1: size = 2048; edc = 288; break;
    case TRACK_MODE2: size = 2336; break;
    case TRACK_MODE2_FORM1: size = 2048; edc = 280; subHeader = true; break;
    case TRACK_MODE2_FORM2: size = 2328; subHeader = true; break;
    default: size = driveBlockSize; break;
    }
    if (data && (fields & 0x80))
        size += 12;
    if (data && (fields & 0x20))
        size += 4;
    if (subHeader && (fields & 0x40))
        size += 8;
    if (fields & 0x08)
        size += edc;
    return size;
}

// The sector type of READ CD byte 1 against the block's mode.
bool SectorTypeMatches(int type, std::uint8_t mode)
{
    switch (type) {
    case 0: return true;
    case 1: return mode == TRACK_AUDIO;
    case 2: return mode == TRACK_MODE1;
    case 3:
    case 4:
    case 5: return (mode & TRACK_MODE2) != 0;
    default: return false;
    }
}

} // namespace

std::uint8_t Read(VDrive& drive)
{
    driver::Srb* srb = drive.Srb;
    const std::uint8_t* cdb = srb->Cdb.data();
    TracePrintf("%s(%d) Read(); Begin.\n", Source, __LINE__);
    std::uint8_t* buffer = srb->DataBuffer;
    std::uint32_t size = TransferRoom(srb);
    std::int32_t block;
    std::int32_t count;
    switch (cdb[0]) {
    case op::kRead6:
        block = static_cast<std::int32_t>(platform::GetBe24(cdb + 1) & 0x1FFFFF);
        count = cdb[4];
        break;
    case op::kRead10:
        block = static_cast<std::int32_t>(platform::GetBe32(cdb + 2));
        count = static_cast<std::int32_t>(platform::GetBe16(cdb + 7));
        break;
    default:
        block = static_cast<std::int32_t>(platform::GetBe32(cdb + 2));
        count = static_cast<std::int32_t>(platform::GetBe32(cdb + 6));
        break;
    }
    if (count == 0xFFFF)
        count = -1;
    TracePrintf("%s(%d) Read: bAddr=%d bCount=%d xAddr=%p xSize=%d Mode=%02X\n", Source, __LINE__, block, count,
                static_cast<void*>(buffer), size, drive.GetBlockMode(block));

    std::uint8_t status = SRB_STATUS_ERROR;
    if (count & HeaderReadBit) {
        // The manager's way to the header file: the block field is a byte offset.
        if (buffer && drive.FileRead(static_cast<std::uint32_t>(block), buffer, size))
            status = SRB_STATUS_SUCCESS;
    } else if (!drive.IsReady()) {
        TraceEprintf("%s(%d) Qordv%d->Read: No disc\n", Source, __LINE__, drive.Index);
    } else if (drive.GetBlockMode(block) == TRACK_AUDIO) {
        TraceEprintf("%s(%d) Qordv%d->Read: Is CDDA Track\n", Source, __LINE__, drive.Index);
        drive.SetSenseCode(SENSE_ILLEGAL_MODE);
    } else if (count == 0) {
        status = SRB_STATUS_SUCCESS;
    } else {
        std::int32_t bytesPerBlock =
            std::min<std::int64_t>(static_cast<std::int64_t>(size) / count, drive.BlockLength);
        if (drive.Read(block, count, bytesPerBlock, buffer, size))
            status = SRB_STATUS_SUCCESS;
        TracePrintf("SenseCode=%06X\n", drive.SenseCode);
    }
    TracePrintf("Firm%d->Read: Result=%02X Srb->DataTransferLength=%d\n", drive.Index, status, size);
    return status;
}

std::uint8_t ReadCd(VDrive& drive)
{
    driver::Srb* srb = drive.Srb;
    const std::uint8_t* cdb = srb->Cdb.data();
    if (!drive.IsReady()) {
        TracePrintf("ReadCd: No disc\n");
        return SRB_STATUS_ERROR;
    }
    std::int32_t block = static_cast<std::int32_t>(platform::GetBe32(cdb + 2));
    std::int32_t count = static_cast<std::int32_t>(platform::GetBe24(cdb + 6));
    if (count == 0)
        return SRB_STATUS_SUCCESS;
    std::uint8_t mode = drive.GetBlockMode(block);
    int type = (cdb[1] & 0x1C) >> 2;
    if (!(cdb[9] & 0x10) || !SectorTypeMatches(type, mode)) {
        drive.SetSenseCode(SENSE_ILLEGAL_MODE);
        return SRB_STATUS_ERROR;
    }
    std::int32_t bytesPerBlock = ReadCdBlockSize(mode, cdb[9], drive.BlockLength);
    if (drive.Read(block, count, bytesPerBlock, srb->DataBuffer, TransferRoom(srb)))
        return SRB_STATUS_SUCCESS;
    drive.SetSenseCode(SENSE_READ_ERROR);
    return SRB_STATUS_ERROR;
}

std::uint8_t ReadCdda(VDrive& drive)
{
    driver::Srb* srb = drive.Srb;
    const std::uint8_t* cdb = srb->Cdb.data();
    if (!drive.IsReady()) {
        TracePrintf("ReadCdda: No disc\n");
        return SRB_STATUS_ERROR;
    }
    std::int32_t block = static_cast<std::int32_t>(platform::GetBe32(cdb + 2));
    std::int32_t count = static_cast<std::int32_t>(platform::GetBe32(cdb + 6));
    if (!(drive.GetBlockMode(block) & TRACK_AUDIO)) {
        TracePrintf("ReadCdda: Not CDDA disc\n");
        drive.SetSenseCode(SENSE_ILLEGAL_FUNCTION);
        return SRB_STATUS_ERROR;
    }
    if (count == 0)
        return SRB_STATUS_SUCCESS;
    if (drive.Read(block, count, CD_FRAME_BYTES, srb->DataBuffer, TransferRoom(srb)))
        return SRB_STATUS_SUCCESS;
    drive.SetSenseCode(SENSE_READ_ERROR);
    return SRB_STATUS_ERROR;
}

std::uint8_t ReadCdMsf(VDrive& drive)
{
    drive.SetSenseCode(SENSE_ILLEGAL_MODE);
    drive.Srb = nullptr;
    return SRB_STATUS_ERROR;
}

std::uint8_t Seek(VDrive& drive)
{
    std::int32_t block = static_cast<std::int32_t>(platform::GetBe32(drive.Srb->Cdb.data() + 2));
    return drive.Seek(block) ? SRB_STATUS_SUCCESS : SRB_STATUS_ERROR;
}

std::uint8_t PlayAudio(VDrive& drive)
{
    driver::Srb* srb = drive.Srb;
    const std::uint8_t* cdb = srb->Cdb.data();
    TraceEprintf("%s(%d) PlayAudio: Drive=%d  Cdb=%*D\n", Source, __LINE__, drive.Index, CdbLengthOf(srb), cdb);
    std::int32_t start = static_cast<std::int32_t>(platform::GetBe32(cdb + 2));
    std::int32_t length = cdb[0] == op::kPlayAudio10 ? static_cast<std::int32_t>(platform::GetBe16(cdb + 7))
                                         : static_cast<std::int32_t>(platform::GetBe32(cdb + 6));
    if (length == 0xFFFF)
        length = -1;
    if (drive.PlayAudio(start, length))
        return SRB_STATUS_SUCCESS;
    TraceEprintf("Error: PlayAudio(%d -- %d);\n", start, length);
    return SRB_STATUS_ERROR;
}

std::uint8_t PlayAudioMsf(VDrive& drive)
{
    driver::Srb* srb = drive.Srb;
    const std::uint8_t* cdb = srb->Cdb.data();
    TraceEprintf("%s(%d) PlayAudioMsf: Drive=%d  Cdb=%*D\n", Source, __LINE__, drive.Index, CdbLengthOf(srb), cdb);
    std::int32_t start = MsfToBin(cdb + 3) - 150;
    std::int32_t count = MsfToBin(cdb + 6) - 150 - start;
    if (drive.PlayAudio(start, count))
        return SRB_STATUS_SUCCESS;
    TraceEprintf("Error: PlayAudioMsf(%d -- %d);\n", start, count);
    return SRB_STATUS_ERROR;
}

std::uint8_t PauseResume(VDrive& drive)
{
    bool resume = (drive.Srb->Cdb[8] & 1) != 0;
    return drive.PauseAudio(resume ? 0 : 1) ? SRB_STATUS_SUCCESS : SRB_STATUS_ERROR;
}

std::uint8_t StopPlay(VDrive& drive) { return drive.StopAudio() ? SRB_STATUS_SUCCESS : SRB_STATUS_ERROR; }

std::uint8_t StartStop(VDrive& drive)
{
    std::uint8_t status = SRB_STATUS_SUCCESS;
    switch (drive.Srb->Cdb[4] & 3) {
    case 0:
        drive.StopAudio();
        break;
    case 1:
        break;
    case 2:
        TracePrintf("Qordv%d->StartStop: Eject Drive\n", drive.Index);
        if (drive.DoorLocked) {
            drive.SetSenseCode(SENSE_EJECT_REFUSED);
            status = SRB_STATUS_ERROR;
        } else if (drive.IsReady()) {
            drive.Unload();
        } else {
            drive.Load(nullptr);
        }
        break;
    case 3:
        drive.Load(nullptr);
        break;
    }
    drive.Srb = nullptr;
    return status;
}

std::uint8_t LockUnlockDoor(VDrive& drive)
{
    bool ready = drive.IsReady();
    if (!ready && (drive.SenseCode >> 16) == 2)
        drive.DoorLock(0);
    else
        drive.DoorLock(drive.Srb->Cdb[4] & 1);
    drive.Srb = nullptr;
    return SRB_STATUS_SUCCESS;
}

} // namespace driver
