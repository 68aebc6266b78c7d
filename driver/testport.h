#pragma once
// An in-process port to the emulated drives for tests and tools: a request is made
// from command block bytes, runs through the dispatcher as the adapter would run it,
// and comes back with its whole data buffer, its status and its sense bytes.
#include "driver/srb.h"
#include "driver/vdrive.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace driver {

struct ScsiRequest {
    std::uint8_t TargetId = 0;
    std::uint8_t Lun = 0;
    std::vector<std::uint8_t> Cdb;    // 1 to 16 bytes
    std::vector<std::uint8_t> Data;   // carried in and out; its size is the transfer length
    std::uint8_t SenseInfoBufferLength = 18;

    // Filled by the run.
    std::uint8_t SrbStatus = SRB_STATUS_PENDING;
    std::uint8_t ScsiStatus = 0;
    std::array<std::uint8_t, 18> Sense{};

    ScsiRequest() = default;
    ScsiRequest(std::vector<std::uint8_t> cdb, std::size_t transferLength, std::uint8_t target = 0,
                std::uint8_t lun = 0);
    // The packed sense (key << 16 | ASC << 8 | ASCQ) of the sense bytes; 0 without sense.
    std::int32_t SenseCode() const;
    // The status without the sense-valid mark.
    std::uint8_t Status() const { return SrbStatus & 0x3F; }
};

class TestPort {
public:
    // Runs the request: INQUIRY at target 7 answers the host identity, an index past
    // DriveCount has no device, everything else goes to the dispatcher; the sense-valid
    // mark is added when the drive put sense into the request. False when the request
    // could not be made (command block or data of a size no adapter takes).
    bool Execute(ScsiRequest& request);
    // The drive object of a target and LUN, made on first use; null past the table.
    VDrive* Drive(std::uint8_t target = 0, std::uint8_t lun = 0);
    // Loads a disc folder (a host path) and lets the drive settle as if it had been
    // loaded a while ago: ready, the medium change already reported. False when the
    // drive refused the folder.
    bool LoadDisc(const std::string& hostFolder, std::uint8_t target = 0, std::uint8_t lun = 0);
};

// Hex digits, two per byte, blanks allowed between bytes; false on anything else.
bool ParseHexBytes(const std::string& text, std::vector<std::uint8_t>& bytes);

} // namespace driver
