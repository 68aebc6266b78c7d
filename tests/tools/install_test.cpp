// Everything a user runs sits in one folder of the build, and the install puts the
// same set under a prefix.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/test_roots.h"

#include <string>
#include <sys/stat.h>

using halverd::test::RunProgram;
using halverd::test::TempDir;

namespace {

// The install test looks these names up in the prefix's bin, while the build test takes its paths
// from the *_PROGRAM macros, so a new program must be added in both places to be checked by both.
const char* const kPrograms[] = {"mkimage", "vdisc", "vdrivectl", "scsitool", "vdrive-scsi", "regtool",
                                 "langc", "exchange-server", "morvid", "gavlin"};
const char* const kLanguageFiles[] = {"mkimage.SOE", "ostrel.SOE", "mirel.SOE", "lurven.SOE"};

// A missing path gives false before st is read. stat follows symbolic links, so a link counts by
// its target, and only the owner's execute bit is looked at.
bool Runnable(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

// "/b/bin/mkimage" gives "/b/bin"; a path without a slash comes back whole, as rfind then returns
// npos.
std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/')); }

} // namespace

TEST(ToolsInstall, TheBuildKeepsEveryProgramAndItsLanguageFileInOneFolder)
{
    const std::string bin = Folder(MKIMAGE_PROGRAM);
    EXPECT_EQ(bin, halverd::test::BinaryDir() + "/bin");
    for (const char* program : {MKIMAGE_PROGRAM, VDISC_PROGRAM, VDRIVECTL_PROGRAM, SCSITOOL_PROGRAM,
                                VDRIVE_SCSI_PROGRAM, REGTOOL_PROGRAM, LANGC_PROGRAM, EXCHANGE_SERVER_PROGRAM,
                                MORVID_PROGRAM, GAVLIN_PROGRAM})
        EXPECT_EQ(Folder(program), bin) << program;
    for (const char* file : kLanguageFiles)
        EXPECT_FALSE(halverd::test::ReadFile(bin + "/" + file).empty()) << file;
}

TEST(ToolsInstall, InstallPutsProgramsDaemonsAndLanguageFilesUnderThePrefix)
{
    TempDir prefix("halverd-install");
    // --prefix overrides the configured prefix, so the install lands in the temporary folder.
    auto run = RunProgram(CMAKE_PROGRAM, {"--install", halverd::test::BinaryDir(), "--prefix", prefix.path()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string bin = prefix / "bin";
    for (const char* program : kPrograms)
        EXPECT_TRUE(Runnable(bin + "/" + program)) << program;
    // Equal contents would also hold for two empty files; the build test above rules that out for
    // the build's copy.
    for (const char* file : kLanguageFiles)
        EXPECT_EQ(halverd::test::ReadFile(bin + "/" + file),
                  halverd::test::ReadFile(halverd::test::BinaryDir() + "/bin/" + file)) << file;

    // The installed formatter finds its texts beside itself.
    TempDir work("halverd-install-run");
    // The two names differ only in case and come from separate folders, so they clash only once
    // both are put in the image's root.
    ASSERT_TRUE(halverd::test::WriteFile(work / "x/a.txt", "a"));
    ASSERT_TRUE(halverd::test::WriteFile(work / "y/A.TXT", "b"));
    run = RunProgram(bin + "/mkimage", {work / "x/a.txt", work / "y/A.TXT", work / "d.iso"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("The file \"A.TXT\" is in the root twice."), std::string::npos) << run.err;
}
