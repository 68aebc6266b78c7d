#pragma once
// mirel as a user runs it, in a test's fresh roots: the real program started in the
// background (offscreen), the adapter daemon it starts, and the registry, status file
// and hidden window through which the other programs see it.
#include "support/running_program.h"
#include "support/scoped_env.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mireltest {

using halverd::test::Running;
using halverd::test::WaitUntil;

// How long a test waits for mirel to do what it was asked: its own steps wait seconds
// on the adapter, the service and the network, and a loaded machine adds to them.
constexpr int kMirelWaitMs = 60000;

class MirelProcess : public ::testing::Test {
protected:
    MirelProcess();
    ~MirelProcess() override;

    // Starts mirel quietly (no logo) unless args say otherwise; waits for its hidden
    // window and its run state 18.
    std::unique_ptr<Running> Start(std::vector<std::string> args = {"-RunService"});
    // Runs mirel to its end (a second start) and gives its exit code.
    int RunToEnd(const std::vector<std::string>& args, int timeoutMs = kMirelWaitMs);

    std::uint32_t RunStatus();
    void WriteRunStatus(std::uint32_t value);
    // A value of the manager status file.
    std::string Status(const std::string& section, const std::string& key);
    // The status file and the adapter's and the service's logs, for a failure's message.
    std::string StatusFile();
    // A virtual disc folder holding an ISO image of a few files (host path).
    std::string MakeDisc(const std::string& name);
    // Posts a message with a global atom to mirel's hidden window.
    bool PostAtom(std::uint32_t msg, const std::string& text);
    bool Post(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
    // Stops the media information service mirel installed, when it runs.
    bool StopService();

    halverd::test::TestRoots roots;
    halverd::test::ScopedEnv morvid{"HALVERD_MORVID", MORVID_PATH};
    halverd::test::ScopedEnv gavlin{"HALVERD_GAVLIN", GAVLIN_PATH};
    std::string install;   // C:\Halverd, where the status file goes
};

} // namespace mireltest
