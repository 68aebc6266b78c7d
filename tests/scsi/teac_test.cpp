// The vendor back-end of the 0x0501 recorder against a test device taught its
// vendor commands: the PMA and its cleaning, speeds through page 0x31, the
// sub-code records and tables, fixation and freezing with calibration, the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "rvl/rvspti.h"
#include "scsi/aspi2.h"
#include "scsi/aspidevice.h"
#include "scsi/device/scsi_test_device.h"
#include "scsi/drives.h"
#include "scsi/drives3.h"
#include "scsi/teac.h"
#include "support/test_roots.h"

namespace {

using halverd::test::ScsiTestBackend;
using halverd::test::ScsiTestDevice;
using Bytes = std::vector<std::uint8_t>;

// Drives RVDrive and its Teac back-end against a scripted SCSI target, checking returned values as
// well as the commands sent. The backend journals a command first, then answers it from a queued
// sense, from its own pages and tables, or through the base class. A test primes those answers
// with the setters, calls the drive and reads the journal back by opcode. The fixture empties the
// journal once the drive is open, so counts start at zero; a test that replaces the PMA midway
// also calls InvalidateCache.
constexpr std::uint16_t kTeac = 0x5220;   // the SCSI adapter (2), target 2

// One journalled command: cdb is cut to the length the request gave, and data is filled only for
// transfers to the device, so it stays empty for reads.
struct Sent {
    Bytes cdb;
    Bytes data;
};

// One PMA entry: ADR/control, track, start and stop addresses.
struct PmaEntry { std::uint8_t control; int track; int start; int stop; };

// Stores a block address as BCD minute, second and frame, 75 frames to the second, after adding
// the 150 frames that precede address 0. Address 5150 becomes 5300 and is stored as 01 10 50.
void PutMsfBcd(std::uint8_t* at, int address)
{
    const int f = address + 150;
    at[0] = TeacToBcd(f / 4500);
    at[1] = TeacToBcd(f / 75 % 60);
    at[2] = TeacToBcd(f % 75);
}

// The recorder's side of the vendor commands and of its mode pages; the rest
// (INQUIRY, TEST UNIT READY, READ TOC, READ CAPACITY) comes from the device.
class TeacBackend : public ScsiTestBackend {
public:
    explicit TeacBackend(ScsiTestDevice& device) : ScsiTestBackend(true, "TESTHBA"), device_(device)
    {
        // Each page holds its code, the number of bytes after the first two, and the payload. Byte
        // 2 of page 0x31 is the speed code that the speed test reads back.
        pages_[0x31] = {0x31, 2, 2, 0};
        pages_[0x21] = {0x21, 1, 0};
        pages_[0x22] = {0x22, 7, 0, 0, 0, 0, 0, 0, 0};
        pages_[0x20] = {0x20, 6, 0, 0, 0, 0, 0, 0};
        pages_[0x00] = {0x00, 2, 0, 0};
    }

    // Builds the PMA answer: a two-byte length, two more header bytes, then ten bytes per entry,
    // with room for at most 119 entries. A lengthField of zero or more replaces the computed
    // length, so a test can make the device claim more than it sends.
    void SetPma(const std::vector<PmaEntry>& entries, int lengthField = -1)
    {
        Bytes pma(1200, 0);
        int at = 4;
        for (const PmaEntry& e : entries) {
            pma[at] = e.control;
            pma[at + 2] = TeacToBcd(e.track);
            // Stop comes before start in the stored entry, the reverse of the order in PmaEntry.
            PutMsfBcd(&pma[at + 3], e.stop);
            PutMsfBcd(&pma[at + 7], e.start);
            at += 10;
        }
        // The length leaves out its own two bytes: two entries move at to 24 and give 22.
        platform::PutBe16(pma.data(), static_cast<std::uint16_t>(lengthField >= 0 ? lengthField : at - 2));
        std::lock_guard g(lock_);
        pma_ = pma;
    }
    // Maps the address asked about to the answer for 0xE6; an address without an entry is answered
    // with -150.
    void SetNextWritable(int after, int next) { std::lock_guard g(lock_); nwa_[after] = next; }
    void SetBufferBytes(std::uint32_t bytes) { std::lock_guard g(lock_); bufferBytes_ = bytes; }
    void SetGauge(std::uint8_t byte0, std::uint8_t byte6) { std::lock_guard g(lock_); gauge_ = {byte0, byte6}; }
    void SetSpeedCheck(Bytes answer) { std::lock_guard g(lock_); speedCheck_ = std::move(answer); }
    // The next command with this opcode ends with this sense.
    void QueueSense(std::uint8_t op, std::uint32_t code) { std::lock_guard g(lock_); sense_[op].push_back(code); }
    // Meant for codes the map holds; another code would add an empty page that MODE SENSE then
    // finds.
    Bytes Page(std::uint8_t code) { std::lock_guard g(lock_); return pages_[code]; }

