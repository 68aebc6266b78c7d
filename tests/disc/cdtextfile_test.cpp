/*
 * Checks that CD text survives a trip through files on disk. A test writes a text file itself, or
 * has CDTEXT, AITEMS or CDTRACKS save one, then loads it back or searches the saved text. The
 * fixture gives the test a temporary directory and turns bare names into host paths for its own
 * reads and writes, and into Windows paths for the code under test.
 */
#include "disc/aitem.h"
#include "disc/cdtext.h"
#include "disc/disckind.h"
#include "platform/fs.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

namespace {

class CdTextFile : public ::testing::Test {
protected:
    std::string Path(const std::string& name)
    {
        std::string win;
        EXPECT_TRUE(platform::HostToWinPath(dir_ / name, win));
        return win;
    }
    // Returns the Windows form of the path, so the result can go straight into LoadFromFile. A
    // failed write is reported with EXPECT because gtest's ASSERT macros need a function that
    // returns void.
    std::string Write(const std::string& name, const std::string& text)
    {
        EXPECT_TRUE(halverd::test::WriteFile(dir_ / name, text));
        return Path(name);
    }
    std::string Read(const std::string& name) { return halverd::test::ReadFile(dir_ / name); }
    halverd::test::TempDir dir_;
};

} // namespace

TEST_F(CdTextFile, SaveStopsAtTheFirstEmptyTrackAndLoadsBack)
{
    CDTEXT t;
    t.AlbumTitleE = "Album";
    t.AlbumPerformerE = "Band";
    t.SetTrackCount(3);
    // Track 1 has a title and an empty performer, track 2 stays blank and track 3 is full. Saving
    // must write 01A= although it is empty, then stop at the blank track, so 03M is absent and one
    // track loads back.
    t.TracksE.Item(0)->Title = "One";
    t.TracksE.Item(0)->Performer = "";
    t.TracksE.Item(2)->Title = "Three";
    t.TracksE.Item(2)->Performer = "C";
    t.Normalize();
    const std::string path = Path("disc.ini");
    ASSERT_TRUE(t.SaveToFile(path.c_str()));
    const std::string text = Read("disc.ini");
    EXPECT_NE(text.find("[EN]"), std::string::npos);
    EXPECT_NE(text.find("00M=Album"), std::string::npos);
    EXPECT_NE(text.find("01M=One"), std::string::npos);
    EXPECT_NE(text.find("01A="), std::string::npos);
    EXPECT_EQ(text.find("03M"), std::string::npos);

    CDTEXT back;
    ASSERT_TRUE(back.LoadFromFile(path.c_str()));
    EXPECT_STREQ(back.AlbumTitleE.CStr(), "Album");
    ASSERT_EQ(back.TracksE.Count(), 1);
    EXPECT_STREQ(back.TracksE.Item(0)->Title.CStr(), "One");
    EXPECT_TRUE(back.HasNoJapanese());
}

TEST_F(CdTextFile, IniTracksEndAtTheFirstMissingPair)
{
    CDTEXT t;
    ASSERT_TRUE(t.LoadFromFile(Write("a.ini", "[EN]\n00M=Album\n01M=Only a title\n").c_str()));
    ASSERT_EQ(t.TracksE.Count(), 1);
    EXPECT_STREQ(t.TracksE.Item(0)->Title.CStr(), "Only a title");
    EXPECT_STREQ(t.TracksE.Item(0)->Performer.CStr(), "");

    // The same object loads a second file, so the track left from a.ini must go. Pair 02 is
    // complete, but 01 is missing and reading ends there, with a count of 0.
    ASSERT_TRUE(t.LoadFromFile(Write("b.ini", "[EN]\n00A=Band\n02M=Two\n02A=B\n").c_str()));
    EXPECT_EQ(t.TracksE.Count(), 0);
    EXPECT_STREQ(t.AlbumPerformerE.CStr(), "Band");
}

TEST_F(CdTextFile, TabSeparatedLines)
{
    CDTEXT t;
    // Lines ahead of the language line are skipped. Number 3 makes three tracks, the first two
    // blank, and 100 is dropped, since the count stays 3.
    ASSERT_TRUE(t.LoadFromFile(Write("list.txt", "ignored\t1\tbefore\nen\n0\tAlbum\tArtist\n3\tThird title\n"
                                                 "100\tToo far\tX\n\nJP\n1\tJ1\tP1\n")
                                   .c_str()));
    EXPECT_STREQ(t.AlbumTitleE.CStr(), "Album");
    EXPECT_STREQ(t.AlbumPerformerE.CStr(), "Artist");
    ASSERT_EQ(t.TracksE.Count(), 3);
    EXPECT_STREQ(t.TracksE.Item(0)->Title.CStr(), "");
    EXPECT_STREQ(t.TracksE.Item(2)->Title.CStr(), "Third title");
    EXPECT_STREQ(t.TracksE.Item(2)->Performer.CStr(), "");
    ASSERT_EQ(t.TracksJ.Count(), 1);
    EXPECT_FALSE(t.HasNoJapanese());
}

TEST_F(CdTextFile, PathWithoutDriveIsNotReadAsIni)
{
    Write("rel.ini", "[EN]\n00M=Album\n00A=Band\n");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // Makes the file reachable by its bare name, so the refusal comes from the form of the path
    // and not from a missing file. The working directory belongs to the whole process and has to
    // be put back.
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    CDTEXT t;
    EXPECT_FALSE(t.LoadFromFile("rel.ini"));
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(t.LoadFromFile(Path("rel.ini").c_str()));
}

TEST_F(CdTextFile, AudioItemsAndTrackTablesGoThroughTheFile)
{
    AITEMS items;
    for (const char* title : {"First", "Second"}) {
        AITEM a;
        std::strcpy(a.TitleE, title);
        std::strcpy(a.ArtistE, "Someone");
        items.AddItemCopy(a);
    }
    std::strcpy(items.AlbumTitleE, "Record");
    std::strcpy(items.AlbumArtistE, "Group");
    const std::string path = Path("items.ini");
    ASSERT_TRUE(items.SaveCdTextFile(path.c_str()));

    AITEMS loaded;
    // The list already holds two blank items when the file is loaded, and the second title must
    // land in the second of them.
    loaded.AddItemCopy(AITEM());
    loaded.AddItemCopy(AITEM());
    ASSERT_TRUE(loaded.LoadCdTextFile(path.c_str()));
    EXPECT_STREQ(loaded.AlbumTitleE, "Record");
    EXPECT_STREQ(loaded.Item(1)->TitleE, "Second");

    CDTRACKS tracks;
    // One track faces two items here, so the conversion has more texts than tracks to put them in.
    tracks.AddTrack();
    CDTEXT(items).ToTracks(tracks);
    EXPECT_STREQ(tracks.Item(0)->TitleE, "First");
    ASSERT_TRUE(tracks.SaveCdTextFile(Path("tracks.ini").c_str()));
    EXPECT_NE(Read("tracks.ini").find("01M=First"), std::string::npos);
    EXPECT_FALSE(CDTEXT().LoadFromFile(Path("missing.ini").c_str()));
}
