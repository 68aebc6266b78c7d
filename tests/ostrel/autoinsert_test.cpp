// Windows 9x's notification of inserted discs at the writer's start: after a run that
// ended while writing, or once in custom mode, the user may turn it off and restart
// the computer; declining the restart after a broken run ends the start.
#include "common/modes.h"
#include "common/settings.h"
#include "platform/exitwindows.h"
#include "platform/registry.h"
#include "recorder_fixture.h"
#include "support/scoped_9x.h"

#include <vector>

namespace {

using halverd::test::RecorderWindowTest;

class AutoInsert : public RecorderWindowTest {
protected:
    // The recorder's device record with the notification on.
    void SwitchOn()
    {
        const std::string key = std::string("Enum\\SCSI\\") + recorder_->EnumKey + "\\INST0";
        platform::HKEY h = nullptr;
        ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, key.c_str(), platform::KEY_ALL_ACCESS, &h, nullptr), 0);
        const platform::BYTE on = 1;
        ASSERT_EQ(platform::RegSetValueEx(h, "AutoInsertNotification", platform::REG_BINARY, &on, 1), 0);
        platform::RegCloseKey(h);
        ASSERT_TRUE(DriveKeeper->IsAutoInsertEnabled());
    }
    // The texts of the boxes shown since the first'th.
    std::vector<std::string> Texts(std::size_t first = 0) const
    {
        std::vector<std::string> texts;
        for (std::size_t i = first; i < t_.Boxes().size(); ++i)
            texts.push_back(t_.Boxes()[i].text);
        return texts;
    }
};

TEST_F(AutoInsert, TheNotificationIsOfferedToBeTurnedOff)
{
    halverd::test::Scoped9x windows98;
    struct Case {
        const char* name;
        bool brokenRun, custom, askedBefore;
        std::vector<int> answers;
        std::vector<std::string> texts;
        bool goesOn, off, restart, notAskedAgain;
    } cases[] = {
        {"broken run, off and restart", true, false, false, {vcl::IDYES, vcl::IDYES}, {"#921", "#934"}, true, true, true, false},
        {"broken run, off without restart", true, false, false, {vcl::IDYES, vcl::IDNO}, {"#921", "#934"}, false, true, false, false},
        {"broken run, left on", true, true, false, {vcl::IDNO}, {"#921"}, true, false, false, false},
        {"custom mode, left on", false, true, false, {vcl::IDNO}, {"#867"}, true, false, false, true},
        {"custom mode, off without restart", false, true, false, {vcl::IDYES, vcl::IDNO}, {"#867", "#934"}, true, true, false, false},
        {"custom mode, asked before", false, true, true, {}, {}, true, false, false, true},
        {"orderly end", false, false, false, {}, {}, true, false, false, false},
    };
    const bool custom = CustomMode;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwitchOn();
        platform::ClearPendingExitWindows();
        WriteSettingInt("AutoInsertEnabled", c.askedBefore ? 1 : 0);
        CustomMode = c.custom;
        const std::size_t shown = t_.Boxes().size();
        for (int answer : c.answers)
            t_.AnswerBox(answer);
        EXPECT_EQ(OfferAutoInsertOff(c.brokenRun), c.goesOn);
        EXPECT_EQ(Texts(shown), c.texts);
        EXPECT_EQ(DriveKeeper->IsAutoInsertEnabled(), !c.off);
        EXPECT_EQ(platform::PendingExitWindows() == int(platform::EWX_REBOOT), c.restart);
        EXPECT_EQ(ReadSettingInt("AutoInsertEnabled", 0) == 1, c.notAskedAgain);
    }
    CustomMode = custom;
}

// The start itself asks after a run that ended while writing, and clears the run flag.
TEST_F(AutoInsert, TheStartAfterABrokenWriteAsksAndMayEnd)
{
    InsertBlank("start");
    SwitchOn();
    halverd::test::Scoped9x windows98;
    const std::size_t shown = t_.Boxes().size();
    WriteSettingInt("RunFlag", RUNFLAG_RECORDING);
    CommandLineParams = {"Mode=Data"};
    t_.AnswerBox(vcl::IDYES);
    t_.AnswerBox(vcl::IDNO);
    EXPECT_FALSE(RunStartUp());
    EXPECT_EQ(Texts(shown), (std::vector<std::string>{"#921", "#934"}));
    EXPECT_FALSE(DriveKeeper->IsAutoInsertEnabled());
    EXPECT_FALSE(IsRunFlagSet(RUNFLAG_RECORDING)) << "asked once only";
}

} // namespace