    // Returns copies in sending order, so a result does not change when further commands arrive.
    std::vector<Sent> Commands(std::uint8_t op) const
    {
        std::lock_guard g(lock_);
        std::vector<Sent> out;
        for (const Sent& s : journal_)
            if (s.cdb[0] == op) out.push_back(s);
        return out;
    }
    std::vector<std::uint8_t> Vendor() const
    {
        std::lock_guard g(lock_);
        std::vector<std::uint8_t> ops;
        for (const Sent& s : journal_)
            if (s.cdb[0] >= 0xB3 || s.cdb[0] == 0x15) ops.push_back(s.cdb[0]);
        return ops;
    }
    // Only the journal is emptied; pages, PMA and queued senses stay as set.
    void Clear() { std::lock_guard g(lock_); journal_.clear(); }

    bool Execute(const std::string& key, platform::scsi::Request& request, platform::scsi::Result& result) override
    {
        const std::uint8_t op = request.cdb[0];
        std::unique_lock g(lock_);
        Sent s;
        s.cdb.assign(request.cdb.begin(), request.cdb.begin() + request.cdbLength);
        if (request.direction == platform::scsi::Direction::Out && request.data)
            s.data.assign(request.data, request.data + request.length);
        // Recorded before the sense is looked up, so a refused attempt counts too; the calibration
        // test needs this to see two 0xE1 commands.
        journal_.push_back(s);
        auto queued = sense_.find(op);
        if (queued != sense_.end() && !queued->second.empty()) {
            // Senses leave in the order queued, one per command. The code packs key, ASC and ASCQ:
            // 0x059B01 is key 5, ASC 0x9B, ASCQ 0x01.
            const std::uint32_t code = queued->second.front();
            queued->second.erase(queued->second.begin());
            // Status 2 is CHECK CONDITION. The fixed-format sense has 8 bytes plus the 10
            // announced in byte 7, hence the length of 18.
            result.scsiStatus = 2;
            result.sense[0] = 0x70;
            result.sense[2] = static_cast<std::uint8_t>(code >> 16);
            result.sense[7] = 10;
            result.sense[12] = static_cast<std::uint8_t>(code >> 8);
            result.sense[13] = static_cast<std::uint8_t>(code);
            result.senseLength = 18;
            return true;
        }
        Bytes answer;
        switch (op) {
        case 0x1A: {   // MODE SENSE(6): header, one block descriptor, the page
            auto it = pages_.find(request.cdb[2] & 0x3F);
            // A page not held here leaves the switch and is answered by the base class.
            if (it == pages_.end()) break;
            answer = {0, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0x08, 0x00};
            answer.insert(answer.end(), it->second.begin(), it->second.end());
            // The mode data length does not count its own byte: page 0x31 makes an answer of 16
            // bytes and a length of 15.
            answer[0] = static_cast<std::uint8_t>(answer.size() - 1);
            return Give(request, result, answer);
        }
        case 0x15: {   // MODE SELECT(6): the pages after the header and descriptors
            const std::uint8_t* d = request.data;
            std::size_t at = 4 + (request.length > 3 ? d[3] : 0);
            while (at + 2 <= request.length) {
                // Cut to what was sent, so a page that claims too much is not read past the
                // buffer. The result is at least 2, so the walk moves on each time.
                const std::size_t n = std::min<std::size_t>(d[at + 1] + 2, request.length - at);
                pages_[d[at] & 0x3F] = Bytes(d + at, d + at + n);
                at += n;
            }
            return Give(request, result, {});
        }
        case 0xC4: return Give(request, result, pma_);
        case 0xE6: {
            // Read as signed, so that 0xFFFFFFFF looks up address -1.
            const auto after = static_cast<std::int32_t>(platform::GetBe32(&request.cdb[2]));
            auto it = nwa_.find(after);
            answer.resize(4);
            platform::PutBe32(answer.data(), static_cast<std::uint32_t>(it != nwa_.end() ? it->second : -150));
            return Give(request, result, answer);
        }
        case 0xEF:
            answer.resize(4);
            platform::PutBe24(answer.data() + 1, bufferBytes_);
            return Give(request, result, answer);
        case 0xE0:
            answer.assign(512, 0);
            answer[0] = gauge_.first;
            answer[6] = gauge_.second;
            return Give(request, result, answer);
        case 0xEB: return Give(request, result, speedCheck_);
        // These return no data; tests judge them by their journal entries.
        case 0xE4: case 0xB3: case 0xC2: case 0xE1: case 0xE3: case 0xEC: case 0xCB:
            return Give(request, result, {});
        default: break;
        }
        // The lock covers only this class's state, so it is released before the base class takes
        // over.
        g.unlock();
        return ScsiTestBackend::Execute(key, request, result);
    }

private:
    // Copies no more than the caller's buffer holds and reports the copied count as transferred;
    // an empty answer transfers nothing. The SCSI status is left alone.
    static bool Give(platform::scsi::Request& request, platform::scsi::Result& result, const Bytes& bytes)
    {
        const std::size_t n = std::min<std::size_t>(bytes.size(), request.length);
        if (n && request.data) std::memcpy(request.data, bytes.data(), n);
        result.transferred = static_cast<std::uint32_t>(n);
        return true;
    }

