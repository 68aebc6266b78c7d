#pragma once
// Helpers of the command tests: requests through the in-process port to a fresh
// drive table, with the driver parameters restored afterwards.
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
    FirmTest() { driver::DriveRelease(); }
    ~FirmTest() override
    {
        driver::DriveRelease();
        driver::DriveCount = 3;
        driver::AssignMode = 0;
        driver::TraceOn = driver::TraceLimit = driver::TraceCount = 0;
    }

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
