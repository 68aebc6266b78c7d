// The end of `make run`: on a desktop it starts the disc manager and hands it the
// demonstration disc; without a display it starts nothing. The programs are stand-ins
// that note how they were started.
#include "tool_fixture.h"

#include "support/run_capture.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

using namespace tooltest;

namespace {

// Each start of the stand-in manager, one line of its arguments, sorted: the first start
// runs in the background, so which of the two reaches the log first is the scheduler's
// business. With slowFirst the plain start takes a moment before it notes itself, as on
// a loaded machine.
std::vector<std::string> RunManagerEnd(const std::string& dir, const std::string& display, bool slowFirst, int* code,
                                       std::string* out)
{
    const std::string bin = dir + "/bin";
    const std::string log = dir + "/starts";
    std::filesystem::create_directories(bin);
    WriteFile(bin + "/mirel", std::string("#!/bin/sh\n") + (slowFirst ? "[ $# -eq 0 ] && sleep 0.5\n" : "") +
                                  "echo \"[$*]\" >> " + halverd::test::Quote(log) + "\n");
    WriteFile(bin + "/regtool", "#!/bin/sh\necho 18\n");
    for (const char* program : {"/mirel", "/regtool"})
        std::filesystem::permissions(bin + program, std::filesystem::perms::owner_all);
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + display + " HALVERD_HOME=h HALVERD_MACHINE=m HALVERD_RUNTIME=r bash " +
                                halverd::test::Quote(halverd::test::SourceDir() + "/scripts/demo-manager") + " " +
                                halverd::test::Quote(bin) + " " + halverd::test::Quote(dir) + " 2>&1";
    *out = halverd::test::RunCapture(command, code);
    // The first start runs in the background: its line may come a while later.
    for (int i = 0; i < 500 && !display.empty() && Lines(ReadFile(log)) < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> starts;
    if (std::filesystem::exists(log)) {
        std::istringstream in(ReadFile(log));
        for (std::string line; std::getline(in, line);) starts.push_back(line);
    }
    std::sort(starts.begin(), starts.end());
    return starts;
}

} // namespace

TEST_F(ToolTest, TheDemonstrationEndsInTheManagerOnlyOnADesktop)
{
    struct Case { const char* display; bool slowFirst; bool starts; };
    for (const Case c : {Case{"DISPLAY=:34", false, true}, Case{"DISPLAY=:34", true, true},
                         Case{"WAYLAND_DISPLAY=wayland-0", false, true}, Case{"", false, false}}) {
        SCOPED_TRACE(std::string(c.display) + (c.slowFirst ? ", first start slow" : ""));
        const std::string dir = At(std::string("run") + (c.display[0] ? c.display : "none") + (c.slowFirst ? "-slow" : ""));
        int code = -1;
        std::string out;
        const std::vector<std::string> starts = RunManagerEnd(dir, c.display, c.slowFirst, &code, &out);
        EXPECT_EQ(code, 0) << out;
        if (c.starts) {
            // One plain start, one naming the disc; they may reach the log in either order.
            EXPECT_EQ(starts, (std::vector<std::string>{"[" + dir + "/out/Demo disc]", "[]"}));
            EXPECT_NE(out.find("\"Demo disc\" in a virtual drive"), std::string::npos) << out;
        } else {
            EXPECT_TRUE(starts.empty());
            EXPECT_EQ(out, "");
        }
    }
}

// A demonstration still running on a desktop keeps its folders: a new run says how to
// end it and touches nothing.
TEST_F(ToolTest, ADemonstrationStillRunningIsEndedByItsUserFirst)
{
    const std::string build = At("build");
    std::filesystem::create_directories(build + "/bin");
    std::filesystem::create_directories(build + "/demo/runtime");
    WriteFile(build + "/demo/out.iso", "kept");
    WriteFile(build + "/bin/vdrivectl", "#!/bin/sh\n[ \"$1\" = list ]\n");   // its adapter answers
    std::filesystem::permissions(build + "/bin/vdrivectl", std::filesystem::perms::owner_all);
    int code = -1;
    const std::string out = halverd::test::RunCapture(
        "bash " + halverd::test::Quote(halverd::test::SourceDir() + "/scripts/demo") + " " + halverd::test::Quote(build) + " 2>&1",
        &code);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("An earlier demonstration still runs. End it first:"), std::string::npos) << out;
    EXPECT_NE(out.find("/bin/mirel -Exit; "), std::string::npos) << out;
    EXPECT_EQ(ReadFile(build + "/demo/out.iso"), "kept");
}
