// The disc queries, recording commands and the drive information record as the
// programs reach them: requests made from command block bytes through the port.
#include "firm_fixture.h"
#include "platform/byteorder.h"
#include "query_fixture.h"


using namespace driver;
using namespace drivetest;

namespace {

class QueryPortTest : public FirmTest {
protected:
    // A 12-byte vendor request carrying one record.
    ScsiRequest Record(std::uint8_t opcode, std::uint16_t mode, const std::string& path = {})
    {
        // The request carries the record out and brings the answer back in the same buffer, so
        // callers read the result from the returned request's Data. An empty path leaves the
        // record without a folder, which mode 0x02 of 0xE9 takes as an eject.
        VDriveInfo info;
        info.Mode = mode;
        info.SetPath(path);
        ScsiRequest r({opcode, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x00, 0, 0}, VDriveInfo::Size);
        info.Write(r.Data.data());
        return Run(r);
    }
};

// Reads four bytes from at on without a range check; the buffer must reach at + 4.
std::uint32_t Be32(const std::vector<std::uint8_t>& d, std::size_t at) { return platform::GetBe32(d.data() + at); }

TEST_F(QueryPortTest, AnXorrisoImageMountedThroughTheRecordAnswersTocAndCapacity)
{
    std::filesystem::create_directories(dir + "/src");
    WriteBytes(dir + "/src/data.bin", BlockData(5, 700000));
    ASSERT_TRUE(RunCommand("xorriso -as mkisofs -quiet -V PORT -o '" + dir + "/img.iso' '" + dir + "/src' 2>/dev/null"));
    std::uint64_t size = std::filesystem::file_size(dir + "/img.iso");
    std::int32_t blocks = static_cast<std::int32_t>(size / 2048);
    MirelHeader h = Layout(DISC_CLOSED | DISC_AT_ONCE, {{TRACK_MODE1, 1, 0, blocks}});
    // The track's blocks lie in a file of their own, so the alternate record naming the image
    // follows the header in place of block data.
    h.Tracks[0].Storage = STORAGE_ALT_FILE;
    Bytes alt(VDAltRecord::Size);
    VDAltRecord(Win(dir + "/img.iso")).Write(alt.data());
    WriteDisc(dir + "/Iso", h, alt);

    ASSERT_EQ(Record(0xE9, 0x02, Win(dir + "/Iso")).SrbStatus, SRB_STATUS_SUCCESS);
    ScsiRequest info = Record(0xE8, 0);
    ASSERT_EQ(info.SrbStatus, SRB_STATUS_SUCCESS);
    VDriveInfo got;
    got.Read(info.Data.data());
    EXPECT_EQ(got.GetPath(), Win(dir + "/Iso"));
    EXPECT_EQ(got.Status & VDriveInfo::STATUS_LOADED, VDriveInfo::STATUS_LOADED);

    // Becoming ready, then the medium change once.
    EXPECT_EQ(Run({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 804).SenseCode(), SENSE_BECOMING_READY);
    clock->Advance(2000);
    // This command uses up the one medium change report; without it the capacity query below would
    // get that sense instead of an answer.
    EXPECT_EQ(Run({0x00, 0, 0, 0, 0, 0}).SenseCode(), SENSE_MEDIUM_CHANGED);

    ScsiRequest cap = Run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    ASSERT_EQ(cap.SrbStatus, SRB_STATUS_SUCCESS);
    // READ CAPACITY gives the last block's address, hence the + 1 before multiplying by the block
    // length. The cast keeps the product in 64 bits.
    EXPECT_EQ((static_cast<std::uint64_t>(Be32(cap.Data, 0)) + 1) * Be32(cap.Data, 4), size);
    ScsiRequest toc = Run({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 804);
    ASSERT_EQ(toc.SrbStatus, SRB_STATUS_SUCCESS);
    // One track and the lead-out make 4 + 2 * 8 = 20 bytes, and the length leaves out its own two.
    // The lead-out's address is at 4 + 8 + 4 = 16.
    EXPECT_EQ(toc.Data[1], 18);
    EXPECT_EQ(Be32(toc.Data, 16), static_cast<std::uint32_t>(blocks));
    EXPECT_EQ(toc.Data[20], 0);   // the rest of the buffer as it came

    // Eject through the record: the drive is empty again.
    ASSERT_EQ(Record(0xE9, 0x02).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8).SenseCode(), SENSE_NO_MEDIUM);
}

TEST_F(QueryPortTest, WhileWritingTheTocIsRefusedButTrackAndBufferQueriesAnswer)
{
    ASSERT_TRUE(port.LoadDisc(MakeDataDisc(dir + "/Disc", 10)));
    VDrive* drive = port.Drive();
    // A set wTrack is what makes the drive count as writing; no write command is needed.
    drive->wTrack = &drive->Disc.Tracks[0];
    ScsiRequest toc = Run({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 804);
    EXPECT_EQ(toc.SrbStatus, SRB_STATUS_ERROR);
    // The refusal itself carried no sense, so it is fetched here, before another command clears
    // it.
    EXPECT_EQ(Run({0x03, 0, 0, 0, 18, 0}, 18).Data[12], 0x2E);
    ScsiRequest track = Run({0x52, 1, 0, 0, 0, 1, 0, 0, 28, 0}, 28);
    EXPECT_EQ(track.SrbStatus, SRB_STATUS_SUCCESS);
    // Bytes 24 to 27 hold the track size, the 10 blocks of the disc.
    EXPECT_EQ(Be32(track.Data, 24), 10u);
    ScsiRequest buffer = Run({0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12);
    EXPECT_EQ(buffer.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(buffer.Data[7], 0x7A);
    EXPECT_EQ(Record(0xE8, 0).SrbStatus, SRB_STATUS_SUCCESS);
    drive->wTrack = nullptr;
}

TEST_F(QueryPortTest, RefusalsCarryTheirSenseAsSgDecodeSenseReadsIt)
{
    ASSERT_TRUE(port.LoadDisc(MakeDataDisc(dir + "/Disc", 10)));
    // Asks for track 9 on a disc with a single track.
    ScsiRequest track = Run({0x52, 1, 0, 0, 0, 9, 0, 0, 28, 0}, 28);
    EXPECT_EQ(track.SrbStatus, SRB_STATUS_ERROR | SRB_STATUS_AUTOSENSE_VALID);
    EXPECT_EQ(track.ScsiStatus, 5);
    std::string decoded = CommandOutput("sg_decode_sense " + HexText(track.Sense.data(), track.Sense.size()));
    EXPECT_NE(decoded.find("Illegal Request"), std::string::npos) << decoded;
    // The 0x10 is the fixed byte 6 of the sense data, which the tool reads as the low end of the
    // information field in bytes 3 to 6.
    EXPECT_NE(decoded.find("Info fld=0x10"), std::string::npos) << decoded;

    ScsiRequest close = Run({0x5B, 0, 3, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(close.SenseCode(), SENSE_ILLEGAL_MODE);
    decoded = CommandOutput("sg_decode_sense " + HexText(close.Sense.data(), close.Sense.size()));
    EXPECT_NE(decoded.find("Illegal mode for this track"), std::string::npos) << decoded;
    // A closed disc takes no more blocks.
    ScsiRequest write = Run({0x2A, 0, 0, 0, 0, 10, 0, 0, 1, 0}, 2048);
    // Block 10 is the first one behind the disc's blocks 0 to 9.
    EXPECT_EQ(write.SenseCode(), SENSE_ILLEGAL_MODE);
    ScsiRequest bad = Record(0xE9, 0x20);
    // Mode 0x20 is refused with key 5 and additional code 26 01, a parameter that is not
    // supported.
    EXPECT_EQ(bad.SenseCode(), 0x052601);
}

} // namespace
