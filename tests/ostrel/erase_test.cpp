// The erase dialog against the adapter daemon's recorder: a written disc erased
// quickly and fully is blank as READ DISC INFORMATION reports it; a blank disc is
// not erased quickly but may be fully; the question names the drive erased.
#include "ostrel/formblank.h"
#include "recorder_fixture.h"

namespace {

using halverd::test::Recorded;
using halverd::test::RecorderWindowTest;

class EraseDisc : public RecorderWindowTest {
protected:
    // Runs the dialog with the erase chosen; true when it erased the disc.
    bool RunDialog(bool full, const std::string& grab = {})
    {
        bool success = false;
        t_.OnModal<TFormBlank>([&](TFormBlank& f) {
            EXPECT_TRUE(f.PanelPrompt->Visible());
            EXPECT_FALSE(f.ButtonDrive->Visible()) << "another drive only in custom mode";
            (full ? f.RadioButtonFullErase : f.RadioButtonSpeedErase)->SetChecked(true);
            f.ButtonOkClick(nullptr);
            success = f.Success;
            if (!success) return;   // a refusal ends the dialog
            EXPECT_TRUE(f.PanelFinish->Visible());
            EXPECT_EQ(f.ProgressBar1->Position(), 100);
            if (!grab.empty()) {
                EXPECT_TRUE(t_.Grab(&f, GrabPath(grab)));
            }
            f.ButtonOk->Click();
        });
        TFormBlank form;
        EXPECT_EQ(form.Execute(), success);
        return success;
    }
    // READ DISC INFORMATION's byte 2: erasable bit, last session state, disc status.
    int DiscState()
    {
        recorder_->InvalidateCache();
        std::uint8_t info[162] = {};
        EXPECT_TRUE(recorder_->ReadDiscInformation(info));
        return info[2];
    }
};

TEST_F(EraseDisc, AWrittenDiscErasedQuicklyOrFullyIsBlank)
{
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "quick");
        const std::string name = full ? "full" : "quick";
        InsertBlank(name);
        const int capacity = recorder_->GetFreeBlocks();
        Record(Image(name), Recorded::ClosedDisc);
        ASSERT_EQ(DiscState() & 0x03, 2) << "complete";
        t_.AnswerBox(vcl::IDYES);
        ASSERT_TRUE(RunDialog(full, "FormBlank-" + name));
        const auto& question = t_.Boxes().back().text;
        EXPECT_EQ(question.rfind("#614", 0), 0u) << question;
        EXPECT_NE(question.find(recorder_->DisplayName), std::string::npos) << question;
        // The dialog ejects the disc it erased.
        Remount();
        EXPECT_EQ(DiscState(), 0x10) << "rewritable, empty disc, empty session";
        EXPECT_TRUE(recorder_->IsBlankDisc());
        EXPECT_EQ(recorder_->GetFreeBlocks(), capacity);
    }
}

TEST_F(EraseDisc, ABlankDiscIsNotErasedQuicklyButMayBeFully)
{
    InsertBlank("blank");
    t_.AnswerBox(vcl::IDOK);
    EXPECT_FALSE(RunDialog(false));
    EXPECT_EQ(t_.Boxes().back().text, "#1162");
    t_.AnswerBox(vcl::IDYES);
    EXPECT_TRUE(RunDialog(true));
    Remount();
    EXPECT_TRUE(recorder_->IsBlankDisc());
}

TEST_F(EraseDisc, NotConfirmedNothingIsErased)
{
    InsertBlank("kept");
    Record(Image("kept"), Recorded::ClosedDisc);
    t_.AnswerBox(vcl::IDNO);
    EXPECT_FALSE(RunDialog(false));
    Remount();
    EXPECT_TRUE(recorder_->IsDiscClosed());
}

} // namespace
