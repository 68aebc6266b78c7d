/*
 * Exercises a virtual drive object through loading, readiness, raw reads, header write-back and
 * sense reporting, against disc folders written to a scratch directory. A test typically writes a
 * folder, turns its path into a Windows one with Win, loads it and then checks both the return
 * value and SenseCode. Time comes from the fixture's clock and moves when a test advances it, so
 * delays are exact. SenseCode keeps its last value, which is why several tests zero it before the
 * call they want to judge.
 */
#include "drive_fixture.h"

#include <sys/stat.h>

using namespace driver;
using namespace drivetest;

namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class LoadTest : public DriveTest {};

TEST_F(LoadTest, ReadinessSequenceAfterLoadAndReset)
{
    // Nothing moves the clock between the load and the first step, so the delays below count from
    // the load itself.
    VDrive drive(0);
    // A new drive reports nothing loaded before its power-on attention.
    EXPECT_FALSE(drive.IsReady());
    EXPECT_EQ(drive.SenseCode, SENSE_NO_MEDIUM);

    ASSERT_TRUE(drive.Load(Win(MakeDataDisc(dir + "/Data")).c_str()));
    EXPECT_TRUE(drive.Info->Status & VDriveInfo::STATUS_LOADED);
    struct Step { std::uint64_t advance; bool ready; std::int32_t sense; };
    // The advances add up: 0 and 1999 ms after the load are still too early, and the one further
    // millisecond reaches 2000. The first query from then on fails once with the medium change,
    // and the next one succeeds without any more time passing.
    const Step steps[] = {
        {0, false, SENSE_BECOMING_READY},
        {1999, false, SENSE_BECOMING_READY},
        {1, false, SENSE_MEDIUM_CHANGED},
        {0, true, 0},
        {5000, true, 0},
    };
    for (const Step& s : steps) {
        clock->Advance(s.advance);
        // Cleared on each pass so that a ready drive shows 0 and not the sense left by the step
        // before.
        drive.SenseCode = 0;
        EXPECT_EQ(drive.IsReady(), s.ready);
        EXPECT_EQ(drive.SenseCode, s.sense);
    }
    // A reset is reported by one failed query only. The disc stays loaded and there is no second
    // 2000 ms wait, since the clock stands still here and the next query already succeeds.
    drive.Reset();
    drive.SenseCode = 0;
    EXPECT_FALSE(drive.IsReady());
    EXPECT_EQ(drive.SenseCode, SENSE_POWER_ON_RESET);
    drive.SenseCode = 0;
    EXPECT_TRUE(drive.IsReady());

    EXPECT_TRUE(drive.Unload());
    EXPECT_FALSE(drive.Info->Status & VDriveInfo::STATUS_LOADED);
    EXPECT_FALSE(drive.IsReady());
    EXPECT_EQ(drive.SenseCode, SENSE_NO_MEDIUM);
}

