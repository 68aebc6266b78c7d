// The command-line tool as a user runs it, against test devices served over the
// virtual drive adapter's socket.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "platform/scsi_wire.h"
#include "scsi/device/scsi_test_device.h"
#include "support/test_roots.h"

using halverd::test::ScsiTestAdapterServer;
using halverd::test::ScsiTestBackend;
using halverd::test::ScsiTestDevice;

namespace {

int RunTool(const std::string& arguments, std::string& output)
{
    std::string command = std::string(SCSITOOL_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    output.clear();
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ScsiToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<std::uint8_t> image(4 * 2048, 0);
        loaded.SetImage(image);
        served.Add(&loaded, 0, 0);
        served.Add(&empty, 1, 0);
        ASSERT_TRUE(server.Start());
    }
    halverd::test::TestRoots roots;
    ScsiTestDevice loaded{"KAVRIN", "VIRTUAL DRIVE", "2.01"};
    ScsiTestDevice empty{"KAVRIN", "VIRTUAL DRIVE 2"};
    ScsiTestBackend served{true, "morvid"};
    ScsiTestAdapterServer server{served, platform::scsi::wire::AdapterSocketPath()};
};

} // namespace

TEST_F(ScsiToolTest, ListsTheDrivesWithLettersAndAddresses)
{
    std::string out;
    ASSERT_EQ(RunTool("list", out), 0) << out;
    EXPECT_NE(out.find("D: 200 KAVRIN VIRTUAL DRIVE\n"), std::string::npos) << out;
    EXPECT_NE(out.find("E: 210 KAVRIN VIRTUAL DRIVE 2\n"), std::string::npos) << out;
}

TEST_F(ScsiToolTest, InquiryAndReadyByLetterOrAddress)
{
    std::string out;
    ASSERT_EQ(RunTool("inquiry d:", out), 0) << out;
    EXPECT_NE(out.find("Address: 200\nType: 5\nVendor: KAVRIN\nProduct: VIRTUAL DRIVE\nRevision: 2.01\n"),
              std::string::npos) << out;
    EXPECT_EQ(RunTool("ready 200", out), 0) << out;
    EXPECT_EQ(out, "Ready\n");
    EXPECT_EQ(RunTool("ready E", out), 1);
    EXPECT_EQ(out, "Error 2 (Not ready): ASPI Sense message = Not ready, Medium not present\n");
}

TEST_F(ScsiToolTest, BadDrivesAndCommandsAreRefused)
{
    std::string out;
    EXPECT_EQ(RunTool("inquiry X:", out), 1);
    EXPECT_NE(out.find("no drive X:"), std::string::npos);
    EXPECT_EQ(RunTool("ready 7FF", out), 1);
    EXPECT_EQ(RunTool("ready zz9", out), 1);
    EXPECT_EQ(RunTool("eject D:", out), 2);
    EXPECT_EQ(RunTool("", out), 2);
}

TEST_F(ScsiToolTest, TheAspiPathSeesTheSameDrivesWithoutLetters)
{
    ::setenv("HALVERD_PLATFORM", "9x", 1);
    std::string out;
    int rc = RunTool("list", out);
    ::unsetenv("HALVERD_PLATFORM");
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("- 200 KAVRIN VIRTUAL DRIVE\n"), std::string::npos) << out;
    EXPECT_NE(out.find("- 210 KAVRIN VIRTUAL DRIVE 2\n"), std::string::npos) << out;
}
