// The simple writer's end asked for while each kind of its commands waits, with the
// real boxes and dialogs, by the session's end message or, while a disc is written
// (when the program refuses the session's end), by a signal: the box or dialog closes
// unanswered, the command under it ends (a write in progress stops as Cancel stops
// it; an erase in progress, which no recorder can stop, is waited for), and the end
// that follows (what the program does once its loop is over) keeps the changed project
// and leaves the recorder's disc, which another program put in, as the command's
// cancel leaves it.
#include "common/settings.h"
#include "forms/selectdrive_form.h"
#include "gated_recorder_fixture.h"
#include "lurven/configmirel.h"
#include "lurven/radiobox.h"
#include "lurven/writedisc.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <string>

namespace {

using halverd::test::BoxSays;
using halverd::test::EndRow;
using halverd::test::EndWhileWaiting;
using halverd::test::HostOf;
using halverd::test::IsBox;

using LurvenEnd = halverd::test::LurvenGatedRecorder;

TEST_F(LurvenEnd, AnEndAskedForUnderAnyCommandClosesItAndEndsWhole)
{
    auto special = [&](vcl::TMenuItem* item) {
        Main().MenuSpecial->Click();
        item->Click();
    };
    // The write's question answered, its dialog started with its fifth WRITE held at
    // the gate: the end comes while the track is being written.
    auto write = [&] {
        QTimer::singleShot(0, [] {
            if (FormRadioBox && FormRadioBox->isVisible()) FormRadioBox->ButtonOk->Click();
        });
        special(Main().MenuSpecialWriteDisc);
        ASSERT_TRUE(Main().Writing);
        relay_->Arm(4);
        FormWriteDisc->ButtonOk->Click();
    };
    auto stopTaken = [&](QWidget*) {
        if (FormWriteDisc->ButtonCancel->Enabled()) return false;
        relay_->Open();
        return true;
    };
    // Stopped part-way, as Cancel stops it: past the gate the disc does not hold the
    // project's blocks.
    auto writeStopped = [&] {
        EXPECT_NE(Block(disc_, kHeldBlocks), std::string(2048, 'l')) << "the write went on after the end";
    };
    // The erase's question answered, its BLANK held at the gate: the end comes while
    // the recorder erases, and the recorder finishes once the end was taken.
    auto erase = [&] {
        relay_->ArmBlank();
        special(Main().MenuSpecialBlankDisc);
    };
    auto erasing = [&](QWidget* box) {
        if (BoxSays(box, 429)) qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
        return relay_->Holding();
    };
    // Once the end was taken and the window says that it waits for the erase, a second
    // end does no harm; then the recorder finishes.
    bool eraseLetGo = false;
    auto endTaken = [&](QWidget*) {
        if (!Application->Terminated() || !Main().StatusPanels[0]->Caption().ends_with(") #2117")) return false;
        Main().HandleSuiteMessage(platform::WM_QUERYENDSESSION, 0, 0);
        relay_->Open();
        eraseLetGo = true;
        return true;
    };
    // The erase was waited for, and the disc is whole: blank.
    auto blanked = [&] {
        EXPECT_TRUE(eraseLetGo) << "the program ended before the erase was over";
        eraseLetGo = false;
        const std::string info = DiscInfo(disc_);
        EXPECT_NE(info.find("\nSessions=0\nTracks=0\n"), std::string::npos) << info;
    };
    const EndRow rows[] = {
        {.kind = "erase question",
         .open = [&] { special(Main().MenuSpecialBlankDisc); },
         .ready = [](QWidget* box) { return BoxSays(box, 429); },
         .prepare = [&] { Insert("Written", true); }},
        {.kind = "erase in progress",
         .open = erase,
         .ready = erasing,
         .after = endTaken,
         .prepare = [&] { Insert("Erased", true); },
         .ended = blanked},
        {.kind = "erase in progress, ended by a signal",
         .open = erase,
         .ready = erasing,
         .after = endTaken,
         .prepare = [&] { Insert("Erased by a signal", true); },
         .ended = blanked,
         .signal = true},
        {.kind = "question",
         .open = [&] { Main().MenuFileOpen->Click(); },
         .ready = [](QWidget* box) { return IsBox<TFormRadioBox>(box); }},
        {.kind = "file dialog",
         .open =
             [&] {
                 Main().Modified = false;
                 Main().MenuFileOpen->Click();
             },
         .ready = [](QWidget* box) { return IsBox<QFileDialog>(box); }},
        {.kind = "drive choice",
         .open = [&] { special(Main().MenuSpecialSelectDrive); },
         .ready = [](QWidget* box) { return IsBox<TFormSelectDrive>(box); }},
        {.kind = "virtual disc settings",
         .open = [&] { special(Main().MenuSpecialMakeMirel); },
         .ready = [](QWidget* box) { return IsBox<TFormConfigMirel>(box); }},
        {.kind = "write in progress, ended by a signal",
         .open = write,
         .ready = [&](QWidget*) { return relay_->Holding(); },
         .after = stopTaken,
         .ended = writeStopped,
         .signal = true,
         .ejected = true},
    };
    bool blank = false;   // a blank disc is in the recorder
    for (const EndRow& row : rows) {
        SCOPED_TRACE(row.kind);
        // A row's own disc goes in before the start, which looks at it.
        if (row.prepare) {
            row.prepare();
        } else if (!blank) {
            Insert(std::string("Disc ") + row.kind, false);
        }
        blank = !row.prepare;
        StartWithProject();
        EndWhileWaiting(row, [&] { Main().HandleSuiteMessage(platform::WM_QUERYENDSESSION, 0, 0); }).Run(t_);
        ASSERT_TRUE(Application->Terminated());
        // Nobody was asked about the changed project: it is kept in its file.
        const bool changed = Main().Modified;
        const std::string kept = HostOf(std::string(TempDirectory) + "\\LURVEN.QMX");
        std::filesystem::remove(kept);
        End();
        EXPECT_EQ(std::filesystem::exists(kept), changed);
        const std::string line = RecorderLine();
        if (!row.ejected) {
            EXPECT_NE(line.find(" loaded " + disc_), std::string::npos) << line;
        } else {
            EXPECT_EQ(line.find(" loaded "), std::string::npos) << line;
            blank = false;
        }
        if (row.ended) row.ended();
    }
}

} // namespace
