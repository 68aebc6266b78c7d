/*
 * Runs the vdisc command line program against disc folders in a temporary directory and checks its
 * exit code, standard output and error text. Some cases build a folder by hand from a header and
 * raw bytes, so that damaged or old headers can be tried; others let the program make the disc and
 * then read it back through a second command. The cases expect exit code 0 for success, 1 for a
 * disc or file that fails, and 2 for wrong arguments.
 */
#include <gtest/gtest.h>

#include "disc_fixture.h"
#include "support/run_program.h"
#include "support/test_roots.h"

#include <cstdlib>

using namespace disctest;
using halverd::test::TempDir;

namespace {

using ToolRun = halverd::test::ProgramRun;

// The arguments start at the command word; the program's own name is not among them.
ToolRun RunVdisc(const std::vector<std::string>& args) { return halverd::test::RunProgram(VDISC_PROGRAM, args); }

} // namespace

TEST(VdiscTool, InfoPrintsTheHeaderAndEveryTrack)
{
    TempDir dir;
    MirelHeader h = DataDisc("Mixed Disc", 300);
    // This has to come before the first track's offset is taken, as the optional blocks enlarge
    // HeaderSize to 78330.
    h.LayOutOptionalBlocks(false, true, true, true);
    h.Status |= DISC_FINALISED_SOURCE;
    h.SessionCount = 1;
    h.TrackCount = 2;
    h.OldCompressed = 42;
    h.Tracks[0].Offset = static_cast<std::uint32_t>(h.HeaderSize);
    h.Tracks[1] = {.Index = 1, .Mode = TRACK_AUDIO, .Session = 1, .Number = 2, .BlockSize = 2352,
                   .Storage = STORAGE_WAVE_FILE, .Start = 300, .Count = 750};
    // The zeros fill what follows the first 4096 bytes: 74234 bytes for the rest of the header and
    // 614400 for 300 blocks of 2048. The audio track adds nothing here, since its storage is a
    // wave file.
    std::string folder = WriteDisc(dir / "Mixed Disc", h.Bytes(),
                                   Bytes(h.HeaderSize - 4096 + 300 * 2048, 0));
    ToolRun run = RunVdisc({"info", folder});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The whole text is compared, so a new, missing or reordered line fails. The optional blocks
    // lie end to end: 4096 + 16384 = 20480, + 56250 = 76730, + 1600 = 78330, where track 0 begins.
    EXPECT_EQ(run.out,
              "HeaderSize=78330\n"
              "Magic=RVQUARN \n"
              "Version=28\n"
              "Name=Mixed Disc\n"
              "Flags=0x4015\n"
              "Sessions=1\n"
              "Tracks=2\n"
              "NextWritable=-1\n"
              "Compression=42\n"
              "SplitExponent=0\n"
              "Capacity=358875\n"
              "BlockTableOffset=0\n"
              "CdTextOffset=4096\n"
              "ErrorMapOffset=20480\n"
              "CodesOffset=76730\n"
              "Track=0 Mode=0x10 Session=1 Number=1 Offset=78330 BlockSize=2048 Storage=0 Start=0 Length=300\n"
              "Track=1 Mode=0x08 Session=1 Number=2 Offset=0 BlockSize=2352 Storage=1 Start=300 Length=750\n");
}

TEST(VdiscTool, InfoShowsAnUpgradedOldHeader)
{
    TempDir dir;
    Bytes image = DataDisc("Old").Bytes();
    // The file says version 20, yet info must print 27: the header is shown as upgraded, not as
    // stored.
    PokeU16(image, 12, 20);
    image[896 + 1] = TRACK_AUDIO;
    image[896 + 8] = 0x30;   // block size 2352
    image[896 + 9] = 0x09;
    // With this field zeroed, info must still report a capacity of 358875.
    PokeU32(image, 152, 0);
    std::string folder = WriteDisc(dir / "Old", image);
    ToolRun run = RunVdisc({"info", folder});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Version=27\n"), std::string::npos);
    EXPECT_NE(run.out.find("Capacity=358875\n"), std::string::npos);
    // Storage=1 is expected although no storage value is poked in; the data track of the test
    // above prints 0.
    EXPECT_NE(run.out.find("Track=0 Mode=0x08 Session=1 Number=1 Offset=4096 BlockSize=2352 Storage=1 "),
              std::string::npos);
}

