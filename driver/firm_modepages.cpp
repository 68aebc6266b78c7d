// MODE SENSE, MODE SELECT and SET CD SPEED: a small fixed set of pages, three of
// them kept per drive (error recovery, write parameters, CD audio control), and a
// capabilities page of a 16x recorder that also reads DVDs.
#include "driver/firm.h"

#include "driver/state.h"
#include "driver/trace.h"
#include "platform/byteorder.h"

#include <algorithm>
#include <cstring>

namespace driver {

namespace {

constexpr std::size_t AnswerBytes = 256;
constexpr std::size_t PagesAt = 12;
constexpr std::uint16_t TopSpeed = 2822;

const std::uint8_t Page01Changeable[8] = {0x01, 0x06, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00};
const std::uint8_t Page01Default[8] = {0x01, 0x06, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00};
const std::uint8_t Page02[16] = {0x02, 0x0E, 0x04, 0xC0};
const std::uint8_t Page08[12] = {0x08, 0x0A, 0x04, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
const std::uint8_t Page09[8] = {0x09, 0x06};
const std::uint8_t Page0d[8] = {0x0D, 0x06, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x4B};
const std::uint8_t Page0eDefault[16] = {0x0E, 0x0E, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0x01, 0xFF, 0x02, 0xFF, 0x00, 0x00, 0x00, 0x00};
const std::uint8_t Page0eChangeable[16] = {0x0E, 0x0E, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x03, 0xFF, 0x03, 0xFF, 0x00, 0x00, 0x00, 0x00};
const std::uint8_t Page2aHead[8] = {0x2A, 0x14, 0x1F, 0x13, 0x71, 0x0F, 0x2D, 0x23};

// Copies a page into the room left; the page's length is its own size.
std::size_t Fixed(std::uint8_t* out, std::size_t room, const std::uint8_t* page, std::size_t size)
{
    std::memcpy(out, page, std::min(room, size));
    return size;
}

std::size_t Cut(std::size_t length, std::size_t room) { return std::min(length, room); }

} // namespace

std::size_t ModeSense01(VDrive& drive, std::uint8_t* out, std::size_t room, int control)
{
    // Saved values are not kept: they read as the defaults.
    const std::uint8_t* page = control == 0   ? drive.ErrorRecoveryPage.data()
                               : control == 1 ? Page01Changeable
                                              : Page01Default;
    return Cut(Fixed(out, room, page, 8), room);
}

std::size_t ModeSense02(VDrive&, std::uint8_t* out, std::size_t room, int)
{
    return Cut(Fixed(out, room, Page02, sizeof Page02), room);
}

std::size_t ModeSense05(VDrive& drive, std::uint8_t* out, std::size_t room, int)
{
    drive.SetWpmp(nullptr);
    std::memcpy(out, drive.Wpmp.data(), std::min<std::size_t>(room, drive.Wpmp.size()));
    return std::min<std::size_t>(static_cast<std::size_t>(drive.Wpmp[1]) + 2, room);
}

std::size_t ModeSense08(VDrive&, std::uint8_t* out, std::size_t room, int)
{
    return Cut(Fixed(out, room, Page08, sizeof Page08), room);
}

std::size_t ModeSense09(VDrive&, std::uint8_t* out, std::size_t room, int)
{
    return Cut(Fixed(out, room, Page09, sizeof Page09), room);
}

std::size_t ModeSense0d(VDrive&, std::uint8_t* out, std::size_t room, int)
{
    return Cut(Fixed(out, room, Page0d, sizeof Page0d), room);
}

std::size_t ModeSense0e(VDrive& drive, std::uint8_t* out, std::size_t room, int control)
{
    if (drive.AudioPage[0] == 0)
        drive.SetAudioControlPage(Page0eDefault);
    const std::uint8_t* page = control == 0   ? drive.AudioPage.data()
                               : control == 1 ? Page0eChangeable
                               : control == 2 ? Page0eDefault
                                              : nullptr;
    if (page)
        std::memcpy(out, page, std::min<std::size_t>(room, 16));
    return Cut(16, room);
}

std::size_t ModeSense2a(VDrive& drive, std::uint8_t* out, std::size_t room)
{
    std::uint8_t page[22] = {};
    std::memcpy(page, Page2aHead, sizeof Page2aHead);
    if (drive.DoorLocked)
        page[6] |= 0x02;
    platform::PutBe16(page + 8, TopSpeed);
    platform::PutBe16(page + 10, 256);
    platform::PutBe16(page + 12, 2048);
    platform::PutBe16(page + 14, drive.ReadSpeed);
    platform::PutBe16(page + 18, TopSpeed);
    platform::PutBe16(page + 20, drive.WriteSpeed);
    return Cut(Fixed(out, room, page, sizeof page), room);
}

std::size_t ModeSense3f(VDrive& drive, std::uint8_t* out, std::size_t room, int control)
{
    std::size_t used = 0;
    auto add = [&](std::size_t n) { used += std::min(n, room - used); };
    add(ModeSense01(drive, out + used, room - used, control));
    add(ModeSense02(drive, out + used, room - used, control));
    add(ModeSense05(drive, out + used, room - used, control));
    add(ModeSense08(drive, out + used, room - used, control));
    add(ModeSense09(drive, out + used, room - used, control));
    add(ModeSense0d(drive, out + used, room - used, control));
    add(ModeSense0e(drive, out + used, room - used, control));
    add(ModeSense2a(drive, out + used, room - used));
    return used;
}

std::uint8_t ModeSense(VDrive& drive)
{
    Srb& srb = *drive.Srb;
    if (srb.Cdb[0] == op::kModeSense10) {
        drive.SetSenseCode(SENSE_INVALID_COMMAND);
        return SRB_STATUS_ERROR;
    }
    std::uint8_t answer[AnswerBytes] = {};
    answer[1] = drive.GetMediaType();
    answer[2] = 0;
    answer[3] = 8;
    std::int64_t blocks = 0;
    if (drive.Disc.UsedTracks() > 0)
        blocks = drive.Disc.Tracks[drive.Disc.UsedTracks() - 1].End();
    platform::PutBe24(answer + 5, static_cast<std::uint32_t>(blocks));
    platform::PutBe16(answer + 10, 2048);
    int code = srb.Cdb[2] & 0x3F;
    int control = srb.Cdb[2] >> 6;
    std::uint8_t* page = answer + PagesAt;
    std::size_t room = AnswerBytes - PagesAt;
    std::size_t length = 0;
    switch (code) {
    case 0x01: length = ModeSense01(drive, page, room, control); break;
    case 0x02: length = ModeSense02(drive, page, room, control); break;
    case 0x05: length = ModeSense05(drive, page, room, control); break;
    case 0x08: length = ModeSense08(drive, page, room, control); break;
    case 0x09: length = ModeSense09(drive, page, room, control); break;
    case 0x0D: length = ModeSense0d(drive, page, room, control); break;
    case 0x0E: length = ModeSense0e(drive, page, room, control); break;
    case 0x2A: length = ModeSense2a(drive, page, room); break;
    case 0x3F: length = ModeSense3f(drive, page, room, control); break;
    default: break;
    }
    std::size_t total = std::min(PagesAt + length, AnswerBytes);
    std::size_t n = std::min<std::size_t>(srb.DataTransferLength, total);
    if (n > 0 && srb.DataBuffer) {
        answer[0] = static_cast<std::uint8_t>(n - 1);
        std::memcpy(srb.DataBuffer, answer, n);
    }
    if (length == 0)
        return SRB_STATUS_ERROR;
    if (State().Win9x)
        ReportModeDump(answer, n, PagesAt);
    return SRB_STATUS_SUCCESS;
}

std::uint8_t ModeSelect01(VDrive& drive, const std::uint8_t* page)
{
    drive.ErrorRecoveryPage = {0x01, 0x0A, static_cast<std::uint8_t>(page[2] & 0x95), page[3], 0, 0, 0, 0};
    return SRB_STATUS_SUCCESS;
}

std::uint8_t ModeSelect05(VDrive& drive, const std::uint8_t* page)
{
    drive.SetWpmp(page);
    return SRB_STATUS_SUCCESS;
}

std::uint8_t ModeSelect0d(VDrive&, const std::uint8_t*) { return SRB_STATUS_SUCCESS; }

std::uint8_t ModeSelect0e(VDrive& drive, const std::uint8_t* page)
{
    drive.SetAudioControlPage(page);
    TraceEprintf("AudioControlPage: %16D\n", drive.AudioPage.data());
    return SRB_STATUS_SUCCESS;
}

std::uint8_t ModeSelect(VDrive& drive)
{
    Srb& srb = *drive.Srb;
    const std::uint8_t* list = srb.DataBuffer;
    std::size_t listBytes = list ? srb.DataTransferLength : 0;
    std::uint8_t status = SRB_STATUS_SUCCESS;
    if (listBytes >= 4) {
        std::size_t at = list[3] == 0 ? 4 : 12;
        if (list[3] == 8 && listBytes >= 12) {
            int blockLength = platform::GetBe16(list + 10);
            if (blockLength >= 2048 && blockLength <= 2352) {
                TraceEprintf("Change blocksize %d to %d\n", drive.BlockLength, blockLength);
                drive.BlockLength = blockLength;
            }
        }
        // Each page is taken only when all its bytes came with the list.
        while (at + 2 <= listBytes && list[at + 1] != 0) {
            const std::uint8_t* page = list + at;
            std::size_t pageBytes = static_cast<std::size_t>(page[1]) + 2;
            if (at + pageBytes > listBytes)
                break;
            switch (page[0] & 0x3F) {
            case 0x01: status = pageBytes >= 4 ? ModeSelect01(drive, page) : std::uint8_t(SRB_STATUS_ERROR); break;
            case 0x05: status = ModeSelect05(drive, page); break;
            case 0x0D: status = ModeSelect0d(drive, page); break;
            case 0x0E: status = pageBytes >= 16 ? ModeSelect0e(drive, page) : std::uint8_t(SRB_STATUS_ERROR); break;
            default: status = SRB_STATUS_ERROR; break;
            }
            if (status != SRB_STATUS_SUCCESS)
                TracePrintf("      ModeSelect: Target=%d, Page=0X%2X, Size=%d\n", srb.TargetId, page[0],
                            static_cast<int>(pageBytes));
            at += pageBytes;
        }
    }
    drive.SetSenseCode(0);
    if (status != SRB_STATUS_SUCCESS)
        drive.SetSenseCode(SENSE_ILLEGAL_REQUEST);
    return status;
}

std::uint8_t SetCdSpeed(VDrive& drive)
{
    drive.ReadSpeed = TopSpeed;
    drive.WriteSpeed = TopSpeed;
    drive.Srb = nullptr;
    return SRB_STATUS_SUCCESS;
}

} // namespace driver
