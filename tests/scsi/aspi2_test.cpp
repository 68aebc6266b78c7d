// The request transport over both paths, against the test device: time-outs,
// status and sense to AspiError, the refusal window, the odd-pointer retry,
// attach counts and one request at a time per program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/scsi.h"
#include "platform/scsi_aspi.h"
#include "rvl/rvspti.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/device/scsi_test_device.h"
#include "scsi/scsilog.h"
#include "support/test_roots.h"

using halverd::test::ScsiTestBackend;
using halverd::test::ScsiTestDevice;

namespace {

// Adapter 0 target 0 (ATAPI class), adapter 0 target 1, the virtual drive on 2.
constexpr std::uint16_t kDrive = 0x6000;
// The low digits are the address: 0x100 for each adapter and 0x10 for each target, so target 1 on
// adapter 0 gives 0x010.
constexpr std::uint16_t kSecond = 0x6010;
// Adapter 2 gives 0x200, and the leading 5 in place of 6 marks the other adapter class.
constexpr std::uint16_t kVirtual = 0x5200;

// Collects the transport's log in a string, so that tests can search it for the messages they
// expect.
class CapturedLog : public ScsiLogSink {
public:
    void Write(const char* text) override { text_ += text; }
    void HexDump(const void*, int count, const char* title) override
    {
        // Writes only the title and the size, not the bytes: a six-byte command block appears as
        // "Packet.Cdb: <6 bytes>". Tests can thus match a dump whatever it contains.
        text_ += std::string(title) + " <" + std::to_string(count) + " bytes>\n";
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

using halverd::test::PatternImage;

// Builds two drives on one backend and a virtual drive on another, then opens the transport over
// them. Requests go through Send, which takes the shared block, fills it, posts it and waits. Its
// members are public because the test body shared by both paths is a free function template that
// calls Send from outside.
class TransportTest : public ::testing::Test {
public:
    explicit TransportTest(bool aspiPath = false) : aspiPath_(aspiPath) {}
    void SetUp() override
    {
        // Has to be set before the caches are reset, since the platform is read anew after that
        // and decides which path AspiOpen takes.
        if (aspiPath_)
            ::setenv("HALVERD_PLATFORM", "9x", 1);
        RVResetSystemCaches();
        drive.SetImage(PatternImage(16));
        second.SetImage(PatternImage(16));
        real.Add(&drive, 0, 0, {0, 0, 0, 0});
        real.Add(&second, 0, 0, {1, 0, 0, 0});
        adapter.Add(&virt, 0, 0);
        virt.SetImage(PatternImage(4));
        // The tests send these opcodes later, so the devices are told here to take them.
        virt.Accept(0xE9);
        virt.Accept(0xA1);
        drive.Accept(0xA1);
        drive.Accept(0x2A);
        // The list is built after the devices are in place and before the transport opens, so that
        // opening finds them.
        TheSptiDevices().Enumerate(true);
        ASSERT_EQ(AspiOpen(), 0);
        // Attached last, so the captured text starts with the requests of the test itself.
        ScsiSetLog(&log);
    }
    void TearDown() override
    {
        // Hung commands are let go first; otherwise a request could still be waiting in a device
        // while the transport closes.
        drive.Release();
        second.Release();
        virt.Release();
        // The log is a member of the fixture, so the transport must drop its pointer before the
        // fixture dies.
        ScsiSetLog(nullptr);
        AspiClose();
        ::unsetenv("HALVERD_PLATFORM");
        RVResetSystemCaches();
        // Waits up to 2.5 seconds (500 times 5 ms) for requests still running, because they use
        // devices that are destroyed with the fixture.
        for (int i = 0; i < 500 && platform::scsi::aspi::RequestsInFlight() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // One command through the shared block, waited for.
    int Send(std::uint16_t id, std::initializer_list<std::uint8_t> cdb, std::uint8_t* data = nullptr,
             std::uint32_t length = 0, bool in = true, int seconds = 10)
    {
        // A null block means the request was refused before it was posted; the reason is then in
        // AspiError().
        AspiPacket* b = AspiGetPacket(id);
        if (!b)
            return AspiError();
        Fill(b, cdb, data, length, in);
        if (AspiPost(b) != 0)
            return AspiError();
        return AspiWait(b, seconds);
    }
    // Fills the command and data part of a block already taken for a device; the caller still has
    // to post it. The command must fit into CDBByte; callers here pass 6 or 10 bytes.
    static void Fill(AspiPacket* b, std::initializer_list<std::uint8_t> cdb, std::uint8_t* data, std::uint32_t length,
                     bool in)
    {
        b->Srb.Exec.CDBLen = static_cast<std::uint8_t>(cdb.size());
        std::copy(cdb.begin(), cdb.end(), b->Srb.Exec.CDBByte);
        b->Srb.Exec.BufPointer = data;
        b->Srb.Exec.BufLen = length;
        // A direction is set only when there is data, so commands without a buffer carry neither
        // flag.
        if (length)
            b->Srb.Header.Flags |= in ? platform::scsi::aspi::SRB_DIR_IN : platform::scsi::aspi::SRB_DIR_OUT;
    }

    bool aspiPath_;
    halverd::test::TestRoots roots;
    ScsiTestDevice drive{"HALTEST", "RECORDER ONE"};
    ScsiTestDevice second{"HALTEST", "RECORDER TWO"};
    ScsiTestDevice virt{"KAVRIN", "VIRTUAL DRIVE"};
    ScsiTestBackend real{false};
    ScsiTestBackend adapter{true, "gavlin"};
    // Declared after the devices and backends, so it is destroyed before them and the backends are
    // no longer in use when they go.
    platform::scsi::ScopedBackends use{{&real, &adapter}};
    CapturedLog log;
};

// Runs the same setup with the platform set to 9x, which makes the transport take the ASPI path.
class AspiPathTest : public TransportTest {
protected:
    AspiPathTest() : TransportTest(true) {}
};

} // namespace

TEST_F(TransportTest, OpeningFindsAdaptersClassesAndTheVirtualAdapter)
{
    EXPECT_FALSE(AspiUsesAspi());
    EXPECT_EQ(AspiHosts(), 3);
    EXPECT_EQ(AspiVirtualAdapter(), 2);
    EXPECT_EQ(AspiAdapterClass(0), 1);
    EXPECT_EQ(AspiAdapterClass(1), 1);
    EXPECT_EQ(AspiAdapterClass(2), 2);
    // There are adapters 0 to 2 only; a number past the last one gives class 0 instead of failing.
    EXPECT_EQ(AspiAdapterClass(3), 0);
    ASSERT_NE(SptiFindDevice(kVirtual), nullptr);
    // Bytes 8 to 15 of INQUIRY data hold the vendor name, padded with blanks, hence the two spaces
    // after the six letters.
    EXPECT_EQ(std::memcmp(SptiFindDevice(kVirtual)->InquiryData() + 8, "KAVRIN  ", 8), 0);
}

TEST_F(AspiPathTest, OpeningFindsAdaptersByTheirIdentifiers)
{
    EXPECT_TRUE(AspiUsesAspi());
    EXPECT_EQ(AspiHosts(), 3);
    EXPECT_EQ(AspiVirtualAdapter(), 2);
    EXPECT_EQ(AspiAdapterClass(0), 1);    // "ATAPI"
    EXPECT_EQ(AspiAdapterClass(2), 2);    // "gavlin"
    EXPECT_EQ(AspiLibraryDate(), platform::scsi::aspi::LibraryDate());
}

TEST(Transport, NoDeviceAtAllMeansNoTransport)
{
    halverd::test::TestRoots roots;
    // An empty set of backends hides any real device, so the result does not depend on the
    // machine.
    platform::scsi::ScopedBackends none({});
    TheSptiDevices().Enumerate(true);
    EXPECT_EQ(AspiOpen(), 192);
    AspiClose();
}

// Both paths give the same answers for the same device outcomes.
template <class Fixture>
void ReadsAndMapsSense(Fixture& t, ScsiTestDevice& drive)
{
    std::vector<std::uint8_t> data(2048);
    // Reads one block from block 5; with 2048 bytes to a block, the data must equal the image from
    // byte 10240 on.
    EXPECT_EQ(t.Send(kDrive, {0x28, 0, 0, 0, 0, 5, 0, 0, 1, 0}, data.data(), 2048), 0);
    auto image = PatternImage(16);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin() + 5 * 2048));
    EXPECT_EQ(AspiSenseCode(), 0u);

    // A sense code packs key, ASC and ASCQ into one number, and the error is normally the key:
    // 0x0B1111 gives 11. With an error status but key 0 that would look like success, so 16 is
    // reported instead.
    struct Case { std::uint32_t sense; int error; std::uint32_t code; };
    const Case cases[] = {
        {0x023A00, 2, 0x023A00},
        {0x052400, 5, 0x052400},
        {0x062800, 6, 0x062800},
        {0x0B1111, 11, 0x0B1111},
        {0x000000, 16, 0x000000},    // error status with sense key 0
    };
    for (auto& c : cases) {
        drive.QueueSense(0x00, c.sense);
        EXPECT_EQ(t.Send(kDrive, {0, 0, 0, 0, 0, 0}), c.error) << std::hex << c.sense;
        EXPECT_EQ(AspiSenseCode(), c.code);
        // Byte 2 of the raw sense data holds the key, the same value as the top byte of the packed
        // code.
        EXPECT_EQ(AspiLastSense()[2], c.sense >> 16);
    }
    // The block is free again after each request.
    EXPECT_EQ(t.Send(kDrive, {0, 0, 0, 0, 0, 0}), 0);
}

TEST_F(TransportTest, ReadsAndMapsSenseOnThePassThroughPath) { ReadsAndMapsSense(*this, drive); }
TEST_F(AspiPathTest, ReadsAndMapsSenseOnTheAspiPath) { ReadsAndMapsSense(*this, drive); }

TEST_F(TransportTest, ShortAndLongSenseReachTheCallerAsSixteenBytes)
{
    // ASC and ASCQ are bytes 12 and 13 of the sense data. Eight bytes end before them, so only the
    // key survives; 32 bytes are more than the request keeps, yet the first 16 include both.
    for (std::uint8_t length : {std::uint8_t(8), std::uint8_t(32)}) {
        drive.SetSenseLength(length);
        drive.QueueSense(0x00, 0x033100);
        int error = Send(kDrive, {0, 0, 0, 0, 0, 0});
        EXPECT_EQ(error, 3);
        // A sense cut before ASC/ASCQ gives the key alone.
        EXPECT_EQ(AspiSenseCode(), length > 13 ? 0x033100u : 0x030000u);
    }
}

TEST_F(TransportTest, DevicesOfNeitherClassAndNullBlocksAreIllegal)
{
    // The leading digit is neither 5 nor 6, so no block is handed out and the error is 18.
    EXPECT_EQ(AspiGetPacket(0x4000), nullptr);
    EXPECT_EQ(AspiError(), 18);
    EXPECT_EQ(AspiGetPacket(0x0000), nullptr);
    EXPECT_EQ(AspiError(), 18);
    EXPECT_EQ(AspiWaitStep(nullptr, 10, 0), 18);
}

// On this path the time-out is fixed when the request is posted. A read gets 30000 ms whether the
// caller waits 0 or 4800 seconds, and the virtual drive gets 300000 ms for both opcodes.
TEST_F(TransportTest, PassThroughTimeoutsFollowThePostRuleWhateverTheWait)
{
    struct Case { std::uint16_t id; std::uint8_t opcode; int waitSeconds; std::uint32_t expectedMs; };
    const Case cases[] = {
        {kDrive, 0x28, 0, 30000},     {kDrive, 0x28, 4800, 30000}, {kDrive, 0xA1, 10, 2400000},
        {kDrive, 0x2A, 10, 180000},   {kVirtual, 0x00, 4800, 300000}, {kVirtual, 0xA1, 10, 300000},
    };
    std::vector<std::uint8_t> data(2048);
    for (auto& c : cases) {
        AspiPacket* b = AspiGetPacket(c.id);
        ASSERT_NE(b, nullptr);
        bool read = c.opcode == 0x28;
        // Only the read moves data: byte 8 is its block count, 1, which matches the 2048-byte
        // buffer. The other opcodes go without a buffer.
        Fill(b, {c.opcode, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(read ? 1 : 0), 0}, read ? data.data() : nullptr,
             read ? 2048 : 0, true);
        ASSERT_EQ(AspiPost(b), 0);
        EXPECT_EQ(AspiWait(b, c.waitSeconds), 0);
        ScsiTestDevice& target = c.id == kVirtual ? virt : drive;
        EXPECT_EQ(target.LastTimeoutMs(), c.expectedMs) << std::hex << int(c.opcode);
    }
}

TEST_F(TransportTest, AMountRefusesTheSameDeviceForTenSeconds)
{
    // The clock stands still unless advanced, so the ten seconds can be checked to the
    // millisecond.
    platform::ScopedManualClock clock;
    std::uint8_t record[16] = {};
    record[4] = 0x02;    // set a disc
    ASSERT_EQ(Send(kVirtual, {0xE9, 0, 0, 0, 0, 0, 0, 0, 16, 0}, record, 16, false), 0);
    EXPECT_EQ(Send(kVirtual, {0, 0, 0, 0, 0, 0}), 19);
    // The top byte repeats error 19 as 0x13; the low part gives the reason, here 0x2004 for the
    // refusal.
    EXPECT_EQ(AspiSenseCode(), 0x130000u | 0x2004);
    EXPECT_EQ(Send(kDrive, {0, 0, 0, 0, 0, 0}), 0);    // other devices pass
    // The adapter's record passes: the next eject or mount need not wait.
    EXPECT_EQ(Send(kVirtual, {0xE9, 0, 0, 0, 0, 0, 0, 0, 16, 0}, record, 16, false), 0);
    // At 9999 ms the device is still refused, at 10000 ms it passes. Both records were sent at the
    // same frozen instant, so the window counts from there either way.
    clock->Advance(9999);
    EXPECT_EQ(Send(kVirtual, {0, 0, 0, 0, 0, 0}), 19);
    clock->Advance(1);
    EXPECT_EQ(Send(kVirtual, {0, 0, 0, 0, 0, 0}), 0);
    // A record without the disc bit sets no refusal.
    record[4] = 0x01;
    ASSERT_EQ(Send(kVirtual, {0xE9, 0, 0, 0, 0, 0, 0, 0, 16, 0}, record, 16, false), 0);
    EXPECT_EQ(Send(kVirtual, {0, 0, 0, 0, 0, 0}), 0);
}

TEST_F(TransportTest, AnOddBufferRejectedByTheAdapterIsRetriedAligned)
{
    // This mask makes the adapter reject odd addresses.
    real.SetAlignmentMask(1);
    // Aligned to 8, so buffer + 1 is certain to be odd; the extra byte leaves room for a whole
    // block behind it.
    alignas(8) std::uint8_t buffer[2049] = {};
    EXPECT_EQ(Send(kDrive, {0x28, 0, 0, 0, 0, 2, 0, 0, 1, 0}, buffer + 1, 2048), 0);
    auto image = PatternImage(16);
    // The data has to arrive in the caller's odd buffer, even though the retry went through an
    // aligned one.
    EXPECT_TRUE(std::equal(buffer + 1, buffer + 2049, image.begin() + 2 * 2048));
    EXPECT_NE(log.text().find("Note: DMA align error supported(1).\n"), std::string::npos);
    EXPECT_EQ(drive.Count(0x28), 1);    // the refused attempt never reached the drive
}

TEST_F(TransportTest, AVanishedDeviceFailsWithoutHanging)
{
    // Removed after the devices were listed, so the id is still known and the failure comes when
    // the device is opened.
    real.Remove(&second);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Send(kSecond, {0, 0, 0, 0, 0, 0}), 19);
    EXPECT_EQ(AspiSenseCode(), 0x130000u | 0x2001);
    // Send would wait up to 10 seconds; ending within 5 shows that the failure was reported and
    // not timed out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(log.text().find("Spti->Open(); Error: Name=\\\\.\\E: Code=2"), std::string::npos);
    EXPECT_EQ(Send(kDrive, {0, 0, 0, 0, 0, 0}), 0);
}

TEST_F(TransportTest, AFailedCallIsLoggedWithThePacket)
{
    // The call itself fails, so there is no sense from the drive. The system's error takes its
    // place: 1117 is 0x45D, which gives 0x13045D.
    drive.FailCall(0x00, platform::scsi::ERROR_IO_DEVICE);
    EXPECT_EQ(Send(kDrive, {0, 0, 0, 0, 0, 0}), 19);
    EXPECT_EQ(AspiSenseCode(), 0x130000u | platform::scsi::ERROR_IO_DEVICE);
    const std::string& text = log.text();
    EXPECT_NE(text.find("SptiCallError=1117\n"), std::string::npos);
    EXPECT_NE(text.find("Note: The device answered with an I/O error.\n"), std::string::npos);
    EXPECT_NE(text.find("***** Result packet *****\nPacket.Length:             "), std::string::npos);
    EXPECT_NE(text.find("\nPacket.SenseInfoOffset:    "), std::string::npos);
    EXPECT_NE(text.find("Packet.Cdb: <6 bytes>"), std::string::npos);
    // The failure was set for one call only, so the next request gets through.
    EXPECT_EQ(Send(kDrive, {0, 0, 0, 0, 0, 0}), 0);
}

// A run of requests finds its drive once: the drives are listed again only after a
// request that failed.
TEST_F(TransportTest, ARunOfRequestsLooksItsDriveUpOnceAndAgainAfterAFailure)
{
    std::uint8_t buffer[2048];
    ASSERT_EQ(Send(kDrive, {0x28, 0, 0, 0, 0, 1, 0, 0, 1, 0}, buffer, sizeof buffer), 0);
    // Taken after the first read, which may itself list the drives; from here the count must stand
    // still.
    const int listed = real.Lists();
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(Send(kDrive, {0x28, 0, 0, 0, 0, 1, 0, 0, 1, 0}, buffer, sizeof buffer), 0);
    EXPECT_EQ(real.Lists(), listed) << "the reads looked the drive up again";
    EXPECT_TRUE(std::equal(buffer, buffer + 2048, PatternImage(16).begin() + 2048));
    drive.FailCall(0x00, platform::scsi::ERROR_IO_DEVICE);
    EXPECT_EQ(Send(kDrive, {0, 0, 0, 0, 0, 0}), 19);
    EXPECT_EQ(Send(kDrive, {0, 0, 0, 0, 0, 0}), 0);
    EXPECT_GT(real.Lists(), listed) << "a failed request leaves the drive to be looked up anew";
}

TEST_F(TransportTest, AnotherDriveTakingAVanishedDrivesAddressGetsNoCommand)
{
    real.Remove(&drive);    // the second drive now takes the first place
    EXPECT_EQ(Send(kDrive, {0, 0, 0, 0, 0, 0}), 19);
    // Asked again because a failed request causes a new lookup, and that lookup must not settle on
    // the second drive either.
    EXPECT_EQ(Send(kDrive, {0, 0, 0, 0, 0, 0}), 19);
    EXPECT_EQ(AspiSenseCode(), 0x130000u | 0x2001);
    EXPECT_EQ(second.Count(0x00), 0);
}

// Attaches are counted: after two of them the handle survives the first detach and closes with the
// second. Without an attach, a request opens the device and closes it again.
TEST_F(TransportTest, AttachKeepsTheHandleOpenUntilTheLastDetach)
{
    EXPECT_TRUE(SptiAttach(kDrive));
    EXPECT_TRUE(SptiAttach(kDrive));
    EXPECT_EQ(SptiAttachCount(kDrive), 2);
    RVSpti* device = SptiFindDevice(kDrive);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->IsOpen());
    EXPECT_EQ(Send(kDrive, {0, 0, 0, 0, 0, 0}), 0);
    EXPECT_TRUE(device->IsOpen());    // a request does not close an attached handle
    EXPECT_TRUE(SptiDetach(kDrive));
    EXPECT_TRUE(device->IsOpen());
    EXPECT_TRUE(SptiDetach(kDrive));
    EXPECT_FALSE(device->IsOpen());
    EXPECT_TRUE(SptiDetach(kDrive));     // below zero nothing happens
    EXPECT_EQ(SptiAttachCount(kDrive), 0);
    EXPECT_EQ(Send(kDrive, {0, 0, 0, 0, 0, 0}), 0);
    EXPECT_FALSE(device->IsOpen());
    EXPECT_FALSE(SptiAttach(0x6070));    // no such device: the count is taken back
    EXPECT_EQ(SptiAttachCount(0x6070), 0);
}