TEST_F(LoadTest, HeaderLookupAndRefusals)
{
    MakeDataDisc(dir + "/OnlyQms", 4, DISCINFO_QMS);
    MakeDataDisc(dir + "/Both", 4);
    // Both header names sit in one folder with different block counts, 4 and 9, so the count read
    // back tells which file was used.
    MakeDataDisc(dir + "/Both", 9, DISCINFO_QMS);
    std::filesystem::create_directories(dir + "/Empty");
    // Larger than a whole header, so the content and not the size must cause the refusal.
    WriteBytes(dir + "/Foreign/DISCINFO.QMR", Bytes(8192, 0x41));
    // A valid header in which only bytes 4 to 11 are replaced, so nothing but the magic can
    // explain the failure.
    Bytes oldMagic = DataHeader("Old", 1).Bytes();
    std::memcpy(oldMagic.data() + 4, "RVMIREL ", 8);
    WriteBytes(dir + "/OldMagic/DISCINFO.QMR", oldMagic);
    Bytes shortHeader = DataHeader("S", 1).Bytes();
    // 96 bytes short of the 4096 that a header takes.
    shortHeader.resize(4000);
    WriteBytes(dir + "/Short/DISCINFO.QMR", shortHeader);

    // In header, an empty string demands an empty InfoFile, while nullptr leaves InfoFile
    // unchecked for that case.
    struct Case { const char* folder; bool loaded; std::int32_t sense; int blocks; const char* header; };
    const Case cases[] = {
        {"OnlyQms", true, 0, 4, "DISCINFO.QMS"},
        {"Both", true, 0, 4, "DISCINFO.QMR"},
        {"Empty", false, SENSE_NO_MEDIUM_NOT_FOUND, 0, ""},
        {"Missing", false, SENSE_NO_MEDIUM_NOT_FOUND, 0, ""},
        {"Foreign", false, SENSE_NO_MEDIUM_BAD_HEADER, 0, nullptr},
        {"OldMagic", false, SENSE_NO_MEDIUM_BAD_HEADER, 0, nullptr},
        {"Short", false, SENSE_NO_MEDIUM_BAD_HEADER, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        VDrive drive(1);
        std::string folder = Win(dir + "/" + c.folder);
        EXPECT_EQ(drive.Load(folder.c_str()), c.loaded);
        EXPECT_EQ(drive.SenseCode, c.sense);
        EXPECT_EQ(drive.Disc.Tracks[0].Count, c.blocks);
        if (c.header) {
            EXPECT_EQ(drive.InfoFile, *c.header ? folder + "\\" + c.header : "");
        }
        // LoadTick doubles as a mark of success: it stays 0 after each refused load.
        EXPECT_EQ(drive.LoadTick != 0, c.loaded);
        if (c.loaded) {
            EXPECT_EQ(drive.Disc.Path, folder);
        }
    }
}

TEST_F(LoadTest, SameFolderAgainOtherFolderRefused)
{
    std::string a = Win(MakeDataDisc(dir + "/Alpha"));
    std::string b = Win(MakeDataDisc(dir + "/Beta"));
    VDrive drive(0);
    ASSERT_TRUE(drive.Load(a.c_str()));
    std::uint32_t tick = drive.LoadTick;
    // Moves time on so that a reload would stamp a different tick; an unchanged LoadTick then
    // proves that the second load did nothing.
    clock->Advance(500);
    // The same folder in capitals must count as the same disc, so the comparison of paths ignores
    // case. The cast to unsigned char matters because toupper is undefined for negative values
    // other than EOF.
    std::string upper = a;
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(drive.Load(upper.c_str()));
    EXPECT_EQ(drive.LoadTick, tick);   // not reloaded
    // A different folder does not replace the loaded disc: the call fails and Path still names the
    // first one.
    EXPECT_FALSE(drive.Load(b.c_str()));
    EXPECT_EQ(drive.SenseCode, SENSE_NO_MEDIUM_OTHER_DISC);
    EXPECT_EQ(drive.Path, a);
}

TEST_F(LoadTest, EmptyLoadAsksForTheEmptyDrive)
{
    VDrive drive(0);
    // Gives the shared path a value first, so that finding it empty later shows that the request
    // cleared it.
    drive.Info->SetPath("C:\\old");
    // Five seconds, longer than the 3 s window after a write that the second half of this test
    // relies on.
    clock->Advance(5000);
    EXPECT_FALSE(drive.Load(nullptr));
    EXPECT_EQ(drive.SenseCode, SENSE_NO_MEDIUM_EMPTY_REQUEST);
    EXPECT_TRUE(drive.Info->Status & VDriveInfo::STATUS_EMPTY_REQUEST);
    EXPECT_EQ(drive.Info->GetPath(), "");
    // Within 3 s of a write the request is not flagged.
    VDrive written(1);
    // Stamps the write with the current tick, so no time at all has passed when the empty request
    // arrives.
    written.WriteTick = driver::GetTickCount();
    EXPECT_FALSE(written.Load(nullptr));
    EXPECT_FALSE(written.Info->Status & VDriveInfo::STATUS_EMPTY_REQUEST);
}

TEST_F(LoadTest, PathsThatDoNotFitFailWithTheirCode)
{
    // A folder of 250 characters fits, its header file name does not.
    std::string folder = "C:\\" + std::string(247, 'd');
    // The folder is 3 + 247 = 250 characters. A backslash and the 12 characters of DISCINFO.QMR
    // make 263, beyond the 260 that MAX_PATH allows.
    VDrive drive(0);
    // Zeroed so that the status checked below must come from this load.
    state.LastError = 0;
    EXPECT_FALSE(drive.Load(folder.c_str()));
    EXPECT_EQ(drive.SenseCode, SENSE_NO_MEDIUM_NOT_FOUND);
    EXPECT_EQ(state.LastError, platform::nt::STATUS_OBJECT_NAME_INVALID);
    // The stored value is an NT status; GetErrorCode translates it to the Win32 code, here 123 for
    // an invalid name.
    EXPECT_EQ(GetErrorCode(state.LastError), 123u);
    EXPECT_EQ(drive.Path, "");
    // Here the folder name alone is already too long; Path must stay empty and not hold a cut-off
    // piece.
    std::string huge(600, 'x');
    EXPECT_FALSE(drive.Load(huge.c_str()));
    EXPECT_EQ(drive.Path, "");
}

TEST_F(LoadTest, ReadOnlyHeaderGivesAClosedDisc)
{
    // One track of 100 blocks, left open, gives 100 + 11250 + 2 = 11352 as the next writable
    // address.
    MirelHeader h = DataHeader("Ro", 100);
    h.Status = 0;   // track at once, open
    WriteDisc(dir + "/Ro", h);
    VDrive drive(0);
    ASSERT_TRUE(drive.Load(Win(dir + "/Ro").c_str()));
    EXPECT_EQ(drive.GetNextWritableAddress(), 100 + 11250 + 2);
    drive.Unload();

    ::chmod((dir + "/Ro/DISCINFO.QMR").c_str(), 0444);
    // Loads the folder after the mode change, because permissions are checked when a file is
    // opened. The mode binds an ordinary user only: root can still open a 0444 file for writing.
    VDrive ro(1);
    ASSERT_TRUE(ro.Load(Win(dir + "/Ro").c_str()));
    // The header on disk still says open; the closed state and the address -1 follow from the file
    // being read-only.
    EXPECT_TRUE(ro.Disc.IsClosed());
    EXPECT_EQ(ro.GetNextWritableAddress(), -1);
}

TEST_F(LoadTest, RawHeaderReadSeesTheHeldHeader)
{
    std::string folder = MakeDataDisc(dir + "/Raw", 3);
    VDrive drive(0);
    LoadReady(drive, folder);
    // Changes only the header in memory; the file still carries the old name, so the read at
    // offset 0 shows which of the two is served.
    drive.Disc.SetDiscName("Changed");
    Bytes image(4096);
    ASSERT_TRUE(drive.FileRead(0, image.data(), 4096));
    EXPECT_EQ(MirelHeader(image.data()).DiscName(), "Changed");
    // Other ranges come from the file.
    Bytes block(2048);
    // Skips the 4096 header bytes and block 0, so block 1 is expected.
    ASSERT_TRUE(drive.FileRead(4096 + 2048, block.data(), 2048));
    EXPECT_EQ(block, BlockData(1, 2048));
    EXPECT_TRUE(drive.Info->Status & VDriveInfo::STATUS_READ_ACTIVITY);
}

TEST_F(LoadTest, HeaderWriteBack)
{
    std::string folder = MakeDataDisc(dir + "/Wb", 3);
    VDrive drive(0);
    LoadReady(drive, folder);
    drive.Disc.SetDiscName("Renamed");
    drive.Wpmp[2] = 0x10;   // test write: nothing is written
    // Reports success although the file keeps its old name, so a true result does not prove that
    // anything was written.
    EXPECT_TRUE(drive.UpdateDisc());
    EXPECT_EQ(MirelHeader(reinterpret_cast<const std::uint8_t*>(
                  halverd::test::ReadFile(folder + "/DISCINFO.QMR").data())).DiscName(), "Wb");
    drive.Wpmp[2] = 0;
    EXPECT_TRUE(drive.UpdateDisc());
    std::string file = halverd::test::ReadFile(folder + "/DISCINFO.QMR");
    EXPECT_EQ(MirelHeader(reinterpret_cast<const std::uint8_t*>(file.data())).DiscName(), "Renamed");
    EXPECT_EQ(file.size(), 4096u + 3 * 2048);   // the blocks after the header stay
    // The header is open for reading again.
    Bytes block(2048);
    EXPECT_TRUE(drive.FileRead(4096, block.data(), 2048));

    // A header that cannot be written gives a write error and the disc stays readable.
    ::chmod((folder + "/DISCINFO.QMR").c_str(), 0444);
    // Cleared so that the write error must come from the update that follows.
    drive.SenseCode = 0;
    EXPECT_FALSE(drive.UpdateDisc());
    EXPECT_EQ(drive.SenseCode, SENSE_WRITE_ERROR);
    EXPECT_TRUE(drive.FileRead(4096, block.data(), 2048));
    EXPECT_EQ(block, BlockData(0, 2048));
}

TEST_F(LoadTest, OptionalBlocksAndReadTimesAreLoaded)
{
    MirelHeader h = DataHeader("Opt", 2);
    // The last two flags ask for the error map and the titles, which the tail supplies in that
    // order right after the header.
    h.LayOutOptionalBlocks(false, false, true, true);
    Bytes tail(ERRMAP_BYTES + TITLES_BYTES, 0);
    tail[0] = 0x05;                                  // blocks 0 and 2
    std::memcpy(tail.data() + ERRMAP_BYTES, "0123456789012", 13);
    Bytes blocks(2 * 2048, 0);
    // The data track follows the optional blocks.
    h.Tracks[0].Offset = MIREL_HEADER_SIZE + static_cast<std::uint32_t>(tail.size());
    Append(tail, blocks);
    WriteDisc(dir + "/Opt", h, tail);
    Bytes readTime(360000, 0);
    readTime[7] = 40;
    WriteBytes(dir + "/Opt/DISCDATA.rd0", readTime);

    VDrive drive(0);
    ASSERT_TRUE(drive.Load(Win(dir + "/Opt").c_str()));
    EXPECT_TRUE(drive.Disc.ErrMap.test(0));
    EXPECT_FALSE(drive.Disc.ErrMap.test(1));
    // Block 1 alone is not marked; the answer is true because the span also takes in block 2.
    EXPECT_TRUE(drive.Disc.ErrMap.test(1, 2));
    // The largest 32-bit number lies far outside the map and must read as not marked.
    EXPECT_FALSE(drive.Disc.ErrMap.test(static_cast<std::uint32_t>(-1)));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(drive.Disc.Titles.data())), "0123456789012");
    // An assertion, because the next line indexes the table and needs it to exist.
    ASSERT_TRUE(drive.Disc.ReadTime);
    EXPECT_EQ(drive.Disc.ReadTime[7], 40);
}

