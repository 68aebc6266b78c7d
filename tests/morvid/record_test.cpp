// Recording onto a blank virtual disc in the running adapter, through the drive
// object's write calls as the writer makes them: track at once over two sessions,
// session at once from a cue sheet with CD-TEXT, and test writes that must leave
// the disc alone.
// Everything is read back through the SCSI layer after the disc was mounted again.
#include "daemon_fixture.h"

#include "disc/cdtext.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/drivedisc.h"
#include "scsi/drives3.h"
#include "support/recorded_disc.h"

#include <algorithm>
#include <vector>

namespace {

using namespace daemontest;

// The writer's transfer size on the adapter: 0x6000 bytes of the recorder's blocks.
int TransferBlocks(const RVDrive& drive) { return std::max(1, 0x6000 / drive.RawBlockSize); }

// The writer's side of one program run on drive NUMBER; every step that fails
// prints "failed STEP SENSE" and ends the child.
class Writer {
public:
    explicit Writer(RVDrive* drive) : drive_(drive) {}

    bool Check(bool ok, const char* step)
    {
        if (!ok)
            std::printf("failed %s %06X\n", step, static_cast<unsigned>(AspiSenseCode()));
        return ok;
    }

    // Zeros for the gap, then the body, block by block in transfers of the writer's size.
    bool WriteTrack(int& address, int gap, const std::string& body)
    {
        const int size = drive_->BlockSize;
        std::string blocks = std::string(static_cast<std::size_t>(gap) * size, '\0') + body;
        int count = static_cast<int>(blocks.size() / static_cast<std::size_t>(size));
        for (int done = 0; done < count;) {
            int n = std::min(TransferBlocks(*drive_), count - done);
            if (!Check(drive_->Write(address, n, n * size, blocks.data() + static_cast<std::size_t>(done) * size),
                       "write"))
                return false;
            address += n;
            done += n;
        }
        return true;
    }

    // Track at once: the drive writes the pre-gap itself; flushing and closing end the track.
    bool TrackAtOnce(int mode, bool test, const std::string& body)
    {
        if (!Check(drive_->SetRecordingMode(mode, test, -1), "mode"))
            return false;
        int track = 0, address = 0;
        if (!Check(drive_->GetWritePosition(track, address), "position"))
            return false;
        address += 150;
        std::printf("track %d at %d\n", track, address);
        return WriteTrack(address, 0, body) && Check(drive_->FlushCache(180000), "flush") &&
               Check(drive_->CloseTrack(track), "close-track");
    }

    // The CD-TEXT packs, cycled, over the whole lead-in as six-bit symbols; the
    // lead-in ends just before address.
    bool WriteLeadIn(const std::uint8_t* packs, int bytes, int address)
    {
        std::uint8_t info[162] = {};
        if (!Check(AspiReadDiscInformation(drive_->DeviceId, info) == 0, "disc-information"))
            return false;
        const int blocks = 450000 - (info[17] * 4500 + info[18] * 75 + info[19]);
        const int count = bytes / 18;
        std::string symbols;
        for (int pack = 0; static_cast<int>(symbols.size()) < blocks * 96; pack = (pack + 1) % count)
            for (int i = 0; i < 18; i += 3) {
                const std::uint8_t* b = packs + pack * 18 + i;
                std::uint32_t v = std::uint32_t{b[0]} << 16 | b[1] << 8 | b[2];
                for (int shift = 18; shift >= 0; shift -= 6)
                    symbols += static_cast<char>(v >> shift & 0x3F);
            }
        std::printf("lead-in %d\n", blocks);
        for (int left = blocks; left > 0;) {
            int n = std::min(256, left);
            const char* from = symbols.data() + static_cast<std::size_t>(blocks - left) * 96;
            if (!Check(drive_->Write(address - left, n, n * 96, from), "lead-in"))
                return false;
            left -= n;
        }
        return true;
    }

