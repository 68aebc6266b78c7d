// What cdrec info says of the discs a user meets after a write gone wrong: a blank
// disc is blank in whichever drive it lies, and a track-at-once write whose program
// was killed part-way, whose recorder failed a block, whose disc's disk filled up or
// whose adapter went away shows its open track and its open session, which cdrec close
// then closes with every block written kept.
#include "tool_fixture.h"

#include "platform/byteorder.h"
#include "platform/daemon.h"
#include "platform/scsi_wire.h"
#include "support/gated_adapter_relay.h"
#include "support/run_capture.h"
#include "support/running_program.h"
#include "support/scoped_env.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <thread>

using namespace tooltest;

namespace {

class CdrecInfoTest : public AdapterTest {
protected:
    std::string Info(const std::string& drive)
    {
        const ProgramRun run = Run(CDREC_PROGRAM, {"info", drive});
        return run.out + run.err;
    }
    void Insert(const std::string& drive, const std::string& disc, const std::vector<std::string>& blank = {})
    {
        std::vector<std::string> args{"blank", disc};
        args.insert(args.end(), blank.begin(), blank.end());
        ASSERT_EQ(Run(VDISC_PROGRAM, args).exitCode, 0);
        ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", drive, disc}).exitCode, 0);
    }
    // An image of about 3,000 blocks to write.
    int BigImage()
    {
        EXPECT_TRUE(WriteFile(At("src/big.bin"), std::string(6 * 1024 * 1024, 'k')));
        EXPECT_EQ(Run(MKIMAGE_PROGRAM, {"src", "big.iso"}).exitCode, 0);
        return int(std::filesystem::file_size(At("big.iso")) / 2048);
    }
    // A WAV file of that many blocks of sound, 16-bit stereo at 44,100 Hz.
    static std::string Sound(int blocks)
    {
        std::string wave(44 + std::size_t(blocks) * 2352, '\0');
        std::memcpy(wave.data(), "RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0data", 40);
        platform::PutLe32(reinterpret_cast<std::uint8_t*>(wave.data()) + 4, std::uint32_t(wave.size() - 8));
        platform::PutLe32(reinterpret_cast<std::uint8_t*>(wave.data()) + 40, std::uint32_t(blocks) * 2352);
        for (std::size_t i = 44; i < wave.size(); ++i)
            wave[i] = char(i * 13 % 251);
        return wave;
    }
    // The disc in D: shows an open session whose first track holds fewer blocks than
    // the source, open or closed; cdrec close closes the session, and the blocks read
    // back as written.
    void ClosesWithWhatWasWritten(const std::string& source, int blocks, const std::string& mode = "10")
    {
        const std::string info = Info("D");
        const std::string track = "track 1 session 1 mode " + mode + " start 0 length ";
        const std::size_t at = info.find(track);
        ASSERT_NE(at, std::string::npos) << info;
        ASSERT_NE(info.find(" open\n"), std::string::npos) << info;
        const int written = std::stoi(info.substr(at + track.size()));
        EXPECT_GT(written, 0) << info;
        EXPECT_LT(written, blocks / 2) << info;
        ProgramRun run = Run(CDREC_PROGRAM, {"close", "D"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Info("D").rfind("sessions 1\n" + track + std::to_string(written) + "\n", 0), 0u) << Info("D");
        const std::size_t size = mode == "10" ? 2048 : 2352;
        const std::size_t skip = mode == "10" ? 0 : 44;
        run = Run(CDREC_PROGRAM, {"read", "D", "0", std::to_string(written), "back.bin"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(ReadFile(At("back.bin")) == ReadFile(At(source)).substr(skip, std::size_t(written) * size));
        // A closed session takes no closing, and says why.
        run = Run(CDREC_PROGRAM, {"close", "D"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "cdrec: D: every session of the disc is closed; there is nothing to close\n");
    }
    // A session written at once from sources, stopped in its first track (length
    // blocks), read back from the disc in D: the first track holds the start of its
    // source, then zeros to its end; the tracks the write never reached hold silence,
    // as sox finds.
    void ExpectStoppedInTheFirstTrack(const std::vector<std::string>& sources, int length)
    {
        const bool sound = sources[0] != "big.iso";
        const std::size_t size = sound ? 2352 : 2048;
        ProgramRun run = Run(CDREC_PROGRAM, {"read", "D", "0", std::to_string(length), "first.bin", "--force"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string back = ReadFile(At("first.bin"));
        const std::string source = ReadFile(At(sources[0])).substr(sound ? 44 : 0);
        ASSERT_EQ(back.size(), std::size_t(length) * size);
        const auto differ = std::mismatch(back.begin(), back.end(), source.begin(), source.end()).first;
        const std::size_t kept = std::size_t(differ - back.begin());
        EXPECT_GT(kept, 100 * size) << "what was written before the stop";
        EXPECT_LT(kept, back.size() / 2) << "stopped a third of the way in";
        EXPECT_EQ(back.find_first_not_of('\0', kept), std::string::npos) << "zeros after the stop";
        if (!sound) {
            // The image's own tree, written before the stop, as another system reads it.
            const std::string listing = halverd::test::RunCapture("isoinfo -l -i " + halverd::test::Quote(At("first.bin")));
            EXPECT_NE(listing.find("BIG.BIN"), std::string::npos) << listing;
        }
        int start = length + 150;
        for (std::size_t k = 1; k < sources.size(); ++k) {
            SCOPED_TRACE(k + 1);
            const int blocks = sources[k] == "long.wav" ? 3000 : 1000;
            run = Run(CDREC_PROGRAM, {"read", "D", std::to_string(start), std::to_string(blocks), "never.wav", "--force"});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_GE(std::filesystem::file_size(At("never.wav")), std::size_t(blocks) * 2352);
            const std::string stat = halverd::test::RunCapture("sox " + halverd::test::Quote(At("never.wav")) + " -n stat 2>&1");
            EXPECT_NE(stat.find("Maximum amplitude:     0.000000\n"), std::string::npos) << stat;
            start += blocks + 150;
        }
    }
    // The daemon's own socket back in its place, once a relay in front of it is gone.
    static void RelayGone(std::unique_ptr<halverd::test::GatedAdapterRelay>& relay)
    {
        relay.reset();
        const std::string socket = platform::scsi::wire::AdapterSocketPath();
        std::filesystem::rename(socket + ".behind", socket);
    }
};

TEST_F(CdrecInfoTest, ABlankDiscIsBlankInEveryDrive)
{
    for (const char* drive : {"D", "E", "F"}) {
        Insert(drive, std::string("Blank") + drive);
        EXPECT_EQ(Info(drive), "blank disc\n") << drive;
    }
}

TEST_F(CdrecInfoTest, AWriteKilledPartWayShowsItsOpenTrackAndSession)
{
    Insert("D", "Killed");
    ASSERT_TRUE(WriteFile(At("src/big.bin"), std::string(6 * 1024 * 1024, 'k')));
    ASSERT_EQ(Run(MKIMAGE_PROGRAM, {"src", "big.iso"}).exitCode, 0);
    const int blocks = int(std::filesystem::file_size(At("big.iso")) / 2048);
    // The writer's WRITE commands pass through a gate, which holds one about a third
    // into the image; there the writer is killed.
    auto relay = halverd::test::GatedAdapterRelay::InFrontOfAdapter();
    ASSERT_TRUE(relay && relay->Ready());
    relay->Arm(40);
    {
        halverd::test::Running writer(CDREC_PROGRAM, {"write", "D", At("big.iso")});
        ASSERT_TRUE(halverd::test::WaitUntil([&] { return relay->Holding(); }, 60000));
        writer.Signal(SIGKILL);
        EXPECT_EQ(writer.Wait(20000), 128 + SIGKILL);
    }
    relay.reset();
    const std::string socket = platform::scsi::wire::AdapterSocketPath();
    std::filesystem::rename(socket + ".behind", socket);

    const std::string info = Info("D");
    const std::string head = "sessions 0\nsession 1 open\ntrack 1 session 1 mode 10 start 0 length ";
    ASSERT_EQ(info.rfind(head, 0), 0u) << info;
    ASSERT_EQ(info.substr(info.size() - 6), " open\n") << info;
    const int written = std::stoi(info.substr(head.size()));
    EXPECT_GT(written, 0) << info;
    EXPECT_LT(written, blocks / 2) << info;

    // Closed, the session holds the track as it was written.
    ProgramRun run = Run(CDREC_PROGRAM, {"close", "D"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Info("D"), "sessions 1\ntrack 1 session 1 mode 10 start 0 length " + std::to_string(written) +
                             "\nnext session start " + std::to_string(written + 2 + 11250 + 150) + "\n");
    run = Run(CDREC_PROGRAM, {"read", "D", "0", std::to_string(written), "back.bin"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ReadFile(At("back.bin")) == ReadFile(At("big.iso")).substr(0, std::size_t(written) * 2048));
}

// A recorder that fails a block part-way through a track (a write error) leaves a
// disc that cdrec info describes and cdrec close closes, the blocks before kept.
TEST_F(CdrecInfoTest, AWriteThatFailsPartWayLeavesADiscTheRepairTakes)
{
    const int blocks = BigImage();
    ASSERT_TRUE(WriteFile(At("long.wav"), Sound(1000)));
    const struct {
        const char* source;
        int blocks;
        const char* mode;
    } cases[] = {{"big.iso", blocks, "10"}, {"long.wav", 1000, "08"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Run(VDRIVECTL_PROGRAM, {"eject", "D"});
        Insert("D", std::string("Failed-") + c.mode);
        auto relay = halverd::test::GatedAdapterRelay::InFrontOfAdapter();
        ASSERT_TRUE(relay && relay->Ready());
        relay->FailWrite(std::string(c.mode) == "10" ? 40 : 10, 0x030C00);
        const ProgramRun run = Run(CDREC_PROGRAM, {"write", "D", At(c.source)});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(relay->Failed(), 1);
        EXPECT_NE(run.err.find("The session was left open; cdrec close closes it.\n"), std::string::npos) << run.err;
        RelayGone(relay);
        ClosesWithWhatWasWritten(c.source, c.blocks, c.mode);
    }
}

// A write whose disc's folder runs out of room (here the adapter may grow no file past
// 1 MiB, as a full disk would stop it) says so, naming the folder, and leaves a disc
// that cdrec, scsitool and vdisc describe alike, which cdrec close closes once there is room.
TEST_F(CdrecInfoTest, AWriteOnAFullDiskSaysSoAndLeavesADiscTheToolsAgreeOn)
{
    Insert("D", "Full");
    const int blocks = BigImage();
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"stop"}).exitCode, 0);
    ProgramRun run = Run("/bin/sh", {"-c", std::string("ulimit -f 2048; exec '") + VDRIVECTL_PROGRAM + "' start"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Full"}).exitCode, 0);
    run = Run(CDREC_PROGRAM, {"write", "D", At("big.iso")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "cdrec: D: Writing stopped because the disk that holds the virtual disc " + At("Full") +
                           " is full. The track is closed. The session was left open; once the disk has room, "
                           "cdrec close closes it.\n");

    // The track is closed, its session open: no table of contents yet.
    const std::string info = Info("D");
    const std::string head = "sessions 0\nsession 1 open\ntrack 1 session 1 mode 10 start 0 length ";
    ASSERT_EQ(info.rfind(head, 0), 0u) << info;
    const std::string written = info.substr(head.size(), info.find('\n', head.size()) - head.size());
    EXPECT_GT(std::stoi(written), 0) << info;
    EXPECT_EQ(info, head + written + "\n");
    run = Run(SCSITOOL_PROGRAM, {"toc", "D"});
    EXPECT_EQ(run.out + run.err, "Session 1 open: the disc has no table of contents until the session is closed\n");
    run = Run(SCSITOOL_PROGRAM, {"info", "D"});
    EXPECT_NE(run.out.find("Disc kind: none\nSessions: 0\nTracks: 0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Session 1 open: its tracks are counted once it is closed\n"), std::string::npos) << run.out;
    run = Run(VDISC_PROGRAM, {"info", "Full"});
    EXPECT_NE(run.out.find("\nSessions=0\nTracks=1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" Session=1 Number=1 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" Start=0 Length=" + written + "\n"), std::string::npos) << run.out;

    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"stop"}).exitCode, 0);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"start"}).exitCode, 0);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Full"}).exitCode, 0);
    ClosesWithWhatWasWritten("big.iso", blocks);
}

// The adapter is not stopped under a write; killed there, the write ends at once with
// a sentence that says so, and the disc is left for cdrec close once it runs again. A
// session written at once needs no closing: the recorder ends it as the disc is loaded
// again, at the length given for its tracks, and the disc takes another session.
TEST_F(CdrecInfoTest, AWriteWhoseAdapterGoesAwayEndsAndSaysSo)
{
    const int blocks = BigImage();
    ASSERT_TRUE(WriteFile(At("sound.wav"), Sound(1000)));
    for (const bool sao : {false, true}) {
        SCOPED_TRACE(sao ? "session at once" : "track at once");
        const std::string disc = sao ? "GoneAtOnce" : "Gone";
        Insert("D", disc);
        auto relay = halverd::test::GatedAdapterRelay::InFrontOfAdapter();
        ASSERT_TRUE(relay && relay->Ready());
        relay->Arm(40);
        const std::string err = At("writer.err");
        {
            halverd::test::Running writer("/bin/sh", {"-c", std::string("exec '") + CDREC_PROGRAM + "' write D '" +
                                                                At("big.iso") + "'" +
                                                                (sao ? " '" + At("sound.wav") + "' --sao" : "") +
                                                                " 2>'" + err + "'"});
            ASSERT_TRUE(halverd::test::WaitUntil([&] { return relay->Holding(); }, 60000));
            ProgramRun run = Run(VDRIVECTL_PROGRAM, {"stop"});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, "vdrivectl: drive D: another program is writing on it; the adapter keeps running until "
                               "the writing ends\n");
            const platform::DWORD daemon = platform::FindDaemon("morvid");
            ASSERT_NE(daemon, 0u);
            ASSERT_EQ(::kill(pid_t(daemon), SIGKILL), 0);
            // Far below the three minutes a recorder is given to settle after a failure.
            EXPECT_EQ(writer.Wait(60000), 1);
        }
        // The adapter starts again with its drives empty: the road back names the disc.
        const std::string gone = "cdrec: D: The recorder could not be reached any more: the virtual drive adapter that "
                                 "serves it stopped or ended while the disc was being written. ";
        const std::string mount = "vdrivectl mount D '" + At(disc) + "'";
        EXPECT_EQ(ReadFile(err), gone + (sao ? "What was written stays on the disc. Once the disc is in the recorder "
                                               "again (vdrivectl start, then " + mount + "; the adapter starts with "
                                               "its drives empty), the recorder ends the session at the length given "
                                               "for its tracks, and the disc takes another session.\n"
                                             : "What was written stays on the disc in a session left open. To close "
                                               "it: vdrivectl start, then " + mount + " (the adapter starts with its "
                                               "drives empty), then cdrec close D.\n"));
        relay.reset();
        std::filesystem::remove(platform::scsi::wire::AdapterSocketPath() + ".behind");
        ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"start"}).exitCode, 0);
        ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", disc}).exitCode, 0);
        if (!sao) {
            ClosesWithWhatWasWritten("big.iso", blocks);
            Run(VDRIVECTL_PROGRAM, {"eject", "D"});
            continue;
        }
        const std::string sound = "track 2 session 1 mode 08 start " + std::to_string(blocks + 150) + " length 1000";
        EXPECT_EQ(Info("D"), "sessions 1\ntrack 1 session 1 mode 10 start 0 length " + std::to_string(blocks) +
                                 "\n" + sound + "\nnext session start " + std::to_string(blocks + 1150 + 11250 + 150) +
                                 "\n");
        const ProgramRun run = Run(CDREC_PROGRAM, {"close", "D"});
        EXPECT_EQ(run.err, "cdrec: D: every session of the disc is closed; there is nothing to close\n");
    }
}

