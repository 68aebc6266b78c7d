// mirel as a real process: its start and end, a second start handing over to the
// first, mounting and ejecting through its one road as the other programs ask for it,
// the status file, and the disc read back through the SCSI layer from here.
#include "mirel_process.h"

#include "platform/exitwindows.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/winmsg.h"
#include "support/sim_network.h"
#include "../mediainfo/hand_server.h"
#include "support/run_capture.h"
#include "support/run_program.h"
#include "scsi/aspicommands.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "virtual/quarnd.h"

#include <csignal>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using mireltest::MirelProcess;
using mireltest::WaitUntil;
using mireltest::kMirelWaitMs;

constexpr std::uint32_t kSuite = 0x1953, kNewDisc = 7077;

// Block 16 of the disc in the virtual drive with that number, as any program reads it.
std::string VolumeDescriptor(int number, int readySeconds = 30)
{
    RVDriveKeeper keeper;
    RVQuarnds drives;
    AddVirtualDrives(drives, keeper);
    RVQuarnd* drive = FindDriveNumber(drives, number);
    if (!drive) return "no drive";
    // The disc arrives when mirel has loaded it; a disc that still spins up is the
    // read's to wait for.
    if (!drive->Drive()->IsReady(readySeconds)) return "not ready";
    std::uint8_t block[2048] = {};
    if (AspiReadData(drive->Drive()->DeviceId, 16, 1, block) != 0) return "unreadable";
    return std::string(reinterpret_cast<const char*>(block) + 1, 5);
}

class Mirel_ : public MirelProcess {
protected:
    // Whether the drive holds the disc of that name, put in by mirel.
    bool Holds(const char* drive, const char* name)
    {
        return Status(drive, "Name") == name && Status(drive, "DiscAtOnce") == "1";
    }
    // Alpha and Beta put into the first two drives by second starts, as a user does.
    void PutInBySecondStarts(const std::string& alpha, const std::string& beta)
    {
        EXPECT_EQ(RunToEnd({alpha}), 0);
        ASSERT_TRUE(WaitUntil([&] { return Holds("Drive0", "Alpha"); }, kMirelWaitMs)) << StatusFile();
        EXPECT_EQ(RunToEnd({beta}), 0);
        ASSERT_TRUE(WaitUntil([&] { return Holds("Drive1", "Beta"); }, kMirelWaitMs)) << StatusFile();
    }
};

// What a computer says about its user, asked from another computer of the network.
std::string UserOf(const halverd::test::SimNetwork& net, const char* computer)
{
    auto other = net.Become("PC2");
    HandServer asker;
    std::vector<MISMessage> replies;
    if (!asker.Open()) return "(no slot)";
    return asker.Ask(computer, MIS_GET_COMPUTER_INFO, {}, replies, 3000) ? replies[0].GetString(1) : "(no reply)";
}

std::string ServiceValue(const char* name)
{
    char value[300] = {};
    platform::HKEY h = nullptr;
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\sorvane",
                               platform::KEY_READ, &h) != 0)
        return "<missing>";
    platform::DWORD size = sizeof value - 1, type = 0;
    platform::RegQueryValueEx(h, name, &type, reinterpret_cast<platform::BYTE*>(value), &size);
    platform::RegCloseKey(h);
    return value;
}

} // namespace

TEST_F(Mirel_, StartsWithItsAdapterAndEndsOnSigterm)
{
    auto mirel = Start();
    EXPECT_EQ(Status("Common", "DriveCount"), "3");
    EXPECT_EQ(Status("Drive1", "DriveLetter"), "69");
    EXPECT_EQ(Status("Drive1", "Path"), "");
    mirel->Signal(SIGTERM);
    EXPECT_EQ(mirel->Wait(20000), 0);
    EXPECT_EQ(RunStatus(), 0u);
    EXPECT_EQ(Status("Common", "DriveCount"), "0");
    EXPECT_EQ(Status("Drive1", "DriveLetter"), "<missing>");
}