    // What the drive now reports, then the writer's last step: back to Mode 1
    // without the test bit.
    bool Finish()
    {
        drive_->InvalidateCache();
        std::printf("tracks %d\n", drive_->GetTrackCount());
        if (!Check(drive_->SetRecordingMode(0x10, false, -1), "mode"))
            return false;
        drive_->Unlock();
        std::printf("done\n");
        return true;
    }

private:
    RVDrive* drive_;
};

RVDrive* ReadyRecorder(ProgramDrives& d, const std::string& number)
{
    RVQuarnd* q = d.Number(number);
    if (!q || !q->Drive()->IsReady(10) || !q->Drive()->IsVirtualRecorder())
        return nullptr;
    return q->Drive();
}

// Track at once: the tracks of one session as "data:IMAGE" or "audio:SAMPLES",
// then the session closed.
bool RecordSession(Writer& w, RVDrive* drive, bool test, bool closeDisc, const std::vector<std::string>& tracks)
{
    if (!w.Check(drive->SetWriteType(0), "write-type") || !w.Check(drive->SetCloseDisc(closeDisc), "close-disc") ||
        !w.Check(drive->PowerCalibration(), "calibration"))
        return false;
    for (const std::string& t : tracks) {
        bool audio = t.rfind("audio:", 0) == 0;
        if (!w.TrackAtOnce(audio ? 0x08 : 0x10, test, ReadFile(t.substr(t.find(':') + 1))))
            return false;
    }
    return w.Check(drive->CloseSession(), "close-session");
}

// Drive NUMBER, the pass, the close-disc flag, then the tracks of one session for
// RecordSession. The pass is "real", "test", or "pretest=GO": a test pass, then,
// once the file GO exists, the recorder reset and the real pass, as the writer
// does in one run.
HALVERD_CHILD(RecordTrackAtOnce)
{
    ProgramDrives d;
    RVDrive* drive = ReadyRecorder(d, args.at(0));
    if (!drive)
        return 2;
    const std::string pass = args.at(1);
    const bool closeDisc = args.at(2) == "1";
    const std::vector<std::string> tracks(args.begin() + 3, args.end());
    Writer w(drive);
    if (!w.Check(drive->Lock(true), "lock"))
        return 1;
    if (pass.rfind("pretest=", 0) == 0) {
        if (!RecordSession(w, drive, true, closeDisc, tracks))
            return 1;
        std::printf("tested\n");
        std::fflush(stdout);
        if (!WaitForFile(pass.substr(8), 60000) || !w.Check(drive->Reset(false), "reset"))
            return 1;
    }
    if (!RecordSession(w, drive, pass == "test", closeDisc, tracks))
        return 1;
    return w.Finish() ? 0 : 1;
}

// Drive NUMBER, test flag, data image, audio A and B: one session at once from a cue
// sheet, the data track first, each audio track behind a pause of 150 blocks.
HALVERD_CHILD(RecordSessionAtOnce)
{
    ProgramDrives d;
    RVDrive* drive = ReadyRecorder(d, args.at(0));
    if (!drive)
        return 2;
    Writer w(drive);
    bool test = args.at(1) == "1";
    std::string data = ReadFile(args.at(2)), a = ReadFile(args.at(3)), b = ReadFile(args.at(4));
    int dataBlocks = static_cast<int>(data.size() / 2048);
    int aBlocks = static_cast<int>(a.size() / 2352), bBlocks = static_cast<int>(b.size() / 2352);
    if (!w.Check(drive->Lock(true), "lock") || !w.Check(drive->SetWriteType(1), "write-type") ||
        !w.Check(drive->SetCloseDisc(true), "close-disc") ||
        !w.Check(drive->SetRecordingMode(0x10, test, -1), "mode") || !w.Check(drive->PowerCalibration(), "calibration"))
        return 1;
    int track = 0, address = 0;
    if (!w.Check(drive->GetWritePosition(track, address), "position"))
        return 1;
    RVWItems items;
    items.BeginAddress = address + 150;
    int start2 = items.BeginAddress + dataBlocks + 2 + 150;
    int start3 = start2 + aBlocks + 150;
    items.Items[0] = {track, 0x10, items.BeginAddress, dataBlocks + 2};
    items.Items[1] = {track + 1, 0x08, start2, aBlocks};
    items.Items[2] = {track + 2, 0x08, start3, bBlocks};
    items.Count = 3;
    CDTEXT text;
    text.SetTrackCount(3);
    text.AlbumTitleE = "Cue sheet";
    text.AlbumPerformerE = "Tone maker";
    const char* titles[] = {"Files", "Sine 330", "Sine 660"};
    for (int i = 0; i < 3; ++i) {
        text.TracksE.Item(i)->Title = titles[i];
        text.TracksE.Item(i)->Performer = "Tone maker";
    }
    int packBytes = 0;
    const std::uint8_t* packs = text.GetPacks(&packBytes);
    items.CdText = packs ? 1 : 0;
    if (!w.Check(drive->SendCueSheet(&items), "cue-sheet") || !w.Check(items.CdText == 1, "cd-text"))
        return 1;
    // The lead-in's CD-TEXT, the data track's pre-gap and run-out, then the audio
    // tracks behind their pauses.
    if (!w.WriteLeadIn(packs, packBytes, address) || !w.WriteTrack(address, 150, data + std::string(2 * 2048, '\0')))
        return 1;
    // The recorder refuses a new block length while the session is written (0x062E00);
    // the writer's own block size is what the audio blocks are sent in.
    drive->SetBlockMode(0x08, -1);
    if (!w.Check(drive->BlockSize == 2352, "block-mode") || !w.WriteTrack(address, 150, a) ||
        !w.WriteTrack(address, 150, b) || !w.Check(drive->FlushCache(180000), "flush"))
        return 1;
    return w.Finish() ? 0 : 1;
}

// Drive NUMBER and an output folder: prints the TOC, one line per session and per
// track, and reads each track through the SCSI layer into OUT/TRACKnn.
HALVERD_CHILD(ReadDisc)
{
    ProgramDrives d;
    RVQuarnd* q = d.Number(args.at(0));
    if (!q || !q->Drive()->IsReady(10))
        return 2;
    RVDrive* drive = q->Drive();
    std::printf("sessions %d tracks %d\n", drive->GetSessionCount(), drive->GetTrackCount());
    for (int t = 1; t <= drive->GetTrackCount(); ++t) {
        bool audio = drive->IsAudioTrack(t);
        int start = drive->GetTrackStart(t), length = drive->GetTrackLength(t);
        std::printf("track %d session %d %s start %d length %d\n", t, drive->GetTrackSession(t),
                    audio ? "audio" : "data", start, length);
        if (!drive->SetBlockMode(audio ? 0x08 : 0x10, -1))
            return 3;
        std::vector<std::uint8_t> blocks(static_cast<std::size_t>(length) * drive->BlockSize);
        if (!drive->Read(start, length, drive->BlockSize, blocks.data())) {
            std::printf("failed read %d %06X\n", t, static_cast<unsigned>(AspiSenseCode()));
            return 4;
        }
        char name[24];
        std::snprintf(name, sizeof name, "/TRACK%02d", t);
        halverd::test::WriteFile(args.at(1) + name, std::string(blocks.begin(), blocks.end()));
    }
    RVDriveDisc disc(drive);
    CDTEXT text;
    if (text.ReadFromDrive(&disc) && !text.AlbumTitleE.IsEmpty()) {
        std::printf("cd-text %s / %s:", text.AlbumTitleE.CStr(), text.AlbumPerformerE.CStr());
        for (int i = 0; i < text.TracksE.Count(); ++i)
            std::printf(" %s / %s;", text.TracksE.Item(i)->Title.CStr(), text.TracksE.Item(i)->Performer.CStr());
        std::printf("\n");
    }
    return 0;
}

class RecordTest : public FlavourTest {
protected:
    // A blank disc made by the tool, mounted in drive 0, the adapter's recorder.
    std::string MountBlank(const std::string& name)
    {
        std::string disc = roots.scratch() + "/" + name;
        EXPECT_EQ(Shell(std::string(VDISC_PATH) + " blank " + Quote(disc)), 0);
        Mount(disc);
        return disc;
    }

