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
#include "support/running_program.h"
#include "support/scoped_env.h"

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
// a sentence that says so, and the disc is left for cdrec close once it runs again.
TEST_F(CdrecInfoTest, AWriteWhoseAdapterGoesAwayEndsAndSaysSo)
{
    Insert("D", "Gone");
    const int blocks = BigImage();
    auto relay = halverd::test::GatedAdapterRelay::InFrontOfAdapter();
    ASSERT_TRUE(relay && relay->Ready());
    relay->Arm(40);
    const std::string err = At("writer.err");
    {
        halverd::test::Running writer("/bin/sh", {"-c", std::string("exec '") + CDREC_PROGRAM + "' write D '" +
                                                            At("big.iso") + "' 2>'" + err + "'"});
        ASSERT_TRUE(halverd::test::WaitUntil([&] { return relay->Holding(); }, 60000));
        ProgramRun run = Run(VDRIVECTL_PROGRAM, {"stop"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "vdrivectl: drive D: another program is writing on it; the adapter keeps running until the "
                           "writing ends\n");
        const platform::DWORD daemon = platform::FindDaemon("morvid");
        ASSERT_NE(daemon, 0u);
        ASSERT_EQ(::kill(pid_t(daemon), SIGKILL), 0);
        // Far below the three minutes a recorder is given to settle after a failure.
        EXPECT_EQ(writer.Wait(60000), 1);
    }
    // The adapter starts again with its drives empty: the road back names the disc.
    EXPECT_EQ(ReadFile(err), "cdrec: D: The recorder could not be reached any more: the virtual drive adapter that "
                             "serves it stopped or ended while the disc was being written. What was written stays "
                             "on the disc in a session left open. To close it: vdrivectl start, then vdrivectl "
                             "mount D '" + At("Gone") + "' (the adapter starts with its drives empty), then cdrec "
                             "close D.\n");
    relay.reset();
    std::filesystem::remove(platform::scsi::wire::AdapterSocketPath() + ".behind");
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"start"}).exitCode, 0);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Gone"}).exitCode, 0);
    ClosesWithWhatWasWritten("big.iso", blocks);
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

// A session written at once leaves the disc as its write asked, whole or stopped part
// way: without --close the disc takes another session, at the block cdrec info names,
// which scsitool's free blocks count from and the next write takes; with --close the
// disc is closed, every tool says so, and a write is refused before it reaches the
// recorder.
TEST_F(CdrecInfoTest, ASessionWrittenAtOnceLeavesTheDiscAsItsWriteAsked)
{
    BigImage();
    ASSERT_TRUE(WriteFile(At("sound.wav"), Sound(1000)));
    const std::string closed = "cdrec: D: The disc in the recorder is closed; nothing can be added to it.\n";
    const struct {
        const char* disc;
        const char* source;
        bool close, stopped;
    } cases[] = {
        {"DataOpen", "big.iso", false, false},     {"SoundOpen", "sound.wav", false, false},
        {"SoundStopped", "sound.wav", false, true}, {"DataClosed", "big.iso", true, false},
        {"SoundClosed", "sound.wav", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disc);
        Run(VDRIVECTL_PROGRAM, {"eject", "D"});
        Insert("D", c.disc);
        std::vector<std::string> args{"write", "D", At(c.source), "--sao"};
        if (c.close)
            args.push_back("--close");
        if (c.stopped) {
            // Interrupted while one of its WRITE commands waits at the gate, a third of
            // the way into the track.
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
                relay->Open();
                EXPECT_EQ(writer.Wait(60000), 1);
            }
            EXPECT_EQ(ReadFile(err).rfind("cdrec: D: stopped.", 0), 0u) << ReadFile(err);
            RelayGone(relay);
        } else {
            const ProgramRun run = Run(CDREC_PROGRAM, args);
            ASSERT_EQ(run.exitCode, 0) << run.err;
        }
        const std::string info = Info("D");
        const bool sound = std::string(c.source) == "sound.wav";
        const std::string track = std::string("track 1 session 1 mode ") + (sound ? "08" : "10") + " start 0 length ";
        const std::size_t at = info.find(track);
        ASSERT_NE(at, std::string::npos) << info;
        const int length = std::stoi(info.substr(at + track.size()));
        if (sound) {
            EXPECT_EQ(length, 1000) << "the length announced, however far the write came";
        }
        const std::string free = Run(SCSITOOL_PROGRAM, {"info", "D"}).out;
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
            continue;
        }
        EXPECT_EQ(info.rfind("sessions 1\n", 0), 0u) << info;
        EXPECT_EQ(run.err, "cdrec: D: every session of the disc is closed; there is nothing to close\n");
        // Past the lead-out and the next lead-in, after the next track's gap.
        const std::string key = "\nnext session start ";
        const std::size_t named = info.find(key);
        ASSERT_NE(named, std::string::npos) << info;
        const int next = std::stoi(info.substr(named + key.size()));
        EXPECT_EQ(next, length + 11250 + 150) << info;
        const std::string capacity = "\nCapacity=";
        const std::string header = Run(VDISC_PROGRAM, {"info", c.disc}).out;
        ASSERT_NE(header.find(capacity), std::string::npos) << header;
        const int blocks = std::stoi(header.substr(header.find(capacity) + capacity.size()));
        EXPECT_NE(free.find("Free blocks: " + std::to_string(blocks - (next - 150)) + "\n"), std::string::npos) << free;
        run = Run(CDREC_PROGRAM, {"write", "D", At("big.iso")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(Info("D").find("\ntrack 2 session 2 mode 10 start " + std::to_string(next) + " length "),
                  std::string::npos)
            << Info("D");
    }
}

} // namespace
