// The tools never damage a file they were not asked to make: an output place that
// holds someone else's data, a device or a pipe is left alone, mistakes are named as
// what they are, and a recorder gets nothing it cannot take whole. No output goes
// into a disc being read or one a drive serves, a disc in a drive stays where it is,
// and a drive being written keeps its disc.
#include "tool_fixture.h"

#include "platform/byteorder.h"
#include "platform/scsi_wire.h"
#include "support/gated_adapter_relay.h"
#include "support/running_program.h"
#include "support/scoped_env.h"

#include <cstring>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace tooltest;

namespace {

// One misuse: the run, its exit code, what its one line on standard error says, and
// the files that must keep their contents.
struct Misuse {
    const char* program;
    std::vector<std::string> args;
    int exitCode;
    std::string says;
};

// A WAV file: a RIFF header with the given format, then bytes of samples.
std::string Wave(int channels, int rate, int bits, std::size_t bytes)
{
    std::string h(44, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(h.data());
    std::memcpy(p, "RIFF", 4);
    platform::PutLe32(p + 4, static_cast<std::uint32_t>(36 + bytes));
    std::memcpy(p + 8, "WAVEfmt ", 8);
    platform::PutLe32(p + 16, 16);
    platform::PutLe16(p + 20, 1);
    platform::PutLe16(p + 22, static_cast<std::uint16_t>(channels));
    platform::PutLe32(p + 24, static_cast<std::uint32_t>(rate));
    platform::PutLe32(p + 28, static_cast<std::uint32_t>(rate * channels * bits / 8));
    platform::PutLe16(p + 32, static_cast<std::uint16_t>(channels * bits / 8));
    platform::PutLe16(p + 34, static_cast<std::uint16_t>(bits));
    std::memcpy(p + 36, "data", 4);
    platform::PutLe32(p + 40, static_cast<std::uint32_t>(bytes));
    std::string samples(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i)
        samples[i] = static_cast<char>(i * 7 % 251);
    return h + samples;
}

class MisuseTest : public AdapterTest {
protected:
    void SetUp() override
    {
        AdapterTest::SetUp();
        ASSERT_TRUE(WriteFile(At("notes.txt"), "my notes\n"));
        ASSERT_TRUE(WriteFile(At("block.txt"), std::string(4096, 'n')));
        ASSERT_TRUE(WriteFile(At("parts.iso.000"), std::string(40960, 'p')));
        ASSERT_TRUE(WriteFile(At("l.txt"), "1 One\n2 Two\n"));
        ASSERT_TRUE(WriteFile(At("src/a.txt"), std::string(100000, 'a')));
        ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0600), 0);
    }

