// A second start whose command line names a path it cannot hand over to the running
// copy: a box says why, whatever the running copy shows, and the start ends with 1.
#include "mirel_test_lang.h"

#include "common/keeper.h"
#include "common/langtext.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "common/signal.h"
#include "forms/program_wiring.h"
#include "mirel/helpers.h"
#include "mirel/startup.h"
#include "platform/kernelobj.h"
#include "rvl/rvregistry.h"
#include "support/scoped_env.h"
#include "vcl/support/form_test.h"

#include <filesystem>
#include <memory>

namespace {

// Plays the running copy itself: the fixture holds the mutex named by LangText(26), so
// StartUpCheck, called in the same process, meets the state a second start would find.
class SecondStart_ : public mireltest::MirelLangTest {
protected:
    void SetUp() override
    {
        MirelLangTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the set-up here would go on.
        if (HasFatalFailure()) return;
        t = std::make_unique<halverd::test::FormTest>();
        SettingsKeyText = 22;
        InstallProgramWiring(RVLog2::MirelBanner);
        ASSERT_TRUE(InitCommonUnit());
        RVSetProgramSettingsKey(LangText(22));
        // The first start holds mirel's mutex.
        ASSERT_FALSE(CreateNamedMutex(LangText(26), &first));
        // The false result above means the name was not taken yet; the handle is what keeps it
        // taken until TearDown.
        ASSERT_NE(first, nullptr);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped early, so the handle may still be null.
        if (first) platform::CloseHandle(first);
        ExitCommonUnit();
        RemoveProgramWiring();
        SettingsKeyText = 21;
        ForgetOwnRunStatus();
        t.reset();
        MirelLangTest::TearDown();
    }

    platform::HANDLE first = nullptr;
    std::unique_ptr<halverd::test::FormTest> t;
};

TEST_F(SecondStart_, APathThatCannotBeHandedOverIsRefusedWithItsReason)
{
    const std::string home = roots_.scratch() + "/home";
    std::filesystem::create_directories(home + "/discs/Tilde");
    std::filesystem::create_directories(roots_.scratch() + "/plain");
    // The box texts expected for the "~" words depend on this HOME: "~/discs/Tilde" must come back
    // as home + "/discs/Tilde".
    halverd::test::ScopedEnv homeVariable{"HOME", home.c_str()};
    struct Case {
        std::string word;
        RUNSTATUS shown;
        std::string box;
    };
    const std::string missing = roots_.scratch() + "/missing";
    const std::string plain = roots_.scratch() + "/plain";
    // Paths that do not exist expect #1592, the empty folders made above #1571; the shown state
    // varies to prove it has no effect.
    for (const Case& c : {Case{missing, RUNSTATUS_ACTIVE, "#1592 " + missing},
                          Case{plain, RUNSTATUS_BACKGROUND, "#1571 " + plain},
                          Case{"~/discs/Tilde", RUNSTATUS_HIDDEN, "#1571 " + home + "/discs/Tilde"},
                          Case{"~/discs/None", RUNSTATUS_ACTIVE, "#1592 " + home + "/discs/None"}}) {
        SetOwnRunStatus(c.shown);
        // Boxes pile up over the rounds, so each round compares with its own starting count.
        const std::size_t boxes = t->Boxes().size();
        // Queued first, because the box opens inside StartUpCheck.
        t->AnswerBox(platform::IDOK);
        const StartDecision decision = StartUpCheck({c.word});
        EXPECT_FALSE(decision.run) << c.word;
        EXPECT_EQ(decision.exitCode, 1) << c.word;
        ASSERT_EQ(t->Boxes().size(), boxes + 1) << c.word;
        EXPECT_EQ(t->Boxes().back().text, c.box);
        // The running copy stays as it was: nothing asked it to show itself.
        EXPECT_EQ(GetOwnRunStatus(), c.shown) << c.word;
    }
}

} // namespace
