// The installer asks each running program of the suite to end before it replaces its
// files: every ostrel instance by its numbered window, the others by their titles.
#include "common/signal.h"
#include "platform/winmsg.h"
#include "setup/main.h"
#include "support/program_window.h"
#include "vcl/support/form_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using halverd::test::FormTest;
using halverd::test::ProgramWindow;

TEST(ClosePrograms, EveryOstrelInstanceAndTheOtherProgramsAreAskedToEnd)
{
    FormTest t;
    ProgramWindow ostrel0("KAVRIN Ostrel #0"), ostrel5("KAVRIN Ostrel #5"), lurven("KAVRIN Lurven"),
        pellix(kPellixWindowTitle);
    // Without mirel running, no service is stopped.
    EXPECT_FALSE(CloseSuitePrograms(""));
    for (ProgramWindow* window : {&ostrel0, &ostrel5, &lurven, &pellix}) {
        for (int i = 0; i < 200 && window->received.empty(); ++i) t.Pump();
        EXPECT_EQ(window->received, std::vector<platform::UINT>{platform::WM_QUERYENDSESSION});
    }
}

} // namespace
