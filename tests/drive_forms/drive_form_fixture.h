#pragma once
// The drive dialogs' tests: the drive layer's test devices, the program's drive
// list over them, the test language file (text n reads "#n"), a form stack and
// headless forms.
#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/settings.h"
#include "common/signal.h"
#include "platform/clock.h"
#include "scsi/drive_fixture.h"
#include "scsi/drivelist.h"
#include "support/test_roots.h"
#include "vcl/support/form_test.h"

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace drivetest {

// Loads the test language file, in which text n reads "#n".
bool UseTestTexts();
// The manager's test texts: its own numbers take the place of the shared ones.
bool UseManagerTestTexts();
// The English texts the programs show, for lists made of a text's lines: ostrel's,
// and mirel's for the disc manager's own dialogs (its copy dialog).
bool UseEnglishTexts();
bool UseMirelTexts();

class DriveFormTest : public DriveTest {
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        ASSERT_TRUE(UseTestTexts());
        RVFormStack2::SetAnnounce(false);
        TheFormStack = new RVFormStack2;
        InstanceNumber = 0;
        CustomMode = false;
        // Waits pump this thread's messages.
        MainThreadId = std::this_thread::get_id();
    }
    void TearDown() override
    {
        keeper.reset();
        delete TheFormStack;
        TheFormStack = nullptr;
        CustomMode = false;
        InstanceNumber = 0;
        ResetLanguage();
        DriveTest::TearDown();
    }
    // The program's drive list over the test devices.
    void MakeKeeper()
    {
        keeper = std::make_unique<RVDriveKeeper>();
        DriveKeeper = keeper.get();
    }
    RVDrive* ById(std::uint16_t id) const { return keeper->GetDrive(id); }
    static std::string GrabPath(const std::string& name)
    {
        std::filesystem::create_directories(halverd::test::BinaryDir() + "/grabs");
        return halverd::test::BinaryDir() + "/grabs/" + name + ".png";
    }

    halverd::test::FormTest t;
    std::unique_ptr<RVDriveKeeper> keeper;
};

} // namespace drivetest
