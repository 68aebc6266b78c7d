#pragma once
// The real adapter daemon in a test's own runtime root: started and stopped through
// the tool, reached by child processes that use the drive list, the drive records and
// the SCSI layer as every program does. FlavourTest runs a test over either adapter
// flavour.
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "support/child_process.h"
#include "support/recorded_disc.h"
#include "support/run_capture.h"
#include "support/scoped_env.h"
#include "support/test_roots.h"
#include "virtual/Vdcls.h"
#include "virtual/quarnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace daemontest {

using halverd::test::Child;
using halverd::test::ExpectWave;
using halverd::test::ReadFile;

using halverd::test::Quote;

// Runs a command; its exit code and standard output.
inline int Shell(const std::string& command, std::string* out = nullptr)
{
    int code = -1;
    std::string text = halverd::test::RunCapture(command, &code);
    if (out)
        *out = text;
    return code;
}

// A tool that never ends fails the step (124) instead of holding the suite.
inline int Ctl(const std::string& args, std::string* out = nullptr)
{
    return Shell(std::string("HALVERD_MORVID=") + MORVID_PATH + " HALVERD_GAVLIN=" + GAVLIN_PATH + " timeout 120 " +
                     VDRIVECTL_PATH + " " + args + " 2>&1",
                 out);
}

// The adapter's log without the one line that says the CD file system cannot run on
// this computer (no /dev/fuse): what is left are faults.
inline std::string AdapterFaults(const std::string& log)
{
    std::string kept, line;
    for (std::size_t at = 0; at < log.size();) {
        std::size_t end = log.find('\n', at);
        end = end == std::string::npos ? log.size() : end + 1;
        line = log.substr(at, end - at);
        if (line.find("the CD file system is off") == std::string::npos)
            kept += line;
        at = end;
    }
    return kept;
}

inline bool WaitForFile(const std::string& path, int ms = 20000)
{
    for (int waited = 0; waited < ms; waited += 10) {
        if (::access(path.c_str(), F_OK) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The program's view: its drive list and the virtual drive with this number.
struct ProgramDrives {
    RVDriveKeeper keeper;
    RVQuarnds quarnds;
    ProgramDrives() { AddVirtualDrives(quarnds, keeper); }
    RVQuarnd* Number(int n) { return FindDriveNumber(quarnds, n); }
    // The drive a child's argument names by its number.
    RVQuarnd* Number(const std::string& n) { return Number(std::atoi(n.c_str())); }
    // Mounts the disc folder on the drive with that number as the manager does:
    // 0, or 2 (no such drive or disc) or 3 (not mounted) for a child's exit code.
    int Mount(const std::string& number, const std::string& folder, RVQuarn& disc, RVQuarnd*& drive)
    {
        drive = Number(number);
        if (!drive || !disc.Load(folder))
            return 2;
        drive->Mount(&disc);
        return drive->MountedDisc() == &disc ? 0 : 3;
    }
};

class DaemonTest : public ::testing::Test {
protected:
    // The "gavlin" flavour puts the tool and every program the test starts on the
    // 9x platform, any other off it; without a flavour the platform is left alone.
    explicit DaemonTest(const char* flavour = nullptr)
    {
        if (flavour)
            platform_.emplace("HALVERD_PLATFORM", std::strcmp(flavour, "gavlin") == 0 ? "9x" : nullptr);
        std::string out;
        started_ = Ctl("start", &out) == 0;
        EXPECT_TRUE(started_) << out;
    }
    ~DaemonTest() override
    {
        if (started_)
            Ctl("stop");
    }

    // A folder of files, its image made by xorriso, and a disc holding the image.
    std::string MakeDisc(const std::string& name, std::string* image = nullptr)
    {
        std::string src = roots.scratch() + "/" + name + " files";
        std::filesystem::create_directories(src + "/sub");
        std::mt19937 random(42);
        std::string big(300000, '\0');
        for (char& c : big)
            c = static_cast<char>(random());
        halverd::test::WriteFile(src + "/big.bin", big);
        halverd::test::WriteFile(src + "/sub/note.txt", "a note on the disc\n");
        std::string iso = roots.scratch() + "/" + name + ".iso";
        std::string disc = roots.scratch() + "/" + name;
        EXPECT_EQ(Shell("xorriso -as mkisofs -quiet -J -R -V " + Quote(name) + " -o " + Quote(iso) + " " +
                        Quote(src) + " 2>&1"),
                  0);
        EXPECT_EQ(Shell(std::string(VDISC_PATH) + " image " + Quote(disc) + " " + Quote(iso)), 0);
        if (image)
            *image = iso;
        return disc;
    }

    std::string ReadBack(int number, std::size_t blocks)
    {
        std::string out = roots.scratch() + "/read-" + std::to_string(readCount_++) + ".bin";
        Child c = Child::Start("ReadBlocks", {std::to_string(number), std::to_string(blocks), out});
        EXPECT_EQ(c.Wait(), 0);
        return ReadFile(out);
    }

    // Runs a child; its output lines.
    std::vector<std::string> Run(const char* child, const std::vector<std::string>& args, int* code)
    {
        Child c = Child::Start(child, args);
        std::vector<std::string> lines;
        std::string line;
        while (c.ReadLine(line, 120000))
            lines.push_back(line);
        *code = c.Wait();
        return lines;
    }

    // Runs a recording child that must succeed; its output lines.
    std::vector<std::string> Record(const char* child, const std::vector<std::string>& args)
    {
        int code = 0;
        std::vector<std::string> lines = Run(child, args, &code);
        EXPECT_EQ(code, 0) << child << " " << ::testing::PrintToString(lines);
        return lines;
    }

    std::optional<halverd::test::ScopedEnv> platform_;
    halverd::test::TestRoots roots;
    bool started_ = false;
    int readCount_ = 0;
};

class FlavourTest : public ::testing::WithParamInterface<const char*>, public DaemonTest {
public:
    FlavourTest() : DaemonTest(GetParam()) {}
};

} // namespace daemontest
