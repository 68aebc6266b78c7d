// The engine's roads through cdrec against the adapter's recorder, each result checked
// from outside: the SCSI layer's reads, the disc folder read by vdisc, the image by
// xorriso and the waves by sox.
#include "engine_fixture.h"

#include "recording/thwrcd.h"
#include "recording/threadwait.h"

namespace {

using namespace enginetest;

// Drive 0: IMAGE STOP: writes the image track at once from the disc's next address, as
// the write dialog writes a track before it closes the session, and asks the thread to
// stop once STOP blocks are written; the session stays open.
HALVERD_CHILD(StoppedWrite)
{
    ProgramDrives d;
    RVDrive* drive = Recorder(d);
    int track = 0, address = 0;
    if (!drive || !drive->Lock(true) || !drive->SetWriteType(0) || !drive->SetRecordingMode(0x10, false, -1) ||
        !drive->GetWritePosition(track, address))
        return 2;
    TThreadWriteCd t;
    t.DstDrive = drive;
    t.File = args.at(0);
    t.DstAddress = address + 150;
    t.WriteTrack = track;
    t.Mode = WRITE_FLUSH | WRITE_CLOSE_TRACK;
    const int stop = std::atoi(args.at(1).c_str());
    t.Resume();
    while (!t.WaitDone(1))
        if (t.BlocksDone >= stop)
            t.Terminate();
    std::printf("status %X written %d\n", static_cast<unsigned>(t.ThreadStatus), static_cast<int>(t.BlocksDone));
    drive->Unlock();
    return 0;
}

class CdrecTest : public EngineTest {
protected:
    void SetUp() override { MountBlank("Written", disc, recorder); }
    void Remount()
    {
        Eject();
        Mount(disc);
    }
    std::string disc, recorder;
};

TEST_F(CdrecTest, AnImageWrittenTrackAtOnceReadsBackWhole)
{
    std::string iso = MakeImage("TAODATA");
    std::size_t d = std::filesystem::file_size(iso) / 2048;
    EXPECT_EQ(Must("write " + recorder + " " + Quote(iso) + " --tao"), "wrote 1 track, " + std::to_string(d) + " blocks\n");
    Remount();
    EXPECT_EQ(Must("info " + recorder),
              "sessions 1\nvolume TAODATA\ntrack 1 session 1 mode 10 start 0 length " + std::to_string(d) +
                  "\nnext session start " + std::to_string(d + 2 + 11250 + 150) + "\n");
    EXPECT_EQ(Must("verify " + recorder + " " + Quote(iso) + " 0"), "verified " + std::to_string(d) + " blocks\n");

    // Through the SCSI layer, through the disc folder, and the image as another system reads it.
    std::string back = roots.scratch() + "/back.iso", folder = roots.scratch() + "/folder.iso";
    EXPECT_EQ(Must("read " + recorder + " 0 " + std::to_string(d) + " " + Quote(back)),
              "read " + std::to_string(d) + " blocks\n");
    EXPECT_EQ(Shell("cmp " + Quote(back) + " " + Quote(iso)), 0);
    EXPECT_EQ(Shell(std::string(VDISC_PATH) + " read " + Quote(disc) + " 0 " + std::to_string(d) + " " + Quote(folder)),
              0);
    EXPECT_EQ(Shell("cmp " + Quote(folder) + " " + Quote(iso)), 0);
    std::string listing;
    EXPECT_EQ(Shell("xorriso -indev " + Quote(back) + " -find / -type f 2>/dev/null", &listing), 0);
    EXPECT_NE(listing.find("/RANDOM.BIN"), std::string::npos) << listing;
    EXPECT_NE(listing.find("/SUB/README.TXT"), std::string::npos) << listing;

    // An image ending inside its last block is compared as far as it goes.
    std::string shorter = ReadFile(iso);
    shorter.resize(shorter.size() - 1000);
    halverd::test::WriteFile(roots.scratch() + "/shorter.iso", shorter);
    EXPECT_EQ(Must("verify " + recorder + " " + Quote(roots.scratch() + "/shorter.iso") + " 0"),
              "verified " + std::to_string(d) + " blocks\n");

    // A changed byte is found.
    std::string changed = ReadFile(iso);
    changed[changed.size() - 100] ^= 1;
    halverd::test::WriteFile(roots.scratch() + "/changed.iso", changed);
    std::string out;
    EXPECT_EQ(Cdrec("verify " + recorder + " " + Quote(roots.scratch() + "/changed.iso") + " 0", &out), 1);
    EXPECT_NE(out.find("differ"), std::string::npos) << out;
}

// A disc another writer made with a Joliet tree is named by that tree, not by the
// primary descriptor's short name.
TEST_F(CdrecTest, AnotherWritersJolietVolumeNameIsTheDiscsName)
{
    const std::string iso = halverd::test::MakeXorrisoJolietImage(roots.scratch(), "joliet",
                                                                  {{"Ein langer Name.txt", "x"}}, "Ferien am Meer");
    std::string bytes = halverd::test::ReadFile(iso);
    ASSERT_GT(bytes.size(), 17u * 2048);
    bytes.replace(16 * 2048 + 40, 32, std::string("PRIMARY") + std::string(25, ' '));
    halverd::test::WriteFile(iso, bytes);
    Must("write " + recorder + " " + Quote(iso) + " --tao");
    Remount();
    EXPECT_NE(Must("info " + recorder).find("volume Ferien am Meer\n"), std::string::npos);
}

TEST_F(CdrecTest, AudioWrittenDiscAtOnceReadsBackAsTheSourceWaves)
{
    std::string wavA, wavB;
    std::string a = ReadFile(MakeAudio("sao-a", "4 sine 440", &wavA));
    std::string b = ReadFile(MakeAudio("sao-b", "2.5 square 330", &wavB));
    std::size_t na = a.size() / 2352, nb = b.size() / 2352;
    Must("write " + recorder + " " + Quote(wavA) + " " + Quote(wavB) + " --sao --close");
    Remount();
    const std::string s2 = std::to_string(na + 150);
    EXPECT_EQ(Must("info " + recorder), "sessions 1 closed\ntrack 1 session 1 mode 08 start 0 length " +
                                            std::to_string(na) + " gap 150\ntrack 2 session 1 mode 08 start " + s2 +
                                            " length " + std::to_string(nb) + " pregap 150\n");
    // Each wave read back holds the samples written and two blocks of silence.
    std::string backA = roots.scratch() + "/a.wav", backB = roots.scratch() + "/b.wav";
    Must("read " + recorder + " 0 " + std::to_string(na) + " " + Quote(backA));
    Must("read " + recorder + " " + s2 + " " + std::to_string(nb) + " " + Quote(backB));
    ExpectWave(backA, a + std::string(4704, '\0'));
    ExpectWave(backB, b + std::string(4704, '\0'));
}

TEST_F(CdrecTest, TrimmingLeavesOutTheSilenceAroundAWave)
{
    std::string wav;
    std::string samples = ReadFile(MakeAudio("quiet", "1.6 sine 500 pad 0.3 0.6", &wav));
    std::size_t n = samples.size() / 2352;
    Must("write " + recorder + " " + Quote(wav) + " --tao");
    Remount();
    std::string back = roots.scratch() + "/trimmed.wav";
    Must("read " + recorder + " 0 " + std::to_string(n) + " " + Quote(back) + " --trim");
    std::size_t first = 0;
    while (first < samples.size() && samples.compare(first, 4, std::string(4, '\0')) == 0)
        first += 4;
    ASSERT_GT(first, 0u);
    std::string raw = back + ".raw";
    ASSERT_EQ(Shell("sox " + Quote(back) + " -t raw " + Quote(raw)), 0);
    std::string got = ReadFile(raw);
    // The sound starts at once, whole blocks, two of silence at least at the end,
    // shorter than the track.
    ASSERT_GT(got.size(), 4704u);
    EXPECT_EQ(got.size() % 2352, 0u);
    EXPECT_LT(got.size(), samples.size());
    EXPECT_EQ(got.substr(0, 2352), samples.substr(first, 2352));
    EXPECT_EQ(got.substr(got.size() - 4704), std::string(4704, '\0'));
    std::size_t sound = samples.find_last_not_of('\0') + 1 - first;
    EXPECT_TRUE(got.compare(0, sound, samples, first, sound) == 0);
}

TEST_F(CdrecTest, ATestWriteLeavesTheDiscBlank)
{
    std::string iso = MakeImage("DRYRUN");
    auto before = halverd::test::FolderSnapshot(disc);
    EXPECT_EQ(Must("write " + recorder + " " + Quote(iso) + " --test").rfind("tested 1 track", 0), 0u);
    EXPECT_EQ(halverd::test::FolderSnapshot(disc), before);
    Remount();
    EXPECT_EQ(Must("info " + recorder), "blank disc\n");
}

TEST_F(CdrecTest, AStoppedWriteIsClosedLaterAndASecondSessionFollows)
{
    std::string first = MakeImage("FIRST", 3000000), second = MakeImage("SECOND");
    std::size_t d2 = std::filesystem::file_size(second) / 2048;
    auto lines = Record("StoppedWrite", {first, "300"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("status 3 written ", 0), 0u) << lines[0];
    const int written = std::atoi(lines[0].substr(17).c_str());
    EXPECT_GE(written, 300);
    // The stopped write left its session open; closing it makes the disc readable.
    EXPECT_EQ(Must("close " + recorder), "closed\n");
    std::string out;
    EXPECT_EQ(Cdrec("close " + recorder, &out), 1) << out;
    Must("write " + recorder + " " + Quote(second) + " --tao --close");
    Remount();
    const std::size_t s2 = written + 2 + 11250 + 150;
    std::string info = Must("info " + recorder);
    EXPECT_EQ(info, "sessions 2 closed\nvolume SECOND\ntrack 1 session 1 mode 10 start 0 length " +
                        std::to_string(written) + "\ntrack 2 session 2 mode 10 start " + std::to_string(s2) +
                        " length " + std::to_string(d2) + "\n");
    std::string back1 = roots.scratch() + "/one.bin", back2 = roots.scratch() + "/two.iso";
    Must("read " + recorder + " 0 " + std::to_string(written) + " " + Quote(back1));
    Must("read " + recorder + " " + std::to_string(s2) + " " + std::to_string(d2) + " " + Quote(back2));
    EXPECT_TRUE(ReadFile(back1) == ReadFile(first).substr(0, static_cast<std::size_t>(written) * 2048));
    EXPECT_EQ(Shell("cmp " + Quote(back2) + " " + Quote(second)), 0);
}

TEST_F(CdrecTest, ClosingADiscWithNothingOpenFails)
{
    std::string out;
    EXPECT_EQ(Cdrec("close " + recorder, &out), 1) << out;
    // A blank disc has no session to close, and the refusal says so.
    EXPECT_NE(out.find(": the disc is blank; it has no session to close\n"), std::string::npos) << out;
}

TEST_F(CdrecTest, WrongUsageIsRefusedInOneLine)
{
    for (const char* args : {"", "burn D:", "write D:", "read D: 0 10", "read D: x 10 f", "info D: E:",
                             "read D: 0 1 f --errors often", "close D: --test", "write D: a --tao --sao"}) {
        std::string out;
        EXPECT_EQ(Cdrec(args, &out), 2) << args << "\n" << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
    std::string out;
    EXPECT_EQ(Cdrec("--help", &out), 0);
    EXPECT_EQ(out.rfind("usage: cdrec write", 0), 0u);
    EXPECT_EQ(Cdrec("info Q:", &out), 1);
}

} // namespace
