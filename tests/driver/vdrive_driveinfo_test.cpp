/*
 * Sends the 0xE8 and 0xE9 commands to a VDrive and checks how one fixed-size record reads and
 * changes its state. A request's Mode bits choose what a write does, such as mounting, changing
 * report settings, reopening a disc or reporting audio progress, and several can be set together.
 * Reading is not free of effects: an eject report or a play request is handed over once and then
 * cleared. A test that needs such a value must therefore keep the first record it reads. Time
 * comes from a test clock that is moved by hand, so play positions are exact.
 */
#include "query_fixture.h"

#include "platform/byteorder.h"


using namespace driver;
using namespace drivetest;

namespace {

class DriveInfoTest : public QueryTest {
protected:
    // The mode is set before fill runs, so fill adds to a valid record and could replace the mode
    // as well. The test on fill is needed because calling an empty std::function throws.
    static Bytes Record(std::uint16_t mode, const std::function<void(VDriveInfo&)>& fill = {})
    {
        VDriveInfo info;
        info.Mode = mode;
        if (fill)
            fill(info);
        Bytes b(VDriveInfo::Size);
        info.Write(b.data());
        return b;
    }

    // 0xE8 as the programs send it: a record that carries size and version.
    static Answer E8(VDrive& drive, Bytes record = Record(0))
    {
        return Call(drive, ReadDriveInfo, {0xE8, 0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0, 0}, record.size(), record);
    }
    // Each call is a real read command, so it uses up reports that are handed over once. Keep the
    // returned record when more than one of its fields matters.
    static VDriveInfo Info(VDrive& drive)
    {
        Answer a = E8(drive);
        EXPECT_EQ(a.status, SRB_STATUS_SUCCESS);
        VDriveInfo info;
        info.Read(a.data.data());
        return info;
    }
    static Answer E9(VDrive& drive, const Bytes& record)
    {
        return Call(drive, WriteDriveInfo, {0xE9, 0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0, 0}, record.size(), record);
    }
    // Mode 0x02 sets the drive's folder; with an empty path the same request ejects the disc.
    static Bytes Mount(const std::string& winPath, std::uint16_t mode = 0x02)
    {
        return Record(mode, [&](VDriveInfo& i) { i.SetPath(winPath); });
    }
};

TEST_F(DriveInfoTest, RecordsOfAnotherSizeOrVersionAreRefusedByBothCommands)
{
    VDrive drive(0);
    // Each pair differs from the accepted size 1024 and version 28 in one value, so both checks
    // are proved separately.
    for (auto [size, version] : {std::pair<int, int>{1024, 27}, {1024, 29}, {512, 28}}) {
        SCOPED_TRACE(version);
        Bytes record = Record(0x02);
        // Size and version are the first two little-endian words. They are changed in the finished
        // bytes, after Write has filled in the proper values.
        platform::PutLe16(record.data(), static_cast<std::uint16_t>(size));
        platform::PutLe16(record.data() + 2, static_cast<std::uint16_t>(version));
        Answer read = E8(drive, record);
        EXPECT_EQ(read.status, SRB_STATUS_ERROR);
        // The read command fails without sense data and hands the record back untouched, while the
        // write explains itself. In 0x052600 the middle byte is the additional sense code, which
        // fixed-format sense data carries in byte 12.
        EXPECT_EQ(read.sense, 0);
        EXPECT_EQ(read.data, record);
        Answer write = E9(drive, record);
        EXPECT_EQ(write.status, SRB_STATUS_ERROR);
        EXPECT_EQ(write.sense, 0x052600);
        EXPECT_EQ(write.senseBytes[12], 0x26);
    }
}

TEST_F(DriveInfoTest, MountShowsTheFolderAndEjectEmptiesTheDrive)
{
    std::string folder = Win(MakeDataDisc(dir + "/Alpha"));
    VDrive drive(2);
    VDriveInfo before = Info(drive);
    EXPECT_EQ(before.Status & VDriveInfo::STATUS_LOADED, 0);
    EXPECT_EQ(before.GetPath(), "");
    EXPECT_EQ(before.RecordSize, 1024);
    EXPECT_EQ(before.Version, 28);

    Answer mount = E9(drive, Mount(folder));
    ASSERT_EQ(mount.status, SRB_STATUS_SUCCESS);
    VDriveInfo loaded = Info(drive);
    EXPECT_EQ(loaded.Status & VDriveInfo::STATUS_LOADED, VDriveInfo::STATUS_LOADED);
    EXPECT_EQ(loaded.GetPath(), folder);
    // After a mount the first readiness check fails once to make the change of medium known; the
    // one after it succeeds. The clock is moved on before asking.
    clock->Advance(2000);
    EXPECT_FALSE(drive.IsReady());   // the medium change
    EXPECT_TRUE(drive.IsReady());

    // Mounting another folder replaces the disc in one request.
    std::string other = Win(MakeDataDisc(dir + "/Beta", 5));
    ASSERT_EQ(E9(drive, Mount(other)).status, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Info(drive).GetPath(), other);
    // The first disc was made with the default block count, so 5 shows that the second header was
    // really loaded.
    EXPECT_EQ(drive.Disc.Tracks[0].Count, 5);

    ASSERT_EQ(E9(drive, Mount("")).status, SRB_STATUS_SUCCESS);
    VDriveInfo ejected = Info(drive);
    EXPECT_EQ(ejected.Status & VDriveInfo::STATUS_LOADED, 0);
    EXPECT_EQ(ejected.GetPath(), "");
    EXPECT_FALSE(drive.IsReady());
    EXPECT_EQ(drive.SenseCode, SENSE_NO_MEDIUM);
    // The driver's own words after the record.
    Answer raw = E8(drive);
    // Thirteen characters cover "Index=2 Info=" exactly; what follows is left open. The 2 is the
    // number the drive was constructed with.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.data.data()) + VDriveInfo::DriverTextOffset, 13),
              "Index=2 Info=");
}