    ScsiTestDevice& device_;
    mutable std::mutex lock_;
    std::vector<Sent> journal_;
    std::map<std::uint8_t, Bytes> pages_;
    Bytes pma_ = Bytes(1200, 0);
    std::map<int, int> nwa_;
    // 630784 bytes, which the tests see as 308 blocks or 616 KB.
    std::uint32_t bufferBytes_ = 308 * 2048;
    std::pair<std::uint8_t, std::uint8_t> gauge_{0, 0};
    Bytes speedCheck_ = Bytes(32, 0);
    std::map<std::uint8_t, std::vector<std::uint32_t>> sense_;
};

// Members are destroyed in reverse order, so the backend registration ends before the backend and
// the device it refers to.
class TeacTest : public ::testing::Test {
protected:
    // The order matters: the device must be on the backend at target 2 before enumeration, and
    // ASPI must be open before RVDrive looks up kTeac.
    void SetUp() override
    {
        device.SetImage(halverd::test::PatternImage(8));
        backend.Add(&device, 2, 0);
        TheSptiDevices().Enumerate(true);
        ASSERT_EQ(AspiOpen(), 0);
        AspiForgetDevices();
        drive = std::make_unique<RVDrive>(kTeac);
        ASSERT_TRUE(drive->Teac) << drive->DriveType;
        // Drops whatever opening the drive sent, so that tests count only their own commands.
        backend.Clear();
    }
    void TearDown() override
    {
        // The drive goes first, while ASPI is still open.
        drive.reset();
        AspiClose();
        AspiForgetDevices();
    }
    RVTeac& Teac() { return *drive->Teac; }

    halverd::test::TestRoots roots;
    platform::ScopedManualClock clock;
    ScsiTestDevice device{"TEAC", "CD-R55S"};
    TeacBackend backend{device};
    platform::scsi::ScopedBackends use{{&backend}};
    std::unique_ptr<RVDrive> drive;
};

} // namespace

