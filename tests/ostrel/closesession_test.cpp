// The close-session dialog against the adapter daemon's recorder: a disc whose
// recording stopped with its track or its session open is closed and then read by
// xorriso; a blank or closed disc needs nothing.
#include "ostrel/formclosesession.h"
#include "recorder_fixture.h"

namespace {

using halverd::test::Recorded;
using halverd::test::RecorderWindowTest;

class CloseSession : public RecorderWindowTest {
protected:
    // Runs the dialog as the main window does; the title it ended with.
    std::string RunDialog(bool& result, const std::string& grab = {})
    {
        std::string title;
        t_.OnModal<TFormCloseSession>([&](TFormCloseSession& f) {
            EXPECT_EQ(f.LabelTitle->Caption(), "#1081");
            f.ButtonOkClick(nullptr);
            title = f.LabelTitle->Caption();
            gauge_ = f.LabelGauge->Caption();
            EXPECT_FALSE(f.ButtonCancel->Enabled()) << "finished";
            if (!grab.empty()) {
                EXPECT_TRUE(t_.Grab(&f, GrabPath(grab)));
            }
            f.ButtonOk->Click();
        });
        TFormCloseSession form(main_.get());
        result = form.Execute();
        return title;
    }
    std::string gauge_;   // the gauge the dialog ended with
};

TEST_F(CloseSession, AnOpenTrackOrSessionIsClosedAndTheDiscReadable)
{
    struct Case {
        const char* name;
        Recorded how;
    } cases[] = {
        {"track and session open", Recorded::OpenTrack},
        {"track closed, session open", Recorded::OpenSession},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.how == Recorded::OpenTrack ? "opentrack" : "opensession";
        InsertBlank(name);
        const std::string image = Image(name);
        Record(image, c.how);
        EXPECT_FALSE(recorder_->IsClosedLastSession());
        bool result = false;
        EXPECT_EQ(RunDialog(result, "FormCloseSession-" + name), "#1083");
        EXPECT_EQ(gauge_, "#157 100") << "closed: the gauge is full";
        EXPECT_TRUE(result);
        // Opened from the main window, the disc comes out after the attempt.
        Remount();
        EXPECT_TRUE(recorder_->AreTracksClosed());
        EXPECT_TRUE(recorder_->IsClosedLastSession());
        EXPECT_EQ(recorder_->GetSessionCount(), 1);
        ExpectReadable(ReadBack(name), image.substr(0, image.size() - 4));
    }
}

TEST_F(CloseSession, ABlankOrClosedDiscNeedsNothing)
{
    InsertBlank("blank");
    bool result = false;
    EXPECT_EQ(RunDialog(result), "#1086");
    EXPECT_TRUE(result);
    Remount();
    EXPECT_TRUE(recorder_->IsBlankDisc()) << "nothing was written to close it";

    InsertBlank("closed");
    Record(Image("closed"), Recorded::ClosedDisc);
    ASSERT_TRUE(recorder_->IsDiscClosed());
    EXPECT_EQ(RunDialog(result), "#1087");
    EXPECT_TRUE(result);

    // A disc whose sessions are all closed, with room for more: there is no session
    // to close, and the dialog does not say it closed one.
    InsertBlank("sessionclosed");
    Record(Image("sessionclosed"), Recorded::ClosedSession);
    ASSERT_TRUE(recorder_->IsClosedLastSession());
    ASSERT_FALSE(recorder_->IsDiscClosed());
    EXPECT_EQ(RunDialog(result), "#2072");
    EXPECT_TRUE(result);
}

} // namespace
