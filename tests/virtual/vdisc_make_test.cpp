// The commands of vdisc that make discs from others: build, copy, move and iso, run
// as the real program and checked by outside readers.
#include "build_fixture.h"
#include "support/run_program.h"
#include "support/unchangeable_folder.h"

using namespace buildtest;
using halverd::test::ReadFile;
using halverd::test::TestRoots;
using halverd::test::WriteFile;

namespace {

using ToolRun = halverd::test::ProgramRun;

// A failing exit code is returned and not treated as a test failure, so callers check exitCode
// themselves, with err as the message to show.
ToolRun RunVdisc(const std::vector<std::string>& args) { return halverd::test::RunProgram(VDISC_PROGRAM, args); }

class VdiscMake : public ::testing::Test {
protected:
    void SetUp() override { UseTestTexts(); }
    // Reports a failed read without ending the test, and then returns info as far as it was
    // filled. Callers that index into its lists should check their size first.
    DiscInfo Info(const std::string& folder)
    {
        DiscInfo info;
        DiscError error;
        EXPECT_TRUE(ReadDiscInfo(folder, info, error)) << std::hex << error.Code << " " << error.File;
        return info;
    }
    // A disc of one data track in its header file, from an image made by xorriso.
    std::string ImageDisc(const std::string& name, std::string* iso = nullptr)
    {
        // The fixed seed gives the same bytes on every call, so a test can make them again for
        // comparison instead of keeping them.
        EXPECT_TRUE(WriteFile(dir + "/files/data.bin", RandomBytes(600000, 7)));
        EXPECT_TRUE(WriteFile(dir + "/files/note.txt", "a note\n"));
        const std::string image = dir + "/" + name + ".iso";
        std::string out;
        // -J adds the Joliet tree with the long names, which is the one isoinfo -J reads note.txt
        // from later.
        EXPECT_EQ(Shell("xorriso -as mkisofs -quiet -J -o " + Quote(image) + " " + Quote(dir + "/files"), &out), 0);
        const std::string folder = dir + "/" + name;
        ToolRun run = RunVdisc({"image", folder, image});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        if (iso)
            *iso = image;
        return folder;
    }

    // Must stay declared before dir, since members are initialised in this order and dir asks
    // roots for its scratch folder.
    TestRoots roots;
    std::string dir = roots.scratch();
};

TEST_F(VdiscMake, BuildsEachKindAndRefusesAKindTheSourceDoesNotMake)
{
    MakeWave(dir + "/waves/a.wav", 44100, 1);
    MakeWave(dir + "/waves/b.wav", 44100, 2);
    // Twenty blocks of the letter i hold no file system, so the image kind must be accepted
    // without one.
    ASSERT_TRUE(WriteFile(dir + "/image/only.iso", std::string(2048 * 20, 'i')));
    ASSERT_TRUE(WriteFile(dir + "/docs/a.dat", "first"));
    ASSERT_TRUE(WriteFile(dir + "/docs/b.dat", "second"));
    ASSERT_TRUE(WriteFile(dir + "/docs/desktop.ini", "left out"));
    struct Case { const char* kind; const char* source; int tracks; std::uint8_t storage; };
    // A files disc has one track more than it has files: a.dat and b.dat make 3, with desktop.ini
    // left out. Audio and image discs have exactly one track for each source file.
    const Case cases[] = {{"audio", "waves", 2, STORAGE_WAVE_FILE | STORAGE_ALT_FILE},
                          {"image", "image", 1, STORAGE_ALT_FILE},
                          {"files", "docs", 3, STORAGE_ALT_FILE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string folder = dir + "/discs/" + c.kind;
        std::filesystem::create_directories(dir + "/discs");
        ToolRun run = RunVdisc({"build", c.kind, dir + "/" + c.source, folder});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "Folder=" + folder + "\nTracks=" + std::to_string(c.tracks) + "\n");
        DiscInfo info = Info(folder);
        EXPECT_EQ(info.Header.DiscName(), c.kind);
        EXPECT_EQ(info.Header.TrackCount, c.tracks);
        EXPECT_EQ(info.Header.Tracks[c.tracks - 1].Storage, c.storage);
    }
    // The same folder made an audio disc above, so it is the kind asked for that is wrong. The
    // message names both kinds, and no folder may be left behind.
    ToolRun wrong = RunVdisc({"build", "files", dir + "/waves", dir + "/discs/wrong"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("makes a disc of kind audio, not files"), std::string::npos) << wrong.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/discs/wrong"));
    // The disc from the loop above already stands there and must not be built over.
    ToolRun again = RunVdisc({"build", "audio", dir + "/waves", dir + "/discs/audio"});
    EXPECT_EQ(again.exitCode, 1);
    // The source is the scratch folder itself, which by now holds waves, docs and the other
    // folders.
    ToolRun mixed = RunVdisc({"build", "files", dir, dir + "/discs/mixed"});
    EXPECT_EQ(mixed.exitCode, 1);
    EXPECT_NE(mixed.err.find("holds a subfolder"), std::string::npos) << mixed.err;
    // A file the suite cannot name is refused by name, not left off the disc.
    ASSERT_TRUE(WriteFile(dir + "/latin/caf\xE9.dat", "caf"));
    // A second file with a plain name makes the difference visible: a build that just skipped the
    // other one would still have something to put on the disc and would succeed. The byte E9
    // before a dot is not valid UTF-8.
    ASSERT_TRUE(WriteFile(dir + "/latin/menu.dat", "menu"));
    ToolRun latin = RunVdisc({"build", "files", dir + "/latin", dir + "/discs/latin"});
    EXPECT_EQ(latin.exitCode, 1);
    EXPECT_EQ(latin.err, "vdisc: " + dir + "/latin/caf\xE9.dat: the name has characters the system code page lacks\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/discs/latin"));
    // A wave that holds less sound than its header says is refused by name, as a
    // recorder refuses it.
    MakeWave(dir + "/cut/a.wav", 44100, 1);
    MakeWave(dir + "/cut/b.wav", 44100, 5);
    // Leaves 44 bytes of wave header and 125 whole blocks of 2352 bytes, 294044 in all. The cut
    // falls on a block boundary, so the length looks regular and just the header's own claim gives
    // the loss away.
    std::filesystem::resize_file(dir + "/cut/b.wav", 44 + 125 * 2352);
    ToolRun cut = RunVdisc({"build", "audio", dir + "/cut", dir + "/discs/cut"});
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_EQ(cut.err, "vdisc: " + dir + "/cut/b.wav: holds less sound than its header says, so its track cannot "
                                         "be made whole; no disc was made\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/discs/cut"));
}

