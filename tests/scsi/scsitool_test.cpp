// The command-line tool as a user runs it, against test devices served over the
// virtual drive adapter's socket.
#include <gtest/gtest.h>

#include <string>

#include "platform/scsi_wire.h"
#include "scsi/device/scsi_test_device.h"
#include "support/test_roots.h"
#include "tool_runner.h"

using halverd::test::ScsiTestAdapterServer;
using halverd::test::ScsiTestBackend;
using halverd::test::ScsiTestDevice;

namespace {

// Serves two drives: D: at 200 with four zeroed blocks loaded and E: at 210 without a medium, so a
// command can be tried on both a ready drive and one that isn't. The server refers to the
// back-end, which must therefore be declared before it.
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
    EXPECT_NE(out.find("D: 200 KAVRIN VIRTUAL DRIVE (recorder)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("E: 210 KAVRIN VIRTUAL DRIVE 2\n"), std::string::npos) << out;
}

// Letters work in either case and with or without the colon, and an address names the same drive.
// Error messages show the letter with its colon even when it was typed without one.
TEST_F(ScsiToolTest, InquiryAndReadyByLetterOrAddress)
{
    std::string out;
    ASSERT_EQ(RunTool("inquiry d:", out), 0) << out;
    EXPECT_NE(out.find("Address: 200\nType: 5\nVendor: KAVRIN\nProduct: VIRTUAL DRIVE\nRevision: 2.01\n"),
              std::string::npos) << out;
    EXPECT_EQ(RunTool("ready 200", out), 0) << out;
    EXPECT_EQ(out, "Ready\n");
    EXPECT_EQ(RunTool("ready E", out), 1);
    EXPECT_EQ(out, "scsitool: drive E: the drive answered: medium not present (sense code 023A00)\n");
}

// Exit code 1 means that the command was understood but the drive couldn't be found, 2 that the
// command itself is unknown or missing.
TEST_F(ScsiToolTest, BadDrivesAndCommandsAreRefused)
{
    std::string out;
    EXPECT_EQ(RunTool("inquiry X:", out), 1);
    EXPECT_EQ(out, "scsitool: drive X: no such drive\n");
    EXPECT_EQ(RunTool("ready 7FF", out), 1);
    EXPECT_EQ(RunTool("ready zz9", out), 1);
    EXPECT_EQ(RunTool("eject D:", out), 2);
    EXPECT_EQ(RunTool("", out), 2);
}

// ASPI has no letters: the drives find theirs in the system's device records.
TEST_F(ScsiToolTest, TheAspiPathSeesTheSameDrivesWithTheirLetters)
{
    ::setenv("HALVERD_PLATFORM", "9x", 1);
    std::string list, ready;
    // Both runs finish before anything is asserted. A failed ASSERT leaves the test at once, and
    // the variable would then stay set for the tests that follow.
    int listed = RunTool("list", list);
    int readied = RunTool("ready D:", ready);
    ::unsetenv("HALVERD_PLATFORM");
    ASSERT_EQ(listed, 0) << list;
    EXPECT_NE(list.find("D: 200 KAVRIN VIRTUAL DRIVE (recorder)\n"), std::string::npos) << list;
    EXPECT_NE(list.find("E: 210 KAVRIN VIRTUAL DRIVE 2\n"), std::string::npos) << list;
    EXPECT_EQ(readied, 0) << ready;
    EXPECT_EQ(ready, "Ready\n");
}

// The exact text for D: guards the order of the lines as well as their values. For the empty drive
// the type, the recorder flag and the tray state differ. An address without a drive returns 1, a
// missing argument 2.
TEST_F(ScsiToolTest, IdentifyShowsTheDriveObjectsViewOfADrive)
{
    std::string out;
    ASSERT_EQ(RunTool("identify D:", out), 0) << out;
    EXPECT_EQ(out, "Address: 200\nDeviceId: 5200\nVendor: KAVRIN\nProduct: VIRTUAL DRIVE\nName: KAVRIN VIRTUAL DRIVE\n"
                   "DriveType: 3F01\nDriveClass: 0402\nRecorder: yes\nVirtual: yes\nNumber: 0\nLocation: ID 0\n"
                   "Ready: ready\nTray: closed\n");
    ASSERT_EQ(RunTool("identify 210", out), 0) << out;
    EXPECT_NE(out.find("DriveType: 3F02\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Recorder: no\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Ready: no medium\nTray: open\n"), std::string::npos) << out;
    EXPECT_EQ(RunTool("identify 230", out), 1);
    EXPECT_EQ(RunTool("identify", out), 2);
}

TEST_F(ScsiToolTest, CapsDecodesTheCapabilitiesPage)
{
    // The page behind an 8-byte block descriptor, as SCSI drives answer.
    std::vector<std::uint8_t> page(8 + 26, 0);
    // The page begins after the descriptor, so the offsets below count within the page itself.
    std::uint8_t* p = page.data() + 8;
    p[0] = 0x2A;
    // The length leaves out the two header bytes, so 24 stands for a page of 26.
    p[1] = 24;
    p[2] = 0x03;
    // Bits 0x01 and 0x04 are set and 0x02 is not: writing CD-R and test writes are reported, CD-RW
    // writing isn't.
    p[3] = 0x05;
    p[4] = 0x80;
    p[5] = 0x01;
    p[6] = 0x20;
    p[7] = 0x20;
    // Speeds are big-endian pairs in KB/s: 0x1B90 is 7056, or 40 times single speed. The four
    // values differ, so the output would show if maximum and current, or reading and writing, were
    // mixed up.
    p[8] = 0x1B, p[9] = 0x90;      // 7056
    p[14] = 0x0B, p[15] = 0x06;    // 2822
    p[18] = 0x05, p[19] = 0x83;    // 1411
    p[20] = 0x02, p[21] = 0xC2;    // 706
    loaded.SetModePage(0x2A, page);
    std::string out;
    ASSERT_EQ(RunTool("caps D:", out), 0) << out;
    EXPECT_EQ(out, "Reads CD-R: yes\nReads CD-RW: yes\nReads DVD: no\nWrites CD-R: yes\nWrites CD-RW: no\n"
                   "Writes DVD: no\nTest write: yes\nUnderrun protection: yes\nCD-TEXT: yes\nReads audio: yes\n"
                   "Mechanism: tray\nMaximum read speed: 7056 KB/s\nCurrent read speed: 2822 KB/s\n"
                   "Maximum write speed: 1411 KB/s\nCurrent write speed: 706 KB/s\n");
    // The second drive was given no page 2A, and the tool says so and returns 1 instead of
    // printing a list of "no".
    EXPECT_EQ(RunTool("caps E:", out), 1);
    EXPECT_EQ(out, "scsitool: drive E: the drive gives no capabilities page\n");
}