TEST_F(TeacTest, TheDriveObjectForwardsToTheVendorBackEnd)
{
    EXPECT_EQ(drive->DriveType, 0x0501);
    EXPECT_EQ(drive->DriveClass, DRIVE_CLASS_VENDOR_CDRD);
    EXPECT_TRUE(drive->IsRecorder());
    EXPECT_TRUE(drive->CanTestWrite());
    EXPECT_TRUE(drive->SupportsSessionAtOnce());
    std::vector<int> speeds;
    ASSERT_TRUE(drive->GetWriteSpeeds(speeds));
    // The rates are KB/s for 1x, 2x and 4x; the read list adds 8x and 12x.
    EXPECT_EQ(speeds, (std::vector<int>{176, 353, 706}));
    ASSERT_TRUE(drive->GetReadSpeeds(speeds));
    EXPECT_EQ(speeds, (std::vector<int>{176, 353, 706, 1411, 2117}));
    std::uint8_t page[32] = {};
    ASSERT_TRUE(drive->GetCapabilities(page, sizeof page));
    EXPECT_EQ(page[0], 0x2A);
    EXPECT_EQ(page[3], 0x05);
    EXPECT_EQ(platform::GetBe16(page + 12), 616);   // 308 blocks of 2048 bytes, in KB
    backend.SetPma({{0x14, 1, 0, 5000}, {0x10, 2, 5150, 9000}});
    // The start travels as BCD time and must come back as the same address, with the 150 frames
    // taken off again.
    EXPECT_EQ(drive->GetTrackStart(2), 5150);
    EXPECT_TRUE(drive->ReadPma(page, sizeof page));
}

TEST_F(TeacTest, RepeatedAndStrayPmaEntriesAreDropped)
{
    // A lengthField of -1 asks SetPma for the true length.
    struct Case { std::vector<PmaEntry> entries; int lengthField; std::vector<int> tracks; };
    const Case cases[] = {
        {{{0x14, 1, 0, 1000}, {0x10, 3, 1150, 2000}, {0x10, 3, 2150, 3000}}, -1, {1, 3}},
        {{{0x14, 0, 0, 1000}, {0x10, 2, 1150, 2000}}, -1, {2}},
        // A length field beyond the answer: the walk ends with the cache.
        {{{0x14, 1, 0, 1000}, {0x14, 1, 0, 1000}}, 0xFFFF, {1}},
    };
    for (const Case& c : cases) {
        backend.SetPma(c.entries, c.lengthField);
        // Without this the PMA kept from the previous case would be checked again.
        Teac().InvalidateCache();
        std::uint8_t pma[1200];
        ASSERT_TRUE(Teac().ReadPma(pma, sizeof pma));
        std::vector<int> tracks;
        // Stops at the announced length or at the end of the array, whichever comes first, and
        // passes over entries with track 0.
        for (int at = 4; at + 10 <= platform::GetBe16(pma) + 2 && at + 10 <= 1200; at += 10)
            if (pma[at + 2]) tracks.push_back(TeacBcd(pma[at + 2]));
        EXPECT_EQ(tracks, c.tracks);
        if (c.lengthField < 0) {
            // The length must shrink with the dropped entries: three entries arrive with 32, two
            // remain and give 22.
            EXPECT_EQ(platform::GetBe16(pma), 2 + 10 * c.tracks.size());
        }
    }
}

TEST_F(TeacTest, SpeedsAreSetThroughTheVendorPage)
{
    struct Case { int asked; int stored; int code; };
    // A small number is a multiple: 4 ends as code 2, the code for 4x. A huge request is held to
    // the fastest speed, code 6.
    for (Case c : {Case{4, 706, 2}, Case{0x7FFFFFFF, 2117, 6}, Case{176, 176, 0}, Case{1411, 1411, 4}}) {
        SCOPED_TRACE(c.asked);
        ASSERT_TRUE(Teac().SetSpeed(c.asked));
        EXPECT_EQ(backend.Page(0x31)[2], c.code);
    }
    EXPECT_EQ(Teac().GetReadSpeed(), 1411);
    // One code serves both directions; after 1411 was set, the write speed stays at 706, the
    // fastest in the write list.
    EXPECT_EQ(Teac().GetWriteSpeed(), 706);
}

TEST_F(TeacTest, TheSpeedCheckReadsOnlyThePairsTheAnswerHolds)
{
    Bytes answer(32, 0);
    // Pairs of code and status start at byte 2, so 32 bytes have room for 15.
    answer[1] = 255;   // more pairs than the answer can hold
    answer[2] = 1;     // code 1 (2x) usable
    answer[4] = 2;
    answer[5] = 1;     // code 2 (4x) refused
    backend.SetSpeedCheck(answer);
    EXPECT_TRUE(Teac().CheckWriteSpeed(353));
    EXPECT_FALSE(Teac().CheckWriteSpeed(706));
    // No usable pair stands for 1058, so it is refused.
    EXPECT_FALSE(Teac().CheckWriteSpeed(1058));
}