TEST_F(VdiscMake, CopyKeepsTheSourceAndMoveRemovesItOnlyWhenTheCopyIsWhole)
{
    const std::string disc = ImageDisc("Moved");
    ASSERT_TRUE(WriteFile(disc + "/DISCDATA/track01.wma", "compressed track"));
    ASSERT_TRUE(WriteFile(disc + "/DISCDATA/deeper/more.bin", RandomBytes(300000, 9)));
    std::filesystem::create_directories(dir + "/copies");
    std::filesystem::create_directories(dir + "/moved");
    // Read before any command runs, because the move takes the source away and both results are
    // compared with it.
    const std::string header = ReadFile(disc + "/DISCINFO.QMR");

    ToolRun copy = RunVdisc({"copy", disc, dir + "/copies"});
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    EXPECT_TRUE(std::filesystem::exists(disc + "/DISCINFO.QMR"));
    // The first copy already occupies copies/Moved.
    ToolRun twice = RunVdisc({"copy", disc, dir + "/copies"});
    EXPECT_EQ(twice.exitCode, 1);
    // A copy placed inside its own source would add to the very folder being read.
    ToolRun inside = RunVdisc({"copy", disc, disc + "/DISCDATA"});
    EXPECT_EQ(inside.exitCode, 1);
    EXPECT_NE(inside.err.find("lies inside the disc folder"), std::string::npos) << inside.err;

    {
        // A source that cannot go is not copied for a move.
        halverd::test::UnchangeableFolder locked(disc + "/DISCDATA");
        // The lock has to end with this block, since the real move below needs the folder to be
        // changeable again. The checks are skipped where locking did not work.
        if (locked.ok) {
            ToolRun refused = RunVdisc({"move", disc, dir + "/moved"});
            EXPECT_EQ(refused.exitCode, 1);
            EXPECT_EQ(refused.err, "vdisc: " + disc + ": cannot be moved, since " + disc +
                                       "/DISCDATA cannot be changed (permission denied); nothing was copied\n");
            // The destination is empty, not merely lacking a whole disc: the obstacle in the
            // source is found before the first byte is copied.
            EXPECT_TRUE(std::filesystem::is_empty(dir + "/moved"));
            EXPECT_TRUE(ReadFile(disc + "/DISCINFO.QMR") == header);
        }
    }
    ToolRun move = RunVdisc({"move", disc, dir + "/moved"});
    ASSERT_EQ(move.exitCode, 0) << move.err;
    EXPECT_EQ(move.out, "Folder=" + dir + "/moved/Moved\n");
    EXPECT_FALSE(std::filesystem::exists(disc));
    for (const std::string& copyFolder : {dir + "/copies/Moved", dir + "/moved/Moved"}) {
        SCOPED_TRACE(copyFolder);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole binary content.
        EXPECT_TRUE(ReadFile(copyFolder + "/DISCINFO.QMR") == header);
        EXPECT_EQ(ReadFile(copyFolder + "/DISCDATA/track01.wma"), "compressed track");
        EXPECT_TRUE(ReadFile(copyFolder + "/DISCDATA/deeper/more.bin") == RandomBytes(300000, 9));
    }
}