// Both calls report success so that callers need not know the path, but nothing is counted.
TEST_F(AspiPathTest, AttachIsANoOpOnTheAspiPath)
{
    EXPECT_TRUE(SptiAttach(kDrive));
    EXPECT_EQ(SptiAttachCount(kDrive), 0);
    EXPECT_TRUE(SptiDetach(kDrive));
}

TEST_F(TransportTest, EachThreadReadsItsOwnOutcome)
{
    drive.QueueSense(0x00, 0x023A00);
    // Both start at values the test does not expect, so a worker that never stored its result
    // would fail the checks.
    std::atomic<int> workerError{-1};
    std::atomic<std::uint32_t> workerSense{1};
    EXPECT_EQ(Send(kDrive, {0, 0, 0, 0, 0, 0}), 2);
    std::thread worker([&] {
        workerError = Send(kSecond, {0, 0, 0, 0, 0, 0});
        workerSense = AspiSenseCode();
    });
    worker.join();
    EXPECT_EQ(workerError.load(), 0);
    EXPECT_EQ(workerSense.load(), 0u);
    // The worker's success must not overwrite this thread's outcome: it still reads error 2 and
    // its own sense.
    EXPECT_EQ(AspiError(), 2);
    EXPECT_EQ(AspiSenseCode(), 0x023A00u);
}

