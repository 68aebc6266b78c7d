// What cdrec info says of the discs a user meets after a write gone wrong: a blank
// disc is blank in whichever drive it lies, and a track-at-once write whose program
// was killed part-way shows its open track and its open session, which cdrec close
// then closes with every block written kept.
#include "tool_fixture.h"

#include "platform/scsi_wire.h"
#include "support/gated_adapter_relay.h"
#include "support/running_program.h"

#include <csignal>
#include <memory>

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

} // namespace
