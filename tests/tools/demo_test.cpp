// The end of `make run`: on a desktop it starts the disc manager and hands it the
// demonstration disc; without a display it starts nothing. The programs are stand-ins
// that note how they were started.
#include "tool_fixture.h"

#include "support/run_capture.h"

#include <chrono>
#include <thread>

using namespace tooltest;

namespace {

// Each start of the stand-in manager, one line of its arguments.
std::string RunManagerEnd(const std::string& dir, const std::string& display, int* code, std::string* out)
{
    const std::string bin = dir + "/bin";
    const std::string log = dir + "/starts";
    std::filesystem::create_directories(bin);
    WriteFile(bin + "/mirel", "#!/bin/sh\necho \"[$*]\" >> " + halverd::test::Quote(log) + "\n");
    WriteFile(bin + "/regtool", "#!/bin/sh\necho 18\n");
    for (const char* program : {"/mirel", "/regtool"})
        std::filesystem::permissions(bin + program, std::filesystem::perms::owner_all);
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + display + " HALVERD_HOME=h HALVERD_MACHINE=m HALVERD_RUNTIME=r bash " +
                                halverd::test::Quote(halverd::test::SourceDir() + "/scripts/demo-manager") + " " +
                                halverd::test::Quote(bin) + " " + halverd::test::Quote(dir) + " 2>&1";
    *out = halverd::test::RunCapture(command, code);
    // The first start runs in the background: its line may come a moment later.
    for (int i = 0; i < 100 && !display.empty() && Lines(ReadFile(log)) < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::filesystem::exists(log) ? ReadFile(log) : std::string();
}

} // namespace

TEST_F(ToolTest, TheDemonstrationEndsInTheManagerOnlyOnADesktop)
{
    struct Case { const char* display; bool starts; };
    for (const Case c : {Case{"DISPLAY=:34", true}, Case{"WAYLAND_DISPLAY=wayland-0", true}, Case{"", false}}) {
        SCOPED_TRACE(c.display);
        const std::string dir = At(std::string("run") + (c.display[0] ? c.display : "none"));
        int code = -1;
        std::string out;
        const std::string starts = RunManagerEnd(dir, c.display, &code, &out);
        EXPECT_EQ(code, 0) << out;
        if (c.starts) {
            EXPECT_EQ(starts, "[]\n[" + dir + "/out/Demo disc]\n");
            EXPECT_NE(out.find("\"Demo disc\" in a virtual drive"), std::string::npos) << out;
        } else {
            EXPECT_EQ(starts, "");
            EXPECT_EQ(out, "");
        }
    }
}
