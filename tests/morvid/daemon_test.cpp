// The real adapter daemon in a test's own runtime root, reached by real programs:
// the tool, and child processes that use the drive list, the drive records and the
// SCSI layer as every program does.
#include "daemon_fixture.h"

#include "platform/clock.h"
#include "platform/roots.h"
#include "platform/scsi_wire.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "virtual/Vdcls.h"

#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace {

namespace wire = platform::scsi::wire;
using namespace daemontest;

// Prints one line per virtual drive: number, address, INQUIRY byte 44, vendor.
HALVERD_CHILD(ListVirtualDrives)
{
    ProgramDrives d;
    for (int i = 0; i < d.quarnds.Count(); ++i) {
        RVQuarnd* q = d.quarnds.Get(i);
        std::printf("%d %03X %d %.8s %c\n", q->GetDriveNumber(), q->Drive()->DeviceId & 0xFFF,
                    q->Drive()->Inquiry[44], reinterpret_cast<const char*>(q->Drive()->Inquiry + 8),
                    q->Drive()->Letter());
    }
    return 0;
}

// Reads COUNT blocks of drive NUMBER from block 0 into OUT, 12 blocks a request.
HALVERD_CHILD(ReadBlocks)
{
    ProgramDrives d;
    RVQuarnd* q = d.Number(args.at(0));
    if (!q)
        return 2;
    if (!q->Drive()->IsReady(10))
        return 3;
    int count = std::atoi(args.at(1).c_str());
    std::FILE* out = std::fopen(args.at(2).c_str(), "wb");
    std::vector<std::uint8_t> buffer(12 * 2048);
    for (int block = 0; block < count; block += 12) {
        int n = std::min(12, count - block);
        if (AspiReadData(q->Drive()->DeviceId, block, n, buffer.data()) != 0) {
            std::fclose(out);
            return 4;
        }
        std::fwrite(buffer.data(), 2048, static_cast<std::size_t>(n), out);
    }
    std::fclose(out);
    return 0;
}

// Attaches to drive NUMBER, mounts FOLDER unless "-", prints the attach count, the
// number and the record's folder and loaded flag, waits for the file GO, prints the
// count again and leaves.
HALVERD_CHILD(Attach)
{
    ProgramDrives d;
    RVQuarnd* q = d.Number(args.at(0));
    if (!q)
        return 2;
    RVQuarn disc;
    if (args.at(1) != "-") {
        if (!disc.Load(args.at(1)))
            return 3;
        q->Mount(&disc);
        if (q->MountedDisc() != &disc)
            return 4;
    }
    q->ReadInfo();
    std::printf("count=%d number=%d loaded=%d folder=%s\n", q->AttachCount(), q->GetDriveNumber(),
                q->Status() & RVQuarnd::STATUS_LOADED, q->Folder().c_str());
    if (!WaitForFile(args.at(2)))
        return 5;
    std::printf("count=%d\n", q->AttachCount());
    return 0;
}

// Mounts and ejects FOLDER on drive NUMBER, breaks the disc's header, and mounts it
// again at once and after 21 s on the suite's clock; prints the two errors.
HALVERD_CHILD(TwentySeconds)
{
    platform::ScopedManualClock clock;
    ProgramDrives d;
    RVQuarnd* q = nullptr;
    RVQuarn disc;
    if (int failed = d.Mount(args.at(0), args.at(1), disc, q))
        return failed;
    // The transport holds the drive back for 10 s after a mount.
    clock->Advance(10001);
    if (!q->Eject() || q->GetEjectTime() == 0)
        return 4;
    std::fstream header(args.at(1) + "/DISCINFO.QMR", std::ios::in | std::ios::out | std::ios::binary);
    header.write("BROKEN!!", 8);
    header.close();
    q->Mount(&disc);
    std::printf("%08X %08X\n", q->LastError(), disc.LastError());
    clock->Advance(21000);
    q->Mount(&disc);
    std::printf("%08X\n", q->LastError());
    return 0;
}

// Sends a list request as the user nobody; prints "answered" or "refused".
HALVERD_CHILD(ListAsNobody)
{
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        return 2;
    int fd = wire::Connect(wire::AdapterSocketPath());
    if (fd < 0) {
        std::printf("refused\n");
        return 0;
    }
    wire::Kind kind;
    std::vector<std::uint8_t> body;
    bool answered = wire::WriteMessage(fd, wire::EncodeListRequest()) && wire::ReadMessage(fd, kind, body, 5000);
    ::close(fd);
    std::printf("%s\n", answered ? "answered" : "refused");
    return 0;
}