    void Mount(const std::string& disc)
    {
        std::string out;
        EXPECT_EQ(Ctl("mount 0 " + Quote(disc), &out), 0) << out;
    }

    // Takes the disc out and puts it back, so that only what the folder holds is read.
    void Remount(const std::string& disc)
    {
        std::string out;
        EXPECT_EQ(Ctl("eject 0", &out), 0) << out;
        Mount(disc);
    }

    std::string MakeImage(const std::string& name)
    {
        return halverd::test::MakeFormatterImage(MKIMAGE_PATH, roots.scratch(), name);
    }
    std::string MakeAudio(const std::string& name, const std::string& synth, std::string* wav = nullptr)
    {
        return halverd::test::MakeSoxAudio(roots.scratch(), name, synth, wav);
    }

    // The TOC lines of the disc in drive 0; each track's blocks land in OUT.
    std::vector<std::string> ReadDisc(const std::string& out)
    {
        std::filesystem::create_directories(out);
        int code = 0;
        std::vector<std::string> lines = Run("ReadDisc", {"0", out}, &code);
        EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);
        return lines;
    }

    static std::string Track(int number, int session, const char* kind, std::size_t start, std::size_t length)
    {
        return "track " + std::to_string(number) + " session " + std::to_string(session) + " " + kind + " start " +
               std::to_string(start) + " length " + std::to_string(length);
    }
};