TEST(VdiscTool, InfoOfAFolderThatIsNotADiscFails)
{
    TempDir dir;
    Bytes bad = DataDisc("Bad").Bytes();
    bad[143] = 120;   // track count beyond the table
    std::string folder = WriteDisc(dir / "Bad", bad);
    ToolRun run = RunVdisc({"info", folder});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vdisc: " + folder + "/DISCINFO.QMR: not a virtual disc\n");

    run = RunVdisc({"info", dir / "Nowhere"});
    EXPECT_EQ(run.exitCode, 1);
    // Only the start and the reason are pinned, so the path may have more after the folder's name.
    EXPECT_NE(run.err.find("vdisc: " + (dir / "Nowhere")), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(": does not exist"), std::string::npos) << run.err;

    EXPECT_EQ(RunVdisc({}).exitCode, 2);
    // The folder holds a bad disc, so 2 rather than 1 shows that the command word itself was
    // refused.
    EXPECT_EQ(RunVdisc({"list", folder}).exitCode, 2);
}

TEST(VdiscTool, BlankMakesADiscThatInfoReads)
{
    TempDir dir;
    ToolRun run = RunVdisc({"blank", dir / "Fresh", "400000"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Folder=" + (dir / "Fresh") + "\nCapacity=400000\n");
    run = RunVdisc({"info", dir / "Fresh"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A blank disc is next written at -150: the 150-block gap comes first and the first track's
    // data then starts at block 0.
    EXPECT_NE(run.out.find("Name=Fresh\nFlags=0x0000\nSessions=0\nTracks=0\nNextWritable=-150\n"),
              std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Capacity=400000\n"), std::string::npos);

    // Leaving out the capacity is no usage error: the existing folder is what gets refused, with
    // 1.
    run = RunVdisc({"blank", dir / "Fresh"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "vdisc: " + (dir / "Fresh") + ": a folder of that name already exists\n");
    // Sized does not exist yet, so only the capacity that is no number can cause the 2.
    EXPECT_EQ(RunVdisc({"blank", dir / "Sized", "lots"}).exitCode, 2);
    EXPECT_EQ(RunVdisc({"read", dir / "Fresh", "0", "-1", dir / "out"}).exitCode, 2);
}

TEST(VdiscTool, ReadGivesBackTheImageADataDiscWasMadeFrom)
{
    TempDir dir;
    halverd::test::WriteFile(dir / "tree/readme.txt", std::string(300000, 'r'));
    halverd::test::WriteFile(dir / "tree/sub/data.bin", std::string(70000, 'd'));
    std::string command = "xorriso -as mkisofs -quiet -R -o '" + (dir / "src.iso") + "' '" +
                          (dir / "tree") + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "xorriso is not available";
    std::string iso = halverd::test::ReadFile(dir / "src.iso");
    ASSERT_EQ(iso.size() % 2048, 0u);
    const int blocks = static_cast<int>(iso.size() / 2048);
    std::string folder = dir / "Image";
    // The slash at the end must not show up in the folder printed below.
    ToolRun run = RunVdisc({"image", folder + "/", dir / "src.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Folder=" + folder + "\nBlocks=" + std::to_string(blocks) + "\n");
    EXPECT_EQ(RunVdisc({"image", dir / "Other", dir / "missing.iso"}).err,
              "vdisc: " + (dir / "missing.iso") + ": no such file or folder\n");

    run = RunVdisc({"read", folder, "0", std::to_string(blocks), dir / "back.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(std::system(("cmp -s '" + (dir / "src.iso") + "' '" + (dir / "back.iso") + "'").c_str()), 0);

    run = RunVdisc({"read", folder, "16", "1", dir / "pvd"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The ISO 9660 volume descriptors start at block 16: a type byte of 1, then CD001. The literal
    // is in two pieces because C, D and the digits would otherwise be read as part of the
    // hexadecimal escape.
    EXPECT_EQ(halverd::test::ReadFile(dir / "pvd").substr(0, 6), std::string("\x01" "CD001", 6));

    // The first block asked for is the disc's last and the second is one past it. The whole read
    // must fail, without leaving the readable block in the output.
    run = RunVdisc({"read", folder, std::to_string(blocks - 1), "2", dir / "past"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "vdisc: " + folder + ": blocks " + std::to_string(blocks - 1) + " to " +
                           std::to_string(blocks) + " are not all on the disc\n");
    EXPECT_EQ(halverd::test::ReadFile(dir / "past"), "");
}