TEST_F(VdiscMake, ACopyPointsTheRecordsOfItsOwnFilesAtItself)
{
    ASSERT_TRUE(WriteFile(dir + "/Disc/DISCDATA/a.dat", "first file"));
    ASSERT_TRUE(WriteFile(dir + "/outside/b.dat", "second file"));
    ASSERT_TRUE(WriteFile(dir + "/Disc/c.dat", "third file"));
    // Runs the builder directly, since the build command takes a single source folder and this
    // disc needs files from three places: DISCDATA, outside the disc, and the disc folder itself.
    TThreadBuildMirel thread;
    thread.Folder = dir + "/Disc";
    thread.DiscName = thread.VolumeName = "Disc";
    for (const char* p : {"/Disc/DISCDATA/a.dat", "/outside/b.dat", "/Disc/c.dat"})
        thread.Items.AddPath(Win(dir + p).c_str());
    // Resume starts the thread and WaitFor waits for its end, so Status is final when it is read
    // below.
    thread.Resume();
    thread.WaitFor();
    ASSERT_EQ(thread.Status, BUILD_DONE);
    std::filesystem::create_directories(dir + "/to");
    ToolRun move = RunVdisc({"move", dir + "/Disc", dir + "/to"});
    ASSERT_EQ(move.exitCode, 0) << move.err;
    DiscInfo info = Info(dir + "/to/Disc");
    // Three files give four paths, because the files disc has a track in front of them. The files
    // therefore start at index 1, in the order they were added.
    ASSERT_EQ(info.AltPaths.size(), 4u);
    EXPECT_EQ(info.AltPaths[1], Win(dir + "/to/Disc/DISCDATA/a.dat"));
    // This file does not travel with the disc, so its record must keep the old place, while the
    // two beside it must follow the move.
    EXPECT_EQ(info.AltPaths[2], Win(dir + "/outside/b.dat"));
    EXPECT_EQ(info.AltPaths[3], Win(dir + "/to/Disc/c.dat"));
}

TEST_F(VdiscMake, IsoExportIsTheTrackAsOtherReadersSeeIt)
{
    std::string iso;
    const std::string disc = ImageDisc("Export", &iso);
    ToolRun run = RunVdisc({"iso", disc, dir + "/out.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Equality over the full length means the export adds no padding and loses no tail compared
    // with the image the disc was made from.
    EXPECT_TRUE(ReadFile(dir + "/out.iso") == ReadFile(iso));
    EXPECT_EQ(Shell("cmp " + Quote(dir + "/out.iso") + " " + Quote(iso)), 0);
    std::string out;
    // Looks into the image with a different reader from the one that made it, and by the Joliet
    // name.
    ASSERT_EQ(Shell("isoinfo -J -i " + Quote(dir + "/out.iso") + " -x /note.txt", &out), 0);
    EXPECT_EQ(out, "a note\n");
    ASSERT_EQ(Shell("xorriso -indev " + Quote(dir + "/out.iso") + " -osirrox on -extract / " + Quote(dir + "/x"), &out),
              0)
        << out;
    EXPECT_TRUE(ReadFile(dir + "/x/data.bin") == RandomBytes(600000, 7));
}

TEST_F(VdiscMake, IsoExportRefusesDiscsThatGiveNoTrueImage)
{
    MakeWave(dir + "/waves/a.wav", 44100, 1);
    ASSERT_EQ(RunVdisc({"build", "audio", dir + "/waves", dir + "/Audio"}).exitCode, 0);
    ASSERT_TRUE(WriteFile(dir + "/docs/a.dat", "a"));
    // One file gives two tracks, which is enough to fail the rule that an image comes from a disc
    // of one track.
    ASSERT_EQ(RunVdisc({"build", "files", dir + "/docs", dir + "/Files"}).exitCode, 0);
    ASSERT_TRUE(WriteFile(dir + "/image/only.iso", std::string(2048 * 20, 'i')));
    ASSERT_EQ(RunVdisc({"build", "image", dir + "/image", dir + "/Image"}).exitCode, 0);
    struct Case { const char* disc; const char* says; };
    // The discs fail at different points: the first has no data track, the second has too many
    // tracks, and the third has a single track, but its data is not in the header file.
    const Case cases[] = {{"Audio", "does not hold a data track"}, {"Files", "is not a disc of one track"},
                          {"Image", "keeps its track in a file of its own"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disc);
        ToolRun run = RunVdisc({"iso", dir + "/" + c.disc, dir + "/out.iso"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // The cases share one output path, so a file left by any refusal would be seen here.
        EXPECT_FALSE(std::filesystem::exists(dir + "/out.iso"));
    }
}

} // namespace
