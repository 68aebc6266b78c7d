#pragma once
// mirel's dialogs alone: the test language file, the application's title, a form
// stack, the scripted modal runner, and where grabs go.
#include "mirel_test_lang.h"

#include "forms/formstack2.h"
#include "platform/vcl/application.h"
#include "vcl/support/form_test.h"

#include <filesystem>
#include <string>

namespace mireltest {

class MirelDialogTest : public MirelLangTest {
protected:
    void SetUp() override
    {
        MirelLangTest::SetUp();
        if (HasFatalFailure()) return;
        vcl::Application->SetTitle("Halverd");
        TheFormStack = new RVFormStack2;
    }
    void TearDown() override
    {
        delete TheFormStack;
        TheFormStack = nullptr;
        vcl::Application->SetTitle("");
        CommonTest::TearDown();
    }
    static std::string GrabPath(const std::string& name)
    {
        std::filesystem::create_directories(halverd::test::BinaryDir() + "/grabs");
        return halverd::test::BinaryDir() + "/grabs/" + name + ".png";
    }
    halverd::test::FormTest t;
};

} // namespace mireltest
