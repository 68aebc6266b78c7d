// The per-drive mutexes: within one program and between two real processes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/kernelobj.h"
#include "recorder_device.h"
#include "support/child_process.h"

namespace {

using namespace recordertest;

// Shows that a drive's attach and lock mutexes keep out other holders, within one drive object and
// between two processes. The child program builds a recorder with the same id, takes it, prints
// one line and waits for a release file. The parent reads that line before it tries the drive, so
// the two do not race. Only the named mutexes and that file connect them. The wait here polls
// every 10 ms and gives up with false at the limit.
bool WaitForFile(const std::string& path, int ms)
{
    for (int waited = 0; waited < ms; waited += 10) {
        if (std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

// Takes the recorder as "attach" or "lock", says so, and keeps it until the file
// named by the second argument appears.
HALVERD_CHILD(HoldRecorder)
{
    // The child is a separate process, so it needs its own device and backend under the same id.
    ScsiTestDevice device{"HALTEST", "CD-RW REC"};
    RecorderBackend backend{device};
    platform::scsi::ScopedBackends use{{&backend}};
    SetUpRecorder(device, backend);
    int result;
    {
        // The drive must be gone before AspiClose, hence the scope.
        RVDrive drive(kRecorder);
        bool taken = args.at(0) == "lock" ? drive.Lock(true) : drive.Attach();
        std::printf("%d %03X\n", taken ? 1 : 0, drive.DeviceId & 0xFFF);
        // Output to a pipe is buffered; without the flush the parent would wait for the line until
        // the child ends.
        std::fflush(stdout);
        // The limit of 20 seconds ends the child with code 2 if nobody releases it.
        result = WaitForFile(args.at(1), 20000) ? 0 : 2;
    }
    AspiClose();
    return result;
}

TEST_F(RecorderTest, AttachAndLockCountWithinOneProgram)
{
    RVDrive drive(kRecorder);
    ASSERT_TRUE(drive.Attach());
    ASSERT_TRUE(drive.Attach());
    EXPECT_EQ(drive.AttachCount.load(), 2);
    EXPECT_TRUE(platform::MutexExists("KAVRIN AttachDrive=000"));
    EXPECT_EQ(SptiAttachCount(kRecorder), 2);

    ASSERT_TRUE(drive.Lock(true));
    EXPECT_TRUE(platform::MutexExists("KAVRIN LockDrive=000"));
    EXPECT_FALSE(drive.Lock(true));             // the first lock stays
    EXPECT_NE(drive.LockHandle, nullptr);
    // Lock attaches too: 2 + 1 = 3, and the refused second lock added nothing.
    EXPECT_EQ(drive.AttachCount.load(), 3);
    EXPECT_TRUE(drive.Unlock());
    EXPECT_FALSE(drive.Unlock());
    EXPECT_FALSE(platform::MutexExists("KAVRIN LockDrive=000"));
    EXPECT_EQ(drive.AttachCount.load(), 2);

    // One Detach undoes both attaches at once, from 2 to 0, so calls need not be paired.
    EXPECT_TRUE(drive.Detach());
    EXPECT_EQ(drive.AttachCount.load(), 0);
    EXPECT_EQ(drive.AttachHandle, nullptr);
    EXPECT_FALSE(platform::MutexExists("KAVRIN AttachDrive=000"));
    EXPECT_EQ(SptiAttachCount(kRecorder), 0);
    EXPECT_FALSE(drive.Detach());
}

TEST_F(RecorderTest, ADriveObjectLetsGoOfItsLocksWhenDeleted)
{
    {
        RVDrive drive(kRecorder);
        ASSERT_TRUE(drive.Lock(true));
    }
    // The lock was never undone by hand; the destructor released both mutexes.
    EXPECT_FALSE(platform::MutexExists("KAVRIN AttachDrive=000"));
    EXPECT_FALSE(platform::MutexExists("KAVRIN LockDrive=000"));
}

TEST_F(RecorderTest, AnotherProgramsAttachOrLockRefusesTheDrive)
{
    for (const char* mode : {"attach", "lock"}) {
        // A file per mode, as the one left from the first round would release the second child at
        // once.
        std::string release = roots.scratch() + "/release-" + mode;
        auto child = halverd::test::Child::Start("HoldRecorder", {mode, release});
        std::string line;
        ASSERT_TRUE(child.ReadLine(line)) << mode;
        ASSERT_EQ(line, "1 000") << mode;

        RVDrive drive(kRecorder);
        EXPECT_FALSE(drive.Attach()) << mode;
        EXPECT_FALSE(drive.Lock(true)) << mode;
        EXPECT_EQ(drive.AttachHandle, nullptr) << mode;
        // The refused attempts must leave no count behind, or the later Attach and Detach would
        // not balance.
        EXPECT_EQ(drive.AttachCount.load(), 0) << mode;

        halverd::test::WriteFile(release, "");
        // Waiting for the child to exit makes sure its mutexes are free before the next try.
        EXPECT_EQ(child.Wait(), 0) << mode;
        EXPECT_TRUE(drive.Lock(true)) << mode;
        EXPECT_TRUE(drive.Unlock()) << mode;
        EXPECT_TRUE(drive.Attach()) << mode;
        EXPECT_TRUE(drive.Detach()) << mode;
    }
}

// A program that dies holding the drive frees it, as the system frees its mutexes.
TEST_F(RecorderTest, ADeadProgramLeavesTheDriveFree)
{
    // This file is never written, so the child holds the drive until it is killed.
    std::string release = roots.scratch() + "/never";
    auto child = halverd::test::Child::Start("HoldRecorder", {"lock", release});
    std::string line;
    ASSERT_TRUE(child.ReadLine(line));
    ASSERT_EQ(line, "1 000");
    RVDrive drive(kRecorder);
    EXPECT_FALSE(drive.Attach());
    child.Kill();
    // Killing is not instant; the lock is tried only once the process has ended.
    child.Wait();
    EXPECT_TRUE(drive.Lock(true));
}