TEST_F(TeacTest, PreparingATrackLimitsThePregapAndTheTrack)
{
    drive->SetBlockMode(0x10, 2048);
    backend.Clear();
    ASSERT_TRUE(Teac().PreWrite(2, 20000, 1000));
    const auto limits = backend.Commands(0xB3);
    ASSERT_EQ(limits.size(), 2u);
    // The 150 blocks before the start form the first limit, 20000 - 150 = 19850; the second begins
    // at the start and allows two blocks more than the 1000 asked for.
    EXPECT_EQ(platform::GetBe32(&limits[0].cdb[2]), 19850u);
    EXPECT_EQ(platform::GetBe32(&limits[0].cdb[6]), 150u);
    EXPECT_EQ(platform::GetBe32(&limits[1].cdb[2]), 20000u);
    EXPECT_EQ(platform::GetBe32(&limits[1].cdb[6]), 1002u);
    const auto records = backend.Commands(0xC2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].data, (Bytes{1, 0x41, 0x02, 0}));
    EXPECT_EQ(records[1].data, (Bytes{0, 0x41, 0x02, 1}));
    EXPECT_EQ(backend.Commands(0xE4).size(), 1u);
}

TEST_F(TeacTest, TheLayoutOfAWriteIsSentAsRecordsAndATable)
{
    RVWItems items;
    items.Count = 2;
    items.Items[0] = {1, 0x10, 0, 3000};
    items.Items[1] = {2, 0x08, 3150, 6000};
    ASSERT_TRUE(drive->SendCueSheet(&items));
    const auto sent = backend.Commands(0xC2);
    // The table goes last, after four records for the two tracks.
    ASSERT_EQ(sent.size(), 5u);
    const Bytes& table = sent.back().data;
    ASSERT_EQ(table.size(), 3u + 5 * (2 + 3));
    // A row is control, track and BCD time. Address 0 is 00:02:00; track 2 at 3150 is frame 3300,
    // which is 00:44:00. The item of mode 0x10 gets control 0x41, that of 0x08 gets 0x01.
    EXPECT_EQ(Bytes(table.begin() + 3, table.begin() + 8), (Bytes{0x41, 0x01, 0x00, 0x02, 0x00}));
    EXPECT_EQ(Bytes(table.begin() + 8, table.begin() + 13), (Bytes{0x01, 0x02, 0x00, 0x44, 0x00}));
    EXPECT_EQ(table[13 + 1], 0xA0);
    EXPECT_EQ(table[18 + 1], 0xA1);
    EXPECT_EQ(table[23 + 1], 0xA2);
    // Lead-out at 3150 + 150 + 6000 frames: 2:04:00.
    EXPECT_EQ(Bytes(table.begin() + 25, table.begin() + 28), (Bytes{0x02, 0x04, 0x00}));
}

TEST_F(TeacTest, ATestWriteNeitherFixatesNorFreezes)
{
    drive->TestWrite = 1;
    backend.Clear();
    // Both steps still report success, so a caller need not treat a test write apart.
    EXPECT_TRUE(Teac().FixateTrack());
    EXPECT_TRUE(Teac().Freeze(true));
    EXPECT_TRUE(backend.Commands(0xE1).empty());
    EXPECT_TRUE(backend.Commands(0xE3).empty());
}

TEST_F(TeacTest, ACalibrationRequestIsAnsweredAndTheStepTriedAgain)
{
    drive->TestWrite = 0;
    // Only the first 0xE1 is refused; the second finds the queue empty and passes.
    backend.QueueSense(0xE1, 0x059B01);
    EXPECT_TRUE(Teac().FixateTrack());
    EXPECT_EQ(backend.Commands(0xE1).size(), 2u);
    const auto calibrations = backend.Commands(0xEC);
    ASSERT_EQ(calibrations.size(), 2u);
    EXPECT_EQ(calibrations[0].cdb[1] & 1, 1);
    EXPECT_EQ(calibrations[1].cdb[1] & 1, 0);
    EXPECT_EQ(drive->Calibrated, 1);
    // A fourth try would find the queue empty and succeed, so the failure shows that Freeze gives
    // up after three.
    for (int i = 0; i < 3; ++i) backend.QueueSense(0xE3, 0x030C00);
    EXPECT_FALSE(Teac().Freeze(false));
    EXPECT_EQ(backend.Commands(0xE3).size(), 3u);
}

