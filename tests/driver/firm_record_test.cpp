#include "query_fixture.h"

#include "platform/byteorder.h"


using namespace driver;
using namespace drivetest;

namespace {

class RecordTest : public QueryTest {
protected:
    void SetUp() override { Mount(drive, "Disc", Layout(0, {{TRACK_MODE1, 1, 0, 1000}})); }
    VDrive drive{0};
};

TEST_F(RecordTest, WriteDecodesItsBlockAndCountAndReachesTheRecorder)
{
    // Nothing to write: done without the recorder.
    Answer none = Call(drive, Write, {0x2A, 0, 0, 0, 0, 5, 0, 0, 0, 0}, 2048);
    EXPECT_EQ(none.status, SRB_STATUS_SUCCESS);
    EXPECT_EQ(none.sense, 0);
    // The recorder refuses a write away from the next writable address, and its
    // reason stays the command's.
    for (auto cdb : {std::initializer_list<std::uint8_t>{0x2A, 0, 0, 0, 0x03, 0xE8, 0, 0, 1, 0},
                     std::initializer_list<std::uint8_t>{0xAA, 0, 0, 0, 0x03, 0xE8, 0, 0, 0, 1, 0, 0}}) {
        Answer a = Call(drive, Write, cdb, 2048);
        EXPECT_EQ(a.status, SRB_STATUS_ERROR);
        EXPECT_EQ(a.sense, 0x052100);
        EXPECT_EQ(a.scsiStatus, 5);
    }
    VDrive empty(1);
    Answer notReady = Call(empty, Write, {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 2048);
    EXPECT_EQ(notReady.status, SRB_STATUS_ERROR);
    EXPECT_EQ(notReady.sense, SENSE_NO_MEDIUM);
}

TEST_F(RecordTest, BlankWithoutADiscSaysThatThereIsNone)
{
    VDrive empty(1);
    Answer a = Call(empty, Blank, {0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
    EXPECT_EQ(a.status, SRB_STATUS_ERROR);
    EXPECT_EQ(a.sense, SENSE_NO_MEDIUM);
}

TEST_F(RecordTest, WriteWithTheTopCountBitWritesTheHeaderFile)
{
    std::string qmr = dir + "/Disc/DISCINFO.QMR";
    std::string before = halverd::test::ReadFile(qmr);
    Bytes bytes(16, 0x5A);
    // The block field is the byte offset; the data buffer is what is written.
    Answer a = Call(drive, Write, {0x2A, 0, 0, 0, 0x10, 0x08, 0, 0x80, 0x01, 0}, bytes.size(), bytes);
    EXPECT_EQ(a.status, SRB_STATUS_SUCCESS);
    std::string after = halverd::test::ReadFile(qmr);
    ASSERT_EQ(after.size(), 0x1008u + 16);
    EXPECT_EQ(after.substr(0x1008, 16), std::string(16, '\x5A'));
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_TRUE(drive.Info->Status & VDriveInfo::STATUS_WRITE_ACTIVITY);
    // The disc is still read as before.
    Answer toc = Call(drive, ReadToc, {0x43, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12);
    EXPECT_EQ(toc.status, SRB_STATUS_SUCCESS);

    // Offset 0: the manager's direct update of the header itself.
    MirelHeader h = Layout(DISC_CLOSED, {{TRACK_MODE1, 1, 0, 1000}});
    h.SetDiscName("Renamed");
    Bytes image = h.Bytes();
    Answer header = Call(drive, Write, {0x2A, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0}, image.size(), image);
    EXPECT_EQ(header.status, SRB_STATUS_SUCCESS);
    MirelHeader stored;
    ASSERT_TRUE(stored.Load(dir + "/Disc"));
    EXPECT_EQ(stored.DiscName(), "Renamed");
}

TEST_F(RecordTest, CloseTrackSessionByFunction)
{
    struct Case { std::uint8_t function; std::int32_t sense; };
    // Nothing written: no track to close, no open session; both without sense.
    for (Case c : {Case{1, 0}, Case{2, 0}, Case{3, 0x056400}, Case{0, 0x056400}}) {
        SCOPED_TRACE(c.function);
        Answer a = Call(drive, CloseTrackSession, {0x5B, 0, c.function, 0, 0, 3, 0, 0, 0, 0}, 0);
        EXPECT_EQ(a.status, SRB_STATUS_ERROR);
        EXPECT_EQ(a.sense, c.sense);
    }
}

TEST_F(RecordTest, AtOnceCommandsOutsideSessionAtOnceAreRefused)
{
    struct Case { const char* name; Handler handler; std::initializer_list<std::uint8_t> cdb; std::size_t size; std::int32_t sense; };
    const Case cases[] = {
        {"cue sheet", SendCueSheet, {0x5D, 0, 0, 0, 0, 0, 0, 0, 32, 0}, 32, 0x052C00},
        {"reserve", ReserveTrack, {0x53, 0, 0, 0, 0, 0, 0, 0x10, 0, 0}, 0, 0x052C00},
        {"synchronize without a write run", SynchronizeCache, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer a = Call(drive, c.handler, c.cdb, c.size);
        EXPECT_EQ(a.status, SRB_STATUS_ERROR);
        EXPECT_EQ(a.sense, c.sense);
    }
    // A cue sheet longer than the data that came with it is cut to that data.
    Answer longSheet = Call(drive, SendCueSheet, {0x5D, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, 16);
    EXPECT_EQ(longSheet.status, SRB_STATUS_ERROR);

    Answer opc = Call(drive, SendOpcInformation, {0x54, 1}, 0);
    EXPECT_EQ(opc.status, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive.Srb, nullptr);
}

TEST_F(RecordTest, BufferCapacityIsFixedAndCutToTheTransferLength)
{
    Answer eight = Call(drive, ReadBufferCapacity, {0x5C, 0, 0, 0, 0, 0, 0, 0, 8, 0}, 8);
    EXPECT_EQ(eight.data, (Bytes{0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x12, 0x7A}));
    Answer whole = Call(drive, ReadBufferCapacity, {0x5C, 0, 0, 0, 0, 0, 0, 0, 16, 0}, 16);
    EXPECT_EQ(whole.Slice(0, 12), (Bytes{0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x12, 0x7A, 0x00, 0xE0, 0x70, 0x72}));
    EXPECT_EQ(whole.data[12], Untouched);
    // Without a disc as well.
    VDrive empty(1);
    EXPECT_EQ(Call(empty, ReadBufferCapacity, {0x5C}, 12).status, SRB_STATUS_SUCCESS);
}

TEST_F(RecordTest, DriveInformationCommandsNeedAWholeRecord)
{
    VDriveInfo info;
    Bytes record(VDriveInfo::Size);
    info.Write(record.data());
    for (Handler h : {Handler(ReadDriveInfo), Handler(WriteDriveInfo)}) {
        Bytes shortRecord(record.begin(), record.begin() + 512);
        Answer a = Call(drive, h, {0xE8, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0}, shortRecord.size(), shortRecord);
        EXPECT_EQ(a.status, SRB_STATUS_ERROR);
        EXPECT_EQ(a.sense, SENSE_INVALID_FIELD);
        EXPECT_EQ(a.data, shortRecord);
    }
    Answer read = Call(drive, ReadDriveInfo, {0xE8, 0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0, 0}, record.size(), record);
    EXPECT_EQ(read.status, SRB_STATUS_SUCCESS);
    VDriveInfo got;
    got.Read(read.data.data());
    EXPECT_EQ(got.Status & VDriveInfo::STATUS_LOADED, VDriveInfo::STATUS_LOADED);
    // A record of the wrong version: the write sets its own sense.
    platform::PutLe16(record.data() + 2, 27);
    Answer bad = Call(drive, WriteDriveInfo, {0xE9, 0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0, 0}, record.size(), record);
    EXPECT_EQ(bad.status, SRB_STATUS_ERROR);
    EXPECT_EQ(bad.sense, 0x052600);
}

} // namespace
