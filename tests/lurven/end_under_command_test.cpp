// The simple writer's end asked for while each kind of its commands waits, with the
// real boxes and dialogs, by the session's end message or, while a disc is written
// (when the program refuses the session's end), by a signal: the box or dialog closes
// unanswered, the command under it ends (a write in progress stops as Cancel stops
// it), and the end that follows (what the program does once its loop is over) keeps
// the changed project and leaves the recorder's disc, which another program put in, as
// the command's cancel leaves it.
#include "common/keeper.h"
#include "common/runstatus.h"
#include "common/settings.h"
#include "forms/selectdrive_form.h"
#include "lurven/configmirel.h"
#include "lurven/formmain.h"
#include "lurven/radiobox.h"
#include "lurven/startup.h"
#include "lurven/writedisc.h"
#include "lurven_fixture.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "support/end_while_waiting.h"
#include "support/gated_adapter_relay.h"
#include "support/run_capture.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace {

using halverd::test::AdapterDriveLine;
using halverd::test::BoxSays;
using halverd::test::DiscBlock;
using halverd::test::EndRow;
using halverd::test::EndWhileWaiting;
using halverd::test::GatedAdapterRelay;
using halverd::test::HostOf;
using halverd::test::IsBox;
using halverd::test::LurvenTest;
using halverd::test::Quote;
using halverd::test::RunCapture;
using halverd::test::WriteFile;

// A block well past those the gate lets through.
constexpr int kHeldBlocks = 1000;

class LurvenEnd : public LurvenTest {
protected:
    void SetUp() override
    {
        LurvenTest::SetUp();
        std::filesystem::create_directories(Host("discs"));
        // Many times what passes the gate.
        ASSERT_TRUE(WriteFile(Host("big.bin"), std::string(std::size_t(4 * kHeldBlocks) * 2048, 'l')));
        StartAdapter();
        // In front of the adapter before the program finds its drives.
        relay_ = GatedAdapterRelay::InFrontOfAdapter();
        ASSERT_TRUE(relay_ && relay_->Ready());
    }
    void TearDown() override
    {
        if (relay_) relay_->Open();
        LurvenTest::TearDown();
        relay_.reset();
    }
    // A new disc in the recorder, put there by another program: blank, or one written
    // whole from a few files.
    void Insert(const std::string& name, bool written)
    {
        disc_ = Host("discs/" + name);
        if (written) {
            std::filesystem::create_directories(Host("files"));
            ASSERT_TRUE(WriteFile(Host("files/readme.txt"), "a written disc\n"));
            int code = -1;
            const std::string out = RunCapture("genisoimage -quiet -J -o " + Quote(Host("written.iso")) + " " +
                                                   Quote(Host("files")) + " 2>&1",
                                               &code);
            ASSERT_EQ(code, 0) << out;
            Tool(VDISC_PATH, "image " + Quote(disc_) + " " + Quote(Host("written.iso")));
        } else {
            Tool(VDISC_PATH, "blank " + Quote(disc_));
        }
        Ctl("eject 0");
        Tool(VDRIVECTL_PATH, "mount 0 " + Quote(disc_));
    }
    // The start of the program as its entry makes it, with the recorder chosen, the
    // disc in it looked at, and a project of one large file.
    void StartWithProject()
    {
        Application->Reset();
        ASSERT_TRUE(InitCommonUnit());
        Start();
        for (int i = 0; i < DriveKeeper->Count(); ++i) {
            RVDrive* drive = DriveKeeper->GetDrive(i);
            if (drive->IsVirtualRecorder() && drive->Attach()) DriveKeeper->SelectDrive(drive);
        }
        ASSERT_NE(CurrentDrive, nullptr);
        // The test's clock does not run by itself: the disc's spin-up is waited for here.
        for (int i = 0; i < 100 && !CurrentDrive->IsReady(0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(CurrentDrive->IsReady(0));
        Main().Show();
        Main().PollDrive();
        Main().OnDropFiles({Scratch("big.bin")});
        ASSERT_TRUE(Main().Modified);
    }
    // What the program does once its loop has ended.
    static void End()
    {
        DeleteLurvenForms();
        SetLurvenRunStatus(RUNSTATUS_STOPPED);
        delete TheKeeper;
        ExitCommonUnit();
    }
    // One block of a disc folder as the disc tool reads it; empty when it cannot.
    std::string Block(const std::string& folder, int block) { return DiscBlock(VDISC_PATH, folder, block, Host("block.bin")); }
    // The recorder's line of the adapter's drive list.
    static std::string RecorderLine()
    {
        int code = -1;
        const std::string list =
            RunCapture(std::string("HALVERD_MORVID=") + MORVID_PATH + " " + VDRIVECTL_PATH + " list 2>&1", &code);
        EXPECT_EQ(code, 0) << list;
        return AdapterDriveLine(list, 0);
    }

    std::unique_ptr<GatedAdapterRelay> relay_;
    std::string disc_;
};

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
    const EndRow rows[] = {
        {.kind = "erase question",
         .open = [&] { special(Main().MenuSpecialBlankDisc); },
         .ready = [](QWidget* box) { return BoxSays(box, 429); },
         .prepare = [&] { Insert("Written", true); }},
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
        if (row.after) {
            // Stopped part-way, as Cancel stops it: past the gate the disc does not hold
            // the project's blocks.
            EXPECT_NE(Block(disc_, kHeldBlocks), std::string(2048, 'l')) << "the write went on after the end";
        }
    }
}

} // namespace