TEST_F(TeacTest, ClosingASessionWritesTheTableOfItsOpenTracks)
{
    // The disc's TOC holds track 1; the PMA has tracks 1 to 3.
    backend.SetPma({{0x14, 1, 0, 7}, {0x10, 2, 157, 2000}, {0x10, 3, 2150, 4000}});
    drive->CloseDisc = 1;
    drive->TestWrite = 0;
    backend.Clear();
    ASSERT_TRUE(drive->CloseSession());
    const auto tables = backend.Commands(0xC2);
    ASSERT_EQ(tables.size(), 1u);
    const Bytes& t = tables[0].data;
    // Three header bytes, then five rows of five: tracks 2 and 3 and the points A0, A1 and A2.
    // Track 1 is left out because the TOC already has it.
    ASSERT_EQ(t.size(), 3u + 5 * (2 + 3));
    // The PMA's control byte 0x10 appears here with its halves swapped.
    EXPECT_EQ(t[3], 0x01);
    EXPECT_EQ(t[4], 0x02);
    EXPECT_EQ(t[8 + 1], 0x03);
    // A0 names the first track of the new session, A1 the last.
    EXPECT_EQ(Bytes(t.begin() + 13, t.begin() + 16), (Bytes{0x01, 0xA0, 0x02}));
    EXPECT_EQ(Bytes(t.begin() + 18, t.begin() + 21), (Bytes{0x01, 0xA1, 0x03}));
    const auto freezes = backend.Commands(0xE3);
    ASSERT_EQ(freezes.size(), 1u);
    EXPECT_EQ(freezes[0].cdb[5], 0x80);

    backend.SetPma({{0x14, 1, 0, 7}});
    Teac().InvalidateCache();
    backend.Clear();
    // With nothing but track 1 in the PMA no track is open, so closing succeeds without sending a
    // table or a freeze.
    EXPECT_TRUE(drive->CloseSession());
    EXPECT_TRUE(backend.Commands(0xC2).empty());
    EXPECT_TRUE(backend.Commands(0xE3).empty());
}

TEST_F(TeacTest, TheBufferIsMeasuredInBlocksAndItsFillInPercent)
{
    EXPECT_EQ(Teac().GetBufferSize(), 308);
    // Percentages are cut, not rounded: 200 of 308 is 64. With byte 0 at 52, which is 308 - 256,
    // the count 40 means 296 blocks, or 96 percent. A count of 10 without that mark gives -1, not
    // 3.
    struct Case { std::uint8_t byte0; std::uint8_t byte6; int percent; };
    // Byte 6 counts the blocks held modulo 256; byte 0 equal to the size less 256
    // tells that the count wrapped.
    for (Case c : {Case{0, 200, 64}, Case{52, 40, 96}, Case{0, 10, -1}}) {
        backend.SetGauge(c.byte0, c.byte6);
        EXPECT_EQ(drive->GetBufferGauge(), c.percent) << int(c.byte0) << " " << int(c.byte6);
    }
}

TEST_F(TeacTest, TheNextWritableAddressIsAskedOnceWhileTheDiscStaysReady)
{
    backend.SetNextWritable(5000, 5152);
    EXPECT_EQ(Teac().GetNextWritableAddressAt(5000), 5152);
    EXPECT_EQ(Teac().GetNextWritableAddressAt(5000), 5152);
    // The second call was answered from the kept value.
    EXPECT_EQ(backend.Commands(0xE6).size(), 1u);
    EXPECT_EQ(platform::GetBe32(&backend.Commands(0xE6)[0].cdb[6]), 337500u);
    // Moves the manual clock far enough for the kept answer to expire, so the next call asks the
    // device again.
    clock->Advance(4001);
    EXPECT_EQ(Teac().GetNextWritableAddressAt(5000), 5152);
    EXPECT_EQ(backend.Commands(0xE6).size(), 2u);
    // No entry exists for -1, so the device's -150 comes through unchanged as the result.
    EXPECT_EQ(Teac().GetNextWritableAddressAt(-1), -150);
    EXPECT_EQ(platform::GetBe32(&backend.Commands(0xE6).back().cdb[6]), 0xFFFFFFFFu);
}
