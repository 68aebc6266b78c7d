// The adapter frame hosted in the test process over the port stand-in: parameters,
// the bus scan, the request routes, abort, bus reset and the time-out.
#include "driver/firm.h"
#include "driver/state.h"
#include "morvid/morvid.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "support/test_roots.h"
#include "virtual/format/vdrive_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace platform::nt;

struct Answer {
    std::uint8_t srbStatus = 0;
    std::uint8_t scsiStatus = 0;
    std::vector<std::uint8_t> data;
    std::uint8_t sense[18] = {};
    std::int32_t SenseCode() const { return (sense[2] & 0x0F) << 16 | sense[12] << 8 | sense[13]; }
};

Answer Send(std::vector<std::uint8_t> cdb, std::vector<std::uint8_t> data, std::uint8_t target = 0,
           std::uint8_t lun = 0, std::uint8_t function = 0, bool now = false)
{
    Answer a;
    a.data = std::move(data);
    SCSI_REQUEST_BLOCK srb;
    srb.Function = function;
    srb.TargetId = target;
    srb.Lun = lun;
    srb.CdbLength = static_cast<std::uint8_t>(cdb.size());
    // An empty block has no data pointer to copy from.
    std::copy_n(cdb.begin(), std::min<std::size_t>(cdb.size(), 16), srb.Cdb);
    srb.DataBuffer = a.data.empty() ? nullptr : a.data.data();
    srb.DataTransferLength = static_cast<std::uint32_t>(a.data.size());
    srb.SenseInfoBuffer = a.sense;
    srb.SenseInfoBufferLength = sizeof a.sense;
    if (now)
        port::ExecuteNow(srb);
    else
        port::Execute(srb);
    a.srbStatus = srb.SrbStatus;
    a.scsiStatus = srb.ScsiStatus;
    return a;
}

void SetParameter(const char* name, std::uint32_t value)
{
    using namespace platform;
    HKEY key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\MORVID\\Parameters",
                             KEY_WRITE, &key),
              0);
    ASSERT_EQ(RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value), 0);
    RegCloseKey(key);
}

std::vector<std::uint8_t> Record(std::uint16_t mode, const std::string& path = {})
{
    VDriveInfo info;
    info.Mode = mode;
    EXPECT_TRUE(info.SetPath(path));
    std::vector<std::uint8_t> bytes(VDriveInfo::Size);
    info.Write(bytes.data());
    return bytes;
}

const std::vector<std::uint8_t> kReadRecord = {0xE8, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0};
const std::vector<std::uint8_t> kWriteRecord = {0xE9, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0};
const std::vector<std::uint8_t> kTestReady = {0, 0, 0, 0, 0, 0};

// A started adapter brings its own driver state, on top of the test's, and takes
// it away again when it unloads.
class FrameTest : public ::testing::Test {
protected:
    void Start()
    {
        ASSERT_EQ(morvid::DriverEntry(nullptr, morvid::RegistryPath), STATUS_SUCCESS);
        started_ = true;
    }
    ~FrameTest() override
    {
        if (started_)
            morvid::MorvidUnload();
    }
    halverd::test::TestRoots roots;
    bool started_ = false;
    driver::DriverState state;
};

TEST_F(FrameTest, ServiceKeyParametersAndTheBusScan)
{
    SetParameter("DriveCount", 2);
    SetParameter("AssignMode", 0);
    SetParameter("PrintfEnabled", 1);
    Start();
    EXPECT_EQ(driver::State().DriveCount, 2);
    // Trace output the registry asked for lasts only through the start.
    EXPECT_EQ(driver::State().PrintfEnabled, 0);
    port::ScanBus();
    auto list = port::InquiryDataList();
    ASSERT_EQ(list.size(), 2u);
    for (std::uint8_t i = 0; i < 2; ++i) {
        EXPECT_EQ(list[i].TargetId, 0);
        EXPECT_EQ(list[i].Lun, i);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(list[i].InquiryData) + 8, 8), "KAVRIN  ");
        EXPECT_EQ(list[i].InquiryData[44], i) << "the drive's number";
    }
}

