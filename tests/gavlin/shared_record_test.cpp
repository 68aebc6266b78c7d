// A program's drive record in its shared memory, as the 9x adapter keeps it: the
// drive works on those bytes from the attach to the detach, holds them meanwhile,
// and lets go only after the detach. The adapter runs in the test process here; the
// test plays the program.
#include "gavlin_fixture.h"

#include "driver/drive_fixture.h"
#include "platform/byteorder.h"
#include "platform/clock.h"
#include "program_block.h"
#include "platform/scsi_wire.h"
#include "platform/sharedmem.h"

namespace {

using namespace gavlintest;
namespace wire = platform::scsi::wire;

constexpr std::size_t kStatus = 292;
constexpr std::size_t kLastReadAddress = 616;
constexpr std::size_t kWatchBegin = 620;

class SharedRecordTest : public GavlinFrameTest {
protected:
    void SetUp() override
    {
        Start();
        folder = drivetest::Win(drivetest::MakeDataDisc(roots.scratch() + "/Alpha", 40));
    }
    // 0xE9 or 0xE8 on drive 1 from the program's block itself.
    Answer FromBlock(const std::vector<std::uint8_t>& cdb, std::uint8_t* record)
    {
        return Send(cdb, VDriveInfo::Size, 0, 1, record);
    }
    // Lets the loaded disc become ready and takes the unit attention.
    void Settle()
    {
        clock->Advance(2500);
        Send({0, 0, 0, 0, 0, 0}, 0, 0, 1);
    }
    Answer Read10(std::int32_t block, int count)
    {
        return Send({0x28, 0, 0, 0, 0, static_cast<std::uint8_t>(block), 0, 0, static_cast<std::uint8_t>(count), 0},
                    static_cast<std::size_t>(count) * 2048, 0, 1);
    }

    platform::ScopedManualClock clock;
    std::string folder;
};

TEST_F(SharedRecordTest, TheDriveKeepsItsRecordInTheProgramsBlockUntilTheDetach)
{
    ProgramBlock block("KavrinVirtualDriveInformation1");
    ASSERT_EQ(FromBlock(E9Cdb, block.Set(0x08)).srbStatus, driver::SRB_STATUS_SUCCESS);
    ASSERT_EQ(FromBlock(E9Cdb, block.Set(0x02, folder)).srbStatus, driver::SRB_STATUS_SUCCESS);
    EXPECT_TRUE(block.Status() & VDriveInfo::STATUS_LOADED);
    Settle();

    // The program's own field stays as it wrote it while the drive writes the others.
    platform::PutLe32(block.Record() + kWatchBegin, 4);
    platform::PutLe16(block.Record() + kStatus, static_cast<std::uint16_t>(block.Status() & ~0x0010));
    ASSERT_EQ(Read10(4, 6).srbStatus, driver::SRB_STATUS_SUCCESS);
    EXPECT_EQ(block.LastRead(), 9) << "no read command was needed to see it";
    EXPECT_TRUE(block.Status() & VDriveInfo::STATUS_READ_ACTIVITY);
    EXPECT_EQ(platform::GetLeI32(block.Record() + kWatchBegin), 4);
    EXPECT_NE(platform::GetLe32(block.Record() + 628), 0u) << "the read began at the watched block";

    // A read of the record through the block itself leaves the requests in place.
    platform::PutLe16(block.Record() + kStatus, static_cast<std::uint16_t>(block.Status() | 0x0004));
    ASSERT_EQ(FromBlock(E8Cdb, block.Set(0)).srbStatus, driver::SRB_STATUS_SUCCESS);
    EXPECT_TRUE(block.Status() & 0x0004);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.Record()) + 32), folder);

    // After the detach the drive works on its own record again: the block stays as left.
    ASSERT_EQ(FromBlock(E9Cdb, block.Set(0)).srbStatus, driver::SRB_STATUS_SUCCESS);
    platform::PutLe32(block.Record() + kLastReadAddress, -7);
    ASSERT_EQ(Read10(20, 2).srbStatus, driver::SRB_STATUS_SUCCESS);
    EXPECT_EQ(block.LastRead(), -7);
    VDriveInfo own = ReadRecord(1);
    EXPECT_EQ(own.LastReadAddress, 21);
    EXPECT_EQ(own.WatchBegin, 4) << "the detach took the live record over";
    EXPECT_TRUE(own.Status & VDriveInfo::STATUS_LOADED);
}

TEST_F(SharedRecordTest, AProgramThatDiesAttachedLeavesTheDriveMemoryItStillHolds)
{
    const std::string name = "KavrinVirtualDriveInformation1";
    {
        ProgramBlock block(name);
        ASSERT_EQ(FromBlock(E9Cdb, block.Set(0x08)).srbStatus, driver::SRB_STATUS_SUCCESS);
        ASSERT_EQ(FromBlock(E9Cdb, block.Set(0x02, folder)).srbStatus, driver::SRB_STATUS_SUCCESS);
        // Gone without a detach: its view and handle closed, as at a process's end.
    }
    Settle();
    ASSERT_EQ(Read10(10, 3).srbStatus, driver::SRB_STATUS_SUCCESS);
    // The block is still there: the drive holds it, and wrote into it.
    {
        ASSERT_TRUE(ProgramBlock::Exists(name)) << "the memory went while the drive still held it";
        ProgramBlock again(name);
        EXPECT_EQ(again.LastRead(), 12);
    }

    // Another program detaches the drive from a record of its own: the drive lets go,
    // and with it the last user of the memory.
    ASSERT_EQ(WriteRecord(1, Record(0)).srbStatus, driver::SRB_STATUS_SUCCESS);
    EXPECT_FALSE(ProgramBlock::Exists(name));
    ASSERT_EQ(Read10(10, 3).srbStatus, driver::SRB_STATUS_SUCCESS);
    EXPECT_TRUE(ReadRecord(1).Status & VDriveInfo::STATUS_LOADED);
}