// The installer and the exchange program's update end mirel through its hidden window
// with either end message: each ends it as the session's end does, its drives emptied.
TEST_F(Mirel_, EitherEndMessageAtItsHiddenWindowEndsIt)
{
    for (const std::uint32_t message : {platform::WM_QUERYENDSESSION, platform::WM_QUIT}) {
        SCOPED_TRACE(message);
        auto mirel = Start();
        ASSERT_TRUE(Post(message, 0, 0));
        EXPECT_EQ(mirel->Wait(kMirelWaitMs), 0) << StatusFile();
        EXPECT_EQ(RunStatus(), 0u);
        EXPECT_EQ(Status("Common", "DriveCount"), "0");
    }
}

TEST_F(Mirel_, FirstStartWithExitEndsAtOnce)
{
    EXPECT_EQ(RunToEnd({"-Exit"}), 0);
    EXPECT_EQ(Status("Common", "DriveCount"), "<missing>");
}

TEST_F(Mirel_, SecondStartHandsOverToTheFirst)
{
    auto mirel = Start();
    EXPECT_EQ(RunToEnd({"-RunService"}), 0);
    EXPECT_TRUE(mirel->Alive());
    // Brought forward from the background: the second start waits for it and ends.
    EXPECT_EQ(RunToEnd({}), 1);
    EXPECT_EQ(RunStatus(), 19u);
    // The end is done when the command returns.
    EXPECT_EQ(RunToEnd({"-Exit"}), 0);
    // A start right after it is the running copy, not a hand-over to one on its way out.
    auto again = Start();
    EXPECT_TRUE(again->Alive());
    EXPECT_EQ(mirel->Wait(20000), 0);
    EXPECT_EQ(RunToEnd({"-Exit"}), 0);
    EXPECT_EQ(again->Wait(20000), 0);
}

// Ended from its window or tray, mirel takes seconds to empty its drives; a plain
// start meanwhile waits for it and runs in its place.
TEST_F(Mirel_, APlainStartWhileTheRunningCopyEndsRunsInItsPlace)
{
    auto mirel = Start();
    ASSERT_TRUE(Post(platform::WM_QUERYENDSESSION, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return RunStatus() == 0; }, kMirelWaitMs));
    auto again = Start({});
    EXPECT_TRUE(again->Alive());
    EXPECT_EQ(mirel->Wait(20000), 0);
    EXPECT_EQ(RunToEnd({"-Exit"}), 0);
    EXPECT_EQ(again->Wait(20000), 0);
}

TEST_F(Mirel_, AStaleRunStateDoesNotKeepItFromStarting)
{
    WriteRunStatus(19);   // left by a mirel that is gone
    auto mirel = Start();
    EXPECT_EQ(RunStatus(), 18u);
    EXPECT_EQ(RunToEnd({"-Exit"}), 0);
    EXPECT_EQ(mirel->Wait(20000), 0);
}

