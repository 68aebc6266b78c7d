// A virtual drive as the writer's source drive, through the system's CD file system
// that shows its disc: the root of a data disc imported with its label, and the
// track files of an audio disc taken into an audio project as the disc's tracks.
#include "ostrel/unitaudio.h"
#include "ostrel/unitdata.h"
#include "recorder_fixture.h"

#include "common/modes.h"
#include "common/projectsettings.h"
#include "platform/cdfs.h"
#include "platform/drives.h"
#include "scsi/cdfsservice.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using halverd::test::HostOf;
using halverd::test::MakeSoxAudio;
using halverd::test::RecorderWindowTest;
using halverd::test::WriteFile;

// Each test puts a disc in with InsertMade, waits in Shown until the system serves it under
// letter_, and only then hands that drive to the unit under test. letter_ is set in SetUp and
// shared by Shown and the paths the tests build.
class MountedDrive : public RecorderWindowTest {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so where the file system cannot run the recorder window
        // is not set up, letter_ stays 0 and the test body does not run.
        if (const std::string why = platform::cdfs::Unavailable(); !why.empty())
            GTEST_SKIP() << "the CD file system cannot run here: " << why;
        RecorderWindowTest::SetUp();
        letter_ = static_cast<char>(recorder_->Letter());
    }
    // Waits until the drive table names the mount of the recorder's disc and it shows
    // the file first.
    bool Shown(const std::string& first)
    {
        const std::string folder = CdFileSystem::DriveFolder(letter_);
        for (int waited = 0; waited < 30000; waited += 10) {
            platform::DriveEntry row;
            // Both checks are needed: the row must name this mount's folder, and the file must be
            // there too, since a mount can be listed before its contents can be read. The sleeps
            // add up to 30 seconds before it gives up.
            if (platform::LookupDrive(letter_, row) && row.folder == folder &&
                std::filesystem::exists(folder + "/" + first))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string Names() const
    {
        std::string names;
        for (int i = 0; i < UnitData->Items.Count(); ++i)
            names += std::string(i ? "," : "") + UnitData->Items.Item(i)->DiscName;
        return names;
    }
    char letter_ = 0;
};

TEST_F(MountedDrive, TheRootOfTheDiscInAVirtualDriveIsImportedWithItsLabel)
{
    const std::string src = HostOf("C:\\Src\\holiday");
    WriteFile(src + "/readme.txt", "read me");
    WriteFile(src + "/Photos/p1.jpg", "a photo");
    const std::string iso = HostOf("C:\\Src\\holiday.iso");
    // The Joliet names (-J) keep the lower case that the expected "Photos,readme.txt" relies on,
    // and -V writes the label the import has to pick up.
    ASSERT_EQ(Shell("xorriso -as mkisofs -quiet -J -V HOLIDAY_2024 -o " + Quote(iso) + " " + Quote(src) + " 2>&1"), 0);
    InsertMade("Holiday", "image FOLDER " + Quote(iso));
    ASSERT_TRUE(Shown("Photos/p1.jpg"));

    UnitData->DeleteAll();
    // The names start as something other than the disc's label, so HOLIDAY_2024 below can only
    // have come from the import.
    std::strcpy(VolumeName, "HALVERDTEST");
    std::strcpy(AltVolumeName, "HALVERDTEST");
    ASSERT_TRUE(UnitData->ImportDriveRoot(letter_));
    EXPECT_EQ(Names(), "Photos,readme.txt");
    EXPECT_STREQ(VolumeName, "HOLIDAY_2024");
    EXPECT_EQ(UnitData->SelectedFolder(), std::string(1, letter_) + ":\\");
    UnitData->DeleteAll();
}

TEST_F(MountedDrive, TrackFilesOfAnAudioDiscBecomeTheProjectsCdTracks)
{
    const std::string waves = HostOf("C:\\Src\\waves");
    std::filesystem::create_directories(waves);
    std::string wav;
    MakeSoxAudio(waves, "one", "1.0 sine 440", &wav);
    MakeSoxAudio(waves, "two", "0.5 square 220", &wav);
    // The raw files are taken out so that the folder the audio disc is built from does not hold
    // them.
    std::filesystem::remove(waves + "/one.raw");
    std::filesystem::remove(waves + "/two.raw");
    InsertMade("Songs", "build audio " + Quote(waves) + " FOLDER");
    ASSERT_TRUE(Shown("Track02.cda"));

    main_->SetProjectKind(KIND_AUDIO);
    ASSERT_NE(UnitAudio, nullptr);
    const std::string track = std::string(1, letter_) + ":\\Track02.cda";
    ASSERT_TRUE(UnitAudio->AddFileAtEnd(track.c_str())) << BoxTexts();
    ASSERT_EQ(UnitAudio->Items.Count(), 1);
    const AITEM& item = *UnitAudio->Items.Item(0);
    EXPECT_EQ(item.Kind, AITEM_CDDA_FILE);
    // The disc's second track is the project's first item, so this tells the track number apart
    // from the index in the list, which is 0.
    EXPECT_EQ(item.TrackNumber, 2);
    EXPECT_EQ(item.Length, recorder_->GetTrackLength(2));
    EXPECT_EQ(item.Start, recorder_->GetTrackStart(2));
}

} // namespace
