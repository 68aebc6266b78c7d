// vdisc copy-from: a disc in a virtual drive of the adapter daemon copied through the
// SCSI layer into a new virtual disc folder, which then reads and mounts like its source.
#include "tool_fixture.h"
#include <algorithm>
#include <cstdlib>
#include "virtual/format/header_file.h"
#include "virtual/format/image_disc.h"
#include "virtual/format/mirel_header.h"

using namespace tooltest;

namespace {

// The helpers that return a value check with EXPECT, because ASSERT needs a void function. A
// failure in them does not stop the test, so callers check what they depend on.
class CopyFromTest : public AdapterTest {
protected:
    // An ISO image made by the suite's formatter, as the closed data disc "Disc".
    std::string MakeDataDisc()
    {
        // Neither file fills its last 2048-byte block (300000 bytes are 146.5 blocks, 70000 are
        // 34.2), and one lies in a subfolder.
        EXPECT_TRUE(WriteFile(At("src/a.txt"), std::string(300000, 'a')));
        EXPECT_TRUE(WriteFile(At("src/b/c.bin"), std::string(70000, '\x5A')));
        EXPECT_EQ(Run(MKIMAGE_PROGRAM, {"src", "disc.iso"}).exitCode, 0);
        EXPECT_EQ(Run(VDISC_PROGRAM, {"image", "Disc", "disc.iso"}).exitCode, 0);
        return ReadFile(At("disc.iso"));
    }
    // Returns the listing as plain text, so that two discs can be compared by comparing strings.
    std::string Toc(const std::string& drive)
    {
        const ProgramRun run = Run(SCSITOOL_PROGRAM, {"toc", drive});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    }
    // Reads from block 0 straight from the disc folder, without the drive. The output goes beside
    // the folder, as in "Copy.back", and so adds nothing to the disc itself.
    std::string ReadBack(const std::string& folder, std::size_t blocks)
    {
        const std::string out = folder + ".back";
        const ProgramRun run = Run(VDISC_PROGRAM, {"read", folder, "0", std::to_string(blocks), out});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return ReadFile(At(out));
    }
};

} // namespace