TEST_F(Mirel_, MountsEjectsAndRemembersDiscsAsOtherProgramsAsk)
{
    const std::string alpha = MakeDisc("Alpha");
    auto mirel = Start();
    ASSERT_TRUE(PostAtom(kNewDisc, alpha));
    ASSERT_TRUE(WaitUntil([&] { return Status("Disc0", "Name") == "Alpha"; }, kMirelWaitMs)) << StatusFile();
    // A second start names the disc: the running copy puts it into a free drive.
    EXPECT_EQ(RunToEnd({alpha}), 0);
    // The status file is written key by key: the last key of the drive's section tells
    // that the section is whole. An image is written at once.
    ASSERT_TRUE(WaitUntil([&] { return Status("Drive0", "Name") == "Alpha" && Status("Drive0", "DiscAtOnce") == "1"; },
                              kMirelWaitMs))
        << StatusFile();
    EXPECT_EQ(VolumeDescriptor(0), "CD001");

    // A writer asks for a blank disc in drive 1 while mirel is in the background.
    WriteRunStatus(0x00011021);
    ASSERT_TRUE(WaitUntil([&] { return Status("Drive1", "Name") != ""; }, kMirelWaitMs)) << StatusFile();
    const std::string blank = Status("Drive1", "Path");
    EXPECT_EQ(Status("Drive1", "Name"), "Virtual Disc 0000");
    EXPECT_TRUE(WaitUntil([&] { return RunStatus() == 18; }, kMirelWaitMs)) << StatusFile();
    // ... and has it taken out and deleted again.
    WriteRunStatus(0x00011025);
    // An emptied drive's section ends with its disc's keys taken out.
    ASSERT_TRUE(WaitUntil([&] { return Status("Drive1", "Path") == "" && Status("Drive1", "DiscAtOnce") == "<missing>"; },
                              kMirelWaitMs))
        << StatusFile();
    EXPECT_EQ(Status("Drive1", "Status"), "<missing>");
    EXPECT_TRUE(WaitUntil([&] { return RunStatus() == 18; }, kMirelWaitMs)) << StatusFile();
    EXPECT_EQ(Status("Common", "DiscCount"), "1");

    // At its end every drive is emptied; the next start puts the disc back.
    mirel->Signal(SIGTERM);
    ASSERT_EQ(mirel->Wait(kMirelWaitMs), 0);
    EXPECT_EQ(VolumeDescriptor(0, 0), "not ready");
    mirel = Start();
    ASSERT_TRUE(WaitUntil([&] { return Status("Drive0", "Name") == "Alpha"; }, kMirelWaitMs)) << StatusFile();
    EXPECT_EQ(VolumeDescriptor(0), "CD001");
    EXPECT_EQ(RunToEnd({"-Exit"}), 0);
    EXPECT_EQ(mirel->Wait(kMirelWaitMs), 0);
}

// The README's second start with a disc folder the rack does not know yet.
TEST_F(Mirel_, ASecondStartPutsANewDiscOnTheRackAndIntoADrive)
{
    const std::string alpha = MakeDisc("Alpha");
    auto mirel = Start();
    EXPECT_EQ(RunToEnd({alpha}), 0);
    ASSERT_TRUE(WaitUntil([&] { return Status("Drive0", "Name") == "Alpha" && Status("Drive0", "DiscAtOnce") == "1"; }));
    EXPECT_EQ(Status("Disc0", "Name"), "Alpha");
    EXPECT_EQ(VolumeDescriptor(0), "CD001");
    // A folder named relative to where the second start runs.
    const std::string beta = MakeDisc("Beta");
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(beta).parent_path());
    EXPECT_EQ(RunToEnd({"Beta/"}), 0);
    std::filesystem::current_path(here);
    EXPECT_TRUE(WaitUntil([&] { return Status("Drive1", "Name") == "Beta"; }));
    EXPECT_EQ(RunToEnd({"-Exit"}), 0);
    EXPECT_EQ(mirel->Wait(kMirelWaitMs), 0);
}

// The README's end and start beside another program's disc: mirel's discs go back into
// the drives they were in, and the drive the other program filled keeps its disc.
TEST_F(Mirel_, RemembersItsDiscsBesideAnotherProgramsDisc)
{
    const std::string alpha = MakeDisc("Alpha"), beta = MakeDisc("Beta"), other = MakeDisc("Other");
    auto mirel = Start();
    ASSERT_NO_FATAL_FAILURE(PutInBySecondStarts(alpha, beta));
    const std::string third(1, static_cast<char>(std::stoi(Status("Drive2", "DriveLetter"))));
    int code = -1;
    const std::string out = halverd::test::RunCapture(std::string(VDRIVECTL_PATH) + " mount " + third + " " +
                                                          halverd::test::Quote(other) + " 2>&1",
                                                      &code);
    ASSERT_EQ(code, 0) << out;
    EXPECT_EQ(RunToEnd({"-Exit"}), 0);
    ASSERT_EQ(mirel->Wait(kMirelWaitMs), 0);

    mirel = Start();
    EXPECT_TRUE(WaitUntil([&] { return Holds("Drive0", "Alpha") && Holds("Drive1", "Beta"); }, kMirelWaitMs))
        << StatusFile();
    EXPECT_EQ(VolumeDescriptor(0), "CD001");
    EXPECT_EQ(VolumeDescriptor(1), "CD001");
    EXPECT_EQ(Status("Drive2", "Name"), "Other");
    EXPECT_EQ(RunToEnd({"-Exit"}), 0);
    EXPECT_EQ(mirel->Wait(kMirelWaitMs), 0);
    // Its end leaves the other program's disc where it was.
    EXPECT_EQ(VolumeDescriptor(2, 0), "CD001");
}