TEST_F(TransportTest, AnotherThreadWaitsUntilTheBlockIsFree)
{
    // Taking the block is enough to own it, even before anything is posted; another thread's
    // AspiGetPacket has to wait.
    AspiPacket* mine = AspiGetPacket(kDrive);
    ASSERT_NE(mine, nullptr);
    Fill(mine, {0, 0, 0, 0, 0, 0}, nullptr, 0, true);
    std::atomic<bool> workerGotIt{false};
    std::atomic<int> workerError{-1};
    std::thread worker([&] {
        AspiPacket* b = AspiGetPacket(kSecond);
        workerGotIt = true;
        if (!b)
            return;
        Fill(b, {0, 0, 0, 0, 0, 0}, nullptr, 0, true);
        AspiPost(b);
        workerError = AspiWait(b, 10);
    });
    // Gives the worker time to reach AspiGetPacket, so that the check below catches it waiting
    // there.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(workerGotIt.load());    // the block is still mine
    // The waiting thread must not have written its own device into the block.
    EXPECT_EQ(mine->DeviceId, kDrive);
    ASSERT_EQ(AspiPost(mine), 0);
    // The end of this wait frees the block, and the worker can go on.
    EXPECT_EQ(AspiWait(mine, 10), 0);
    worker.join();
    EXPECT_TRUE(workerGotIt.load());
    EXPECT_EQ(workerError.load(), 0);
    EXPECT_EQ(second.Count(0x00), 1);
}

