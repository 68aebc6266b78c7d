// Probes of a disc's content through a drive: file-system kinds and labels of ISO
// images made by xorriso, Photo CD and Video CD signatures, audio after a track, and
// track positions read from the Q sub-channel while playing.
#include <cstring>

#include "disc_fixture.h"
#include "platform/codepage.h"

using namespace disctest;

namespace {

std::uint32_t Le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

void PutBoth32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
        p[7 - i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The record named name in the directory at extent; null when absent.
std::uint8_t* FindRecord(std::vector<std::uint8_t>& image, std::uint32_t extent, const std::string& name)
{
    std::size_t at = static_cast<std::size_t>(extent) * 2048, end = at + 2048;
    while (at < end && image[at] != 0) {
        std::uint8_t* r = &image[at];
        if (r[32] == name.size() && std::memcmp(r + 33, name.data(), name.size()) == 0)
            return r;
        at += r[0];
    }
    return nullptr;
}

class ProbeTest : public DiscTest {
protected:
    // Puts the image on the disc as one Mode 1 track.
    void Load(const std::vector<std::uint8_t>& image)
    {
        ASSERT_FALSE(image.empty());
        disc.AddTrack(static_cast<int>(image.size() / 2048), 0x10);
        disc.SetUserData(image);
    }
    halverd::test::TempDir dir;
};

} // namespace

TEST_F(ProbeTest, FileSystemKindOfTheFirstRootFileName)
{
    struct Case { std::map<std::string, std::string> files; const char* options; int kind; };
    const Case cases[] = {
        {{{"readme.txt", "hello"}}, "", 1},
        {{{"readme.txt", "hello"}}, "-untranslated-filenames -N", 2},
        {{{"longfilename.txt", "hello"}}, "-iso-level 2", 0},
        {{{"docs/readme.txt", "hello"}}, "", 1},                 // found in a folder
        {{{"docs/readme.txt", "hello"}}, "-untranslated-filenames -N", 2},
    };
    for (const Case& c : cases) {
        ScsiTestDisc d(master);
        auto image = MakeIso(dir, c.files, c.options);
        ASSERT_FALSE(image.empty());
        d.AddTrack(static_cast<int>(image.size() / 2048), 0x10);
        d.SetUserData(image);
        RVDrive drive(drivetest::kMaster);
        EXPECT_EQ(drive.GetFileSystemType(1), c.kind) << c.options << " " << c.files.begin()->first;
        EXPECT_EQ(drive.BlockMode, 0x10);
        EXPECT_EQ(drive.BlockSize, 2048);
    }
}

TEST_F(ProbeTest, TheFormattersMarkerGivesJolietOrRomeo)
{
    for (bool joliet : {true, false}) {
        ScsiTestDisc d(master);
        auto image = MakeIso(dir, {{"readme.txt", "x"}}, joliet ? "-J" : "");
        std::memcpy(&image[16 * 2048 + 1383], "QZK322.1 (137)", 14);
        d.AddTrack(static_cast<int>(image.size() / 2048), 0x10);
        d.SetUserData(image);
        RVDrive drive(drivetest::kMaster);
        EXPECT_EQ(drive.GetFileSystemType(1), joliet ? 19 : 20);
    }
}

// Another writer's Joliet tree makes the session Joliet, whatever its primary names
// look like; each UCS-2 level counts, a supplementary descriptor of another kind not.
TEST_F(ProbeTest, AJolietTreeFromAnotherWriterGivesJoliet)
{
    struct Case { char level; int kind; };
    const Case cases[] = {{'@', 19}, {'C', 19}, {'E', 19}, {'A', 1}};
    for (const Case& c : cases) {
        ScsiTestDisc d(master);
        auto image = MakeIso(dir, {{"Ein sehr langer Dateiname.txt", "x"}, {"lower.txt", "y"}}, "-J");
        ASSERT_FALSE(image.empty());
        std::uint8_t* svd = &image[17 * 2048];
        ASSERT_EQ(svd[0], 2);
        svd[90] = static_cast<std::uint8_t>(c.level);
        d.AddTrack(static_cast<int>(image.size() / 2048), 0x10);
        d.SetUserData(image);
        RVDrive drive(drivetest::kMaster);
        EXPECT_EQ(drive.GetFileSystemType(1), c.kind) << c.level;
    }
}

TEST_F(ProbeTest, NoVolumeDescriptorNoFileSystem)
{
    disc.AddTrack(100, 0x10);
    auto drive = Drive();
    EXPECT_EQ(drive->GetFileSystemType(1), 0);
    EXPECT_FALSE(drive->IsIsoTrack(1));
    EXPECT_EQ(drive->GetFileSystemType(2), 0);
}

// A folder whose record points back at the root would recurse without end.
TEST_F(ProbeTest, ALoopingFolderEndsTheWalk)
{
    auto image = MakeIso(dir, {{"a/b/.keep", ""}}, "");
    ASSERT_FALSE(image.empty());
    // Drop the only file so that the walk must go through every folder.
    std::uint32_t root = Le32(&image[16 * 2048 + 158]);
    std::uint8_t* a = FindRecord(image, root, "A");
    ASSERT_NE(a, nullptr);
    std::uint8_t* b = FindRecord(image, Le32(a + 2), "B");
    ASSERT_NE(b, nullptr);
    std::uint32_t bExtent = Le32(b + 2);
    std::uint8_t* file = &image[static_cast<std::size_t>(bExtent) * 2048];
    file[file[0] + file[file[0]]] = 0;                // ends B after "." and ".."
    PutBoth32(b + 2, root);                           // and B is the root again
    Load(image);
    auto drive = Drive();
    EXPECT_EQ(drive->GetFileSystemType(1), 0);
    EXPECT_EQ(drive->ClassifyDirectory(root, 2048), 0);
}

TEST_F(ProbeTest, VolumeLabelsAgreeWithIsoinfo)
{
    std::string path;
    Load(MakeIso(dir, {{"readme.txt", "x"}}, "-V 'HALVERD DISC 7'", &path));
    auto drive = Drive();
    RVStr label;
    EXPECT_STREQ(drive->GetVolumeLabel(label), "HALVERD DISC 7");
    EXPECT_NE(Shell("isoinfo -d -i " + Quote(path)).find("Volume id: HALVERD DISC 7\n"), std::string::npos);
    EXPECT_EQ(drive->BlockMode, 0x10);
}

TEST_F(ProbeTest, AJolietLabelComesFromTheSupplementaryDescriptor)
{
    auto image = MakeIso(dir, {{"readme.txt", "x"}}, "-J -V PLAIN");
    // The Joliet descriptor follows the primary one; give it a label of its own.
    std::uint8_t* svd = &image[17 * 2048];
    ASSERT_EQ(svd[0], 2);
    std::memset(svd + 40, 0, 32);
    const char16_t text[] = u"Caf\u00e9 Label";
    for (int i = 0; text[i]; ++i) {
        svd[40 + 2 * i] = static_cast<std::uint8_t>(text[i] >> 8);
        svd[41 + 2 * i] = static_cast<std::uint8_t>(text[i]);
    }
    Load(image);
    auto drive = Drive();
    RVStr label;
    EXPECT_STREQ(drive->GetVolumeLabel(label), "Caf\xC3\xA9 Label");   // the system's UTF-8
    platform::SetSystemCodePage(platform::CP_WESTERN);
    drive->InvalidateCache();
    EXPECT_STREQ(drive->GetVolumeLabel(label), "Caf\xE9 Label");
    platform::SetSystemCodePage(0);
    disc.SetBlank(true);
    drive->InvalidateCache();
    EXPECT_STREQ(drive->GetVolumeLabel(label), "");
}

TEST_F(ProbeTest, PhotoCdAndVideoCdSignatures)
{
    std::vector<std::uint8_t> data(160 * 2048, 0);
    std::memcpy(&data[64], "PPPPHHHHOOOOTTTTOOOO____CCCCDDDD", 33);
    std::memcpy(&data[16 * 2048 + 574], "CDI/CDI_APPL.PCD;1", 18);
    std::memcpy(&data[150 * 2048], "VIDEO_CD\x02\x00", 10);
    std::memcpy(&data[151 * 2048], "ENTRYVCD\x02\x00", 10);
    Load(data);
    auto drive = Drive();
    EXPECT_TRUE(drive->IsPhotoCd());
    EXPECT_TRUE(drive->IsVideoCd());
    data[151 * 2048 + 8] = 1;                        // versions differ
    data[64] = 'X';
    disc.SetUserData(data);
    EXPECT_FALSE(drive->IsPhotoCd());
    EXPECT_FALSE(drive->IsVideoCd());
}

TEST_F(ProbeTest, AudioAfterATrackIsMoreThanSixEitherWay)
{
    disc.AddTrack(300, 0x08);
    disc.AddTrack(300, 0x08);
    std::vector<std::uint8_t> quiet(2352);
    for (std::size_t i = 0; i < quiet.size(); i += 2) {
        auto s = static_cast<std::int16_t>(i % 4 ? -6 : 6);
        quiet[i] = static_cast<std::uint8_t>(s);
        quiet[i + 1] = static_cast<std::uint8_t>(s >> 8);
    }
    for (int lba = 300; lba < 450; ++lba)
        disc.SetAudioBlock(lba, quiet);
    auto drive = Drive();
    drive->SetBlockMode(0x08, 2352);
    EXPECT_FALSE(drive->HasAudioAfterTrack(300));
    std::vector<std::uint8_t> loud = quiet;
    loud[2350] = 7;
    loud[2351] = 0;
    disc.SetAudioBlock(447, loud);
    EXPECT_TRUE(drive->HasAudioAfterTrack(300));
    EXPECT_TRUE(drive->IsReadableAfterTrack(300));
    EXPECT_FALSE(drive->IsReadableAfterTrack(600));
}

TEST_F(ProbeTest, TrackPositionsFromTheQSubChannel)
{
    disc.AddTrack(200, 0x08);
    disc.AddTrack(300, 0x08);
    disc.AddTrack(300, 0x10);
    disc.SetPlayStep(1);
    auto drive = Drive();
    EXPECT_EQ(drive->GetTrackAt(190), 1);
    EXPECT_EQ(drive->GetTrackAt(250), 2);
    EXPECT_EQ(drive->GetTrackStartFromSubcode(250), 200);
    EXPECT_EQ(drive->GetTrackLengthFromSubcode(190), 200);
    // A data track does not play: no position, at once.
    EXPECT_EQ(drive->GetTrackAt(600), -1);
    EXPECT_EQ(drive->GetTrackStartFromSubcode(600), -1);
}