// The README's remembered disc whose drive another program filled meanwhile: mirel says
// so in a box, and mirel -Exit under that box ends it whole, with its drive emptied and
// the disc it put back remembered.
TEST_F(Mirel_, AnEndUnderTheRememberedDiscsBoxEndsItWhole)
{
    const std::string alpha = MakeDisc("Alpha"), beta = MakeDisc("Beta"), outside = MakeDisc("Outside");
    auto mirel = Start();
    ASSERT_NO_FATAL_FAILURE(PutInBySecondStarts(alpha, beta));
    const std::string first(1, static_cast<char>(std::stoi(Status("Drive0", "DriveLetter"))));
    EXPECT_EQ(RunToEnd({"-Exit"}), 0);
    ASSERT_EQ(mirel->Wait(kMirelWaitMs), 0);
    int code = -1;
    const std::string out = halverd::test::RunCapture(std::string(VDRIVECTL_PATH) + " mount " + first + " " +
                                                          halverd::test::Quote(outside) + " 2>&1",
                                                      &code);
    ASSERT_EQ(code, 0) << out;

    // Started as a user starts it, with its disc window, which the box stands over.
    mirel = Start({});
    // Beta goes back, and the box names Alpha.
    ASSERT_TRUE(WaitUntil([&] { return Holds("Drive1", "Beta"); }, kMirelWaitMs)) << StatusFile();
    EXPECT_EQ(RunToEnd({"-Exit"}), 0);
    EXPECT_EQ(mirel->Wait(kMirelWaitMs), 0);
    EXPECT_EQ(VolumeDescriptor(1, 0), "not ready");
    EXPECT_EQ(VolumeDescriptor(0, 0), "CD001") << "the other program's disc stays";
    char remembered[300] = {};
    platform::HKEY h = nullptr;
    ASSERT_EQ(platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, "Software\\KAVRIN\\Halverd", platform::KEY_READ, &h), 0);
    platform::DWORD size = sizeof remembered - 1, type = 0;
    EXPECT_EQ(platform::RegQueryValueEx(h, "Drive1", &type, reinterpret_cast<platform::BYTE*>(remembered), &size), 0);
    platform::RegCloseKey(h);
    EXPECT_NE(std::string(remembered).find("Beta"), std::string::npos) << remembered;
}