INSTANTIATE_TEST_SUITE_P(Flavours, RecordTest, ::testing::Values("morvid", "gavlin"));

TEST_P(RecordTest, TrackAtOnceInTwoSessionsReadsBackAsSent)
{
    std::string disc = MountBlank("Two sessions");
    std::string iso = MakeImage("SESSION1");
    std::string rawA = MakeAudio("tone-a", "1.3 sine 440"), rawB = MakeAudio("tone-b", "0.8 square 220");
    std::size_t d = std::filesystem::file_size(iso) / 2048;
    std::string a = ReadFile(rawA), b = ReadFile(rawB);
    std::size_t na = a.size() / 2352, nb = b.size() / 2352;

    // Session 1: the data track, the disc left open.
    std::vector<std::string> lines = Record("RecordTrackAtOnce", {"0", "real", "0", "data:" + iso});
    EXPECT_EQ(lines, (std::vector<std::string>{"track 1 at 0", "tracks 1", "done"}));
    Remount(disc);
    EXPECT_EQ(ReadDisc(roots.scratch() + "/first"),
              (std::vector<std::string>{"sessions 1 tracks 1", Track(1, 1, "data", 0, d)}));

    // Session 2 by another run: two audio tracks, and the disc closed. It begins after
    // the first session's lead-out and its own lead-in; the drive writes each pre-gap.
    std::size_t s2 = d + 2 + 11250 + 150, s3 = s2 + na + 2 + 150;
    lines = Record("RecordTrackAtOnce", {"0", "real", "1", "audio:" + rawA, "audio:" + rawB});
    EXPECT_EQ(lines, (std::vector<std::string>{"track 2 at " + std::to_string(s2), "track 3 at " + std::to_string(s3),
                                               "tracks 3", "done"}));
    Remount(disc);
    std::string out = roots.scratch() + "/back";
    EXPECT_EQ(ReadDisc(out), (std::vector<std::string>{"sessions 2 tracks 3", Track(1, 1, "data", 0, d),
                                                        Track(2, 2, "audio", s2, na), Track(3, 2, "audio", s3, nb)}));
    EXPECT_EQ(Shell("cmp " + Quote(out + "/TRACK01") + " " + Quote(iso)), 0);
    EXPECT_TRUE(ReadFile(out + "/TRACK02") == a);
    EXPECT_TRUE(ReadFile(out + "/TRACK03") == b);
    ExpectWave(disc + "/TRACK02.WAV", a);
    ExpectWave(disc + "/TRACK03.WAV", b);
    EXPECT_EQ(AdapterFaults(ReadFile(roots.runtime() + "/" + GetParam() + ".log")), "");
}