TEST_F(DaemonTest, EveryProgramSeesTheVirtualDrivesByTheirOwnNumbers)
{
    std::string out;
    ASSERT_EQ(Ctl("list", &out), 0) << out;
    EXPECT_NE(out.find("D: 0 200 empty"), std::string::npos) << out;
    EXPECT_NE(out.find("E: 1 201 empty"), std::string::npos) << out;
    EXPECT_NE(out.find("F: 2 202 empty"), std::string::npos) << out;
    for (int run = 0; run < 2; ++run) {
        Child c = Child::Start("ListVirtualDrives");
        std::vector<std::string> lines;
        std::string line;
        while (c.ReadLine(line))
            lines.push_back(line);
        EXPECT_EQ(c.Wait(), 0);
        EXPECT_EQ(lines, (std::vector<std::string>{"0 200 0 KAVRIN   D", "1 201 1 KAVRIN   E", "2 202 2 KAVRIN   F"}));
    }
}

// The same read tests against either adapter flavour.
INSTANTIATE_TEST_SUITE_P(Flavours, FlavourTest, ::testing::Values("morvid", "gavlin"));

TEST_P(FlavourTest, TheAdapterOfThePlatformServes)
{
    std::string out;
    ASSERT_EQ(Ctl("list", &out), 0) << out;
    EXPECT_NE(out.find("E: 1 201 empty"), std::string::npos) << out;
    std::ifstream pid(platform::RuntimeRoot() + "/" + GetParam() + ".pid");
    EXPECT_TRUE(pid.good()) << "no pid file of " << GetParam();
}

TEST_P(FlavourTest, MountedDiscReadsBackAsItsImageAndRemounts)
{
    std::string image;
    std::string disc = MakeDisc("Demo disc", &image);
    std::string iso = ReadFile(image);
    ASSERT_EQ(iso.size() % 2048, 0u);
    std::string out;
    ASSERT_EQ(Ctl("mount E " + Quote(disc), &out), 0) << out;
    ASSERT_EQ(Ctl("status 1", &out), 0);
    EXPECT_NE(out.find("loaded: yes"), std::string::npos) << out;
    EXPECT_TRUE(ReadBack(1, iso.size() / 2048) == iso) << "the blocks read differ from the image";

    ASSERT_EQ(Ctl("eject 1", &out), 0) << out;
    ASSERT_EQ(Ctl("status E:", &out), 0);
    EXPECT_NE(out.find("loaded: no"), std::string::npos) << out;
    ASSERT_EQ(Ctl("mount 1 " + Quote(disc), &out), 0) << out;
    EXPECT_TRUE(ReadBack(1, iso.size() / 2048) == iso);
}

