// The erase dialog against the adapter daemon's recorder: a written disc erased
// quickly and fully is blank as READ DISC INFORMATION reports it; a blank disc is
// not erased quickly but may be fully; the question names the drive erased.
#include "common/langtext.h"
#include "ostrel/formblank.h"
#include "platform/fs.h"
#include "recorder_fixture.h"

#include <QApplication>

namespace {

using halverd::test::BinaryDir;
using halverd::test::Recorded;
using halverd::test::RecorderWindowTest;
using halverd::test::WriterTest;

// The dialog's texts as the program ships them (English), in the main window's font:
// both explanations and both choices show whole, inside the dialog.
class EraseLayout : public WriterTest {
protected:
    void BeforeMainWindow() override
    {
        ResetLanguage();
        std::string win;
        ASSERT_TRUE(platform::HostToWinPath(BinaryDir() + "/bin/ostrel.SOE", win));
        ASSERT_NE(LoadLangFile(win.c_str()), nullptr);
    }
};

TEST_F(EraseLayout, TheExplanationsShowWhole)
{
    TFormBlank form;
    ASSERT_GT(form.LabelFull->Caption().size(), 40u) << "the shipped text, not a test number";
    form.show();
    QApplication::processEvents();
    const QRect inside = form.rect();
    for (TLabel* label : {form.LabelSpeed, form.LabelFull}) {
        SCOPED_TRACE(label->Name());
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every wrapped line shows";
        EXPECT_TRUE(inside.contains(QRect(label->mapTo(&form, QPoint(0, 0)), label->size())));
    }
    for (TRadioButton* choice : {form.RadioButtonSpeedErase, form.RadioButtonFullErase}) {
        SCOPED_TRACE(choice->Name());
        EXPECT_GE(choice->width(), choice->sizeHint().width());
        EXPECT_GE(choice->height(), choice->sizeHint().height());
        EXPECT_TRUE(inside.contains(QRect(choice->mapTo(&form, QPoint(0, 0)), choice->size())));
    }
    EXPECT_EQ(form.width(), 303) << "the dialog's width";
}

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
