// The 9x adapter daemon with a program attached in another process: the drive's
// record lives in the program's shared block, where the drive's changes appear
// without any read of the record, until the program detaches or dies.
#include "driver/drive_fixture.h"
#include "morvid/daemon_fixture.h"
#include "platform/byteorder.h"
#include "platform/cdfs.h"
#include "platform/drives.h"
#include "platform/roots.h"
#include "platform/scsi.h"
#include "platform/scsi_wire.h"
#include "program_block.h"
#include "virtual/Vdcls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace wire = platform::scsi::wire;
using gavlintest::ProgramBlock;
using daemontest::Ctl;
using daemontest::WaitForFile;
using halverd::test::Child;

// Mounts FOLDER on drive NUMBER as the manager does, says "mounted", waits for the
// file GO, then leaves: with its detach ("detach") or dead on the spot ("die").
HALVERD_CHILD(HoldRecord)
{
    daemontest::ProgramDrives drives;
    RVQuarnd* q = nullptr;
    RVQuarn disc;
    if (int failed = drives.Mount(args.at(0), args.at(1), disc, q))
        return failed;
    std::printf("mounted\n");
    std::fflush(stdout);
    if (!WaitForFile(args.at(2)))
        return 4;
    if (args.at(3) == "die")
        ::_exit(0);
    return 0;
}

// One request straight over the adapter's socket, as no program's record is read.
wire::ExecuteAnswer Raw(std::vector<std::uint8_t> cdb, std::size_t length, std::uint8_t lun)
{
    wire::ExecuteRequest q;
    q.lun = lun;
    q.direction = length ? platform::scsi::Direction::In : platform::scsi::Direction::None;
    q.cdbLength = static_cast<std::uint8_t>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), q.cdb.begin());
    q.timeoutMs = 10000;
    q.data.assign(length, 0);
    wire::ExecuteAnswer a;
    a.error = 1;
    int fd = wire::Connect(wire::AdapterSocketPath());
    if (fd < 0)
        return a;
    wire::Kind kind;
    std::vector<std::uint8_t> body;
    if (!wire::WriteMessage(fd, wire::EncodeExecuteRequest(q)) || !wire::ReadMessage(fd, kind, body, 20000) ||
        kind != wire::kExecuteAnswer || !wire::DecodeExecuteAnswer(body, a))
        a.error = 1;
    ::close(fd);
    return a;
}