TEST_F(CopyFromTest, ADataDiscIsCopiedBlockForBlockWithAndWithoutCompression)
{
    const std::string image = MakeDataDisc();
    ASSERT_FALSE(image.empty());
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Disc"}).exitCode, 0);
    // Kept now, because the same drive holds the copy later and the source's listing is then out
    // of reach.
    const std::string toc = Toc("D:");
    struct Case { const char* folder; std::vector<std::string> options; };
    // The braced list lives until the loop ends, so the reference to each case stays valid.
    for (const Case& c : {Case{"Copy", {}}, Case{"Packed", {"--compress-data"}}}) {
        SCOPED_TRACE(c.folder);
        std::vector<std::string> args = {"copy-from", "D:", c.folder};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = Run(VDISC_PROGRAM, args);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("Tracks=1\n"), std::string::npos) << run.out;
        // Both copies must read back as the same plain image; compression may change how blocks
        // are stored but not what a reader gets.
        EXPECT_TRUE(ReadBack(c.folder, image.size() / 2048) == image);
    }
    // The copy mounts in the drive and shows its source's table of contents.
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"eject", "D"}).exitCode, 0);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Copy"}).exitCode, 0);
    EXPECT_EQ(Toc("D:"), toc);
    const ProgramRun read = Run(SCSITOOL_PROGRAM, {"read", "D", "0", std::to_string(image.size() / 2048), "d.iso"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_TRUE(ReadFile(At("d.iso")) == image);
}

TEST_F(CopyFromTest, ACopyIntoADiscFolderIsRefusedAndLeavesItAlone)
{
    MakeDataDisc();
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Disc"}).exitCode, 0);
    // Source and target are the same folder here, so a copy that began writing would damage the
    // disc it reads.
    const auto before = Snapshot(At("Disc"));
    const ProgramRun run = Run(VDISC_PROGRAM, {"copy-from", "D", "Disc"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("holds a virtual disc already"), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(At("Disc")), before);
    // This test mounts nothing in Q, so the copy must fail, and without leaving a target folder.
    EXPECT_EQ(Run(VDISC_PROGRAM, {"copy-from", "Q", "Other"}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(At("Other")));
}

namespace {

// A disc folder made by hand: a header file with these tracks, and beside it the
// files the tracks name.
void WriteDisc(const std::string& folder, MirelHeader header, const std::string& after = {})
{
    // The bytes in after follow the header directly in the same file. A caller that puts track
    // data there must have the track's Offset agree with that place.
    const std::vector<std::uint8_t> bytes = header.Bytes();
    ASSERT_TRUE(WriteFile(folder + "/" + DISCINFO_QMR, std::string(bytes.begin(), bytes.end()) + after));
}

// A CD audio wave from sox.
int Sox(const std::string& file, const std::string& effects)
{
    // sox does not create folders, so the disc folder is made here; a caller can make the waves
    // before the header file.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // The effects stay unquoted so that the shell splits them into words. The result is the status
    // from std::system, 0 when sox succeeded.
    return std::system(("sox -n -r 44100 -c 2 -b 16 '" + file + "' " + effects + " >/dev/null 2>&1").c_str());
}

// A wave too short for the header and the samples gives an empty string instead of an exception
// from substr or a shorter run of samples.
std::string WaveSamples(const std::string& wave, std::size_t header, std::size_t bytes)
{
    return wave.size() >= header + bytes ? wave.substr(header, bytes) : std::string();
}


// The closed audio disc "Audio" of two sox waves, 180 and 225 blocks long (a track of
// a disc is at least two seconds).
const int kAudioBlocks[] = {180, 225};

void MakeAudioDisc(const std::string& folder)
{
    // At 75 blocks a second, 2.4 seconds are 180 blocks and 3.0 are 225, which must agree with
    // kAudioBlocks. The two sounds differ, so swapped tracks would show.
    ASSERT_EQ(Sox(folder + "/TRACK01.WAV", "synth 2.4 sine 440"), 0);
    ASSERT_EQ(Sox(folder + "/TRACK02.WAV", "synth 3.0 square 1000"), 0);
    MirelHeader h;
    h.SetDiscName("Audio");
    h.SessionCount = 1;
    h.TrackCount = 2;
    h.Status = DISC_CLOSED | DISC_AT_ONCE;
    h.NextWritableAddress = -1;
    for (int i = 0; i < 2; ++i) {
        MirelTrack& t = h.Tracks[i];
        // Index counts from 0 and Number from 1.
        t.Index = static_cast<std::uint8_t>(i);
        t.Mode = TRACK_AUDIO;
        t.Session = 1;
        t.Number = static_cast<std::uint8_t>(i + 1);
        t.BlockSize = BLOCK_SIZE_RAW;
        t.Storage = STORAGE_WAVE_FILE;
        // The second track starts at 180 + 150 = 330; its 225 blocks end before block 555.
        t.Start = i == 0 ? 0 : kAudioBlocks[0] + 150;   // after the second track's pregap
        t.Count = kAudioBlocks[i];
    }
    WriteDisc(folder, h);
}

} // namespace

TEST_F(CopyFromTest, AnAudioDiscBecomesTrackWavesWithTheSameSamples)
{
    MakeAudioDisc(At("Audio"));
    const int* counts = kAudioBlocks;
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Audio"}).exitCode, 0);
    const std::string toc = Toc("D:");
    const ProgramRun run = Run(VDISC_PROGRAM, {"copy-from", "D", "Copy"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Tracks=2\n"), std::string::npos) << run.out;
    for (int i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? "TRACK01.WAV" : "TRACK02.WAV";
        const std::size_t bytes = static_cast<std::size_t>(counts[i]) * 2352;
        // The samples begin at byte 44 in the waves from sox and at byte 46 in the copy, so the
        // files differ as a whole and only the samples are compared.
        const std::string source = WaveSamples(ReadFile(At("Audio/" + name)), 44, bytes);
        const std::string copy = WaveSamples(ReadFile(At("Copy/" + name)), 46, bytes);
        // Guards the comparison below: two waves that are both too short would give equal empty
        // strings.
        ASSERT_EQ(source.size(), bytes) << name;
        EXPECT_TRUE(copy == source) << name;
    }
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"eject", "D"}).exitCode, 0);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Copy"}).exitCode, 0);
    EXPECT_EQ(Toc("D:"), toc);
}

// Blocks 10 to 12 of the source cannot be read: the copy stops and takes its folder
// away, or fills them and keeps them marked in its own error map.
TEST_F(CopyFromTest, UnreadableBlocksAreHandledAsTheErrorModeSays)
{
    const std::string image = MakeDataDisc();
    const auto blocks = static_cast<std::int32_t>(image.size() / 2048);
    MirelHeader h = ImageDiscHeader("Bad", blocks);
    h.LayOutOptionalBlocks(false, false, true, false);
    // Must follow the layout call, since the offset is taken from the header size. In the file the
    // error map stands between the header bytes and the image.
    h.Tracks[0].Offset = static_cast<std::uint32_t>(h.HeaderSize);
    std::string map(ERRMAP_BYTES, '\0');
    // One bit a block, lowest bit first: byte 1 covers blocks 8 to 15, and 0x1C sets bits 2, 3 and
    // 4, so 8 + 2 = 10 up to 12.
    map[1] = 0x1C;   // blocks 10, 11 and 12
    WriteDisc(At("Bad"), h, map + image);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Bad"}).exitCode, 0);

    ProgramRun run = Run(VDISC_PROGRAM, {"copy-from", "D", "Stopped", "--errors=1"});
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_FALSE(std::filesystem::exists(At("Stopped"))) << "a half-made copy stays behind";

    run = Run(VDISC_PROGRAM, {"copy-from", "D", "Filled", "--errors=68"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string copy = ReadBack("Filled", image.size() / 2048);
    ASSERT_EQ(copy.size(), image.size());
    // Blocks 0 to 9 and 13 to the end must equal the source. The three between them are left out,
    // since their content is filler.
    EXPECT_TRUE(copy.substr(0, 10 * 2048) == image.substr(0, 10 * 2048));
    EXPECT_TRUE(copy.substr(13 * 2048) == image.substr(13 * 2048));
    DiscInfo info;
    DiscError error;
    ASSERT_TRUE(ReadDiscInfo(At("Filled"), info, error));
    // Without a map the offset is 0, and the checks below would look at the start of the header
    // instead.
    ASSERT_NE(info.Header.ErrMapOffset, 0u);
    const std::string header = ReadFile(At("Filled/") + DISCINFO_QMR);
    EXPECT_EQ(static_cast<unsigned char>(header[info.Header.ErrMapOffset + 1]), 0x1C);
    EXPECT_EQ(static_cast<unsigned char>(header[info.Header.ErrMapOffset]), 0);
    // The read-error file names the same blocks, one byte each.
    const std::string errors = ReadFile(At("Filled/DISCDATA.RD0"));
    // Checked first, so that the substr below stays within the file.
    ASSERT_EQ(errors.size(), 360000u);
    // Bytes 8 to 13 stand for blocks 8 to 13. The length is given because the literal begins with
    // a zero byte, which would otherwise end it at once.
    EXPECT_EQ(errors.substr(8, 6), std::string("\0\0\1\1\1\0", 6));
    // Exactly three marks in the whole file, so no readable block was marked as well.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\1'), 3);
    EXPECT_FALSE(std::filesystem::exists(At("Copy/DISCDATA.RD0")));
}

TEST_F(CopyFromTest, AMixedDiscKeepsItsDataTrackAndItsAudioTrack)
{
    const std::string image = MakeDataDisc();
    const auto blocks = static_cast<std::int32_t>(image.size() / 2048);
    ASSERT_EQ(Sox(At("Mixed/TRACK02.WAV"), "synth 2.4 sine 523"), 0);
    // The header already describes the data track, so only the audio track is added. No optional
    // blocks are laid out here, and the image can follow the header directly.
    MirelHeader h = ImageDiscHeader("Mixed", blocks);
    h.TrackCount = 2;
    MirelTrack& audio = h.Tracks[1];
    audio.Index = 1;
    audio.Mode = TRACK_AUDIO;
    audio.Session = 1;
    audio.Number = 2;
    audio.BlockSize = BLOCK_SIZE_RAW;
    audio.Storage = STORAGE_WAVE_FILE;
    // The audio starts after the data and a pregap of 150 blocks, two seconds.
    audio.Start = blocks + 150;
    audio.Count = 180;
    WriteDisc(At("Mixed"), h, image);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Mixed"}).exitCode, 0);
    const std::string toc = Toc("D:");
    const ProgramRun run = Run(VDISC_PROGRAM, {"copy-from", "D", "Copy"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(ReadBack("Copy", image.size() / 2048) == image);
    const std::size_t bytes = 180 * 2352;
    EXPECT_TRUE(WaveSamples(ReadFile(At("Copy/TRACK02.WAV")), 46, bytes) ==
                WaveSamples(ReadFile(At("Mixed/TRACK02.WAV")), 44, bytes));
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"eject", "D"}).exitCode, 0);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Copy"}).exitCode, 0);
    EXPECT_EQ(Toc("D:"), toc);
}

// An audio CD becomes a disc of WMA files, one a track, that other readers take for
// the track's sound; the disc carries the icon it was given.
TEST_F(CopyFromTest, AnAudioDiscBecomesADiscOfWmaFiles)
{
    MakeAudioDisc(At("Audio"));
    // The explicit length keeps the zero bytes at the front; the icon is 306 bytes in all and only
    // has to arrive unchanged.
    const std::string icon = std::string("\0\0\1\0\1\0", 6) + std::string(300, '\x42');
    ASSERT_TRUE(WriteFile(At("disc.ico"), icon));
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Audio"}).exitCode, 0);
    const ProgramRun run = Run(VDISC_PROGRAM, {"copy-from", "D", "Wma", "--wma", "--icon=" + At("disc.ico")});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The lengths of the two waves from MakeAudioDisc; they must change together with it.
    const double seconds[] = {2.4, 3.0};
    for (int i = 0; i < 2; ++i) {
        const std::string wma = At("Wma/DISCDATA/track0" + std::to_string(i + 1) + ".wma");
        ASSERT_TRUE(std::filesystem::exists(wma)) << wma;
        // ffprobe prints one key=value a line. The searches below include the line end, so that
        // channels=2 cannot match a longer number.
        const ProgramRun probe =
            RunProgram("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels",
                                            "-show_entries", "format=duration", "-of", "default=noprint_wrappers=1", wma});
        EXPECT_NE(probe.out.find("codec_name=wmav2\n"), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find("sample_rate=44100\n"), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find("channels=2\n"), std::string::npos) << probe.out;
        const std::size_t at = probe.out.find("duration=");
        ASSERT_NE(at, std::string::npos) << probe.out;
        // "duration=" is 9 characters long, and stod stops at the line end. The tolerance of 0.2
        // seconds allows for a coded length that is not exactly that of the wave.
        EXPECT_NEAR(std::stod(probe.out.substr(at + 9)), seconds[i], 0.2) << probe.out;
    }
    EXPECT_EQ(ReadFile(At("Wma/DISCINFO.ICO")), icon);
    // The new disc names the two files as its tracks after its file system.
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"eject", "D"}).exitCode, 0);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Wma"}).exitCode, 0);
    const std::string toc = Toc("D:");
    // One track for the file system and one for each of the two files make three; a fourth would
    // mean something was added twice.
    EXPECT_NE(toc.find("Track  3"), std::string::npos) << toc;
    EXPECT_EQ(toc.find("Track  4"), std::string::npos) << toc;
}
