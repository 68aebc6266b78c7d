// What the drive core does differently under the 9x adapter: the same commands run
// side by side with the flavour switch off and on.
#include "driver/firm_fixture.h"
#include "driver/query_fixture.h"
#include "driver/recording_fixture.h"
#include "gavlin_fixture.h"
#include "platform/byteorder.h"


using namespace driver;
using namespace drivetest;
using gavlintest::Record;

namespace {

class Core9xTest : public RecordingTest, public ::testing::WithParamInterface<bool> {
protected:
    // The flavour switch as the 9x adapter's entry sets it.
    Core9xTest() { state.Win9x = GetParam(); }

    ScsiRequest E9(const Bytes& record, std::uint8_t lun = 0)
    {
        ScsiRequest r({0xE9, 0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0, 0}, VDriveInfo::Size, 0, lun);
        r.Data = record;
        return Run(r);
    }
    ScsiRequest E8(std::uint8_t lun = 0)
    {
        ScsiRequest r({0xE8, 0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0, 0}, VDriveInfo::Size, 0, lun);
        VDriveInfo().Write(r.Data.data());
        return Run(r);
    }
    // Every trace from here on.
    void CaptureTrace()
    {
        state.PrintfEnabled = 1;
        ResetTrace();
        RecordingTest::CaptureTrace();
    }

    std::string folder;
};

INSTANTIATE_TEST_SUITE_P(NtAnd9x, Core9xTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Win9x" : "NT"; });

TEST_P(Core9xTest, PlayWaitsForAProgramToAttachItsRecord)
{
    folder = dir + "/Songs";
    WriteDisc(folder, Layout(DISC_CLOSED | DISC_AT_ONCE, {{TRACK_AUDIO, 1, 0, 300}}));
    ASSERT_TRUE(RunCommand("sox -n -r 44100 -c 2 -b 16 '" + folder + "/TRACK01.WAV' synth 4 sine 440"));
    ASSERT_TRUE(port.LoadDisc(folder));
    drive = port.Drive();
    drive->SetSenseCode(0);
    CaptureTrace();
    bool played = drive->PlayAudio(0, 150);
    EXPECT_EQ(played, !GetParam());
    EXPECT_EQ(drive->SenseCode, 0);
    EXPECT_EQ(trace.find("Drive0->PlayAudio: Support tool not stay.\n") != std::string::npos, GetParam()) << trace;
    // A record that is only copied in attaches nothing.
    E9(Record(0x08));
    EXPECT_EQ(drive->PlayAudio(0, 150), !GetParam());
}

TEST_P(Core9xTest, AWriteRunLeavesTheHeaderHidden)
{
    folder = LoadBlank("Hidden");
    ASSERT_TRUE(platform::SetFileAttributes(drive->InfoFile, platform::FILE_ATTRIBUTE_NORMAL));
    ASSERT_EQ(SetPage(1, false, 3, 8).SrbStatus, SRB_STATUS_SUCCESS);
    ASSERT_TRUE(WriteBlocks(0, std::string(4 * 2048, 'd'), 2048));
    ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
    platform::DWORD attributes = platform::GetFileAttributes(drive->InfoFile);
    ASSERT_NE(attributes, platform::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ((attributes & platform::FILE_ATTRIBUTE_HIDDEN) != 0, GetParam());
    // The hidden header still loads.
    Reload(folder);
    EXPECT_TRUE(drive->IsReady());
}

TEST_P(Core9xTest, WriteRunTracesAreForcedOnUnderNtOnly)
{
    folder = LoadBlank("Quiet");
    CaptureTrace();
    // Error traces only: the write run's own lines appear only where they are forced on.
    state.PrintfEnabled = 0;
    ASSERT_EQ(SetPage(1, false, 3, 8).SrbStatus, SRB_STATUS_SUCCESS);
    ASSERT_TRUE(WriteBlocks(0, std::string(4 * 2048, 'q'), 2048));
    EXPECT_EQ(trace.find("VDrive::BeginWrite(); Begin.") != std::string::npos, !GetParam()) << trace;
    EXPECT_EQ(state.PrintfEnabled, 0);
    ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
}

TEST_P(Core9xTest, RecordsAreTakenWholeAndAnsweredWithoutDriverText)
{
    // A record that is no program's shared memory still becomes the live record.
    ASSERT_EQ(E9(Record(0x10, [](VDriveInfo& i) {
                  i.DriveCount = 3;
                  i.WatchBegin = 1234;
              })).Status(),
              SRB_STATUS_SUCCESS);
    ScsiRequest read = E8();
    ASSERT_EQ(read.Status(), SRB_STATUS_SUCCESS);
    VDriveInfo info;
    info.Read(read.Data.data());
    EXPECT_EQ(info.WatchBegin, GetParam() ? 1234 : 0);
    std::string text(reinterpret_cast<const char*>(read.Data.data()) + VDriveInfo::DriverTextOffset);
    EXPECT_EQ(text.rfind("Index=0 Info=", 0) == 0, !GetParam()) << text;
    EXPECT_EQ(text.empty(), GetParam()) << text;

    // A failed mount: the sense tells, and only NT also writes the reason into the record.
    ScsiRequest mount = E9(Record(0x02, [&](VDriveInfo& i) { i.SetPath(Win(dir)); }));
    EXPECT_EQ(mount.Status(), SRB_STATUS_ERROR);
    EXPECT_EQ(mount.SenseCode(), 0x023A03);
    EXPECT_EQ(platform::GetLe32(mount.Data.data() + 300) != 0, !GetParam());
}

TEST_P(Core9xTest, AnEmptyLoadRightAfterAWriteIsReportedOn9xOnly)
{
    folder = MakeDataDisc(dir + "/Plain");
    ASSERT_TRUE(port.LoadDisc(folder));
    drive = port.Drive();
    std::uint8_t bytes[16];
    ASSERT_TRUE(drive->FileRead(0, bytes, sizeof bytes));
    ASSERT_TRUE(drive->FileWrite(0, bytes, sizeof bytes));
    // Out, and the tray closed on no disc: an empty load.
    drive->Unload();
    Run({0x1B, 0, 0, 0, 3, 0});
    VDriveInfo info;
    info.Read(E8().Data.data());
    EXPECT_EQ((info.Status & VDriveInfo::STATUS_EMPTY_REQUEST) != 0, GetParam());
}

} // namespace
