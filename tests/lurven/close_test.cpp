// Changed work is never dropped unasked: closing, the end of the session (by its
// message or another program's end message at the hidden window), another program's
// request and a second start keep the project until the user decides.
#include "common/signal.h"
#include "platform/winmsg.h"
#include "lurven/formmain.h"
#include "lurven/radiobox.h"
#include "lurven_fixture.h"

#include <gtest/gtest.h>

namespace {

using halverd::test::LurvenTest;
using halverd::test::ReadFile;
using halverd::test::WriteFile;

class CloseTest : public LurvenTest {
protected:
    void SetUp() override
    {
        LurvenTest::SetUp();
        ASSERT_TRUE(WriteFile(roots_.scratch() + "/a.txt", "a"));
        Start();
        Main().OnDropFiles({Scratch("a.txt")});
        ASSERT_TRUE(Main().Modified);
    }
    // The close question, answered with choice n (0: Cancel).
    void AnswerClose(int choice)
    {
        t_.OnModal<TFormRadioBox>([this, choice](TFormRadioBox& f) {
            EXPECT_EQ(f.Caption(), "#321");
            EXPECT_EQ(f.Label1->Caption(), "#322");
            EXPECT_TRUE(f.RadioButton1->Checked());
            EXPECT_FALSE(f.RadioButton4->Enabled()) << "no disc to write to";
            if (choice == 0) {
                t_.Press(&f, "ButtonCancel");
                return;
            }
            TRadioButtons(f)[choice - 1]->Click();
            t_.Press(&f, "ButtonOk");
        });
    }
    static std::vector<vcl::TRadioButton*> TRadioButtons(TFormRadioBox& f)
    {
        return {f.RadioButton1, f.RadioButton2, f.RadioButton3, f.RadioButton4};
    }
};

TEST_F(CloseTest, CancellingTheCloseQuestionKeepsTheProject)
{
    AnswerClose(0);
    EXPECT_FALSE(Main().CloseQuery());
    EXPECT_FALSE(Main().Closing);
    EXPECT_EQ(Main().DataItems.Count(), 1);
    AnswerClose(1);
    EXPECT_TRUE(Main().CloseQuery()) << "dropping the changes is the user's choice";
}

TEST_F(CloseTest, TheEndOfTheSessionAsksAndSavesWhenTold)
{
    AnswerClose(2);
    t_.AnswerFile(Scratch("end.QMX"));
    Main().HandleSuiteMessage(platform::WM_QUERYENDSESSION, 0, 0);
    EXPECT_FALSE(ReadFile(roots_.scratch() + "/end.QMX").empty());
    EXPECT_FALSE(Main().Modified);
}

TEST_F(CloseTest, TheEndOfTheSessionIsRefusedWhileADiscIsMade)
{
    Main().Making = true;
    Main().HandleSuiteMessage(platform::WM_QUERYENDSESSION, 0, 0);
    EXPECT_EQ(Main().DataItems.Count(), 1);
    EXPECT_TRUE(Main().Modified);
    Main().Making = false;
}

// The installer and the exchange program's update end the writer through its hidden
// window, found by class and title, with either end message: each is the session's
// end, refused while a disc is made and otherwise closing the window through its close
// question.
TEST_F(CloseTest, EitherEndMessageAtTheHiddenWindowIsTheSessionsEnd)
{
    const platform::HWND hidden = platform::FindWindow("TFormDummy", "KAVRIN Lurven");
    ASSERT_NE(hidden, nullptr);
    for (const platform::UINT message : {platform::WM_QUERYENDSESSION, platform::WM_QUIT}) {
        SCOPED_TRACE(message);
        vcl::Application->Reset();
        vcl::Application->SetMainForm(&Main());
        Main().Modified = true;
        // Refused while a disc is made: a second start's request that comes after it
        // finds the window as it was.
        Main().Making = true;
        Main().Closing = true;
        ASSERT_TRUE(platform::PostMessage(hidden, message, 0, 0));
        ASSERT_TRUE(platform::PostMessage(hidden, WM_LURVEN_ACTIVATE, 0, 0));
        ASSERT_TRUE(t_.PumpUntil([] { return !Main().Closing; }));
        EXPECT_FALSE(vcl::Application->Terminated());
        EXPECT_TRUE(Main().Modified);
        Main().Making = false;
        // Otherwise the close question decides: its first choice drops the changes.
        AnswerClose(1);
        ASSERT_TRUE(platform::PostMessage(hidden, message, 0, 0));
        EXPECT_TRUE(t_.PumpUntil([] { return vcl::Application->Terminated(); })) << "the program did not end";
        EXPECT_FALSE(Main().Modified);
    }
}

TEST_F(CloseTest, ASecondStartWhileADiscIsMadeOnlyShowsTheWindow)
{
    Main().Making = true;
    Main().Closing = true;
    Main().HandleSuiteMessage(WM_LURVEN_ACTIVATE, 0, 0);
    EXPECT_EQ(Main().DataItems.Count(), 1);
    EXPECT_TRUE(Main().Modified);
    EXPECT_FALSE(Main().Closing);
    Main().Making = false;
}

TEST_F(CloseTest, NewKeepsTheProjectWhenItsSaveIsCancelled)
{
    t_.OnModal<TFormRadioBox>([this](TFormRadioBox& f) {
        EXPECT_EQ(f.Caption(), "#318");
        EXPECT_TRUE(f.RadioButton2->Checked());
        EXPECT_FALSE(f.RadioButton3->Enabled());
        t_.Press(&f, "ButtonOk");
    });
    t_.AnswerFileCancel();
    Main().MenuFileNew->Click();
    EXPECT_EQ(Main().DataItems.Count(), 1);
    EXPECT_TRUE(Main().Modified);

    t_.OnModal<TFormRadioBox>([this](TFormRadioBox& f) {
        f.RadioButton1->Click();
        t_.Press(&f, "ButtonOk");
    });
    Main().MenuFileNew->Click();
    EXPECT_EQ(Main().DataItems.Count(), 0);
    EXPECT_FALSE(Main().RadioButtonData->Checked());
}

} // namespace
