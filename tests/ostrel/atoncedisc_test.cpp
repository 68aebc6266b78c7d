// A disc whose session was written at once, as the window finds it: left open for
// another session it takes the project, its room counted from where that session
// starts; closed (by the write's choice, or written disc at once) the panel and the
// status line say it is closed, and a write or test write is refused with that reason
// before anything reaches the recorder.
#include "common/langtext.h"
#include "common/modes.h"
#include "ostrel/formmain.h"
#include "ostrel/units.h"
#include "recorder_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using halverd::test::RecorderWindowTest;

class AtOnceDisc : public RecorderWindowTest {};

TEST_F(AtOnceDisc, TheWindowSaysWhetherTheDiscTakesAnotherSession)
{
    const struct {
        const char* name;
        int writeType;
        bool close;
        bool closed;
    } rows[] = {
        {"LeftOpen", 1, false, false},
        {"ClosedByTheWrite", 1, true, true},
        {"DiscAtOnce", 2, false, true},
    };
    const std::string image = Image("data");
    Application->SetMainForm(main_.get());
    main_->Show();
    ASSERT_TRUE(Add(File("S\\a.txt", "one more session\n")));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The window does not watch the recorder while the disc is put in and written:
        // under load its timer would take the fresh blank for a new project's disc
        // (box 723) before the write.
        main_->EnableMainte(false);
        InsertBlank(row.name);
        RecordAtOnce(image, row.writeType, row.close);
        main_->EnableMainte(true);
        const std::string header = halverd::test::ReadFile(disc_ + "/DISCINFO.QMR");
        const int free = recorder_->GetFreeBlocks();
        const std::size_t forms = t_.ModalForms().size();
        // A closed disc's reopening, which the data project offers, is declined.
        if (row.closed) {
            t_.AnswerBox(vcl::IDNO);
        }
        main_->ResetDriveState();
        main_->TimerMainteTimer(main_->TimerMainte);
        ASSERT_EQ(main_->LastDriveState, 0x20);
        main_->UpdateControls(true);
        t_.Clock().SetWallMs(t_.Clock().WallMs() + 6000);
        main_->TimerMainteTimer(main_->TimerMainte);
        const std::string panel = main_->PanelDiscState->Caption();
        if (!row.closed) {
            EXPECT_GT(free, 0);
            EXPECT_EQ(main_->FreeBlocks, free);
            EXPECT_EQ(panel.rfind("#510 ", 0), 0u) << panel;
            EXPECT_TRUE(DiscAccepted) << BoxTexts();
            EXPECT_TRUE(main_->MenuWriteDisc->Enabled());
            EXPECT_EQ(main_->StatusBar->SimpleText(), "#945");
            int track = 0, address = 0;
            EXPECT_TRUE(recorder_->GetWritePosition(track, address));
            EXPECT_EQ(track, 2);
            continue;
        }
        EXPECT_EQ(main_->FreeBlocks, 0);
        EXPECT_EQ(panel, "#2090");
        EXPECT_EQ(main_->StatusBar->SimpleText(), "#730");
        EXPECT_FALSE(DiscAccepted);
        EXPECT_FALSE(main_->MenuWriteDisc->Enabled());
        // Written or test-written all the same: refused with the reason, no write dialog.
        const std::size_t boxes = t_.Boxes().size();
        t_.AnswerBox(vcl::IDOK);
        main_->MenuWriteDiscClick(main_->MenuWriteDisc);
        t_.AnswerBox(vcl::IDOK);
        EXPECT_EQ(main_->TestWrite(), 0);
        ASSERT_EQ(t_.Boxes().size(), boxes + 2) << BoxTexts();
        EXPECT_EQ(t_.Boxes()[boxes].text, "#730");
        EXPECT_EQ(t_.Boxes()[boxes + 1].text, "#730");
        EXPECT_EQ(t_.ModalForms().size(), forms);
        EXPECT_TRUE(halverd::test::ReadFile(disc_ + "/DISCINFO.QMR") == header);
    }
    Application->SetMainForm(nullptr);
}

} // namespace
