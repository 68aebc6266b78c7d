/*
 * Copies a caller's command bytes into a driver request block, sends the block down one of three
 * routes and copies the two statuses back. The block borrows the request's own data and sense
 * buffers, so the answer lands there directly and the request must outlive the call. Loading a
 * disc ends with a readiness command sent the same way.
 */
#include "driver/testport.h"

#include "driver/firm.h"
#include "platform/fs.h"

#include <cctype>

namespace driver {

ScsiRequest::ScsiRequest(std::vector<std::uint8_t> cdb, std::size_t transferLength, std::uint8_t target,
                         std::uint8_t lun)
    : TargetId(target), Lun(lun), Cdb(std::move(cdb)), Data(transferLength, 0)
{
}

std::int32_t ScsiRequest::SenseCode() const
{
    // Both 0x70 and 0xF0 pass, as the top bit is masked off. Key 5 with bytes 12 and 13 holding
    // 0x24 and 0x00 packs to 0x052400.
    if ((Sense[0] & 0x7F) != 0x70)
        return 0;
    return (Sense[2] & 0x0F) << 16 | Sense[12] << 8 | Sense[13];
}

bool TestPort::Execute(ScsiRequest& request)
{
    if (request.Cdb.empty() || request.Cdb.size() > 16 || request.Data.size() > MAX_TRANSFER)
        return false;
    driver::Srb srb;
    srb.TargetId = request.TargetId;
    srb.Lun = request.Lun;
    srb.CdbLength = static_cast<std::uint8_t>(request.Cdb.size());
    std::copy(request.Cdb.begin(), request.Cdb.end(), srb.Cdb.begin());
    srb.DataBuffer = request.Data.empty() ? nullptr : request.Data.data();
    srb.DataTransferLength = static_cast<std::uint32_t>(request.Data.size());
    request.Sense.fill(0);
    srb.SenseInfoBuffer = request.Sense.data();
    srb.SenseInfoBufferLength = std::min<std::uint8_t>(request.SenseInfoBufferLength, 18);

    std::uint8_t status;
    // INQUIRY at target 7 must be tested before the index check, which would treat that target as
    // an ordinary drive.
    if (srb.TargetId == 7 && srb.Cdb[0] == op::kInquiry)
        status = HostInquiry(&srb);
    else if (IdToIndex(srb.TargetId, srb.Lun) >= State().DriveCount)
        status = SRB_STATUS_NO_DEVICE;
    else
        status = FirmExecute(&srb);
    if (srb.ScsiStatus != 0)
        status |= SRB_STATUS_AUTOSENSE_VALID;
    request.SrbStatus = status;
    request.ScsiStatus = srb.ScsiStatus;
    return true;
}

VDrive* TestPort::Drive(std::uint8_t target, std::uint8_t lun)
{
    driver::Srb srb;
    srb.TargetId = target;
    srb.Lun = lun;
    return GetDrive(&srb);
}

bool TestPort::LoadDisc(const std::string& hostFolder, std::uint8_t target, std::uint8_t lun)
{
    VDrive* drive = Drive(target, lun);
    std::string folder;
    if (!drive || !platform::HostToWinPath(hostFolder, folder) || !drive->Load(folder.c_str()))
        return false;
    // Past the spin-up, and the medium change taken by a readiness test.
    drive->LoadTick = GetTickCount() - 2000;
    // The subtraction wraps, and a tick of exactly 2000 would store 0; 1 replaces it.
    if (drive->LoadTick == 0)
        drive->LoadTick = 1;
    ScsiRequest ready({op::kTestUnitReady, 0, 0, 0, 0, 0}, 0, target, lun);
    Execute(ready);
    return drive->IsReady();
}

bool ParseHexBytes(const std::string& text, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    // Holds the first digit of an open pair, or -1 between bytes, so "1 2" fails at the blank and
    // "123" fails at the final check with 0x12 already stored.
    int high = -1;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) && high < 0)
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    return high < 0;
}

} // namespace driver
