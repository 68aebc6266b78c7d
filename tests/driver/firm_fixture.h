#pragma once
// Helpers of the command tests: requests through the in-process port to the drive
// table of the test's own driver state.
#include "drive_fixture.h"

#include "driver/firm.h"
#include "driver/support.h"
#include "driver/testport.h"
#include "support/run_capture.h"

#include <cstdio>

namespace drivetest {

// Runs a shell command and returns what it printed.
inline std::string CommandOutput(const std::string& command)
{
    return halverd::test::RunCapture(command);
}

inline std::string HexText(const std::uint8_t* bytes, std::size_t size)
{
    std::string text;
    char two[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x ", bytes[i]);
        text += two;
    }
    return text;
}

class FirmTest : public DriveTest {
protected:
    // Runs a command block with a data buffer of transferLength bytes.
    driver::ScsiRequest Run(std::vector<std::uint8_t> cdb, std::size_t transferLength = 0, std::uint8_t target = 0,
                            std::uint8_t lun = 0)
    {
        driver::ScsiRequest r(std::move(cdb), transferLength, target, lun);
        EXPECT_TRUE(port.Execute(r));
        return r;
    }
    driver::ScsiRequest Run(driver::ScsiRequest r)
    {
        EXPECT_TRUE(port.Execute(r));
        return r;
    }

    driver::TestPort port;
};

} // namespace drivetest
