#pragma once
// A drive with a recorded disc in it: the ATAPI CD-ROM of the drive fixture (an MMC
// drive that is not a recorder) holds a ScsiTestDisc. Also ISO images made with
// xorriso for the disc to carry.
#include "support/run_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "drive_fixture.h"
#include "scsi/device/scsi_test_disc.h"
#include "scsi/drives.h"
#include "scsi/drives2.h"
#include "support/test_roots.h"

namespace disctest {

using halverd::test::ScsiTestDisc;

inline std::string Shell(const std::string& command, int* code = nullptr)
{
    return halverd::test::RunCapture(command + " 2>&1", code);
}

using halverd::test::Quote;

// An ISO image of the files (relative path -> content) made by xorriso's mkisofs
// emulation with the given options; empty when xorriso fails.
inline std::vector<std::uint8_t> MakeIso(const halverd::test::TempDir& dir,
                                         const std::map<std::string, std::string>& files,
                                         const std::string& options, std::string* imagePath = nullptr)
{
    std::string source = dir / "src";
    Shell("rm -rf " + Quote(source) + " && mkdir -p " + Quote(source));
    for (const auto& [name, content] : files) {
        std::string path = source + "/" + name;
        Shell("mkdir -p \"$(dirname " + Quote(path) + ")\"");
        halverd::test::WriteFile(path, content);
    }
    std::string image = dir / "disc.iso";
    int code = -1;
    std::string out = Shell("xorriso -as mkisofs " + options + " -o " + Quote(image) + " " + Quote(source), &code);
    if (code != 0) {
        ADD_FAILURE() << out;
        return {};
    }
    if (imagePath)
        *imagePath = image;
    std::string bytes = halverd::test::ReadFile(image);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

class DiscTest : public drivetest::DriveTest {
protected:
    std::unique_ptr<RVDrive> Drive(std::uint16_t id = drivetest::kSlave) { return std::make_unique<RVDrive>(id); }

    ScsiTestDisc disc{slave};
};

} // namespace disctest
