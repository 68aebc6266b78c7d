// The built installer as a process: a copy that carries its script inside its own
// file, run with an uninstaller command, reads that script rather than the file
// beside it, carries the command out on its timer and ends by itself.
#include "setup_fixture.h"

#include "support/run_program.h"

#include <fstream>

using namespace setuptest;
using halverd::test::BinaryDir;
using halverd::test::RunProgram;

namespace {

class Process_ : public SetupTest {};

TEST_F(Process_, AnEmbeddedScriptWinsOverTheFileBesideAndTheCommandRunsToItsEnd)
{
    const std::string program = Host("medium/setup");
    std::filesystem::create_directories(Host("medium"));
    std::filesystem::copy_file(BinaryDir() + "/bin/setup", program);
    {
        std::ofstream out(program, std::ios::binary | std::ios::app);
        out << EmbeddedScriptBlock("[DeleteFiles]\nfrom-the-block\n");
    }
    ::chmod(program.c_str(), 0755);
    ASSERT_TRUE(WriteFile(Host("medium/setup.txt"), "[DeleteFiles]\nfrom-the-file\n"));
    for (const char* name : {"from-the-block", "from-the-file"})
        ASSERT_TRUE(WriteFile(Installed(name), name));
    RVRegistry2 base(platform::HKEY_LOCAL_MACHINE, "");
    ASSERT_TRUE(base.CreateKey("\\SoftWare\\KAVRIN\\Halverd"));
    ASSERT_TRUE(base.WriteString("InstallDirectory", "C:\\Program Files\\KAVRIN\\Pirsel"));

    const halverd::test::ProgramRun run = RunProgram(program, {"DeleteFiles"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Tree(Installed("")), std::set<std::string>{"from-the-file"});
}

} // namespace