// On the ASPI path the wait's seconds count: (opcode, device, seconds) -> time-out.
TEST_F(AspiPathTest, WaitTimeoutsFollowTheRequestAndTheWait)
{
    // For the drive the larger of the post value and the wait wins: 100 seconds raise 30000 to
    // 100000 ms but leave 2400000 alone. 6000 seconds are cut to 4800000 ms. The virtual drive
    // keeps 300000 ms whatever the wait.
    struct Case { std::uint16_t id; std::uint8_t opcode; int seconds; std::uint32_t atPostMs; std::uint32_t expectedMs; };
    const Case cases[] = {
        {kDrive, 0x28, 0, 30000, 30000},        {kDrive, 0x28, 6000, 30000, 4800000},
        {kDrive, 0x28, 100, 30000, 100000},     {kDrive, 0xA1, 100, 2400000, 2400000},
        {kDrive, 0xA1, 4800, 2400000, 4800000}, {kDrive, 0x2A, 10, 180000, 180000},
        {kDrive, 0x35, 200, 180000, 200000},    {kVirtual, 0x28, 4800, 300000, 300000},
        {kVirtual, 0xA1, 0, 300000, 300000},
    };
    drive.Accept(0x35);
    for (auto& c : cases) {
        platform::ScopedManualClock clock;
        ScsiTestDevice& target = c.id == kVirtual ? virt : drive;
        // 0xFF holds back whichever opcode the case sends, so no request can finish before its
        // time-out.
        target.Hang(0xFF);
        AspiPacket* b = AspiGetPacket(c.id);
        ASSERT_NE(b, nullptr);
        Fill(b, {c.opcode, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, 0, true);
        ASSERT_EQ(AspiPost(b), 0);
        EXPECT_EQ(b->TimeOut, c.atPostMs);
        // Polls up to a second until the request sits in the device; only then may the clock move.
        for (int i = 0; i < 500 && !target.Waiting(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // One millisecond short of the limit the step still reports -1, meaning not finished; the
        // next one ends it with error 20.
        clock->Advance(c.expectedMs - 1);
        EXPECT_EQ(AspiWaitStep(b, c.seconds, 0), -1) << std::hex << int(c.opcode) << std::dec << " " << c.seconds;
        clock->Advance(1);
        EXPECT_EQ(AspiWaitStep(b, c.seconds, 0), 20) << std::hex << int(c.opcode) << std::dec << " " << c.seconds;
        // The request was aborted and the library let go of the block.
        EXPECT_EQ(platform::scsi::aspi::RequestsInFlight(), 0);
        EXPECT_FALSE(target.Waiting());
        EXPECT_EQ(b->Busy, 0);
        // Ends the hang, since the next case may use the same device.
        target.Release();
    }
}

TEST_F(AspiPathTest, AnOldLibraryCannotAbort)
{
    platform::scsi::aspi::SetLibraryDate(19970611);
    // Closed and opened again so that the transport works with the older date.
    AspiClose();
    ASSERT_EQ(AspiOpen(), 0);
    drive.Hang(0x00);
    AspiPacket* b = AspiGetPacket(kDrive);
    ASSERT_NE(b, nullptr);
    Fill(b, {0, 0, 0, 0, 0, 0}, nullptr, 0, true);
    ASSERT_EQ(AspiPost(b), 0);
    // With this library the abort fails with error 5 and the request runs on. The block stays busy
    // until the device is released and the wait collects the result.
    AspiAbort(b);
    EXPECT_EQ(AspiError(), 5);
    EXPECT_EQ(platform::scsi::aspi::RequestsInFlight(), 1);    // still running
    EXPECT_EQ(b->Busy, 1);
    drive.Release();
    EXPECT_EQ(AspiWait(b, 10), 0);
    // The date belongs to the whole process, so it is set back for other tests.
    platform::scsi::aspi::SetLibraryDate(20010101);
}

TEST_F(AspiPathTest, ABusyTargetThatDoesNotAnswerIsRefused)
{
    // Only the write hangs. Opcode 0x00 is still answered, so a probe of the same target can get
    // the queued sense.
    drive.Hang(0x2A);
    AspiPacket* write = AspiGetPacket(kDrive);
    ASSERT_NE(write, nullptr);
    Fill(write, {0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, 0, false);
    ASSERT_EQ(AspiPost(write), 0);
    // The same thread asks the same target again: the probe gets no answer in
    // time (it is refused by the device) and the block is not taken over.
    drive.QueueSense(0x00, 0x020408);
    EXPECT_EQ(AspiGetPacket(kDrive), nullptr);
    EXPECT_EQ(AspiError(), 195);
    // Another target while the library still owns the block: refused as well.
    EXPECT_EQ(AspiGetPacket(kSecond), nullptr);
    EXPECT_EQ(AspiError(), 195);
    // Neither refusal disturbed the first request: once released, it finishes with 0.
    drive.Release();
    EXPECT_EQ(AspiWait(write, 10), 0);
}

TEST(AspiTexts, ErrorNames)
{
    // Codes without a name show their number in decimal and as five hex digits, so 20 becomes
    // 00014H.
    const std::pair<int, const char*> cases[] = {
        {0, "Success"},          {5, "Illegal request"}, {11, "Abort command"},
        {19, "Can't call"},      {130, "No drive"},      {195, "Busy"},
        {201, "Data not ready"}, {20, "Unknown 20(00014H)"}, {7, "Unknown 7(00007H)"},
    };
    for (auto [n, text] : cases) {
        AspiSetError(n);
        EXPECT_STREQ(AspiErrorText(), text);
    }
}

TEST(AspiTexts, SenseMessages)
{
    char buffer[128];
    // AspiSenseCode() returns a reference, so a test can set the code without a device.
    AspiSenseCode() = 0;
    EXPECT_EQ(AspiSenseMessage(buffer), 0);
    EXPECT_STREQ(buffer, "ASPI Sense message = No sense report");

    AspiSetError(5);
    AspiSenseCode() = 0x052400;
    EXPECT_EQ(AspiSenseMessage(buffer), 5);
    EXPECT_STREQ(buffer, "ASPI Sense message = Illegal request, Invalid field in command packet");

    AspiSetError(19);
    AspiSenseCode() = 0x132004;
    // The result is the top byte of the sense code, here 0x13. No text exists for this code, so
    // the message shows it in hex.
    EXPECT_EQ(AspiSenseMessage(buffer), 0x13);
    EXPECT_STREQ(buffer, "ASPI Sense message = Can't call, Sense code=132004");

    AspiSetError(6);
    AspiSenseCode() = 0x063A00;    // the short table ignores the key
    AspiSenseMessage(buffer);
    EXPECT_STREQ(buffer, "ASPI Sense message = Unit attention, Medium not present");
    // The buffer may be null; the key is still returned.
    EXPECT_EQ(AspiSenseMessage(nullptr), 6);
}

TEST(AspiTexts, SenseDescriptions)
{
    // Some texts depend on the key as well: ASC 30 with ASCQ 09 is known under key 5, but under
    // key 3 only the bytes are printed. Others carry the ASCQ in the text, as 0x044012 does with
    // its 12.
    const std::pair<long long, const char*> cases[] = {
        {0x020408, "LOGICAL UNIT NOT READY, LONG WRITE IN PROGRESS"},
        {0x053009, "CURRENT SESSION NOT FIXATED FOR APPEND"},
        {0x062E00, "INSUFFICIENT TIME FOR OPERATION"},
        {0x0B1111, "READ ERROR - LOSS OF STREAMING"},
        {0x065DFF, "FAILURE PREDICTION THRESHOLD EXCEEDED (FALSE)"},
        {0x000000, "NO ADDITIONAL SENSE INFORMATION"},
        {0x033009, "ERROR: 03 30 09"},
        {0x044012, "DIAGNOSTIC FAILURE ON COMPONENT 12"},
        {0x0B4D07, "TAGGED OVERLAPPED COMMANDS (07)"},
        {0x073500, "ENCLOSURE SERVICES FAILURE"},
        {0x023400, "ENCLOSURE FAILURE"},
    };
    for (auto [code, text] : cases)
        EXPECT_STREQ(AspiSenseDescription(code), text) << std::hex << code;
    AspiSenseCode() = 0x023A00;
    EXPECT_STREQ(AspiSenseDescription(), "MEDIUM NOT PRESENT");
}

// Works on the device handles directly, without opening the transport. The two drives name the
// same vendor and model, so that only their addresses tell them apart.
class SptiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a.SetImage(PatternImage(2));
        real.Add(&a, 0, 0, {0, 0, 0, 0});
        real.Add(&b, 0, 0, {1, 0, 0, 0});
        TheSptiDevices().Enumerate(true);
    }
    halverd::test::TestRoots roots;
    ScsiTestDevice a{"PLEXTOR", "PX-W1210A"};
    ScsiTestDevice b{"PLEXTOR", "PX-W1210A"};
    ScsiTestBackend real{false};
    platform::scsi::ScopedBackends use{{&real}};
};

TEST_F(SptiTest, OpeningADriveLetterFillsLetterInquiryAndAddressOnce)
{
    RVSpti device;
    ASSERT_TRUE(device.Open("\\\\.\\E:", "rwswsr"));
    EXPECT_EQ(device.DriveLetter(), 'E');
    EXPECT_EQ(device.Address(), 0x010);
    EXPECT_EQ(std::memcmp(device.InquiryData() + 8, "PLEXTOR ", 8), 0);
    int inquiries = b.Count(0x12);
    // The second open passes no mode, and the name is unchanged, so the INQUIRY data already held
    // is kept.
    ASSERT_TRUE(device.Open("\\\\.\\E:", nullptr));
    EXPECT_EQ(b.Count(0x12), inquiries);    // same name: no second INQUIRY
    EXPECT_STREQ(device.Name(), "\\\\.\\E:");

    std::uint8_t buffer[4096];
    // Starts at 99 so that the 0 expected below must have been written by the call.
    DWORD returned = 99;
    ASSERT_TRUE(device.GetInquiryData(buffer, sizeof buffer, &returned));
    // Byte 4 is the one-byte allocation length of INQUIRY, so the 4096-byte buffer is asked for as
    // 255 at most.
    EXPECT_EQ(b.LastCdb()[4], 255);
    EXPECT_EQ(returned, 0u);

    RVSpti port;
    ASSERT_TRUE(port.Open("\\\\.\\Scsi0:", "rwswsr"));
    ASSERT_TRUE(port.GetInquiryData(buffer, sizeof buffer, &returned));
    EXPECT_GT(returned, 0u);

    RVSpti readOnly;
    // This mode string lacks the first w of the others, so the device opens but pass-through
    // requests are denied.
    ASSERT_TRUE(readOnly.Open("\\\\.\\D:", "rswsr"));
    RVSptiPacket packet;
    packet.Spt.CdbLength = 6;
    EXPECT_FALSE(readOnly.PassThrough(packet));
    // A refused request has to leave its result and error in the packet as well as in the device.
    EXPECT_EQ(packet.Result, 0);
    EXPECT_EQ(packet.Error, platform::ERROR_ACCESS_DENIED);
    EXPECT_EQ(readOnly.LastError(), platform::ERROR_ACCESS_DENIED);

    RVSpti missing;
    EXPECT_FALSE(missing.Open("\\\\.\\Q:", "rwswsr"));
    EXPECT_EQ(missing.LastError(), platform::ERROR_FILE_NOT_FOUND);
    // A handle that could not be opened does not come to life later while the name still leads
    // nowhere.
    EXPECT_FALSE(missing.EnsureOpen());
}

TEST_F(SptiTest, TwoDrivesOfOneModelKeepDistinctAddresses)
{
    RVSptiEnum devices(true);
    ASSERT_EQ(devices.Count(), 2);
    EXPECT_EQ(devices.Item(0)->Address(), 0x000);
    EXPECT_EQ(devices.Item(1)->Address(), 0x010);
    EXPECT_EQ(devices.Item(0)->DriveLetter(), 'D');
}

TEST(SptiPacket, ResetGivesTheRequestItsFixedValues)
{
    RVSptiPacket p;
    // Filled with other values first, so the checks show that Reset really clears them.
    p.Spt.CdbLength = 10;
    p.Error = 5;
    p.Reset();
    EXPECT_EQ(p.Spt.Length, sizeof(platform::scsi::ScsiPassThroughDirect));
    EXPECT_EQ(p.Spt.SenseInfoLength, 16);
    // The system counts this offset from the start of the request structure, so it is right only
    // while Spt is the first member of the packet.
    EXPECT_EQ(p.Spt.SenseInfoOffset, offsetof(RVSptiPacket, Sense));
    EXPECT_EQ(p.Spt.CdbLength, 0);
    EXPECT_EQ(p.Error, 0u);
}
