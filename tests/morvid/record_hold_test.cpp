// Programs that share a drive's record beside the real adapter daemon: one program's
// mount is not undone by another program reading the record at the same moment, and
// a program that holds the record keeps the others' reads waiting until it lets go.
#include "daemon_fixture.h"

#include "platform/roots.h"

#include <atomic>
#include <future>

namespace {

using namespace daemontest;
using halverd::test::Child;

// Reads drive NUMBER's record over and over, as a program's timer does, until the
// file GO appears; says "reading" once it has begun.
HALVERD_CHILD(ReadRecordUntil)
{
    ProgramDrives d;
    RVQuarnd* q = d.Number(args.at(0));
    if (!q)
        return 2;
    std::printf("reading\n");
    std::fflush(stdout);
    while (::access(args.at(1).c_str(), F_OK) != 0)
        q->ReadInfo();
    return 0;
}

// Mounts and ejects FOLDER on drive NUMBER ROUNDS times; after each mount the drive's
// own record must name the folder. Prints "lost N" for a round whose mount the drive
// never got, then "done".
HALVERD_CHILD(MountRounds)
{
    ProgramDrives d;
    RVQuarnd* q = d.Number(args.at(0));
    RVQuarn disc;
    if (!q || !disc.Load(args.at(1)))
        return 2;
    for (int round = 0; round < std::atoi(args.at(2).c_str()); ++round) {
        q->Mount(&disc);
        q->ReadInfo();
        if (q->MountedDisc() != &disc || q->Folder().empty())
            std::printf("lost %d\n", round);
        if (!q->Eject())
            return 3;
    }
    std::printf("done\n");
    return 0;
}

// Holds drive NUMBER's record, says "held", and lets go once the file GO appears.
HALVERD_CHILD(HoldDriveRecord)
{
    ProgramDrives d;
    RVQuarnd* q = d.Number(args.at(0));
    if (!q)
        return 2;
    RVQuarnd::RecordHold hold(*q);
    std::printf("held\n");
    std::fflush(stdout);
    return WaitForFile(args.at(1)) ? 0 : 4;
}

TEST_F(DaemonTest, AMountIsNotUndoneByAnotherProgramReadingTheRecord)
{
    ASSERT_TRUE(started_);
    const std::string disc = MakeDisc("Contested");
    const std::string go = roots.scratch() + "/go";
    Child reader = Child::Start("ReadRecordUntil", {"0", go});
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line, 30000));
    ASSERT_EQ(line, "reading");
    Child mounter = Child::Start("MountRounds", {"0", disc, "10"});
    std::string said;
    while (mounter.ReadLine(line, 120000) && line != "done")
        said += line + "\n";
    EXPECT_EQ(line, "done");
    EXPECT_EQ(said, "");
    EXPECT_EQ(mounter.Wait(), 0);
    halverd::test::WriteFile(go, "");
    EXPECT_EQ(reader.Wait(), 0);
}

TEST_F(DaemonTest, AHeldRecordKeepsAnotherProgramsReadWaiting)
{
    ASSERT_TRUE(started_);
    const std::string go = roots.scratch() + "/go";
    Child holder = Child::Start("HoldDriveRecord", {"1", go});
    std::string line;
    ASSERT_TRUE(holder.ReadLine(line, 30000));
    ASSERT_EQ(line, "held");
    // Attaching reads every drive's record, the held one too.
    std::atomic<bool> attached{false};
    auto attach = std::async(std::launch::async, [&attached] {
        ProgramDrives d;
        attached = true;
        return d.quarnds.Count();
    });
    EXPECT_EQ(attach.wait_for(std::chrono::milliseconds(700)), std::future_status::timeout);
    EXPECT_FALSE(attached);
    halverd::test::WriteFile(go, "");
    ASSERT_EQ(attach.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(attach.get(), 3);
    EXPECT_EQ(holder.Wait(), 0);
}

} // namespace
