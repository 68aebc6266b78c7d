// The writer's end asked for while each kind of its commands waits, with the real boxes
// and dialogs, by the session's end message or by a signal: the box or dialog closes
// unanswered, the command under it ends (a write in progress stops as Cancel stops
// it), and the end that follows (what the program does once its loop is over) leaves
// the discs other programs put in the drives as the command's cancel leaves them.
#include "forms/formdummy.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/runstatus.h"
#include "common/signal.h"
#include "ostrel/formblank.h"
#include "ostrel/formclosesession.h"
#include "ostrel/formconfig.h"
#include "ostrel/formcopyread.h"
#include "ostrel/formcopyrecord.h"
#include "ostrel/formmakeimage.h"
#include "ostrel/formproject.h"
#include "ostrel/formrepair.h"
#include "ostrel/unitcopy.h"
#include "support/end_while_waiting.h"
#include "writedisc_fixture.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace {

using halverd::test::AdapterDriveLine;
using halverd::test::BoxSays;
using halverd::test::DiscBlock;
using halverd::test::EndRow;
using halverd::test::EndWhileWaiting;
using halverd::test::Gated;
using halverd::test::HostOf;
using halverd::test::IsBox;
using halverd::test::MakeFormatterImage;
using halverd::test::PressLater;
using halverd::test::WriteDisc;

class OstrelEnd : public Gated<WriteDisc> {
protected:
    void SetUp() override
    {
        Gated<WriteDisc>::SetUp();
        project_ = std::make_unique<TFormProject>();
        dummy_ = std::make_unique<TFormDummy>(main_.get(), OstrelWindowTitle(0));
    }
    void TearDown() override
    {
        mirel_.reset();
        dummy_.reset();
        project_.reset();
        Gated<WriteDisc>::TearDown();
    }
    // The next start of the program, in this process, with the recorder chosen.
    void Start()
    {
        Application->Reset();
        main_ = std::make_unique<TFormMain>();
        project_ = std::make_unique<TFormProject>();
        dummy_ = std::make_unique<TFormDummy>(main_.get(), OstrelWindowTitle(0));
        main_->ClaimOperation(false);
        main_->SetProjectKind(KIND_DATA);
        ASSERT_NE(UnitData, nullptr);
        recorder_ = Drive(0);
        ASSERT_NE(recorder_, nullptr);
        ASSERT_TRUE(ChooseRecorder(recorder_));
    }
    // What the program does once its loop has ended.
    void End()
    {
        dummy_.reset();
        project_.reset();
        main_.reset();
        ExitCommonUnit();
        recorder_ = nullptr;
    }
    // The adapter's drive of that number (0 the recorder).
    static RVDrive* Drive(int number)
    {
        for (int i = 0; i < DriveKeeper->Count(); ++i)
            if (RVDrive* d = DriveKeeper->GetDrive(i); d->IsVirtualDrive() && (d->DeviceId & 0xFF) == number) return d;
        return nullptr;
    }
    // The disc still in the recorder, as the new window sees it.
    void ShowDisc()
    {
        recorder_->InvalidateCache();
        ASSERT_TRUE(recorder_->WaitReady(10));
        main_->FreeBlocks = -1;
        main_->BlankDisc = recorder_->IsBlankDisc();
        t_.AnswerBox(vcl::IDOK);   // what the disc is
        UnitData->NewDisc();
    }
    // A disc copy on the fly, its source (a data disc another program put into drive 1)
    // read as the user reads it.
    void CopyProject()
    {
        if (source_.empty()) {
            source_ = discs_ + "/Source";
            const std::string image = MakeFormatterImage(MKIMAGE_PATH, HostOf("C:\\Temp"), "source", 4 << 20);   // 2048 blocks
            std::string out;
            ASSERT_EQ(Shell(std::string(VDISC_PATH) + " image " + Quote(source_) + " " + Quote(image), &out), 0) << out;
            ASSERT_EQ(Ctl("mount 1 " + Quote(source_), &out), 0) << out;
        }
        RVDrive* source = Drive(1);
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->WaitReady(10));
        main_->SetProjectKind(KIND_COPY);
        ASSERT_NE(UnitCopy, nullptr);
        ASSERT_TRUE(UnitCopy->SetSourceDrive(source));
        t_.OnModal<TFormCopyReadContents>([](TFormCopyReadContents& f) { f.ButtonOkClick(nullptr); });
        ASSERT_TRUE(UnitCopy->SourceDiscRequested(true));
        OnTheFlyMode = 1;
        PreTestMode = 0;
        // The blank disc in the recorder, as the copy window takes it.
        main_->BlankDisc = recorder_->IsBlankDisc();
        main_->FreeBlocks = recorder_->GetFreeBlocks();
        UnitCopy->NewDisc();
    }
    // One block of a disc folder as the disc tool reads it; empty when it cannot.
    static std::string Block(const std::string& folder, int block)
    {
        return DiscBlock(VDISC_PATH, folder, block, HostOf("C:\\Temp") + "/block.bin");
    }
    // The line of the adapter's drive list of that drive.
    static std::string DriveLine(int number)
    {
        std::string list;
        EXPECT_EQ(Ctl("list", &list), 0) << list;
        return AdapterDriveLine(list, number);
    }

    std::unique_ptr<TFormProject> project_;
    std::unique_ptr<TFormDummy> dummy_;
    std::string source_;   // the copy's source disc, once made
    std::unique_ptr<TFormDummy> mirel_;   // a disc manager's window, for its row
};