    // Runs each case and checks that nothing in the folder changed.
    void Check(const std::vector<Misuse>& cases)
    {
        for (const Misuse& c : cases) {
            const auto before = Snapshot(work.path(), {"pipe"});
            const ProgramRun run = Run(c.program, c.args);
            std::string shown = c.program;
            for (const std::string& a : c.args)
                shown += " " + a;
            EXPECT_EQ(run.exitCode, c.exitCode) << shown << "\n" << run.out << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << shown << "\n" << run.err;
            EXPECT_EQ(Lines(run.err), 1) << shown << "\n" << run.err;
            EXPECT_EQ(Snapshot(work.path(), {"pipe"}), before) << shown << ": the folder changed";
            struct stat st {};
            EXPECT_TRUE(::lstat(At("pipe").c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << shown;
        }
    }

    // A folder snapshot that reads no pipe.
    static std::map<std::string, std::string> Snapshot(const std::string& folder, const std::set<std::string>& skip)
    {
        std::map<std::string, std::string> entries;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string name = std::filesystem::relative(e.path(), folder).string();
            if (skip.count(name))
                continue;
            entries[name] = e.is_directory() ? "/" : ReadFile(e.path().string());
        }
        return entries;
    }

    // A blank disc of the given size in the recorder, drive D.
    void BlankInRecorder(const std::string& blocks)
    {
        ProgramRun run = Run(VDISC_PROGRAM, {"blank", "Blank", blocks});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        run = Run(VDRIVECTL_PROGRAM, {"mount", "D", "Blank"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    std::string CdrecInfo()
    {
        const ProgramRun run = Run(CDREC_PROGRAM, {"info", "D"});
        return run.out + run.err;
    }
};

} // namespace

TEST_F(MisuseTest, NoOutputReplacesAnotherFileADeviceOrAPipe)
{
    const char* mk = MKIMAGE_PROGRAM;
    const char* lc = LANGC_PROGRAM;
    ASSERT_EQ(Run(mk, {"src", "good.iso"}).exitCode, 0);
    ASSERT_EQ(Run(VDISC_PROGRAM, {"image", "Disc", "good.iso"}).exitCode, 0);
    Check({
        // A text file is no image for being a whole number of blocks long.
        {mk, {"src", "block.txt"}, 1, "mkimage: block.txt: exists and is not a disc image (--force replaces it)"},
        {mk, {"--split", "40960", "src", "parts.iso"}, 1, "mkimage: parts.iso.000: exists and is not a disc image"},
        {lc, {"l.txt", "notes.txt"}, 1, "langc: notes.txt: exists and is not a language file (--force replaces it)"},
        // --force replaces files only, never a device or a pipe.
        {mk, {"--force", "src", "pipe"}, 1, "mkimage: pipe: is not a regular file"},
        {lc, {"--force", "l.txt", "pipe"}, 1, "langc: pipe: is not a regular file"},
        {VDISC_PROGRAM, {"read", "--force", "Disc", "0", "1", "pipe"}, 1, "vdisc: pipe: is not a regular file"},
    });
    // An output the tool made before is replaced without --force; another file with it.
    ASSERT_EQ(Run(lc, {"l.txt", "o.SOE"}).exitCode, 0);
    ProgramRun run = Run(lc, {"l.txt", "o.SOE"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    run = Run(mk, {"src", "good.iso"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    run = Run(mk, {"--force", "src", "block.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(At("block.txt")).substr(32769, 5), "CD001");
    // As root a device node can be made; it stays one.
    if (::mknod(At("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        run = Run(mk, {"--force", "src", "null"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("is not a regular file"), std::string::npos) << run.err;
        struct stat st {};
        EXPECT_TRUE(::lstat(At("null").c_str(), &st) == 0 && S_ISCHR(st.st_mode));
        ::unlink(At("null").c_str());
    }
}

TEST_F(MisuseTest, MistakesAreNamedAsWhatTheyAre)
{
    const char* rt = REGTOOL_PROGRAM;
    Check({
        {rt, {"--bogus"}, 2, "regtool: unknown option --bogus"},
        {rt, {"get", "--bogus", "HKCU\\Software"}, 2, "unknown option --bogus"},
        {rt, {"set", "HKCU\\Software\\App", "N", "bogus", "1"}, 2, "unknown type bogus"},
        {VDISC_PROGRAM, {"info", "nonexist"}, 1, "vdisc: nonexist: does not exist"},
        {VDISC_PROGRAM, {"info", "notes.txt"}, 1, "vdisc: notes.txt: is not a disc folder"},
        {VDRIVECTL_PROGRAM, {"mount", "D", "notes.txt"}, 1, "vdrivectl: notes.txt: is not a disc folder"},
        {VDRIVECTL_PROGRAM, {"mount", "D", "nonexist"}, 1, "vdrivectl: nonexist: does not exist"},
    });
    // A name that begins with a dash still goes, after "--".
    ProgramRun run = Run(rt, {"set", "--", "HKCU\\Software\\App", "-dash", "sz", "-x"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    run = Run(rt, {"get", "--", "HKCU\\Software\\App", "-dash"});
    EXPECT_EQ(run.out, "-x\n") << run.err;
}

TEST_F(MisuseTest, ASmallerSplitImageTakesAwayTheOldHigherParts)
{
    ASSERT_TRUE(WriteFile(At("big/b.bin"), std::string(1000000, 'b')));
    ProgramRun run = Run(MKIMAGE_PROGRAM, {"--split", "163840", "big", "set.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(std::filesystem::exists(At("set.iso.006")));
    run = Run(MKIMAGE_PROGRAM, {"--split", "163840", "src", "set.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int parts = 0;
    std::string whole;
    for (; std::filesystem::exists(At("set.iso.00" + std::to_string(parts))); ++parts)
        whole += ReadFile(At("set.iso.00" + std::to_string(parts)));
    // 300 blocks in parts of 80.
    EXPECT_EQ(parts, 4);
    EXPECT_FALSE(std::filesystem::exists(At("set.iso.004")));
    run = Run(MKIMAGE_PROGRAM, {"src", "one.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The same image but for its dates, which differ where the two runs fall in two
    // seconds: a few digits of the descriptors' dates and the directories' seconds.
    const std::string one = ReadFile(At("one.iso"));
    ASSERT_EQ(whole.size(), one.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < one.size(); ++i)
        differing += whole[i] != one[i];
    EXPECT_LT(differing, 100u);
}

TEST_F(MisuseTest, ASplitThatNeedsMorePartsThanNamesHoldIsRefusedWithTheSmallestSize)
{
    // 300 blocks and two closing zero blocks, 618,496 bytes: 1000 parts of 619 bytes.
    ASSERT_EQ(Run(MKIMAGE_PROGRAM, {"src", "one.iso"}).exitCode, 0);
    ASSERT_EQ((std::filesystem::file_size(At("one.iso")) + 999) / 1000, 619u);
    const auto says = [](const std::string& split) {
        return "mkimage: set.iso: --split " + split +
               " would make more than 1000 parts; the smallest part size for this image is 619\n";
    };
    Check({
        {MKIMAGE_PROGRAM, {"--split", "1", "src", "set.iso"}, 1, says("1")},
        {MKIMAGE_PROGRAM, {"--split", "618", "src", "set.iso"}, 1, says("618")},
    });
}

TEST_F(MisuseTest, TheRecorderGetsOnlyWhatItCanTakeWhole)
{
    BlankInRecorder("1000");
    ASSERT_TRUE(WriteFile(At("mono.wav"), Wave(1, 22050, 8, 200 * 2352)));
    std::string junk = Wave(2, 44100, 16, 200 * 2352);
    junk.replace(12, 24, std::string(24, 'j'));
    ASSERT_TRUE(WriteFile(At("junk.wav"), junk));
    ASSERT_TRUE(WriteFile(At("short.wav"), Wave(2, 44100, 16, 100 * 2352)));
    // A header that promises 375 blocks over a file that holds a third of them.
    ASSERT_TRUE(WriteFile(At("cut.wav"), Wave(2, 44100, 16, 375 * 2352).substr(0, 44 + 125 * 2352)));
    ASSERT_TRUE(WriteFile(At("big/b.bin"), std::string(2100 * 2048, 'b')));
    ASSERT_EQ(Run(MKIMAGE_PROGRAM, {"big", "big.iso"}).exitCode, 0);
    const char* cr = CDREC_PROGRAM;
    Check({
        {cr, {"write", "D", "mono.wav"}, 1, "cdrec: mono.wav: is not CD audio"},
        {cr, {"write", "D", "junk.wav"}, 1, "cdrec: junk.wav: is not CD audio"},
        {cr, {"write", "D", "short.wav"}, 1, "cdrec: short.wav: lasts 100 blocks; an audio track needs at least 150"},
        {cr, {"write", "D", "big.iso"}, 1, "blocks and the disc has room for "},
        // A file of this computer is named as the user gave it, not in the suite's form.
        {cr, {"write", "D", "/nonexistent.iso"}, 1, "cdrec: /nonexistent.iso: does not exist\n"},
        {cr, {"write", "D", "missing.wav"}, 1, "cdrec: missing.wav: does not exist\n"},
        {cr, {"write", "D", "src"}, 1, "cdrec: src: is a folder; a track is written from a disc image or a WAV file\n"},
        {cr, {"write", "D", "cut.wav"}, 1,
         "cdrec: cut.wav: holds less sound than its header says, so its track cannot be written whole; nothing was "
         "written\n"},
    });
    EXPECT_EQ(CdrecInfo(), "blank disc\n");
    // Blocks past the end of a disc are named as that, not by their sense code.
    ASSERT_EQ(Run(VDISC_PROGRAM, {"image", "Small", "big.iso"}).exitCode, 0);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "E", "Small"}).exitCode, 0);
    Check({{SCSITOOL_PROGRAM, {"read", "E", "300000", "10", "past.bin"}, 1,
            "scsitool: drive E: the blocks asked for lie past the end of the disc\n"}});
}

// A disc whose first session, written track at once or session at once, leaves no
// room for another before its end (the next track would start past its 11,600 blocks)
// is full: the recorder says so, the tools write nothing, and the disc stays as it was.
TEST_F(MisuseTest, AFullDiscTakesNothing)
{
    ASSERT_EQ(Run(MKIMAGE_PROGRAM, {"src", "a.iso"}).exitCode, 0);
    const std::string full = "cdrec: D: The disc in the recorder is full; nothing can be added to it.\n";
    for (const char* how : {"--tao", "--sao"}) {
        SCOPED_TRACE(how);
        const std::string disc = std::string("Full") + how;
        ASSERT_EQ(Run(VDISC_PROGRAM, {"blank", disc, "11600"}).exitCode, 0);
        Run(VDRIVECTL_PROGRAM, {"eject", "D"});
        ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", disc}).exitCode, 0);
        ProgramRun run = Run(CDREC_PROGRAM, {"write", "D", "a.iso", how});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string info = CdrecInfo();
        EXPECT_EQ(info.rfind("sessions 1 full\n", 0), 0u) << info;
        EXPECT_EQ(info.find("next session start"), std::string::npos) << info;
        run = Run(SCSITOOL_PROGRAM, {"info", "D"});
        EXPECT_NE(run.out.find("Free blocks: 0\n"), std::string::npos) << run.out << run.err;
        Check({
            {CDREC_PROGRAM, {"write", "D", "a.iso"}, 1, full},
            {CDREC_PROGRAM, {"write", "D", "notes.txt", "--sao"}, 1, full},
            {CDREC_PROGRAM, {"write", "D", "--test", "a.iso"}, 1, full},
        });
        EXPECT_EQ(CdrecInfo(), info);
    }
}

// The largest CD vdisc makes is written track at once; a larger disc takes no track
// written so, but a session written at once. Each is read back whole.
TEST_F(MisuseTest, BlankDiscsOfEverySizeAreWrittenAsTheyCanBe)
{
    ASSERT_EQ(Run(MKIMAGE_PROGRAM, {"src", "a.iso"}).exitCode, 0);
    const std::string image = ReadFile(At("a.iso"));
    for (const char* blocks : {"449999", "460000", "2147483647"}) {
        SCOPED_TRACE(blocks);
        const std::string disc = std::string("Size") + blocks;
        ASSERT_EQ(Run(VDISC_PROGRAM, {"blank", disc, blocks}).exitCode, 0);
        Run(VDRIVECTL_PROGRAM, {"eject", "D"});
        ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", disc}).exitCode, 0);
        const bool cd = std::string(blocks) == "449999";
        if (!cd)
            Check({{CDREC_PROGRAM, {"write", "D", "a.iso"}, 1,
                    "cdrec: D: the disc is larger than a CD and takes only a session written at once (--sao); "
                    "nothing was written\n"}});
        ProgramRun run = Run(CDREC_PROGRAM, {"write", "D", "a.iso", cd ? "--tao" : "--sao"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"eject", "D"}).exitCode, 0);
        ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", disc}).exitCode, 0);
        const std::string back = "back" + std::string(blocks) + ".iso";
        run = Run(CDREC_PROGRAM, {"read", "D", "0", std::to_string(image.size() / 2048), back});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(ReadFile(At(back)) == image);
    }
}

TEST_F(MisuseTest, ReadsKeepOtherFilesAndGiveWhatWasAsked)
{
    BlankInRecorder("3000");
    ASSERT_TRUE(WriteFile(At("tone.wav"), Wave(2, 44100, 16, 200 * 2352)));
    ProgramRun run = Run(CDREC_PROGRAM, {"write", "D", "tone.wav"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(CdrecInfo().find("track 1 session 1 mode 08"), std::string::npos) << CdrecInfo();
    Check({
        {CDREC_PROGRAM, {"read", "D", "16", "1", "notes.txt"}, 1,
         "cdrec: notes.txt: exists and is not a WAV file or a disc image (--force replaces it)"},
        {CDREC_PROGRAM, {"read", "--force", "D", "16", "1", "pipe"}, 1, "cdrec: pipe: is not a regular file"},
    });
    // A read into a raw file gives the blocks asked for; a WAV file, as the help says,
    // those and two blocks of silence after its 46-byte header.
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"eject", "D"}).exitCode, 0);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Blank"}).exitCode, 0);
    run = Run(CDREC_PROGRAM, {"read", "D", "0", "100", "back.bin"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(ReadFile(At("back.bin")) == ReadFile(At("tone.wav")).substr(44, 100 * 2352));
    run = Run(CDREC_PROGRAM, {"read", "D", "0", "100", "back.wav"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(ReadFile(At("back.wav")).size(), 46u + 102u * 2352u);
    EXPECT_NE(Run(CDREC_PROGRAM, {"--help"}).out.find("two blocks of silence after"), std::string::npos);
    run = Run(CDREC_PROGRAM, {"read", "D", "0", "100", "back.wav"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    run = Run(CDREC_PROGRAM, {"read", "--force", "D", "0", "1", "notes.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(At("notes.txt")).size(), 2352u);
}

TEST_F(MisuseTest, AnotherWritersJolietImageIsSeenAsJoliet)
{
    if (std::system("command -v xorriso >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xorriso is not installed";
    const std::string command = "xorriso -as mkisofs -quiet -J -o '" + At("peer.iso") + "' '" + At("src") + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_EQ(Run(VDISC_PROGRAM, {"image", "Peer", "peer.iso"}).exitCode, 0);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Peer"}).exitCode, 0);
    const ProgramRun run = Run(SCSITOOL_PROGRAM, {"info", "D"});
    EXPECT_NE(run.out.find("File system: Joliet\n"), std::string::npos) << run.out << run.err;
}

TEST_F(MisuseTest, NoOutputGoesOverADiscItIsReadFromOrOneADriveServes)
{
    ASSERT_EQ(Run(MKIMAGE_PROGRAM, {"src", "good.iso"}).exitCode, 0);
    for (const char* disc : {"Disc", "Loaded"})
        ASSERT_EQ(Run(VDISC_PROGRAM, {"image", disc, "good.iso"}).exitCode, 0);
    // A disc whose track is an image file of its own, outside its folder.
    ASSERT_TRUE(WriteFile(At("img/one.iso"), ReadFile(At("good.iso"))));
    ASSERT_EQ(Run(VDISC_PROGRAM, {"build", "image", "img", "Built"}).exitCode, 0);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "E", "Loaded"}).exitCode, 0);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "F", "Built"}).exitCode, 0);
    // An audio disc whose tracks are WAV files outside its folder, on the rack and in
    // no drive; the user's own notes in a disc folder; an archive to import.
    ASSERT_TRUE(WriteFile(At("wavs/t1.wav"), Wave(2, 44100, 16, 300 * 2352)));
    ASSERT_TRUE(WriteFile(At("wavs/t2.wav"), Wave(2, 44100, 16, 300 * 2352)));
    ASSERT_EQ(Run(VDISC_PROGRAM, {"build", "audio", "wavs", "Aud"}).exitCode, 0);
    const std::string rack = "HKCU\\Software\\KAVRIN\\Halverd";
    ASSERT_EQ(Run(REGTOOL_PROGRAM, {"set", rack, "DiscCount", "dword", "1"}).exitCode, 0);
    ASSERT_EQ(Run(REGTOOL_PROGRAM, {"set", rack + "\\Disc000", "Path", "sz", At("Aud")}).exitCode, 0);
    ASSERT_TRUE(WriteFile(At("Disc/notes.txt"), "mine\n"));
    ASSERT_EQ(Run(VDISC_PROGRAM, {"export", "Disc", "x.qmu"}).exitCode, 0);
    const char* vd = VDISC_PROGRAM;
    const std::string readDisc = ": is a file of the disc Disc that is read; choose a place outside the disc";
    const std::string served =
        ": is a file of the disc " + At("Loaded") + " in drive E:; choose a place outside the disc";
    const std::string aFileOfDisc = ": is a file of the virtual disc Disc; choose a place outside the disc";
    const std::string builtInF = ": is a file of the disc " + At("Built") + " in drive F:; choose a place outside the disc";
    const std::string onRack = ": is a file of the virtual disc " + At("Aud") + "; choose a place outside the disc";
    const std::string inLoaded = ": lies in the disc " + At("Loaded") + " in drive E:; choose a place outside the disc";
    const std::string header = ": is the header file of a virtual disc, not an ISO image";
    // --force changes none of these.
    Check({
        {vd, {"read", "Disc", "16", "1", "Disc/DISCINFO.QMR"}, 1, "vdisc: Disc/DISCINFO.QMR" + readDisc},
        {vd, {"read", "--force", "Disc", "16", "1", "Disc/DISCINFO.QMR"}, 1, "vdisc: Disc/DISCINFO.QMR" + readDisc},
        {vd, {"read", "Disc", "16", "1", "Disc/new.iso"}, 1, "vdisc: Disc/new.iso" + readDisc},
        {vd, {"read", "Disc", "16", "1", At("Disc/../Disc/./DISCINFO.QMR")}, 1, readDisc},
        {vd, {"iso", "--force", "Disc", "Disc/DISCINFO.QMR"}, 1, "vdisc: Disc/DISCINFO.QMR" + readDisc},
        {vd, {"export", "--force", "Disc", "Disc/Disc.QMU"}, 1, readDisc},
        {vd, {"read", "--force", "Built", "0", "1", "img/one.iso"}, 1,
         "vdisc: img/one.iso: is a file of the disc Built that is read"},
        {vd, {"read", "--force", "Disc", "16", "1", "Loaded/DISCINFO.QMR"}, 1, "vdisc: Loaded/DISCINFO.QMR" + served},
        {CDREC_PROGRAM, {"read", "--force", "E", "16", "1", "Loaded/DISCINFO.QMR"}, 1,
         "cdrec: Loaded/DISCINFO.QMR" + served},
        {SCSITOOL_PROGRAM, {"read", "--force", "E", "16", "1", "Loaded/DISCINFO.QMR"}, 1,
         "scsitool: Loaded/DISCINFO.QMR" + served},
        // A disc in no drive is no output's place either: its header looks like an image.
        {MKIMAGE_PROGRAM, {"src", "Disc/DISCINFO.QMR"}, 1, "mkimage: Disc/DISCINFO.QMR" + aFileOfDisc},
        {MKIMAGE_PROGRAM, {"--force", "src", "Disc/DISCINFO.QMR"}, 1, aFileOfDisc},
        {CDREC_PROGRAM, {"read", "--force", "E", "16", "1", "Disc/DISCINFO.QMR"}, 1,
         "cdrec: Disc/DISCINFO.QMR" + aFileOfDisc},
        {SCSITOOL_PROGRAM, {"read", "E", "16", "1", At("Disc/DISCINFO.QMR")}, 1,
         ": is a file of the virtual disc " + At("Disc") + "; choose a place outside the disc"},
        // A disc's track files lie outside its folder, for a disc in a drive and one on
        // the rack alike.
        {MKIMAGE_PROGRAM, {"src", "img/one.iso"}, 1, "mkimage: img/one.iso" + builtInF},
        {MKIMAGE_PROGRAM, {"--force", "src", "wavs/t2.wav"}, 1, "mkimage: wavs/t2.wav" + onRack},
        {vd, {"read", "--force", "Disc", "0", "5", "wavs/t2.wav"}, 1, "vdisc: wavs/t2.wav" + onRack},
        // Nothing new goes into a disc a drive serves.
        {MKIMAGE_PROGRAM, {"src", "Loaded/out.iso"}, 1, "mkimage: Loaded/out.iso" + inLoaded},
        {LANGC_PROGRAM, {"l.txt", "Loaded/x.soe"}, 1, "langc: Loaded/x.soe" + inLoaded},
        {vd, {"blank", "Loaded/sub"}, 1, "vdisc: Loaded/sub" + inLoaded},
        {vd, {"copy", "Disc", "Loaded"}, 1, "Loaded/Disc" + inLoaded},
        {vd, {"import", "x.qmu", "Loaded"}, 1, inLoaded},
        {EXCHANGE_SERVER_PROGRAM, {"--folder", "Loaded/srv", "--port", "0"}, 1,
         "exchange-server: Loaded/srv" + inLoaded},
        // A disc header is no image, and a disc folder replaced whole keeps the user's files.
        {vd, {"image", "--force", "Disc", "Disc/DISCINFO.QMR"}, 1, "vdisc: Disc/DISCINFO.QMR" + header},
        {vd, {"image", "New", "Disc/DISCINFO.QMR"}, 1, "vdisc: Disc/DISCINFO.QMR" + header},
        {vd, {"image", "--force", "Disc", "good.iso"}, 1, "vdisc: Disc: holds notes.txt, which is not of the disc; move it away first"},
    });
    // The drive still serves the disc as it was.
    const std::string blocks = std::to_string(ReadFile(At("good.iso")).size() / 2048);
    const ProgramRun run = Run(CDREC_PROGRAM, {"read", "E", "0", blocks, "back.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ReadFile(At("back.iso")) == ReadFile(At("good.iso")));
}

TEST_F(MisuseTest, ADiscInADriveIsInNoOtherAndStaysWhereItIs)
{
    // Room for a second session, so the written disc is not full.
    BlankInRecorder("20000");
    ASSERT_EQ(Run(MKIMAGE_PROGRAM, {"src", "s1.iso"}).exitCode, 0);
    ASSERT_TRUE(std::filesystem::create_directory(At("dir")));
    const std::string inD = ": is in drive D:; eject it there first";
    Check({
        {VDRIVECTL_PROGRAM, {"mount", "E", "Blank"}, 1, "vdrivectl: Blank" + inD},
        {VDRIVECTL_PROGRAM, {"mount", "F", At("Blank") + "/"}, 1, inD},
        {VDISC_PROGRAM, {"move", "Blank", "dir"}, 1, "vdisc: Blank" + inD},
        {VDISC_PROGRAM, {"image", "--force", "Blank", "s1.iso"}, 1, "vdisc: Blank" + inD},
    });
    // A mount that fails (a folder the code page cannot name) leaves the drive's disc in.
    ASSERT_EQ(Run(VDISC_PROGRAM, {"image", "\xE3\x83\x87\xE3\x82\xA3", "s1.iso"}).exitCode, 0);
    {
        const halverd::test::ScopedEnv codePage("HALVERD_CODEPAGE", "1252");
        const ProgramRun refused = Run(VDRIVECTL_PROGRAM, {"mount", "D", "\xE3\x83\x87\xE3\x82\xA3"});
        EXPECT_EQ(refused.exitCode, 1) << refused.out;
    }
    const ProgramRun status = Run(VDRIVECTL_PROGRAM, {"status", "D"});
    EXPECT_NE(status.out.find("/Blank\nloaded: yes\n"), std::string::npos) << status.out << status.err;
    // What is written in D: is the disc in D:, and E: holds nothing.
    ProgramRun run = Run(CDREC_PROGRAM, {"write", "D", "s1.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(CdrecInfo().rfind("sessions 1\ntrack 1 session 1 mode 10 start 0 length ", 0), 0u) << CdrecInfo();
    run = Run(VDRIVECTL_PROGRAM, {"status", "E"});
    EXPECT_NE(run.out.find("loaded: no\n"), std::string::npos) << run.out << run.err;
    // Taken out, the disc goes where it is asked.
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"eject", "D"}).exitCode, 0);
    run = Run(VDISC_PROGRAM, {"move", "Blank", "dir"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(MisuseTest, ADriveBeingWrittenKeepsItsDiscUntilTheWriteEnds)
{
    BlankInRecorder("6000");
    ASSERT_EQ(Run(VDISC_PROGRAM, {"blank", "Other"}).exitCode, 0);
    ASSERT_TRUE(WriteFile(At("src/big.bin"), std::string(4 * 1024 * 1024, 'w')));
    ASSERT_EQ(Run(MKIMAGE_PROGRAM, {"src", "big.iso"}).exitCode, 0);
    ASSERT_TRUE(std::filesystem::create_directory(At("dir")));
    // The writer waits at a gate in the middle of its track while the others try.
    auto relay = halverd::test::GatedAdapterRelay::InFrontOfAdapter();
    ASSERT_TRUE(relay && relay->Ready());
    relay->Arm(20);
    {
        halverd::test::Running writer(CDREC_PROGRAM, {"write", "D", At("big.iso")});
        ASSERT_TRUE(halverd::test::WaitUntil([&] { return relay->Holding(); }, 60000));
        const std::string writing =
            "vdrivectl: drive D: another program is writing on it; its disc stays until the writing ends";
        const std::string partWritten =
            ": is being written in drive D: by another program; it is not whole until the writing ends";
        Check({
            {VDRIVECTL_PROGRAM, {"eject", "D"}, 1, writing},
            {VDRIVECTL_PROGRAM, {"mount", "D", "Other"}, 1, writing},
            {VDISC_PROGRAM, {"move", "Blank", "dir"}, 1, "vdisc: Blank: is in drive D:; eject it there first"},
            // Half written, the disc is not whole: no archive or copy is made of it.
            {VDISC_PROGRAM, {"export", "Blank", "b.qmu"}, 1, "vdisc: Blank" + partWritten},
            {VDISC_PROGRAM, {"copy", "Blank", "dir"}, 1, "vdisc: Blank" + partWritten},
        });
        relay->Open();
        EXPECT_EQ(writer.Wait(60000), 0);
    }
    relay.reset();
    const std::string socket = platform::scsi::wire::AdapterSocketPath();
    std::filesystem::rename(socket + ".behind", socket);
    const int blocks = int(std::filesystem::file_size(At("big.iso")) / 2048);
    const ProgramRun run = Run(CDREC_PROGRAM, {"read", "D", "0", std::to_string(blocks), "back.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ReadFile(At("back.iso")) == ReadFile(At("big.iso")));
}