TEST_F(FrameTest, EachStartHasAStateOfItsOwnThatTheUnloadEnds)
{
    SetParameter("DriveCount", 2);
    for (int start = 0; start < 2; ++start) {
        Start();
        ASSERT_NE(&driver::State(), &state);
        EXPECT_EQ(driver::State().DriveCount, 2);
        EXPECT_EQ(driver::State().TraceCount, 0) << "start " << start;
        driver::State().TraceCount = 5;
        EXPECT_EQ(Send(kTestReady, {}).srbStatus & 0x3F, driver::SRB_STATUS_ERROR);
        EXPECT_NE(driver::State().Drives[0], nullptr);
        morvid::MorvidUnload();
        started_ = false;
        EXPECT_EQ(&driver::State(), &state);
        EXPECT_EQ(state.DriveCount, 3);
        EXPECT_EQ(state.Drives[0], nullptr);
    }
}

TEST_F(FrameTest, AssignModeOnePutsDrivesOnTargets)
{
    SetParameter("AssignMode", 1);
    Start();
    port::ScanBus();
    auto list = port::InquiryDataList();
    ASSERT_EQ(list.size(), 3u);
    for (std::uint8_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].TargetId, i);
        EXPECT_EQ(list[i].Lun, 0);
        EXPECT_EQ(list[i].InquiryData[44], i);
    }
}

TEST_F(FrameTest, RequestsTheAdapterRefusesOrAnswersItself)
{
    Start();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> cdb;
        std::uint8_t target, lun, status;
    } cases[] = {
        {"LUN past the drive count", {0x12, 0, 0, 0, 96, 0}, 0, 3, 0x08},
        {"target past the drive count", {0x12, 0, 0, 0, 96, 0}, 1, 0, 0x08},
        {"no command bytes", {}, 0, 0, 0x06},
        {"a 16-byte command", std::vector<std::uint8_t>(16, 0), 0, 0, 0x06},
        {"host inquiry at the initiator's id", {0x12, 0, 0, 0, 96, 0}, 7, 0, 0x01},
        {"other command at the initiator's id", {0x00, 0, 0, 0, 0, 0}, 7, 0, 0x08},
    };
    for (const Case& c : cases) {
        Answer a = Send(c.cdb, std::vector<std::uint8_t>(96), c.target, c.lun);
        EXPECT_EQ(a.srbStatus & 0x3F, c.status) << c.what;
    }
    Answer host = Send({0x12, 0, 0, 0, 96, 0}, std::vector<std::uint8_t>(96), 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(host.data.data()) + 16, 10), "QORDV HOST");
}

TEST_F(FrameTest, ThreadedAndInlineCommandsComplete)
{
    Start();
    // No disc: a readiness test answers inline with the sense valid mark.
    Answer ready = Send(kTestReady, {});
    EXPECT_EQ(ready.srbStatus, 0x04 | 0x80);
    EXPECT_EQ(ready.SenseCode() >> 8, 0x023A);
    // The record goes through the worker thread and comes back whole.
    Answer record = Send(kReadRecord, Record(0));
    EXPECT_EQ(record.srbStatus, 0x01);
    VDriveInfo info;
    info.Read(record.data.data());
    EXPECT_EQ(info.RecordSize, 1024);
    EXPECT_EQ(info.DriveCount, 3);
}