// With every drive full a second start's disc finds no drive: the running copy says so
// (a disc new to the rack goes onto it), and the second start ends as refused.
TEST_F(Mirel_, ASecondStartWhoseDiscFindsNoDriveEndsRefused)
{
    {
        platform::HKEY h = nullptr;
        ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE,
                                           "System\\CurrentControlSet\\Services\\MORVID\\Parameters", platform::KEY_WRITE,
                                           &h),
                  0);
        const platform::DWORD one = 1;
        platform::RegSetValueEx(h, "DriveCount", platform::REG_DWORD, reinterpret_cast<const platform::BYTE*>(&one),
                                sizeof one);
        platform::RegCloseKey(h);
    }
    const std::string alpha = MakeDisc("Alpha"), beta = MakeDisc("Beta");
    auto mirel = Start();
    ASSERT_EQ(Status("Common", "DriveCount"), "1");
    EXPECT_EQ(RunToEnd({alpha}), 0);
    ASSERT_TRUE(WaitUntil([&] { return Status("Drive0", "Name") == "Alpha" && Status("Drive0", "DiscAtOnce") == "1"; }))
        << StatusFile();
    EXPECT_EQ(RunToEnd({beta}), 1);
    ASSERT_TRUE(WaitUntil([&] { return Status("Common", "DiscCount") == "2"; })) << StatusFile();
    // Named again, from the rack.
    EXPECT_EQ(RunToEnd({beta}), 1);
    // The disc that is in the drive is no refusal.
    EXPECT_EQ(RunToEnd({alpha}), 0);
    EXPECT_EQ(RunToEnd({"-Exit"}), 0);
    EXPECT_EQ(mirel->Wait(kMirelWaitMs), 0);
    EXPECT_EQ(VolumeDescriptor(0, 0), "not ready");
}

TEST_F(Mirel_, CloseCodesEndItWithoutTurningTheComputerOff)
{
    struct Case { std::uintptr_t wParam; int pending; };
    for (Case c : {Case{0x41, -1}, Case{0x43, platform::EWX_SHUTDOWN}, Case{0x42, platform::EWX_REBOOT},
                   Case{0x20042, platform::EWX_REBOOT}}) {
        platform::ClearPendingExitWindows();
        auto mirel = Start();
        ASSERT_TRUE(Post(kSuite, c.wParam, 0));
        // Its end says goodbye to the network for 3 s and hands the computer's slot back
        // to the service, which greets the network for 3 s before it answers.
        EXPECT_EQ(mirel->Wait(60000), 0) << std::hex << c.wParam << "\n" << StatusFile();
        EXPECT_EQ(RunStatus(), 0u);
        // Only recorded for the simulated computer.
        EXPECT_EQ(platform::PendingExitWindows(), c.pending) << std::hex << c.wParam;
    }
}

TEST_F(Mirel_, WithoutADisplayItSaysSoAndEnds)
{
    halverd::test::ScopedEnv platform("QT_QPA_PLATFORM", nullptr);
    halverd::test::ScopedEnv x("DISPLAY", nullptr);
    halverd::test::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    halverd::test::ProgramRun run = halverd::test::RunProgram(MIREL_PATH, {});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
    EXPECT_EQ(RunStatus(), 0u);
}

// The service answers for the computer while no user runs mirel; mirel installs and
// starts it, takes the computer's slot from it while it runs and gives it back.
TEST_F(Mirel_, InstallsTheServiceAndServesInItsPlaceWhileItRuns)
{
    halverd::test::SimNetwork net(roots, {"TESTPC", "PC2"});
    auto mirel = Start();
    EXPECT_EQ(ServiceValue("RegistryBase"), "\\Software\\KAVRIN\\Halverd");
    EXPECT_EQ(ServiceValue("ServiceName"), "Halverd Media Information Service");
    {
        using namespace platform;
        SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
        SC_HANDLE service = OpenService(manager, "sorvane", SERVICE_ALL_ACCESS);
        ASSERT_NE(service, nullptr);
        SERVICE_STATUS status{};
        EXPECT_TRUE(QueryServiceStatus(service, &status));
        EXPECT_EQ(status.dwCurrentState, DWORD(SERVICE_RUNNING));
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
    }
    const std::string whileMirel = UserOf(net, "TESTPC");
    EXPECT_EQ(whileMirel.rfind("U=", 0), 0u) << whileMirel;
    EXPECT_NE(whileMirel, "U=Media information server");
    mirel->Signal(SIGTERM);
    ASSERT_EQ(mirel->Wait(30000), 0);
    EXPECT_EQ(UserOf(net, "TESTPC"), "U=Media information server");
    EXPECT_TRUE(StopService());
}
