// The formatter carrying an earlier session forward from a disc in a drive: the
// first session is served by a test device, the new session is joined to it and
// read back by xorriso as one volume.
#include "disc/formatter_fixture.h"
#include "disc_fixture.h"
#include "scsi/drivesession.h"

namespace {

class DriveSessionTest : public disctest::DiscTest {
protected:
    void SetUp() override
    {
        disctest::DiscTest::SetUp();
        disc_test::UseTestTexts();
        ::mkdir((dir / "src").c_str(), 0755);
    }
    void TearDown() override
    {
        ResetLanguage();
        disctest::DiscTest::TearDown();
    }
    // Hands back an entry owned by `items`, the list the formatter later walks. IsFolder's result
    // is dropped, so it is called just for what it does to the item when IsFile says no.
    DITEM* Item(const std::string& host)
    {
        DITEM* item = items.Add();
        SetFixedText(item->SourcePath, formatter_test::Win(host));
        if (!item->IsFile()) item->IsFolder();
        return item;
    }
    halverd::test::TempDir dir;
    RVList<DITEM> items;
};

TEST_F(DriveSessionTest, NewSessionHoldsTheEarlierSessionsFiles)
{
    const std::string first = formatter_test::Pattern(5000, 1);
    auto image = disctest::MakeIso(dir, {{"old.txt", first}, {"docs/b.txt", "earlier"}}, "-J -V OLD");
    ASSERT_FALSE(image.empty());
    const int blocks = static_cast<int>(image.size() / 2048);
    // The new session starts 11400 blocks past the end of the first one; the drive reports this
    // address as appendable, and StartBlock must come out equal to it.
    const int next = blocks + 11400;
    disc.AddTrack(blocks, 0x10);
    disc.SetUserData(image);
    disc.SetAppendable(next, 359849);

    const std::string added = dir / "new.txt";
    ASSERT_TRUE(halverd::test::WriteFile(added, formatter_test::Pattern(3000, 7)));
    Item(added);
    auto drive = Drive();
    RVDriveSession session(drive.get());
    TThreadCdfsFormatter f;
    f.Items = &items;
    f.FileSystem = FS_JOLIET;
    f.AppendDrive = &session;
    f.TargetSession = 100;
    const std::string out = dir / "s2.iso";
    const std::string outWin = formatter_test::Win(out);
    f.ImageFile = outWin.c_str();
    ASSERT_EQ(formatter_test::RunFormatter(f), CDFS_DONE) << f.Message;
    EXPECT_EQ(f.StartBlock, next);

    std::string combined(image.begin(), image.end());
    // Block addresses in an ISO 9660 volume count from the start of the disc. Zero padding up to
    // `next` puts the new image at its real place, so that its entries for the old files still
    // point into the first image.
    combined.resize(static_cast<std::size_t>(next) * 2048, '\0');
    combined += halverd::test::ReadFile(out);
    const std::string whole = dir / "disc.iso";
    ASSERT_TRUE(halverd::test::WriteFile(whole, combined));
    // sbsector makes xorriso read the volume descriptors at `next`, the new session's own. Loading
    // from the disc's start would show the first session's tree, without new.txt.
    const std::string indev = "xorriso -load sbsector " + std::to_string(next) + " -joliet on -indev " +
                              formatter_test::Quote(whole);
    // A disc of another maker is told by its Joliet tree, whose names are carried.
    EXPECT_EQ(formatter_test::Lines(formatter_test::Shell(indev + " -find / -type f")),
              (std::set<std::string>{"'/old.txt'", "'/docs/b.txt'", "'/new.txt'"}));
    const std::string x = dir / "x";
    // osirrox must be on before xorriso will copy files out of an image to the disk.
    formatter_test::Shell(indev + " -osirrox on -extract / " + formatter_test::Quote(x));
    EXPECT_TRUE(halverd::test::ReadFile(x + "/old.txt") == first);
    EXPECT_EQ(halverd::test::ReadFile(x + "/docs/b.txt"), "earlier");
    EXPECT_TRUE(halverd::test::ReadFile(x + "/new.txt") == formatter_test::Pattern(3000, 7));
}

} // namespace