// StartIo answers the short commands and the plain reads itself, on the thread that
// brought them; the rest it hands to the worker and leaves pending. A block is
// pending while its status is 0.
TEST_F(FrameTest, ShortCommandsAndPlainReadsAreAnsweredInStartIo)
{
    const struct {
        std::vector<std::uint8_t> cdb;
        std::uint32_t bytes;
        bool inStartIo;
    } rows[] = {
        {kTestReady, 0, true},
        {{0x08, 0, 0, 0, 1, 0}, 2048, true},                          // READ(6)
        {{0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 2048, true},              // READ(10)
        {{0xA8, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 2048, true},        // READ(12)
        {{0xBE, 0, 0, 0, 0, 0, 0, 0, 1, 0x10, 0, 0}, 2048, false},    // READ CD
        {{0x43, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12, false},              // READ TOC
        {kReadRecord, 1024, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.cdb[0]));
        morvid::DEVICE_EXTENSION ext;
        KeInitializeEvent(&ext.WorkEvent, EVENT_TYPE::SynchronizationEvent, false);
        KeInitializeEvent(&ext.DoneEvent, EVENT_TYPE::SynchronizationEvent, false);
        std::vector<std::uint8_t> data(row.bytes);
        std::uint8_t sense[18] = {};
        SCSI_REQUEST_BLOCK srb;
        srb.CdbLength = static_cast<std::uint8_t>(row.cdb.size());
        std::copy(row.cdb.begin(), row.cdb.end(), srb.Cdb);
        srb.DataBuffer = data.empty() ? nullptr : data.data();
        srb.DataTransferLength = row.bytes;
        srb.SenseInfoBuffer = sense;
        srb.SenseInfoBufferLength = sizeof sense;
        ASSERT_TRUE(morvid::MorvidStartIo(&ext, &srb));
        EXPECT_EQ(srb.SrbStatus != 0, row.inStartIo);
        EXPECT_EQ(ext.WorkJob == nullptr, row.inStartIo) << "handed to the worker";
        EXPECT_EQ(ext.CurrentSrb == nullptr, row.inStartIo);
    }
}

TEST_F(FrameTest, AbortWithNothingInFlightFails)
{
    Start();
    Answer a = Send({0, 0, 0, 0, 0, 0}, {}, 0, 0, driver::SRB_FUNCTION_ABORT_COMMAND, true);
    EXPECT_EQ(a.srbStatus, driver::SRB_STATUS_ABORT_FAILED);
}

TEST_F(FrameTest, BusResetResetsTheDrives)
{
    Start();
    Send(kTestReady, {});
    Answer reset = Send({0, 0, 0, 0, 0, 0}, {}, 0, 0, driver::SRB_FUNCTION_RESET_BUS, true);
    EXPECT_EQ(reset.srbStatus & 0x3F, driver::SRB_STATUS_SUCCESS);
    ASSERT_NE(driver::State().Drives[0], nullptr);
    EXPECT_EQ(driver::State().Drives[0]->AttentionSense, 0x062900);
}

// A request the worker cannot finish within 10 s is completed with a time-out; its
// late finish neither changes the caller's buffer nor completes the next request,
// which runs only once the worker is free.
TEST_F(FrameTest, TimedOutRequestIsCompletedOnce)
{
    platform::ScopedManualClock clock;
    // The writer below may outlive the drive's last open of the FIFO.
    std::signal(SIGPIPE, SIG_IGN);
    Start();
    std::string folder = roots.scratch() + "/Slow disc";
    std::filesystem::create_directories(folder);
    // Opening a FIFO waits for a writer: the worker hangs in the load.
    ASSERT_EQ(::mkfifo((folder + "/DISCINFO.QMR").c_str(), 0600), 0);
    std::string win;
    ASSERT_TRUE(platform::HostToWinPath(folder, win));

    auto slow = std::async(std::launch::async, [&] { return Send(kWriteRecord, Record(0x02, win)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(slow.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    clock->Advance(10001);
    ASSERT_EQ(slow.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    Answer late = slow.get();
    EXPECT_EQ(late.srbStatus & 0x3F, driver::SRB_STATUS_TIMEOUT);
    std::vector<std::uint8_t> asCompleted = late.data;

    auto next = std::async(std::launch::async, [&] { return Send(kReadRecord, Record(0)); });
    EXPECT_EQ(next.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the next request ran beside the late one";

    // Let the load go on: a writer brings a header that is not a disc's, to every
    // open of the header until the next request is through.
    std::atomic<bool> through{false};
    std::thread writer([&] {
        std::vector<char> junk(4096, 'x');
        while (!through) {
            int fd = ::open((folder + "/DISCINFO.QMR").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                [[maybe_unused]] ssize_t n = ::write(fd, junk.data(), junk.size());
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    auto ready = next.wait_for(std::chrono::seconds(10));
    through = true;
    writer.join();
    ASSERT_EQ(ready, std::future_status::ready);
    Answer answer = next.get();
    EXPECT_EQ(answer.srbStatus, driver::SRB_STATUS_SUCCESS);
    VDriveInfo info;
    info.Read(answer.data.data());
    EXPECT_EQ(info.RecordSize, 1024);
    EXPECT_EQ(late.data, asCompleted);
}

TEST(PeerCredentials, OwnUserIsTaken)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(port::PeerIsOwnUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_FALSE(port::PeerIsOwnUser(-1));
}

} // namespace