// An adapter whose process is stopped (SIGSTOP) answers nothing: each tool that waits
// on it says so once its time limit has passed (here a second), an interrupt or an
// end request ends a wait sooner, and once the adapter goes on its drives answer.
TEST_F(CdrecInfoTest, AnAdapterThatDoesNotAnswerIsSaidToAndAnInterruptEndsTheWait)
{
    Insert("E", "Quiet");
    const auto daemon = pid_t(platform::FindDaemon("morvid"));
    ASSERT_NE(daemon, 0);
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{daemon};
    const std::string err = At("quiet.err");
    // The program's exit code, its standard error kept in err; -1 while it still runs
    // after 30 s.
    const auto start = [&](const std::string& program, const std::string& args) {
        return std::make_unique<halverd::test::Running>(
            "/bin/sh", std::vector<std::string>{"-c", "exec '" + program + "' " + args + " 2>'" + err + "'"});
    };
    const std::string silent = "the virtual drive adapter runs but does not answer: its process may be stopped or hung";
    {
        halverd::test::ScopedEnv limit("HALVERD_ADAPTER_WAIT", "1000");
        const struct {
            std::string program, args, says;
        } cases[] = {
            {VDRIVECTL_PROGRAM, "list", "vdrivectl: " + silent + "\n"},
            {VDRIVECTL_PROGRAM, "start", "vdrivectl: " + silent + "\n"},
            {SCSITOOL_PROGRAM, "toc E", "scsitool: drive E: no such drive (" + silent + ")\n"},
            {CDREC_PROGRAM, "info E", "cdrec: E: no such drive (" + silent + ")\n"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.program + " " + c.args);
            EXPECT_EQ(start(c.program, c.args)->Wait(30000), 1);
            EXPECT_EQ(ReadFile(err), c.says);
        }
    }
    {
        halverd::test::ScopedEnv limit("HALVERD_ADAPTER_WAIT", "600000");
        for (int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(signal);
            // A stopped adapter's socket takes only so many callers before it refuses
            // at once: this one is started afresh, so that the wait is a wait.
            ASSERT_EQ(::kill(daemon, SIGCONT), 0);
            ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"list"}).exitCode, 0);
            ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
            auto info = start(CDREC_PROGRAM, "info E");
            // Signalled once it waits on the adapter, not while it still starts (a
            // slow start would otherwise take the signal's default end).
            ASSERT_TRUE(halverd::test::WaitUntil([&] { return info->HoldsSocket(); }, 30000));
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            info->Signal(signal);
            EXPECT_EQ(info->Wait(30000), 128 + signal);
            EXPECT_EQ(ReadFile(err), "cdrec: E: stopped\n");
        }
    }
    ASSERT_EQ(::kill(daemon, SIGCONT), 0);
    EXPECT_EQ(Info("E"), "blank disc\n");
}

