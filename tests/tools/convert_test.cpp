// vdisc convert: a CloneCD image made from known content (an ISO from xorriso, tones
// from sox) becomes a disc that the adapter serves as the control file describes it,
// and images or names that cannot make a whole disc are refused, leaving nothing.
#include "tool_fixture.h"

#include "support/clonecd_image.h"
#include "support/run_capture.h"

#include <cstdio>

using namespace tooltest;
using halverd::test::CloneCdImage;
using halverd::test::CloneCdTrack;
using halverd::test::Quote;
using halverd::test::RunCapture;

namespace {

// Fails softly: a bad exit from sox is reported with its output, which 2>&1 folds into out, and
// the caller still gets whatever ReadFile finds. The samples are raw 16-bit stereo without a
// header, so 2.5 seconds are 110250 * 4 = 441000 bytes.
std::string Tone(const std::string& file, const char* seconds, const char* hertz)
{
    int code = -1;
    const std::string out = RunCapture("sox -n -r 44100 -b 16 -c 2 -e signed-integer -t raw " + Quote(file) +
                                           " synth " + seconds + " sine " + hertz + " 2>&1",
                                       &code);
    EXPECT_EQ(code, 0) << out;
    return ReadFile(file);
}

// MakeImage must run first in each test; it fills the members that the checks later compare the
// served disc with.
class ConvertTest : public AdapterTest {
protected:
    // A data track, an audio track after a two-second pregap, and a gapless one.
    void MakeImage()
    {
        ASSERT_TRUE(WriteFile(At("src/readme.txt"), "converted\n"));
        ASSERT_TRUE(WriteFile(At("src/data.bin"), std::string(150000, 'd')));
        int code = -1;
        const std::string out =
            RunCapture("xorriso -as mkisofs -V CLONE_LIVE -o " + Quote(At("disc.iso")) + " " + Quote(At("src")) + " 2>&1",
                       &code);
        ASSERT_EQ(code, 0) << out;
        iso = ReadFile(At("disc.iso"));
        // Neither tone fills its last sector: 441000 bytes are 187.5 sectors of 2352, and 1.3
        // seconds give 229320 bytes, or 97.5.
        first = Tone(At("first.raw"), "2.5", "440");
        second = Tone(At("second.raw"), "1.3", "660");
        image.tracks = {CloneCdTrack{1, iso, 0, ""}, CloneCdTrack{0, first, 150, ""}, CloneCdTrack{0, second, 0, ""}};
        // The placeholder files are there so that the folders exist before the image and the
        // converted disc are written into them.
        ASSERT_TRUE(WriteFile(At("img/.keep"), ""));
        ASSERT_TRUE(image.Write(At("img/live")));
        ASSERT_TRUE(WriteFile(At("discs/.keep"), ""));
    }
    // The tones stay as sox wrote them, unpadded; comparisons with the disc go through Padded.
    std::string iso, first, second;
    CloneCdImage image;
};

// Fills up to the next whole 2352-byte sector with zero bytes, as the disc serves whole sectors:
// 441000 bytes become 188 * 2352 = 442176. A length that is already a multiple, zero included,
// stays as it is.
std::string Padded(std::string pcm)
{
    pcm.resize((pcm.size() + 2351) / 2352 * 2352, '\0');
    return pcm;
}

TEST_F(ConvertTest, TheAdapterServesTheDiscAsTheControlFileDescribesIt)
{
    MakeImage();
    ProgramRun run = Run(VDISC_PROGRAM, {"convert", "img/live.ccd", "discs", "Live"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Folder=discs/Live\n");
    run = Run(VDRIVECTL_PROGRAM, {"mount", "D", "discs/Live"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::vector<int> starts = image.Starts();
    run = Run(SCSITOOL_PROGRAM, {"toc", "D:"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const char* modes[] = {"Mode 10 (mode 1)", "Mode 08 (audio)", "Mode 08 (audio)"};
    // Each search starts at the previous match, so the tracks must also be listed in ascending
    // order.
    std::size_t at = 0;
    for (int track = 1; track <= 3; ++track) {
        char head[64];
        std::snprintf(head, sizeof head, "Track %2d  Session 1  Start %6d  ", track, starts[track - 1]);
        at = run.out.find(head, at);
        ASSERT_NE(at, std::string::npos) << head << "\n" << run.out;
        // Cut at the line's end, or the mode of a later track could satisfy the check for this
        // one.
        const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
        EXPECT_NE(line.find(modes[track - 1]), std::string::npos) << line;
    }
    char leadOut[32];
    std::snprintf(leadOut, sizeof leadOut, "Lead-out  %6d\n", image.LeadOut());
    EXPECT_NE(run.out.find(leadOut), std::string::npos) << run.out;

    // The data track is read in 2048-byte blocks of user data, so the count comes from the ISO's
    // size and not from raw sectors.
    const std::string isoBlocks = std::to_string(iso.size() / 2048);
    run = Run(SCSITOOL_PROGRAM, {"read", "D:", "0", isoBlocks, "back.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(ReadFile(At("back.iso")) == iso);
    const struct {
        int track;
        std::string pcm;
    } tones[] = {{2, Padded(first)}, {3, Padded(second)}};
    // Reading starts at the track's INDEX 1, so the pregap of track 2 stays out of the comparison,
    // while the zero fill of the last half sector is part of it.
    for (const auto& tone : tones) {
        const std::string blocks = std::to_string(tone.pcm.size() / 2352);
        run = Run(SCSITOOL_PROGRAM, {"read", "--force", "D:", std::to_string(starts[tone.track - 1]), blocks, "tone.raw"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_TRUE(ReadFile(At("tone.raw")) == tone.pcm) << "track " << tone.track;
    }
    // The wave files are what other programs take for CD audio.
    const std::string info = RunCapture("soxi " + Quote(At("discs/Live/TRACK02.WAV")) + " 2>&1");
    EXPECT_NE(info.find("Sample Rate    : 44100"), std::string::npos) << info;
    EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
}

TEST_F(ConvertTest, WhatCannotBeAWholeDiscIsRefusedAndNothingIsLeft)
{
    MakeImage();
    const std::string control = ReadFile(At("img/live.ccd"));
    const std::string img = ReadFile(At("img/live.img"));
    const std::string third = "INDEX 1=" + std::to_string(image.Starts()[2]) + "\r\n";
    std::string decreasing = control;
    // Block 20 lies inside the data track, whose 150000-byte file alone takes 74 blocks. The
    // search text includes the line end, so only the complete number matches.
    decreasing.replace(decreasing.find(third), third.size(), "INDEX 1=20\r\n");
    // Each case spoils one thing. Cutting 3000 bytes leaves a partial sector, while cutting 100 *
    // 2352 keeps the sectors whole and only makes the image too short. The 80-byte name is one
    // byte over the limit.
    const struct {
        const char* what;
        std::string ccd, img, name, message;
    } cases[] = {
        {"track 100", control + "[TRACK 100]\r\nMODE=0\r\nINDEX 1=99999\r\n", img, "Live",
         "vdisc: img/live.ccd: the control file names a track above 99\n"},
        {"decreasing INDEX 1", decreasing, img, "Live",
         "vdisc: img/live.ccd: a track starts before the track in front of it ends\n"},
        {"image cut short", control, img.substr(0, img.size() - 3000), "Live",
         "vdisc: img/live.ccd: the image does not end on a whole 2352-byte sector; it is cut short\n"},
        {"image cut on a sector", control, img.substr(0, img.size() - 100 * 2352), "Live",
         "vdisc: img/live.ccd: the image ends before the disc its control file describes\n"},
        {"name of 80 bytes", control, img, std::string(80, 'n'),
         "vdisc: " + std::string(80, 'n') + ": the disc name is longer than 79 bytes\n"},
        {"name climbing out", control, img, "..\\..\\escape",
         "vdisc: ..\\..\\escape: the disc name must be one folder name without \\ / : * ? \" < > |\n"},
        {"name with a slash", control, img, "../escape",
         "vdisc: ../escape: the disc name must be one folder name without \\ / : * ? \" < > |\n"},
    };
    for (const auto& c : cases) {
        // Both files are written anew for each case, so no damage carries over from the case
        // before.
        ASSERT_TRUE(WriteFile(At("img/live.ccd"), c.ccd));
        ASSERT_TRUE(WriteFile(At("img/live.img"), c.img));
        // Taken after the inputs are written, so that a difference can only come from the
        // conversion. It covers the whole work folder, where "../escape" seen from discs would
        // land.
        const auto before = Snapshot(work.path());
        const ProgramRun run = Run(VDISC_PROGRAM, {"convert", "img/live.ccd", "discs", c.name});
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_EQ(run.err, c.message) << c.what;
        EXPECT_TRUE(Snapshot(work.path()) == before) << c.what;
    }
}

} // namespace
