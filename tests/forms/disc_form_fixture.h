#pragma once
// The disc manager's dialogs, driven headless: fresh roots, mirel's test language
// file (text n reads "#n", mirel's own numbers included), and waits that pump this
// thread's messages, so that a step posted by the test runs while a form waits.
#include "common/keeper.h"
#include "common/langtext.h"
#include "platform/fs.h"
#include "support/test_roots.h"
#include "vcl/support/form_test.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace disc_form_test {

class DiscFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLanguage();
        std::string win;
        ASSERT_TRUE(platform::HostToWinPath(halverd::test::BinaryDir() + "/lang/test-mirel.SOE", win));
        ASSERT_NE(LoadLangFile(win.c_str()), nullptr);
        MainThreadId = std::this_thread::get_id();
    }
    void TearDown() override { ResetLanguage(); }

    // Runs step at the next message pump, and at every pump after until it returns
    // true: what a user does while a form waits (a click once a button is enabled).
    static void AtPump(std::function<bool()> step)
    {
        auto shared = std::make_shared<std::function<bool()>>(std::move(step));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [shared] {
                if (!(*shared)())
                    AtPump(*shared);
            },
            Qt::QueuedConnection);
    }

    // Where the grab of a form goes to be looked at.
    static std::string GrabPath(const std::string& name)
    {
        std::filesystem::create_directories(halverd::test::BinaryDir() + "/grabs");
        return halverd::test::BinaryDir() + "/grabs/" + name + ".png";
    }

    halverd::test::TestRoots roots;
    halverd::test::FormTest t;
};

} // namespace disc_form_test