TEST_F(OstrelEnd, AnEndAskedForUnderAnyCommandClosesItAndEndsWhole)
{
    // The project and the copy's source are many times what passes the gate.
    constexpr int kHeldBlocks = 1000;
    File("Big\\big.bin", std::string(std::size_t(4 * kHeldBlocks) * 2048, 'e'));
    // The dialog's write starts with its fifth WRITE held at the gate: the end comes
    // while the track is being written; the gate opens once the write took the stop.
    vcl::TButton* cancel = nullptr;
    auto held = [&]<class Dialog>(QWidget* box, Dialog*) {
        if (auto* f = dynamic_cast<Dialog*>(box); f && !cancel) {
            cancel = f->ButtonCancel;
            relay_->Arm(4);
            PressLater(f, f->ButtonOk);
            return false;
        }
        return cancel && relay_->Holding();
    };
    auto writeHeld = [&](QWidget* box) { return held(box, static_cast<TFormWriteDisc*>(nullptr)); };
    auto copyHeld = [&](QWidget* box) { return held(box, static_cast<TFormCopyRecord*>(nullptr)); };
    auto stopTaken = [&](QWidget*) {
        if (cancel->Enabled()) return false;
        relay_->Open();
        return true;
    };
    auto operation = [&](vcl::TMenuItem* item) {
        main_->MenuOperation->Click();
        item->Click();
    };
    const EndRow rows[] = {
        {.kind = "question",
         .open = [&] { ProjectModified = true; main_->MenuFileNew->Click(); },
         .ready = [](QWidget* box) { return BoxSays(box, 720); }},
        {.kind = "file dialog",
         .open = [&] { main_->MenuFileOpen->Click(); },
         .ready = [](QWidget* box) { return IsBox<QFileDialog>(box); }},
        {.kind = "write settings",
         .open = [&] { operation(main_->MenuConfigCustom); },
         .ready = [](QWidget* box) { return IsBox<TFormConfig>(box); }},
        {.kind = "write dialog",
         .open = [&] { operation(main_->MenuWriteDisc); },
         .ready = [](QWidget* box) { return IsBox<TFormWriteDisc>(box); }},
        {.kind = "erase question",
         .open = [&] { operation(main_->MenuBlankDisc); },
         .ready =
             [&](QWidget* box) {
                 if (auto* f = dynamic_cast<TFormBlank*>(box)) {
                     f->RadioButtonFullErase->SetChecked(true);
                     PressLater(f, f->ButtonOk);
                     return false;
                 }
                 return BoxSays(box, 614);
             }},
        {.kind = "close session",
         .open = [&] { operation(main_->MenuCloseSession); },
         .ready = [](QWidget* box) { return IsBox<TFormCloseSession>(box); }},
        {.kind = "repair",
         .open = [&] { operation(main_->MenuRepairDisc); },
         .ready = [](QWidget* box) { return IsBox<TFormRepair>(box); }},
        {.kind = "image made",
         .open = [&] { operation(main_->MenuMakeTrackImageFile); },
         .ready =
             [&](QWidget* box) {
                 if (auto* d = qobject_cast<QFileDialog*>(box)) {
                     d->selectFile(QString::fromStdString(HostOf("C:\\Temp") + "/made.iso"));
                     QTimer::singleShot(0, d, [d] { QMetaObject::invokeMethod(d, "accept"); });
                     return false;
                 }
                 // The image is made once the dialog's timer fires, on the test's clock.
                 auto* f = dynamic_cast<TFormMakeImage*>(box);
                 if (f && !f->ButtonOk->Enabled()) QTimer::singleShot(0, f, [this] { t_.Advance(100); });
                 return f && f->ButtonOk->Enabled();
             }},
        // The window hides while the disc manager shows itself, and waits for it.
        {.kind = "disc manager shown",
         .open =
             [&] {
                 main_->UpdateControls(true);
                 main_->MenuFile->Click();
                 main_->MenuFileHalverd->Click();
             },
         .ready = [](QWidget* box) { return !box && GetOstrelRunStatus() == RUNSTATUS_HIDDEN; },
         .prepare =
             [&] {
                 mirel_ = std::make_unique<TFormDummy>(nullptr, LangText(26));
                 CreateKey(22);
                 ASSERT_TRUE(SetMirelRunStatus(RUNSTATUS_ACTIVE));
             }},
        {.kind = "write in progress",
         .open = [&] { operation(main_->MenuWriteDisc); },
         .ready = writeHeld,
         .after = stopTaken,
         .ejected = true},
        {.kind = "write in progress, ended by a signal",
         .open = [&] { operation(main_->MenuWriteDisc); },
         .ready = writeHeld,
         .after = stopTaken,
         .signal = true,
         .ejected = true},
        {.kind = "copy in progress",
         .open = [&] { operation(main_->MenuWriteDisc); },
         .ready = copyHeld,
         .after = stopTaken,
         .prepare = [&] { CopyProject(); }},
    };
    bool loaded = false;
    for (const EndRow& row : rows) {
        SCOPED_TRACE(row.kind);
        if (!main_) {
            Start();
        }
        // A disc the last row left in the recorder serves the next one.
        if (loaded) {
            ShowDisc();
        } else {
            InsertBlank(std::string("Disc ") + row.kind);
        }
        ASSERT_TRUE(Add("C:\\Src\\Big"));
        ProjectModified = false;
        if (row.prepare) {
            row.prepare();
        }
        const std::string disc = disc_;
        cancel = nullptr;
        EndWhileWaiting(row, [&] { main_->HandleSuiteMessage(platform::WM_QUERYENDSESSION, 0, 0); }).Run(t_);
        ASSERT_TRUE(Application->Terminated());
        const bool copy = UnitCopy != nullptr;
        End();
        mirel_.reset();
        const std::string line = DriveLine(0);
        loaded = line.find(" loaded ") != std::string::npos;
        if (!row.ejected) {
            EXPECT_NE(line.find(" loaded " + disc), std::string::npos) << line;
        } else {
            EXPECT_FALSE(loaded) << line;
        }
        if (row.after) {
            // Stopped part-way, as Cancel stops it: past the gate the disc does not hold
            // what the command would have written there, the project's file or the copy's
            // source (a session written at once is padded to its end).
            const std::string whole = copy ? Block(source_, kHeldBlocks) : std::string(2048, 'e');
            ASSERT_EQ(whole.size(), 2048u);
            EXPECT_NE(Block(disc, kHeldBlocks), whole) << "the write went on after the end";
        }
        if (!source_.empty()) {
            const std::string source = DriveLine(1);
            EXPECT_NE(source.find(" loaded " + source_), std::string::npos) << source;
        }
    }
}

} // namespace