bool WaitReady(std::uint8_t lun)
{
    for (int i = 0; i < 200; ++i) {
        wire::ExecuteAnswer a = Raw({0, 0, 0, 0, 0, 0}, 0, lun);
        if (a.error == 0 && a.scsiStatus == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The CD file system reads a disc as soon as it is loaded: a test that watches the
// drive's last read waits until that reading is over (the drive table names the
// mount), so that only its own reads follow.
bool WaitFollowed(std::uint8_t lun)
{
    if (!platform::cdfs::Unavailable().empty())
        return true;
    for (int i = 0; i < 600; ++i) {
        for (const platform::scsi::Device& d : platform::scsi::Devices()) {
            platform::DriveEntry row;
            if (d.lun == lun && d.letter && (d.inquiry[0] & 0x1F) == 5 && platform::LookupDrive(d.letter, row) &&
                !row.folder.empty())
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool Read10(std::int32_t block, int count, std::uint8_t lun)
{
    wire::ExecuteAnswer a = Raw({0x28, 0, 0, 0, 0, static_cast<std::uint8_t>(block), 0, 0,
                                 static_cast<std::uint8_t>(count), 0},
                                static_cast<std::size_t>(count) * 2048, lun);
    return a.error == 0 && a.scsiStatus == 0;
}

// The daemon started on the 9x platform, for the tool and every program started.
class GavlinDaemonTest : public daemontest::DaemonTest {
protected:
    GavlinDaemonTest() : DaemonTest("gavlin") {}
};

class AttachedProgramTest : public GavlinDaemonTest, public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(Leaving, AttachedProgramTest, ::testing::Values("detach", "die"));

TEST_P(AttachedProgramTest, TheDrivesChangesAppearInTheProgramsBlockWhileItIsAttached)
{
    ASSERT_TRUE(started_);
    const bool dies = std::string(GetParam()) == "die";
    std::string folder = drivetest::MakeDataDisc(roots.scratch() + "/Alpha", 40);
    std::string go = roots.scratch() + "/go";
    Child program = Child::Start("HoldRecord", {"1", folder, go, GetParam()});
    std::string line;
    ASSERT_TRUE(program.ReadLine(line, 60000));
    ASSERT_EQ(line, "mounted");

    ProgramBlock block("KavrinVirtualDriveInformation1");
    EXPECT_TRUE(block.Status() & VDriveInfo::STATUS_LOADED);
    ASSERT_TRUE(WaitReady(1));
    ASSERT_TRUE(WaitFollowed(1));
    // Nobody reads the record from here on; the drive's read shows in the block.
    platform::PutLe32(block.Record() + 616, -5);
    platform::PutLe16(block.Record() + 292, static_cast<std::uint16_t>(block.Status() & ~0x0010));
    ASSERT_TRUE(Read10(3, 5, 1));
    EXPECT_EQ(block.LastRead(), 7);
    EXPECT_TRUE(block.Status() & VDriveInfo::STATUS_READ_ACTIVITY);

    halverd::test::WriteFile(go, "");
    EXPECT_EQ(program.Wait(), 0);
    platform::PutLe32(block.Record() + 616, -5);
    ASSERT_TRUE(Read10(10, 2, 1));
    // A detached drive keeps to its own record; one whose program died still writes
    // into the block it holds, which is still there.
    EXPECT_EQ(block.LastRead(), dies ? 11 : -5);
    block.Leave();
    EXPECT_EQ(ProgramBlock::Exists("KavrinVirtualDriveInformation1"), dies);
    ASSERT_TRUE(Read10(12, 2, 1));
    std::string out;
    ASSERT_EQ(Ctl("status 1", &out), 0) << out;
    EXPECT_NE(out.find("loaded: yes"), std::string::npos) << out;
}

#ifdef SCSITOOL_PATH
// No pass-through on the 9x platform: the tool finds the drives' letters in the
// system's device records, and by them the drive that holds the disc.
TEST_F(GavlinDaemonTest, TheSystemsRecordsGiveTheDrivesTheirLetters)
{
    ASSERT_TRUE(started_);
    std::string disc = MakeDisc("Lettered");
    std::string out;
    ASSERT_EQ(Ctl("mount E " + daemontest::Quote(disc), &out), 0) << out;
    auto tool = [](const std::string& args, std::string& text) {
        return daemontest::Shell(std::string(SCSITOOL_PATH) + " " + args + " 2>&1", &text);
    };
    ASSERT_EQ(tool("list", out), 0) << out;
    EXPECT_NE(out.find("D: 200 KAVRIN QORDV T0L0 (recorder)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("E: 201 KAVRIN QORDV T0L1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("F: 202 KAVRIN QORDV T0L2\n"), std::string::npos) << out;
    // A load is first reported as a medium change, then the drive becomes ready.
    int ready = 1;
    for (int i = 0; i < 40 && ready != 0; ++i) {
        ready = tool("ready E:", out);
        if (ready != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_EQ(ready, 0) << out;
    ASSERT_EQ(tool("toc E:", out), 0) << out;
    EXPECT_EQ(out.find("Track  1  Session 1  Start      0"), 0u) << out;
    EXPECT_EQ(tool("ready D:", out), 1) << out;
}
#endif

TEST_F(GavlinDaemonTest, StopFindsTheAdapterWhateverPlatformTheToolRunsOn)
{
    ASSERT_TRUE(started_);
    std::string pidFile = roots.runtime() + "/gavlin.pid";
    ASSERT_TRUE(WaitForFile(pidFile));
    ::unsetenv("HALVERD_PLATFORM");
    std::string out;
    ASSERT_EQ(Ctl("stop", &out), 0) << out;
    EXPECT_EQ(out, "stopped\n");
    started_ = false;
    EXPECT_NE(::access(pidFile.c_str(), F_OK), 0);
    ASSERT_EQ(Ctl("stop", &out), 0) << out;
    EXPECT_EQ(out, "not running\n");
}

} // namespace