TEST_F(DaemonTest, RefusedRequestsOfTheTool)
{
    std::string disc = MakeDisc("Plain");
    const std::string damaged = roots.scratch() + "/Damaged";
    ASSERT_TRUE(halverd::test::WriteFile(damaged + "/DISCINFO.QMR", std::string(4096, 'x')));
    struct Case {
        std::string args;
        const char* says;
    } cases[] = {
        {"mount 7 " + Quote(disc), "no virtual drive 7"},
        {"mount Q " + Quote(disc), "no virtual drive Q"},
        {"mount 0 " + Quote(roots.scratch() + "/missing"), "does not exist"},
        {"mount 0 " + Quote(roots.scratch()), "not a virtual disc"},
        // A damaged header: the reason is said once, in words.
        {"mount 0 " + Quote(damaged), "is not a virtual disc: its header file is missing or damaged, or the folder "
                                      "holds a file no disc has\n"},
        {"eject 9", "no virtual drive 9"},
        {"status", "usage"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_NE(Ctl(c.args, &out), 0) << c.args;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
    }
}

TEST_F(DaemonTest, TwoProgramsShareOneDriveRecord)
{
    std::string disc = MakeDisc("Shared");
    std::string goA = roots.scratch() + "/go-a", goB = roots.scratch() + "/go-b";
    Child a = Child::Start("Attach", {"2", disc, goA});
    std::string line;
    ASSERT_TRUE(a.ReadLine(line, 30000));
    // Right after its own mount the transport holds this program back for 10 s.
    EXPECT_EQ(line.rfind("count=1 number=2 ", 0), 0u) << line;
    Child b = Child::Start("Attach", {"2", "-", goB});
    ASSERT_TRUE(b.ReadLine(line, 30000));
    EXPECT_EQ(line.rfind("count=2 number=2 loaded=1 folder=", 0), 0u) << line;
    halverd::test::WriteFile(goB, "");
    ASSERT_TRUE(b.ReadLine(line));
    EXPECT_EQ(line, "count=2");
    EXPECT_EQ(b.Wait(), 0);
    halverd::test::WriteFile(goA, "");
    ASSERT_TRUE(a.ReadLine(line));
    EXPECT_EQ(line, "count=1") << "the first program still holds the record alone";
    EXPECT_EQ(a.Wait(), 0);
    // The disc stays in the drive after the last program left.
    std::string out;
    ASSERT_EQ(Ctl("status 2", &out), 0);
    EXPECT_NE(out.find("loaded: yes"), std::string::npos) << out;
}

TEST_F(DaemonTest, FailedMountSoonAfterAnEjectReportsTheTwentySecondRule)
{
    std::string disc = MakeDisc("Twenty");
    Child c = Child::Start("TwentySeconds", {"0", disc});
    std::string soon, later;
    c.ReadLine(soon, 30000);
    c.ReadLine(later, 30000);
    ASSERT_EQ(c.Wait(), 0);
    EXPECT_EQ(soon, "20010016 20010016");
    // After 20 s the drive's own reason: a load sense 0x023A0n becomes 2001001A + n.
    EXPECT_GE(later, "2001001A");
    EXPECT_LE(later, "2001001E");
}

TEST_F(DaemonTest, ClientsThatLeaveMidRequestDoNotHarmTheAdapter)
{
    std::string disc = MakeDisc("Steady");
    std::string out;
    ASSERT_EQ(Ctl("mount 0 " + Quote(disc), &out), 0) << out;
    // Half a header, then gone.
    int fd = wire::Connect(wire::AdapterSocketPath());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "HVSC\x01", 5), 5);
    ::close(fd);
    // A whole read request, gone before the answer.
    for (int i = 0; i < 5; ++i) {
        wire::ExecuteRequest q;
        q.direction = platform::scsi::Direction::In;
        q.cdbLength = 10;
        q.cdb = {0x28, 0, 0, 0, 0, 16, 0, 0, 12, 0};
        q.timeoutMs = 10000;
        q.data.assign(12 * 2048, 0);
        fd = wire::Connect(wire::AdapterSocketPath());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(wire::WriteMessage(fd, wire::EncodeExecuteRequest(q)));
        ::close(fd);
    }
    // A connection that says nothing stays open meanwhile.
    int idle = wire::Connect(wire::AdapterSocketPath());
    ASSERT_GE(idle, 0);
    ASSERT_EQ(Ctl("status 0", &out), 0) << out;
    EXPECT_NE(out.find("loaded: yes"), std::string::npos);
    ::close(idle);
}

TEST_F(DaemonTest, AnotherUsersConnectionIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    // Let the other user reach the socket file, so that only the adapter's own
    // check stands in the way.
    ::chmod(roots.root().c_str(), 0755);
    ::chmod(roots.runtime().c_str(), 0755);
    ::chmod(wire::AdapterSocketPath().c_str(), 0666);
    Child c = Child::Start("ListAsNobody");
    std::string line;
    ASSERT_TRUE(c.ReadLine(line));
    EXPECT_EQ(c.Wait(), 0);
    EXPECT_EQ(line, "refused");
}

TEST_F(DaemonTest, StopUnloadsAndEndsCleanly)
{
    std::string disc = MakeDisc("Stopping");
    std::string out;
    ASSERT_EQ(Ctl("mount 0 " + Quote(disc), &out), 0) << out;
    std::string pidFile = roots.runtime() + "/morvid.pid";
    ASSERT_TRUE(WaitForFile(pidFile));
    ASSERT_EQ(Ctl("stop", &out), 0) << out;
    EXPECT_EQ(out, "stopped\n");
    started_ = false;
    // The pid file goes only after every disc was unloaded.
    EXPECT_NE(::access(pidFile.c_str(), F_OK), 0);
    EXPECT_NE(::access(wire::AdapterSocketPath().c_str(), F_OK), 0);
    EXPECT_EQ(AdapterFaults(ReadFile(roots.runtime() + "/morvid.log")), "");
    ASSERT_EQ(Ctl("list", &out), 1);
    // A new start serves again, with every drive empty.
    ASSERT_EQ(Ctl("start", &out), 0) << out;
    started_ = true;
    ASSERT_EQ(Ctl("status 0", &out), 0);
    EXPECT_NE(out.find("loaded: no"), std::string::npos) << out;
}

} // namespace