TEST_F(SharedRecordTest, AnotherBlockTakesOverAndPrivateRecordsAreCopied)
{
    ProgramBlock first("KavrinVirtualDriveInformation1");
    ProgramBlock second("KavrinVirtualDriveInformation9");
    ASSERT_EQ(FromBlock(E9Cdb, first.Set(0x08)).srbStatus, driver::SRB_STATUS_SUCCESS);
    ASSERT_EQ(FromBlock(E9Cdb, second.Set(0x02, folder)).srbStatus, driver::SRB_STATUS_SUCCESS);
    EXPECT_TRUE(second.Status() & VDriveInfo::STATUS_LOADED);
    EXPECT_FALSE(first.Status() & VDriveInfo::STATUS_LOADED) << "the first block is no longer live";
    // A record of the program's own memory is copied into the live block.
    ASSERT_EQ(WriteRecord(1, Record(0x10, [](VDriveInfo& i) {
                  i.DriveCount = 3;
                  i.WatchEnd = 77;
              })).srbStatus,
              driver::SRB_STATUS_SUCCESS);
    EXPECT_EQ(platform::GetLeI32(second.Record() + 624), 77);
}

TEST(SharedMemoryPlace, AddressesAreFoundInNamedViewsOnly)
{
    halverd::test::TestRoots roots;
    ProgramBlock a("Block A");
    std::string name;
    std::uint64_t offset = 0;
    ASSERT_TRUE(platform::FindSharedAddress(a.Record(), 1024, name, offset));
    EXPECT_EQ(name, "Block A");
    EXPECT_EQ(offset, 4u);
    EXPECT_FALSE(platform::FindSharedAddress(a.Record(), 1025, name, offset)) << "runs past the view";
    EXPECT_FALSE(platform::FindSharedAddress(a.Record() + 1024, 1, name, offset));
    std::vector<std::uint8_t> heap(64);
    EXPECT_FALSE(platform::FindSharedAddress(heap.data(), 1, name, offset));
    ProgramBlock unnamed("");
    EXPECT_FALSE(platform::FindSharedAddress(unnamed.Record(), 1, name, offset));

    auto hold = platform::SharedMemoryHold::Open("Block A", 4, 1024);
    ASSERT_NE(hold, nullptr);
    EXPECT_TRUE(platform::SameSharedAddress(hold->Data(), a.Record()));
    EXPECT_FALSE(platform::SameSharedAddress(hold->Data() + 1, a.Record()));
    hold->Data()[0] = 0x42;
    EXPECT_EQ(a.Record()[0], 0x42);
    EXPECT_EQ(platform::SharedMemoryHold::Open("Block A", 8, 1024), nullptr) << "shorter than asked";
    EXPECT_EQ(platform::SharedMemoryHold::Open("No such block", 0, 1), nullptr);
}

TEST(SharedMemoryPlace, ExecuteRequestsNameTheirBlockAndStayReadableWithout)
{
    wire::ExecuteRequest q;
    q.cdbLength = 12;
    q.cdb[0] = 0xE9;
    q.data.assign(1024, 7);
    q.sharedName = "KavrinVirtualDriveInformation2";
    q.sharedOffset = 0x100000004ull;
    auto bytes = wire::EncodeExecuteRequest(q);
    std::vector<std::uint8_t> body(bytes.begin() + wire::kHeaderSize, bytes.end());
    wire::ExecuteRequest back;
    ASSERT_TRUE(wire::DecodeExecuteRequest(body, back));
    EXPECT_EQ(back.data, q.data);
    EXPECT_EQ(back.sharedName, q.sharedName);
    EXPECT_EQ(back.sharedOffset, q.sharedOffset);

    q.sharedName.clear();
    bytes = wire::EncodeExecuteRequest(q);
    std::vector<std::uint8_t> plain(bytes.begin() + wire::kHeaderSize, bytes.end());
    ASSERT_TRUE(wire::DecodeExecuteRequest(plain, back));
    EXPECT_EQ(back.sharedName, "");
    EXPECT_EQ(plain.size(), body.size() - 2 - 30 - 8);

    auto cut = body;
    cut.pop_back();
    EXPECT_FALSE(wire::DecodeExecuteRequest(cut, back));
    auto noName = plain;
    noName.insert(noName.end(), {0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_FALSE(wire::DecodeExecuteRequest(noName, back));
    auto longer = body;
    longer.push_back(0);
    EXPECT_FALSE(wire::DecodeExecuteRequest(longer, back));
}

} // namespace