TEST_P(RecordTest, SessionAtOnceFromACueSheet)
{
    std::string disc = MountBlank("At once");
    std::string iso = MakeImage("ATONCE");
    std::string rawA = MakeAudio("cue-a", "0.9 sine 330"), rawB = MakeAudio("cue-b", "1.1 sine 660");
    std::vector<std::string> lines = Record("RecordSessionAtOnce", {"0", "0", iso, rawA, rawB});
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("lead-in ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "tracks 3");

    Remount(disc);
    std::string out = roots.scratch() + "/back";
    std::size_t d = std::filesystem::file_size(iso) / 2048;
    std::string a = ReadFile(rawA), b = ReadFile(rawB);
    std::size_t na = a.size() / 2352, nb = b.size() / 2352;
    std::size_t s2 = d + 2 + 150, s3 = s2 + na + 150;
    // The data track keeps its two run-out blocks.
    EXPECT_EQ(ReadDisc(out),
              (std::vector<std::string>{"sessions 1 tracks 3", Track(1, 1, "data", 0, d + 2),
                                        Track(2, 1, "audio", s2, na), Track(3, 1, "audio", s3, nb),
                                        "cd-text Cue sheet / Tone maker: Files / Tone maker; Sine 330 / Tone maker; "
                                        "Sine 660 / Tone maker;"}));
    std::string data = ReadFile(out + "/TRACK01");
    EXPECT_TRUE(data == ReadFile(iso) + std::string(2 * 2048, '\0'));
    EXPECT_TRUE(ReadFile(out + "/TRACK02") == a);
    EXPECT_TRUE(ReadFile(out + "/TRACK03") == b);
    // The second track's wave also holds the third one's pause, as a drive plays it.
    ExpectWave(disc + "/TRACK02.WAV", a + std::string(150 * 2352, '\0'));
    ExpectWave(disc + "/TRACK03.WAV", b);
    EXPECT_EQ(AdapterFaults(ReadFile(roots.runtime() + "/" + GetParam() + ".log")), "");
}

TEST_P(RecordTest, TestWritesLeaveTheDiscFolderUnchanged)
{
    std::string disc = MountBlank("Dry run");
    std::string iso = MakeImage("DRY");
    std::string rawA = MakeAudio("dry-a", "0.5 sine 880"), rawB = MakeAudio("dry-b", "0.3 sine 440");
    std::size_t d = std::filesystem::file_size(iso) / 2048;
    auto before = halverd::test::FolderSnapshot(disc);
    ASSERT_FALSE(before.empty());

    // The drive takes the tracks while the test runs, and the folder never sees them.
    std::vector<std::string> lines = Record("RecordTrackAtOnce", {"0", "test", "1", "data:" + iso, "audio:" + rawA});
    EXPECT_EQ(lines, (std::vector<std::string>{"track 1 at 0", "track 2 at " + std::to_string(d + 2 + 150),
                                               "tracks 2", "done"}));
    EXPECT_EQ(halverd::test::FolderSnapshot(disc), before);
    lines = Record("RecordSessionAtOnce", {"0", "1", iso, rawA, rawB});
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[1], "tracks 3");
    EXPECT_EQ(halverd::test::FolderSnapshot(disc), before);

    // The drive, and the disc mounted again, are blank as before.
    EXPECT_EQ(ReadDisc(roots.scratch() + "/back"), (std::vector<std::string>{"sessions 0 tracks 0"}));
    Remount(disc);
    EXPECT_EQ(halverd::test::FolderSnapshot(disc), before);
    EXPECT_EQ(ReadDisc(roots.scratch() + "/again"), (std::vector<std::string>{"sessions 0 tracks 0"}));
    EXPECT_EQ(AdapterFaults(ReadFile(roots.runtime() + "/" + GetParam() + ".log")), "");
}

TEST_P(RecordTest, ATestPassThenTheRealPassInOneRun)
{
    std::string disc = MountBlank("Pre-test");
    std::string iso = MakeImage("PRETEST");
    std::string rawA = MakeAudio("pre-a", "0.6 sine 500");
    std::size_t d = std::filesystem::file_size(iso) / 2048;
    std::string a = ReadFile(rawA);
    auto before = halverd::test::FolderSnapshot(disc);
    std::string go = roots.scratch() + "/go";
    std::string s2 = std::to_string(d + 2 + 150);

    Child c = Child::Start("RecordTrackAtOnce", {"0", "pretest=" + go, "1", "data:" + iso, "audio:" + rawA});
    std::vector<std::string> lines;
    std::string line;
    while (line != "tested" && c.ReadLine(line, 120000))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"track 1 at 0", "track 2 at " + s2, "tested"}));
    EXPECT_EQ(halverd::test::FolderSnapshot(disc), before);
    halverd::test::WriteFile(go, "");
    lines.clear();
    while (c.ReadLine(line, 120000))
        lines.push_back(line);
    EXPECT_EQ(c.Wait(), 0) << ::testing::PrintToString(lines);
    // The real pass writes at the same addresses as the test did.
    EXPECT_EQ(lines, (std::vector<std::string>{"track 1 at 0", "track 2 at " + s2, "tracks 2", "done"}));

    Remount(disc);
    std::string out = roots.scratch() + "/back";
    EXPECT_EQ(ReadDisc(out), (std::vector<std::string>{"sessions 1 tracks 2", Track(1, 1, "data", 0, d),
                                                        Track(2, 1, "audio", d + 2 + 150, a.size() / 2352)}));
    EXPECT_EQ(Shell("cmp " + Quote(out + "/TRACK01") + " " + Quote(iso)), 0);
    ExpectWave(disc + "/TRACK02.WAV", a);
}

} // namespace
