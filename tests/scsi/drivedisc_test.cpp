// The disc model reading a disc through a drive object: ISO directories, files and
// the track table of an image made by xorriso, served by a test device.
#include <cstring>

#include "disc/disckind.h"
#include "disc/isodir.h"
#include "disc_fixture.h"
#include "scsi/drivedisc.h"

using namespace disctest;

namespace {

// Reads an xorriso image back through the whole chain: the test disc serves its sectors, an
// RVDrive issues the reads, and RVDriveDisc presents the drive to the directory, file and track
// classes. SetUp keeps the image and the source files, so results can be compared with what went
// in. The mixed-mode test needs no file system and works on bare tracks.
class DiscModelTest : public DiscTest {
protected:
    void SetUp() override
    {
        DiscTest::SetUp();
        files = {{"readme.txt", "hello world"},
                 {"sub/data.bin", std::string(5000, 'd')},
                 {"sub/deeper/z.dat", std::string(70000, 'z')}};
        image = MakeIso(dir, files, "-V MODEL");
        ASSERT_FALSE(image.empty());
        disc.AddTrack(static_cast<int>(image.size() / 2048), 0x10);
        disc.SetUserData(image);
        drive = Drive();
    }
    halverd::test::TempDir dir;
    std::map<std::string, std::string> files;
    std::vector<std::uint8_t> image;
    std::unique_ptr<RVDrive> drive;
};

// Reads in steps of 3000 bytes until Read returns 0 or less, then cuts the buffer to what arrived.
// Each call asks for 3000 whatever room is left, so Read has to stop at the end of the file.
std::string ReadWhole(CDFILE& file)
{
    std::string content(file.Size() + 10, '\0');
    int total = 0;
    for (int n; (n = file.Read(&content[static_cast<std::size_t>(total)], 3000)) > 0;)
        total += n;
    content.resize(static_cast<std::size_t>(total));
    return content;
}

} // namespace

TEST_F(DiscModelTest, DirectoriesAndFilesAreReadThroughTheDrive)
{
    RVDriveDisc driveDisc(drive.get());
    // The primary volume descriptor is in block 16, and the root directory's record starts at its
    // byte 156.
    const std::uint8_t* pvd = &image[16 * 2048];
    CDDIRS root(FS_ISO9660);
    ASSERT_TRUE(root.ReadDirectory(&driveDisc, pvd + 156));
    // The source name was lower case; mkisofs stores plain ISO 9660 names in capitals.
    EXPECT_NE(root.Find("README.TXT"), nullptr);
    EXPECT_NE(root.Find("SUB"), nullptr);
    EXPECT_EQ(root.Find("MISSING"), nullptr);

    CDFILE file;
    ASSERT_TRUE(file.Open(&driveDisc, "\\SUB\\DEEPER\\Z.DAT"));
    EXPECT_EQ(ReadWhole(file), files["sub/deeper/z.dat"]);
    CDFILE readme;
    ASSERT_TRUE(readme.Open(&driveDisc, "\\README.TXT"));
    EXPECT_EQ(ReadWhole(readme), "hello world");

    // Starts as true so that the check below proves the call clears it.
    bool damaged = true;
    // Only file contents count, to the byte: 11 for "hello world" plus the two larger files, 75011
    // in all, with no directory blocks or rounding.
    EXPECT_EQ(DirectoryTreeSize(&driveDisc, pvd + 156, &damaged), 11u + 5000 + 70000);
    EXPECT_FALSE(damaged);
}

TEST_F(DiscModelTest, TheTrackTableIsFilledFromTheDrive)
{
    RVDriveDisc driveDisc(drive.get());
    EXPECT_EQ(driveDisc.TrackCount(), 1);
    EXPECT_EQ(driveDisc.TrackStart(2), -1);
    CDTRACKS tracks;
    tracks.AddTrack()->ReadFromDrive(&driveDisc, 1);
    tracks.Recount();
    EXPECT_EQ(tracks.DiscKind, DISC_KIND_DATA);
    CDTRACK* t = tracks.Item(0);
    EXPECT_EQ(t->Start, 0);
    EXPECT_EQ(t->Length, static_cast<int>(image.size() / 2048));
    EXPECT_EQ(t->Session, 1);
    EXPECT_EQ(t->BlockMode, BLOCK_MODE1);
    // A raw sector of 2352 bytes plus 96 bytes of sub-channel.
    EXPECT_EQ(t->RawReadSize, 2448);
}

TEST_F(DiscTest, AMixedModeDiscIsKnownByItsTracks)
{
    disc.AddTrack(600, 0x10);
    disc.AddTrack(900, 0x08);
    auto drive = Drive();
    RVDriveDisc driveDisc(drive.get());
    CDTRACKS tracks;
    // The drive numbers tracks from 1 while Item counts from 0, so Item(1) below is track 2.
    for (int track = 1; track <= driveDisc.TrackCount(); ++track)
        tracks.AddTrack()->ReadFromDrive(&driveDisc, track);
    tracks.Recount();
    EXPECT_EQ(tracks.DiscKind, DISC_KIND_MIXED);
    EXPECT_EQ(tracks.Item(1)->BlockMode, BLOCK_AUDIO);
    EXPECT_EQ(tracks.Item(1)->Start, 600);
    EXPECT_EQ(tracks.Item(1)->Length, 900);
    std::uint8_t toc[12];
    ASSERT_TRUE(driveDisc.ReadToc(1, 0, toc, sizeof toc));
    // Byte 3 of a format 1 answer is the last session number; both tracks share session 1.
    EXPECT_EQ(toc[3], 1);
}