TEST_F(DriveInfoTest, LoadRequestsNameADiscFolderAndNothingElse)
{
    MakeDataDisc(dir + "/Disc");
    WriteBytes(dir + "/plain.bin", Bytes(8192, 1));
    std::filesystem::create_directories(dir + "/NoHeader");
    // In the table 3 and 161 are the Windows codes for a path not found and a bad path name. Zero
    // means that the test accepts whatever nonzero code comes back.
    struct Case { const char* name; std::string path; std::uint32_t error; };
    const Case cases[] = {
        {"a file", Win(dir + "/plain.bin"), 3},
        {"a missing folder", Win(dir + "/Missing"), 3},
        {"the header file itself", Win(dir + "/Disc/DISCINFO.QMR"), 3},
        {"a relative path", "Disc", 161},
        {"a device name", "\\\\.\\C:\\x", 161},
        {"a kernel name", "\\??\\" + Win(dir + "/Disc"), 161},
        {"a folder without a header", Win(dir + "/NoHeader"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh drive for each case keeps one failure from affecting the next.
        VDrive drive(0);
        Answer a = E9(drive, Mount(c.path));
        EXPECT_EQ(a.status, SRB_STATUS_ERROR);
        EXPECT_EQ(a.sense, SENSE_NO_MEDIUM_NOT_FOUND);
        VDriveInfo sent;
        // The write command returns the record too, and that is where the caller finds the reason
        // for a failed mount.
        sent.Read(a.data.data());
        if (c.error)
            EXPECT_EQ(sent.ErrorCode, c.error);
        else
            EXPECT_NE(sent.ErrorCode, 0u);
        // A failed load must not keep a header file open.
        EXPECT_EQ(drive.hInfo, 0);
        EXPECT_EQ(Info(drive).Status & VDriveInfo::STATUS_LOADED, 0);
    }
    // The same folder by its full path loads.
    VDrive drive(0);
    EXPECT_EQ(E9(drive, Mount(Win(dir + "/Disc"))).status, SRB_STATUS_SUCCESS);
}

TEST_F(DriveInfoTest, DriveCountAndIdentityWithAMountInOneRequest)
{
    std::string folder = Win(MakeDataDisc(dir + "/Alpha"));
    VDrive drive(0);
    // 0x12 is 0x10 and 0x02 together, so one request both sets the drive count and identity and
    // mounts the folder. The count goes to the state shared by the drives, the emulation mode to
    // this drive.
    Bytes record = Record(0x12, [&](VDriveInfo& i) {
        i.SetPath(folder);
        i.DriveCount = 7;
        i.EmulationMode = 1;
    });
    ASSERT_EQ(E9(drive, record).status, SRB_STATUS_SUCCESS);
    EXPECT_EQ(state.DriveCount, 7);
    EXPECT_EQ(drive.EmulationMode, 1);
    VDriveInfo info = Info(drive);
    EXPECT_EQ(info.DriveCount, 7);
    EXPECT_EQ(info.EmulationMode, 1);
    EXPECT_EQ(info.GetPath(), folder);
}

TEST_F(DriveInfoTest, EjectReportAndPlayRequestAreHandedOverOnce)
{
    VDrive drive(0);
    clock->Advance(5000);
    drive.Load(nullptr);   // an eject asked of an empty drive
    // The first read delivers the flag and clears it, so the identical read below must no longer
    // show it.
    EXPECT_EQ(Info(drive).Status & VDriveInfo::STATUS_EMPTY_REQUEST, VDriveInfo::STATUS_EMPTY_REQUEST);
    EXPECT_EQ(Info(drive).Status & VDriveInfo::STATUS_EMPTY_REQUEST, 0);

    drive.Info->AudioRequest = 1;
    EXPECT_EQ(Info(drive).AudioRequest, 1);
    EXPECT_EQ(Info(drive).AudioRequest, 0);
}

TEST_F(DriveInfoTest, ReportSettingsPrintBannersWhenPrintingTurns)
{
    CaptureTrace();
    VDrive drive(0);
    // Builds a settings request in which just the print switch and the trace limit vary, so a
    // banner can be traced back to the switch.
    auto settings = [](int printfEnabled, int limit) {
        return Record(0x01, [=](VDriveInfo& i) {
            i.PrintfEnabled = static_cast<std::int8_t>(printfEnabled);
            i.SerialReportLevel = 2;
            i.SerialReportPort = 1;
            i.ParallelReportLevel = 3;
            i.ParallelReportPort = 2;
            i.BeepReportLevel = 1;
            i.TraceLimit = limit;
        });
    };
    state.PrintfEnabled = 0;
    // A count other than zero is planted first to make the reset below visible.
    state.TraceCount = 9;
    ASSERT_EQ(E9(drive, settings(1, 5)).status, SRB_STATUS_SUCCESS);
    EXPECT_NE(trace.find("\x1BL*** Begin of print\n"), std::string::npos);
    EXPECT_EQ(trace.find("End of print"), std::string::npos);
    EXPECT_EQ(state.PrintfEnabled, 1);
    EXPECT_EQ(state.SerialReportLevel, 2);
    EXPECT_EQ(state.ParallelReportLevel, 3);
    EXPECT_EQ(state.ParallelReportPort, 2);
    EXPECT_EQ(state.BeepReportLevel, 1);
    EXPECT_EQ(state.TraceLimit, 5);
    EXPECT_EQ(state.TraceCount, 0);
    VDriveInfo info = Info(drive);
    EXPECT_EQ(info.PrintfEnabled, 1);
    EXPECT_EQ(info.TraceLimit, 5);
    EXPECT_EQ(info.SerialReportPort, 1);

    trace.clear();
    // Going from 1 to 2 leaves printing on, so neither banner may appear; "of print" occurs in
    // both of them.
    ASSERT_EQ(E9(drive, settings(2, 5)).status, SRB_STATUS_SUCCESS);
    EXPECT_EQ(trace.find("of print"), std::string::npos);
    trace.clear();
    ASSERT_EQ(E9(drive, settings(0, 0)).status, SRB_STATUS_SUCCESS);
    EXPECT_NE(trace.find("\x1BL*** End of print\n\n\n"), std::string::npos);
    EXPECT_EQ(state.PrintfEnabled, 0);

    // The record's field is a signed byte. The value is capped at 127, whereas a plain conversion
    // of 1000 would give -24 and make printing look switched off.
    state.PrintfEnabled = 1000;
    EXPECT_EQ(Info(drive).PrintfEnabled, 127);
}

TEST_F(DriveInfoTest, ErrorModeAttachAndDetach)
{
    VDrive drive(0);
    Answer error = E9(drive, Record(0x20));
    EXPECT_EQ(error.status, SRB_STATUS_ERROR);
    // Differs from the sense for a wrong record size in the last byte, the qualifier.
    EXPECT_EQ(error.sense, 0x052601);
    EXPECT_EQ(E9(drive, Record(0x08)).status, SRB_STATUS_SUCCESS);
    EXPECT_EQ(E9(drive, Record(0x00)).status, SRB_STATUS_SUCCESS);
    // After the attach with 0x08 and the detach with 0x00 the drive uses its own record again.
    EXPECT_EQ(drive.Info, &drive.OwnInfo);
}

TEST_F(DriveInfoTest, ReopenTheDiscOrItsLastSessionWritesTheHeader)
{
    struct Case { std::uint16_t mode; std::uint16_t status; std::int32_t nwa; };
    // With 0x40 both status bits end up clear and writing goes on at 12252, in a new session after
    // the 1000 blocks. With 0x80 the last session is open again and writing goes on at 1002.
    for (Case c : {Case{0x40, 0, 1000 + 2 + 11250}, Case{0x80, DISC_SESSION_OPEN, 1000 + 2}}) {
        SCOPED_TRACE(c.mode);
        std::string folder = dir + "/Tao" + std::to_string(c.mode);
        WriteDisc(folder, Layout(DISC_CLOSED, {{TRACK_MODE1, 1, 0, 1000}}));
        VDrive drive(0);
        LoadReady(drive, folder);
        ASSERT_EQ(E9(drive, Record(c.mode)).status, SRB_STATUS_SUCCESS);
        // The header is read anew from the folder, which proves that the change reached the disk
        // and not just the drive's memory.
        MirelHeader stored;
        ASSERT_TRUE(stored.Load(folder));
        EXPECT_EQ(stored.Status & (DISC_CLOSED | DISC_SESSION_OPEN), c.status);
        EXPECT_EQ(stored.NextWritableAddress, c.nwa);
        // The drive now answers for an appendable disc.
        Answer a = Call(drive, ReadDiscInformation, {0x51}, 34);
        // The low two bits of this byte are the disc status, and 1 means incomplete, so more can
        // be written.
        EXPECT_EQ(a.data[2] & 0x03, 0x01);
    }
    // Without a disc nothing is written and the request fails.
    VDrive empty(1);
    Answer none = E9(empty, Record(0x40));
    EXPECT_EQ(none.status, SRB_STATUS_ERROR);
    EXPECT_EQ(none.sense, SENSE_NO_MEDIUM);
}

// Audio tracks in wave files of their own, played as one range.
TEST_F(DriveInfoTest, PlayRequestsWalkTheTracksOfARangeAcrossWaveFiles)
{
    std::string folder = dir + "/Audio";
    // At 75 blocks a second, 150 and 225 blocks match the 2 and 3 seconds of sound generated
    // below.
    WriteDisc(folder, Layout(DISC_CLOSED | DISC_AT_ONCE, {{TRACK_AUDIO, 1, 0, 150}, {TRACK_AUDIO, 1, 150, 225}}));
    ASSERT_TRUE(RunCommand("sox -n -r 44100 -c 2 -b 16 '" + folder + "/TRACK01.WAV' synth 2 sine 440"));
    ASSERT_TRUE(RunCommand("sox -n -r 44100 -c 2 -b 16 '" + folder + "/TRACK02.WAV' synth 3 sine 660"));
    VDrive drive(0);
    LoadReady(drive, folder);

    Answer toc = Call(drive, ReadToc, {0x43, 0, 0, 0, 0, 0, 0, 0x01, 0, 0}, 256);
    // Two bytes that follow the length, plus three descriptors of 8 bytes for two tracks and the
    // lead-out, make 26. The lead-out starts at 150 + 225 = 375.
    EXPECT_EQ(toc.Be16(0), 26u);
    EXPECT_EQ(toc.Slice(4, 4), (Bytes{0, 0x10, 1, 0}));
    EXPECT_EQ(toc.Slice(12, 4), (Bytes{0, 0x10, 2, 0}));
    EXPECT_EQ(toc.Be32(16), 150u);
    EXPECT_EQ(toc.Be32(24), 375u);

    auto position = [&] { return Call(drive, ReadSubChannel, {0x42, 0, 0x40, 1, 0, 0, 0, 0, 24, 0}, 24); };
    // The range covers track 1 and the first 150 blocks of track 2. The request names the first
    // wave file but carries the full count of 300.
    ASSERT_TRUE(drive.PlayAudio(0, 300));
    VDriveInfo first = Info(drive);
    EXPECT_EQ(first.AudioRequest, 1);
    EXPECT_EQ(first.GetWaveFile(), Win(folder) + "\\TRACK01.WAV");
    EXPECT_EQ(first.PlayAddress, 0);
    EXPECT_EQ(first.PlayCount, 300);
    EXPECT_EQ(Info(drive).AudioRequest, 0);
    // 1333 ms at 75 blocks a second is 99.975 blocks, reported as 100. Status 0x11 means playing,
    // and in track 1 the absolute and relative positions are equal.
    clock->Advance(1333);
    Answer p1 = position();
    EXPECT_EQ(p1.data[1], 0x11);
    EXPECT_EQ(p1.data[5], 0x10);
    EXPECT_EQ(p1.data[6], 1);
    EXPECT_EQ(p1.Be32(8), 100u);
    EXPECT_EQ(p1.Be32(12), 100u);

    // Track 1's wave has played out: the range goes on in track 2.
    auto endOfWave = [&](std::int32_t address, std::int32_t count) {
        return E9(drive, Record(0x04, [&](VDriveInfo& i) {
            i.AudioRequest = 6;
            i.PlayAddress = address;
            i.PlayCount = count;
            i.PlayOffset = 42;
        }));
    };
    ASSERT_EQ(endOfWave(0, 300).status, SRB_STATUS_SUCCESS);
    VDriveInfo second = Info(drive);
    EXPECT_EQ(second.AudioRequest, 1);
    EXPECT_EQ(second.GetWaveFile(), Win(folder) + "\\TRACK02.WAV");
    // Track 1 used up 150 of the 300 blocks, so the new request starts at 150 with 150 left and a
    // play offset of 0.
    EXPECT_EQ(second.PlayAddress, 150);
    EXPECT_EQ(second.PlayCount, 150);
    EXPECT_EQ(second.PlayOffset, 0);
    Answer p2 = position();
    EXPECT_EQ(p2.data[1], 0x11);
    EXPECT_EQ(p2.data[6], 2);
    EXPECT_EQ(p2.Be32(8), 150u);

    // The last track of the range: completed.
    ASSERT_EQ(endOfWave(150, 150).status, SRB_STATUS_SUCCESS);
    // 0x13 means that play has completed. The range ended at block 300, inside track 2, so no
    // further wave is requested.
    EXPECT_EQ(position().data[1], 0x13);

    // A range that ends inside the track that played out is complete too.
    ASSERT_TRUE(drive.PlayAudio(0, 100));
    ASSERT_EQ(endOfWave(0, 100).status, SRB_STATUS_SUCCESS);
    EXPECT_EQ(position().data[1], 0x13);

    // A plain report only takes the play offset.
    ASSERT_EQ(E9(drive, Record(0x04, [](VDriveInfo& i) { i.PlayOffset = 42; })).status, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Info(drive).PlayOffset, 42);
}

} // namespace