// One row of the table below; each runs as a test of its own, with its own adapter, so
// that the rows run side by side.
struct AtOnceRow {
    const char* disc;
    std::vector<std::string> sources;
    bool close, stopped;
    bool test = false;
};

void PrintTo(const AtOnceRow& row, std::ostream* out) { *out << row.disc; }

class SessionAtOnce : public CdrecInfoTest, public ::testing::WithParamInterface<AtOnceRow> {};

// A session written at once leaves the disc as its write asked, whole or stopped part
// way in whichever of its tracks: without --close the disc takes another session, at
// the block cdrec info names, which scsitool's free blocks count from and the next
// write takes; with --close the disc is closed, every tool says so, and a write is
// refused before it reaches the recorder. A stopped write's session holds the tracks
// announced, at their lengths, past the stop silence or empty blocks; so the disc
// stays after the adapter is started anew.
TEST_P(SessionAtOnce, LeavesTheDiscAsItsWriteAsked)
{
    BigImage();
    ASSERT_TRUE(WriteFile(At("sound.wav"), Sound(1000)));
    // Long enough that a stop a third of the way in, and the padding after it, stay in the track.
    ASSERT_TRUE(WriteFile(At("long.wav"), Sound(3000)));
    const std::string closed = "cdrec: D: The disc in the recorder is closed; nothing can be added to it.\n";
    const std::string ended = "The recorder ended the session at the length given for its tracks: past the point "
                              "where the writing stopped, they hold silence or empty blocks.";
    const AtOnceRow& c = GetParam();
    Run(VDRIVECTL_PROGRAM, {"eject", "D"});
    Insert("D", c.disc);
    std::vector<std::string> args{"write", "D"};
    for (const std::string& source : c.sources)
        args.push_back(At(source));
    args.push_back("--sao");
    if (c.close)
        args.push_back("--close");
    if (c.test)
        args.push_back("--test");
    if (c.stopped) {
        // Interrupted while one of its WRITE commands waits at the gate, a third of
        // the way into the first track.
        auto relay = halverd::test::GatedAdapterRelay::InFrontOfAdapter();
        ASSERT_TRUE(relay && relay->Ready());
        relay->Arm(50);
        const std::string err = At("stopped.err");
        std::string line = std::string("exec '") + CDREC_PROGRAM + "'";
        for (const std::string& word : args)
            line += " '" + word + "'";
        {
            halverd::test::Running writer("/bin/sh", {"-c", line + " 2>'" + err + "'"});
            ASSERT_TRUE(halverd::test::WaitUntil([&] { return relay->Holding(); }, 60000));
            writer.Signal(SIGINT);
            // Let go once the writer has taken the interrupt, so that it stops here.
            ASSERT_TRUE(halverd::test::WaitUntil([&] { return writer.SignalTaken(SIGINT); }, 60000));
            relay->Open();
            EXPECT_EQ(writer.Wait(60000), 1);
        }
        RelayGone(relay);
        if (c.test) {
            // A test writes nothing, stopped or not.
            EXPECT_EQ(ReadFile(err), "cdrec: D: stopped. Nothing was written; the disc is as it was.\n");
            EXPECT_EQ(Info("D"), "blank disc\n");
            return;
        }
        // The recorder ended the session whole, and cdrec says so.
        EXPECT_EQ(ReadFile(err), "cdrec: D: stopped. " + ended + " " +
                                     (c.close ? "The disc in the recorder is closed; nothing can be added to it."
                                              : "The disc takes another session.") + "\n");
    } else {
        const ProgramRun run = Run(CDREC_PROGRAM, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    // Each track where the cue sheet put it, a sound at its own length.
    std::string info, free, toc;
    int length = 0, leadOut = 0;
    for (const char* when : {"as written", "after the adapter's restart"}) {
        SCOPED_TRACE(when);
        if (std::string(when) != "as written") {
            ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"stop"}).exitCode, 0);
            ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"start"}).exitCode, 0);
            ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", c.disc}).exitCode, 0);
            EXPECT_EQ(Info("D"), info);
            EXPECT_EQ(Run(SCSITOOL_PROGRAM, {"toc", "D"}).out, toc);
            continue;
        }
        info = Info("D");
        free = Run(SCSITOOL_PROGRAM, {"info", "D"}).out;
        toc = Run(SCSITOOL_PROGRAM, {"toc", "D"}).out;
        // The disc's header and its TOC name the same tracks.
        const std::string header = Run(VDISC_PROGRAM, {"info", c.disc}).out;
        EXPECT_NE(header.find("\nSessions=1\nTracks=" + std::to_string(c.sources.size()) + "\n"), std::string::npos)
            << header;
        int start = 0;
        for (std::size_t k = 0; k < c.sources.size(); ++k) {
            SCOPED_TRACE(c.sources[k]);
            const bool sound = c.sources[k] != "big.iso";
            const std::string track = "track " + std::to_string(k + 1) + " session 1 mode " + (sound ? "08" : "10") +
                                      " start " + std::to_string(start) + " length ";
            const std::size_t at = info.find(track);
            ASSERT_NE(at, std::string::npos) << info;
            const int blocks = std::stoi(info.substr(at + track.size()));
            if (k == 0)
                length = blocks;
            if (sound) {
                EXPECT_EQ(blocks, c.sources[k] == "long.wav" ? 3000 : 1000)
                    << "the length announced, however far the write came";
            }
            char row[64];
            std::snprintf(row, sizeof row, "Track %2d  Session 1  Start %6d  Length %6d", int(k + 1), start, blocks);
            EXPECT_NE(toc.find(row), std::string::npos) << toc;
            EXPECT_NE(header.find(" Number=" + std::to_string(k + 1) + " "), std::string::npos) << header;
            EXPECT_NE(header.find(" Start=" + std::to_string(start) + " Length=" + std::to_string(blocks) + "\n"),
                      std::string::npos)
                << header;
            leadOut = start + blocks;
            start = leadOut + 150;
        }
        char last[32];
        std::snprintf(last, sizeof last, "\nLead-out  %6d\n", leadOut);
        EXPECT_NE(toc.find(last), std::string::npos) << toc;
        EXPECT_EQ(info.find("track " + std::to_string(c.sources.size() + 1) + " "), std::string::npos) << info;
    }
    if (c.stopped && c.sources.size() > 1)
        ExpectStoppedInTheFirstTrack(c.sources, length);
    ProgramRun run = Run(CDREC_PROGRAM, {"close", "D"});
    EXPECT_EQ(run.exitCode, 1);
    if (c.close) {
        EXPECT_EQ(info.rfind("sessions 1 closed\n", 0), 0u) << info;
        EXPECT_EQ(info.find("next session start"), std::string::npos) << info;
        EXPECT_NE(free.find("Free blocks: 0\n"), std::string::npos) << free;
        EXPECT_EQ(run.err, "cdrec: D: the disc is closed; there is nothing to close\n");
        const std::string header = ReadFile(At(c.disc) + "/DISCINFO.QMR");
        for (const auto& more : std::vector<std::vector<std::string>>{
                 {"write", "D", At("big.iso")}, {"write", "D", At("sound.wav"), "--sao"},
                 {"write", "D", At("big.iso"), "--test"}}) {
            run = Run(CDREC_PROGRAM, more);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, closed);
        }
        EXPECT_TRUE(ReadFile(At(c.disc) + "/DISCINFO.QMR") == header);
        EXPECT_EQ(Info("D"), info);
        return;
    }
    EXPECT_EQ(info.rfind("sessions 1\n", 0), 0u) << info;
    EXPECT_EQ(run.err, "cdrec: D: every session of the disc is closed; there is nothing to close\n");
    // Past the lead-out and the next lead-in, after the next track's gap.
    const std::string key = "\nnext session start ";
    const std::size_t named = info.find(key);
    ASSERT_NE(named, std::string::npos) << info;
    const int next = std::stoi(info.substr(named + key.size()));
    EXPECT_EQ(next, leadOut + 11250 + 150) << info;
    const std::string capacity = "\nCapacity=";
    const std::string header = Run(VDISC_PROGRAM, {"info", c.disc}).out;
    ASSERT_NE(header.find(capacity), std::string::npos) << header;
    const int blocks = std::stoi(header.substr(header.find(capacity) + capacity.size()));
    EXPECT_NE(free.find("Free blocks: " + std::to_string(blocks - (next - 150)) + "\n"), std::string::npos) << free;
    run = Run(CDREC_PROGRAM, {"write", "D", At("big.iso")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(Info("D").find("\ntrack " + std::to_string(c.sources.size() + 1) + " session 2 mode 10 start " +
                             std::to_string(next) + " length "),
              std::string::npos)
        << Info("D");
    if (c.stopped && c.sources.size() > 1)
        ExpectStoppedInTheFirstTrack(c.sources, length);
}

INSTANTIATE_TEST_SUITE_P(
    CdrecInfo, SessionAtOnce,
    ::testing::Values(AtOnceRow{"DataOpen", {"big.iso"}, false, false},
                      AtOnceRow{"SoundOpen", {"sound.wav"}, false, false},
                      AtOnceRow{"SoundStopped", {"sound.wav"}, false, true},
                      AtOnceRow{"DataClosed", {"big.iso"}, true, false},
                      AtOnceRow{"SoundClosed", {"sound.wav"}, true, false},
                      AtOnceRow{"ThreeSoundsStoppedInTheFirst", {"long.wav", "sound.wav", "sound.wav"}, false, true},
                      AtOnceRow{"MixedStoppedInTheFirstClosed", {"big.iso", "sound.wav", "long.wav"}, true, true},
                      AtOnceRow{"SoundsTestStoppedInTheFirst", {"long.wav", "sound.wav"}, true, true, true}),
    [](const ::testing::TestParamInfo<AtOnceRow>& row) { return std::string(row.param.disc); });


} // namespace
