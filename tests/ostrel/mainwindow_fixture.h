#pragma once
// The writer's main window and its project form as the start-up leaves them, without
// a drive: for the window's own commands and its project files.
#include "forms/program_wiring.h"
#include "ostrel/formmain.h"
#include "ostrel/formproject.h"
#include "ostrel_fixture.h"

#include <memory>

namespace halverd::test {

class MainWindowTest : public OstrelTest {
protected:
    void SetUp() override
    {
        OstrelTest::SetUp();
        InstallProgramWiring(nullptr);
        main_ = std::make_unique<TFormMain>();
        project_ = std::make_unique<TFormProject>();
        main_->ClaimOperation(false);   // as the end of the start-up does
    }
    void TearDown() override
    {
        project_.reset();
        main_.reset();
        RemoveProgramWiring();
        Application->Reset();
        OstrelTest::TearDown();
    }

    std::unique_ptr<TFormMain> main_;
    std::unique_ptr<TFormProject> project_;
};

} // namespace halverd::test
