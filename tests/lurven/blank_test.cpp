// Blanking the recorder's disc against the adapter's real recorder, its BLANK held at a
// gate as a recorder holds it while it erases: the window goes on answering and says
// that it blanks; the erase ends when the recorder answers, and a disc taken out or
// the adapter stopping meanwhile ends it at once with a message that says so, leaving
// the disc as it was.
#include "gated_recorder_fixture.h"

#include "platform/msgbox.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <functional>
#include <string>

namespace {

using halverd::test::LurvenGatedRecorder;

// Runs a step at every pass of the program's loop until the step says it is done.
class EveryPass {
public:
    explicit EveryPass(std::function<bool()> step) : step_(std::move(step))
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (step_()) {
                done_ = true;
                timer_.stop();
            }
        });
        timer_.start();
    }
    bool Done() const { return done_; }

private:
    std::function<bool()> step_;
    QTimer timer_;
    bool done_ = false;
};

using LurvenBlank = LurvenGatedRecorder;

TEST_F(LurvenBlank, TheWaitForTheErasePumpsAndEndsWithTheRecordersAnswer)
{
    struct Row {
        const char* kind;
        std::function<void()> meanwhile;   // while the recorder holds the BLANK
        int box;                           // the text of the box that follows; 0 for none
        bool blank;                        // the disc is blank afterwards
    };
    const Row rows[] = {
        {"the recorder finishes", [&] { relay_->Open(); }, 0, true},
        {"the disc taken out",
         [&] {
             ASSERT_EQ(Ctl("eject 0"), 0);
             relay_->Open();
         },
         2118, false},
        // Last: the adapter does not come back.
        {"the adapter stopping", [&] { ASSERT_EQ(Ctl("stop"), 0); }, 2119, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        Insert(std::string("Erased as ") + row.kind, true);
        StartOnRecorder();
        relay_->ArmBlank();
        t_.AnswerBox(platform::IDYES);
        if (row.box) t_.AnswerBox(platform::IDOK);
        std::string shown;
        EveryPass during([&] {
            if (!relay_->Holding()) return false;
            shown = Main().StatusPanels[0]->Caption();
            row.meanwhile();
            return true;
        });
        const std::size_t boxesBefore = t_.Boxes().size();
        Main().MenuSpecial->Click();
        Main().MenuSpecialBlankDisc->Click();
        EXPECT_TRUE(during.Done()) << "the erase was not waited for with the window at work";
        EXPECT_TRUE(shown.ends_with(") #291")) << shown;
        ASSERT_GE(t_.Boxes().size(), boxesBefore + 1);
        EXPECT_EQ(t_.Boxes()[boxesBefore].text, "#429");
        if (row.box) {
            ASSERT_EQ(t_.Boxes().size(), boxesBefore + 2);
            EXPECT_EQ(t_.Boxes().back().text, "#" + std::to_string(row.box));
            EXPECT_FALSE(Main().Blanking) << "the status still says that the disc is blanked";
        } else {
            EXPECT_EQ(t_.Boxes().size(), boxesBefore + 1);
        }
        End();
        const std::string info = DiscInfo(disc_);
        EXPECT_EQ(info.find("\nSessions=0\nTracks=0\n") != std::string::npos, row.blank) << info;
    }
}

} // namespace