TEST_F(LoadTest, HeaderFieldsOutsideTheFileAreRefused)
{
    // Each case spoils a single field of an otherwise valid header, so that field alone must lead
    // to the refusal. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    struct Case { const char* name; void (*spoil)(MirelHeader&); };
    const Case cases[] = {
        {"ErrMapPastEnd", [](MirelHeader& h) { h.ErrMapOffset = 4096; }},
        {"TitlesInHeader", [](MirelHeader& h) { h.TitlesOffset = 100; }},
        {"TooManyTracks", [](MirelHeader& h) { h.TrackCount = 100; }},
        {"HugeBlocks", [](MirelHeader& h) { h.Tracks[0].BlockSize = 30000; }},
        {"CompressedWithoutTable", [](MirelHeader& h) { h.Status |= DISC_COMPRESSED; }},
        {"WideSplit", [](MirelHeader& h) { h.SplitShift = 40; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MirelHeader h = DataHeader(c.name, 2);
        c.spoil(h);
        WriteDisc(dir + "/" + c.name, h, Bytes(2 * 2048, 1));
        VDrive drive(0);
        EXPECT_FALSE(drive.Load(Win(dir + "/" + c.name).c_str()));
        EXPECT_EQ(drive.SenseCode, SENSE_NO_MEDIUM_BAD_HEADER);
        // A refused header must not leave its file open.
        EXPECT_EQ(drive.hInfo, 0);
    }
}

TEST_F(LoadTest, SenseFollowsTheCurrentRequest)
{
    VDrive drive(0);
    std::uint8_t sense[32];
    // The fill pattern makes bytes that the drive never wrote recognisable.
    std::memset(sense, 0xEE, sizeof sense);
    Srb tur;
    tur.Cdb[0] = 0x00;
    tur.SenseInfoBuffer = sense;
    tur.SenseInfoBufferLength = 18;
    // Begin makes this the current request, and a second one is turned away until drive.Srb is set
    // back to null.
    ASSERT_TRUE(drive.Begin(&tur));
    Srb other;
    EXPECT_FALSE(drive.Begin(&other));   // busy
    drive.SetSenseCode(0x023A00);
    drive.SetSenseCode(0x052400);        // the first error of a command stays
    // 0x023A00 packs three bytes: key 02, code 3A and qualifier 00. They land in sense bytes 2, 12
    // and 13 below.
    EXPECT_EQ(drive.SenseCode, 0x023A00);
    EXPECT_EQ(tur.ScsiStatus, 0x02);
    EXPECT_EQ(sense[0], 0x70);
    EXPECT_EQ(sense[2], 0x02);
    EXPECT_EQ(sense[7], 0x0A);
    EXPECT_EQ(sense[12], 0x3A);
    EXPECT_EQ(sense[13], 0x00);
    EXPECT_EQ(sense[16], 0xEE);          // at most 16 bytes reach the request
    drive.Srb = nullptr;

    Srb requestSense;
    requestSense.Cdb[0] = 0x03;
    ASSERT_TRUE(drive.Begin(&requestSense));
    // A request sense command must find the sense of the command before it, so Begin does not
    // clear the code for opcode 0x03.
    EXPECT_EQ(drive.SenseCode, 0x023A00);
    std::uint8_t data[18];
    drive.SetSenseCode(data, sizeof data);
    EXPECT_EQ(data[12], 0x3A);
    drive.Srb = nullptr;

    Srb read;
    read.Cdb[0] = 0x28;
    read.SenseInfoBuffer = sense;
    read.SenseInfoBufferLength = 18;
    ASSERT_TRUE(drive.Begin(&read));
    // Any ordinary command starts afresh: Begin clears the held code, the status and the first
    // byte of the caller's sense buffer, which still held 0x70.
    EXPECT_EQ(drive.SenseCode, 0);
    EXPECT_EQ(read.ScsiStatus, 0);
    EXPECT_EQ(sense[0], 0);
}

TEST_F(LoadTest, MediumTypesAndAudioPage)
{
    struct Case { std::vector<std::uint8_t> modes; int sessions; std::uint16_t status; std::uint8_t type; };
    // The choice depends on more than track modes. A finalised source turns 0x21 into 0x01, and
    // audio followed by mode 1 gives 0x23 in one session but 0x24 in two.
    const Case cases[] = {
        {{}, 1, 0, 0x20},
        {{TRACK_MODE1}, 1, 0, 0x21},
        {{TRACK_MODE1}, 1, DISC_FINALISED_SOURCE, 0x01},
        {{TRACK_AUDIO, TRACK_AUDIO}, 1, 0, 0x22},
        {{TRACK_AUDIO, TRACK_MODE1}, 1, 0, 0x23},
        {{TRACK_AUDIO, TRACK_MODE1}, 2, 0, 0x24},
        {{TRACK_MODE2_FORM1}, 1, 0, 0x24},
        {{TRACK_MODE1, TRACK_MODE2}, 1, 0, 0x24},
    };
    std::string folder = MakeDataDisc(dir + "/Media", 2);
    for (const Case& c : cases) {
        // A new drive for each case, since the fields are patched in memory after loading and must
        // not carry over.
        VDrive drive(0);
        EXPECT_EQ(drive.GetMediaType(), 0x71);
        ASSERT_TRUE(drive.Load(Win(folder).c_str()));
        drive.Disc.TrackCount = static_cast<std::uint8_t>(c.modes.size());
        for (std::size_t i = 0; i < c.modes.size(); ++i)
            drive.Disc.Tracks[i].Mode = c.modes[i];
        drive.Disc.SessionCount = static_cast<std::uint8_t>(c.sessions);
        drive.Disc.Status = c.status;
        EXPECT_EQ(drive.GetMediaType(), c.type) << c.modes.size();
    }
    VDrive drive(0);
    // From byte 8 on the page holds four pairs, and the second byte of each is the volume: offsets
    // 9, 11, 13 and 15.
    std::uint8_t page[16] = {0x0E, 0x0E, 0, 0, 0, 0, 0, 0, 1, 0xFF, 2, 0xFE, 4, 0x80, 8, 0x7F};
    EXPECT_TRUE(drive.SetAudioControlPage(page));
    EXPECT_EQ(drive.Info->Volume, (std::array<std::uint8_t, 4>{0xFF, 0xFE, 0x80, 0x7F}));
    drive.DoorLock(1);
    EXPECT_TRUE(drive.Info->Status & VDriveInfo::STATUS_LOCKED);
    drive.DoorLock(0);
    EXPECT_FALSE(drive.Info->Status & VDriveInfo::STATUS_LOCKED);
}

} // namespace
