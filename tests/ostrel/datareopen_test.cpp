// A data project given a closed disc of the virtual recorder: the disc manager may
// open it again, unless it was written at once. A project saved and opened again
// keeps the recorder's underrun protection as the user switched it.
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/pfile.h"
#include "common/regvalues.h"
#include "common/runstatus.h"
#include "ostrel/unitdata.h"
#include "platform/profile.h"
#include "recorder_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using halverd::test::Recorded;
using halverd::test::RecorderWindowTest;

class DataReopen : public RecorderWindowTest {
protected:
    void SetUp() override
    {
        RecorderWindowTest::SetUp();
        main_->SetProjectKind(KIND_DATA);
        ASSERT_NE(UnitData, nullptr);
    }
};

// Yes leaves the request in the manager's run state and has the disc examined again;
// No leaves the disc as it is without a further box; a disc written at once gets the
// plain refusal.
TEST_F(DataReopen, AClosedDiscInTheVirtualRecorderMayBeOpenedAgain)
{
    InsertBlank("closed");
    Record(Image("data"), Recorded::ClosedDisc);
    ASSERT_TRUE(recorder_->IsDiscClosed());
    const std::string ini = UseInstalledStatusFile();
    const unsigned number = recorder_->Inquiry[44];
    const std::string section = "Drive" + std::to_string(number);
    struct Case {
        const char* discAtOnce;
        int answer;
        std::vector<std::string> boxes;
        bool requested;
    } cases[] = {
        {"0", vcl::IDYES, {"#731"}, true},
        {"0", vcl::IDNO, {"#731"}, false},
        {"1", vcl::IDOK, {"#730"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("DiscAtOnce=") + c.discAtOnce + " answer " + std::to_string(c.answer));
        ASSERT_TRUE(platform::WritePrivateProfileString(section.c_str(), "DiscAtOnce", c.discAtOnce, ini.c_str()));
        ASSERT_TRUE(common::WriteRegString(platform::HKEY_CURRENT_USER, LangText(22), "RunStatus", ""));
        ASSERT_TRUE(common::WriteRegDwordExisting(platform::HKEY_CURRENT_USER, LangText(22), "RunStatus", RUNSTATUS_ACTIVE));
        main_->BlankDisc = false;
        main_->LastDriveState = 0x20;
        DiscAccepted = false;
        const std::size_t before = t_.Boxes().size();
        t_.AnswerBox(c.answer);
        UnitData->NewDisc();
        std::vector<std::string> texts;
        for (std::size_t i = before; i < t_.Boxes().size(); ++i)
            texts.push_back(t_.Boxes()[i].text);
        EXPECT_EQ(texts, c.boxes);
        if (c.boxes[0] == "#731") {
            EXPECT_EQ(t_.Boxes()[before].flags & 0xFFFu, 0x124u) << "Yes/No, No by default";
        }
        EXPECT_EQ(GetMirelRunStatus(), c.requested ? (RUNSTATUS_REQ_OPENDISC | number << 16) : RUNSTATUS_ACTIVE);
        EXPECT_EQ(main_->LastDriveState, c.requested ? 0 : 0x20) << "the disc is examined again after the request";
        EXPECT_FALSE(DiscAccepted);
    }
}

TEST_F(DataReopen, AProjectKeepsUnderrunProtectionAsSwitched)
{
    std::filesystem::create_directories(halverd::test::HostOf("C:\\Temp"));
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        ASSERT_TRUE(recorder_->SetUnderrunProtection(on));
        ASSERT_TRUE(UnitData->SaveProject("C:\\Temp\\protection.qmp"));
        PFILE file;
        ASSERT_TRUE(file.Open("C:\\Temp\\protection.qmp"));
        EXPECT_EQ(file.GetInt("BufEnable", -1), on ? 1 : 0);
        ASSERT_TRUE(recorder_->SetUnderrunProtection(!on));
        UnitData->LoadProject("C:\\Temp\\protection.qmp");
        EXPECT_EQ(recorder_->GetUnderrunProtection(), on) << "opened again as saved";
    }
}

} // namespace
