// The write dialog against the adapter daemon's virtual recorder: a data project
// written (tested first, or on the fly), read back through the SCSI layer and taken
// by xorriso and isoinfo; verify finding a block changed behind the recorder's back;
// a project too large refused before anything is written; a source changed after the
// data were planned named in the failure; a write cancelled part-way ending cleanly.
#include "common/langtext.h"
#include "common/modes.h"
#include "common/regvalues.h"
#include "common/runstatus.h"
#include "forms/keeper_drive.h"
#include "forms/reportdialog.h"
#include "ostrel/formdataitem.h"
#include "ostrel/formrename.h"
#include "ostrel/formwritedisc.h"
#include "ostrel/startup.h"
#include "platform/scsi_wire.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "writedisc_fixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using halverd::test::HostOf;
using halverd::test::ReadFile;
using halverd::test::WriteDisc;
using halverd::test::WriteFile;

// The adapter's socket behind a gate, so that a test holds the recorder's WRITE
// commands part-way through a track.
using HeldWriteDisc = halverd::test::Gated<WriteDisc>;

const std::string kLong = std::string(66, 'L') + "1.txt";
const std::string kLong2 = std::string(66, 'L') + "2.txt";

TEST_F(WriteDisc, ATestedProjectIsWrittenVerifiedAndReadByOtherSystems)
{
    InsertBlank("First");
    File("Tree\\top.txt", "top\n");
    File("Tree\\Nested\\Deeper\\deep.bin", std::string(300000, 'd'));
    File("Tree\\日本語のフォルダ\\ファイル.txt", "nihongo\n");
    File("Tree\\Café\\résumé.txt", "accents\n");
    File("Tree\\Long\\" + kLong, "first long\n");
    File("Tree\\Long\\" + kLong2, "second long\n");
    t_.AnswerBox(vcl::IDOK);   // some names change for the disc
    ASSERT_TRUE(Add("C:\\Src\\Tree"));
    PreTestMode = 1;
    // The two long names are cut to the same Joliet name; the second gets a number.
    std::vector<std::string> proposals;
    for (int i = 0; i < 2; ++i)
        t_.OnModal<TFormRename>([&](TFormRename& f) {
            proposals.push_back(f.Proposal);
            f.ButtonOkClick(nullptr);
        });
    t_.OnModal<TFormReport>([](TFormReport& f) { f.ButtonOk->Click(); });   // write after the test
    // The write dialog's names check shows over the dialog, not behind it; the figure
    // beside the bar says the bar's percent through every step.
    bool checkSeen = false;
    std::vector<std::string> apart;
    ASSERT_TRUE(Write([&](TFormWriteDisc& f) {
        const std::string gauge = f.LabelGauge->Caption();
        if (gauge.rfind("#157 ", 0) == 0 && gauge != "#157 " + std::to_string(f.ProgressBar->Position()))
            apart.push_back(f.LabelTitle->Caption() + ": " + gauge + " beside " +
                            std::to_string(f.ProgressBar->Position()));
        TFormDataItem* check = UnitData->DataItem.get();
        if (check && check->isVisible()) {
            checkSeen = true;
            EXPECT_EQ(check->parentWidget(), &f);
        }
        return false;
    }));
    EXPECT_TRUE(checkSeen);
    EXPECT_TRUE(apart.empty()) << apart.front();
    EXPECT_EQ(UnitData->DataItem->parentWidget(), main_.get()) << "back with the main window after the check";
    ASSERT_EQ(proposals.size(), 2u);
    EXPECT_EQ(proposals[0], std::string(60, 'L') + ".txt");
    EXPECT_EQ(proposals[1], std::string(58, 'L') + "~0.txt") << "64 characters with the number";

    const std::string image = ReadBack("first");
    const std::string joliet = Listing(image, true);
    EXPECT_NE(joliet.find("/Tree/日本語のフォルダ/ファイル.txt"), std::string::npos) << joliet;
    EXPECT_NE(joliet.find("/Tree/Long/" + proposals[1]), std::string::npos) << joliet;
    ExpectFiles(image, {{"Tree\\top.txt", "/Tree/top.txt"},
                        {"Tree\\Nested\\Deeper\\deep.bin", "/Tree/Nested/Deeper/deep.bin"},
                        {"Tree\\日本語のフォルダ\\ファイル.txt", "/Tree/日本語のフォルダ/ファイル.txt"},
                        {"Tree\\Café\\résumé.txt", "/Tree/Café/résumé.txt"},
                        {"Tree\\Long\\" + kLong, "/Tree/Long/" + proposals[0]},
                        {"Tree\\Long\\" + kLong2, "/Tree/Long/" + proposals[1]}});
    std::string iso;
    EXPECT_EQ(Shell("isoinfo -l -i " + Quote(image), &iso), 0);
    EXPECT_NE(iso.find(" TOP.TXT"), std::string::npos) << iso;
    EXPECT_NE(iso.find(" DEEP.BIN"), std::string::npos) << iso;
    std::string descriptor;
    EXPECT_EQ(Shell("isoinfo -d -J -i " + Quote(image), &descriptor), 0);
    EXPECT_NE(descriptor.find("HALVERDTEST"), std::string::npos) << descriptor;
}

TEST_F(WriteDisc, OnTheFlyTheSourcesGoStraightToTheDisc)
{
    InsertBlank("OnTheFly");
    File("One\\a.txt", "on the fly\n");
    File("One\\big.bin", std::string(200000, 'b'));
    ASSERT_TRUE(Add("C:\\Src\\One"));
    OnTheFlyMode = 1;
    // The recorder is kept from spinning down while the dialog writes.
    ASSERT_EQ(recorder_->SavedInactivity, -1);
    int whileWriting = -1;
    ASSERT_TRUE(Write(
        [&](TFormWriteDisc&) {
            whileWriting = recorder_->SavedInactivity;
            return true;
        },
        true));
    EXPECT_NE(whileWriting, -1);
    const std::string image = ReadBack("onthefly");
    ExpectFiles(image, {{"One\\a.txt", "/One/a.txt"}, {"One\\big.bin", "/One/big.bin"}});
}

TEST_F(WriteDisc, ASecondSessionCarriesTheFirstSessionsFilesForward)
{
    InsertBlank("Sessions");
    File("First\\one.txt", "first session\n");
    ASSERT_TRUE(Add("C:\\Src\\First"));
    ASSERT_TRUE(Write());

    // The written disc comes back: the project goes onto its last session.
    Remount();
    main_->BlankDisc = recorder_->IsBlankDisc();
    ASSERT_FALSE(main_->BlankDisc);
    UnitData->Clear();
    UnitData->NewDisc();
    EXPECT_NE(UnitData->IsInSession("First"), nullptr);
    File("Second\\two.txt", "second session\n");
    ASSERT_TRUE(Add("C:\\Src\\Second"));
    ASSERT_TRUE(Write());

    const std::string image = ReadBack("sessions");
    EXPECT_EQ(recorder_->GetSessionCount(), 2);
    EXPECT_EQ(recorder_->GetTrackCount(), 2);
    EXPECT_GT(lastStart_, 0);
    ExpectFiles(image, {{"First\\one.txt", "/First/one.txt"}, {"Second\\two.txt", "/Second/two.txt"}});
    // The ISO tree of the last session, by isoinfo from the session's start.
    std::string iso;
    EXPECT_EQ(Shell("isoinfo -f -T " + std::to_string(lastStart_) + " -i " + Quote(image), &iso), 0) << iso;
    EXPECT_NE(iso.find("/FIRST/ONE.TXT"), std::string::npos) << iso;
    EXPECT_NE(iso.find("/SECOND/TWO.TXT"), std::string::npos) << iso;
}

// The main window's write command opens the write dialog only for a disc that takes
// the project; the menu item, the pop-up's and the tool bar's button are one command.
TEST_F(WriteDisc, TheMainWindowsWriteCommandWritesAnAcceptedDisc)
{
    InsertBlank("FromMenu");
    File("Menu\\m.txt", "from the menu\n");
    ASSERT_TRUE(Add("C:\\Src\\Menu"));
    UnitData->UpdateMenus(true);
    main_->UpdateEditMenus(true);
    ASSERT_TRUE(main_->MenuWriteDisc->Enabled());
    DiscAccepted = false;
    t_.AnswerBox(vcl::IDOK);
    main_->SpdBtnWrite->Click();
    EXPECT_EQ(t_.Boxes().back().text, "#1325");
    EXPECT_TRUE(t_.ModalForms().empty() || t_.ModalForms().back() != "TFormWriteDisc");

    DiscAccepted = true;
    bool success = false;
    int barTop = -1, finishedBarTop = -2;
    bool finishIcon = false;
    t_.OnModal<TFormWriteDisc>([&](TFormWriteDisc& f) {
        QCoreApplication::sendPostedEvents();
        barTop = f.ProgressBar->mapTo(&f, QPoint(0, 0)).y();
        f.ButtonOkClick(nullptr);
        success = f.Success;
        QCoreApplication::sendPostedEvents();
        finishedBarTop = f.ProgressBar->mapTo(&f, QPoint(0, 0)).y();
        finishIcon = f.ImageFinish->isVisible() && !f.ImageFinish->Empty() && f.LabelFinish->isVisible();
        f.ButtonOk->Click();
    });
    main_->MenuWriteDisc->Click();
    EXPECT_TRUE(success);
    EXPECT_TRUE(finishIcon) << "the finished state shows the information icon";
    EXPECT_EQ(finishedBarTop, barTop) << "the progress bar keeps its place when the write ends";
    EXPECT_TRUE(main_->SpdBtnWrite->Enabled()) << "the button comes back after the write";
    ExpectFiles(ReadBack("frommenu"), {{"Menu\\m.txt", "/Menu/m.txt"}});
}

// File > Select image: the chosen image is the data track itself, written from block 0
// and verified against the image; the disc reads back as the image, padded to the
// smallest track.
TEST_F(WriteDisc, AnImageFileProjectIsWrittenAsTheTrack)
{
    InsertBlank("ImageFile");
    const std::string tree = HostOf("C:\\Src\\ImageTree");
    std::filesystem::create_directories(tree + "/Inner");
    WriteFile(tree + "/Inner/data.bin", std::string(700000, 'x'));
    WriteFile(tree + "/top.txt", "made by another program\n");
    const std::string iso = HostOf("C:\\Src") + "/other.iso";
    std::string out;
    ASSERT_EQ(Shell("xorriso -outdev " + Quote(iso) + " -volid OTHERTOOL -map " + Quote(tree) + " / 2>&1", &out), 0)
        << out;
    ASSERT_EQ(std::filesystem::file_size(iso) % 2048, 0u);
    t_.AnswerFile("C:\\Src\\other.iso");
    main_->MenuFileSelectImageClick(main_->MenuFileSelectImage);
    ASSERT_TRUE(UnitData->TrackImageMode);
    VerifyMode = 1;
    // The line under the headline follows the verification as its gauge moves.
    std::vector<std::string> linesVerifying;
    ASSERT_TRUE(Write([&](TFormWriteDisc& f) {
        QObject::connect(f.ProgressBar, &QProgressBar::valueChanged, [&f, &linesVerifying](int value) {
            if (value > 0 && f.LabelTitle->Caption() == "#580")
                linesVerifying.push_back(f.LabelItem->Caption());
        });
        return true;
    }));
    ASSERT_FALSE(linesVerifying.empty());
    for (const std::string& line : linesVerifying)
        EXPECT_EQ(line.rfind("Comparing data (Sector ", 0), 0u) << line;

    const std::string image = ReadBack("imagefile");
    const std::string written = ReadFile(iso);
    const std::string back = ReadFile(image);
    EXPECT_EQ(recorder_->GetTrackStart(1), 0);
    ASSERT_GE(back.size(), written.size());
    EXPECT_TRUE(back.compare(0, written.size(), written) == 0) << "the track holds the image itself";
    if (written.size() < 1228800) {
        EXPECT_GE(back.size(), 600u * 2048) << "padded to 600 blocks";
        EXPECT_EQ(back.find_first_not_of('\0', written.size()), std::string::npos) << "the padding is zeros";
    }
    std::string listing;
    EXPECT_EQ(Shell("xorriso -indev " + Quote(image) + " -find / -type f 2>/dev/null", &listing), 0) << listing;
    EXPECT_NE(listing.find("/Inner/data.bin"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("other.iso"), std::string::npos) << "not wrapped as a file in a new image";
}

// The disc icon loaders read a written disc's root icon file through the recorder's
// drive object, with the disc's own file system.
TEST_F(WriteDisc, TheDiscsRootIconIsReadThroughTheDriveObject)
{
    InsertBlank("Icon");
    const std::string icon = File("Icons\\DISC.ICO", std::string(5000, 'i') + "end");
    File("Icons\\readme.txt", "read me\n");
    ASSERT_TRUE(Add("C:\\Src\\Icons\\readme.txt"));
    ASSERT_TRUE(Add(icon));
    ASSERT_TRUE(Write());
    Remount();
    RVKeeperDrive* view = KeeperDriveOf(recorder_);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view, KeeperDriveOf(recorder_)) << "one view per drive";
    EXPECT_EQ(int(view->DriveLetter()), recorder_->Letter());
    std::string bytes;
    ASSERT_TRUE(view->ReadRootIconFile(bytes, 4096));
    EXPECT_EQ(bytes, std::string(4096, 'i')) << "at most the asked bytes, from the file's start";
    ASSERT_TRUE(ExtractDiscIcon("C:\\out.ico", view));
    EXPECT_EQ(ReadFile(HostOf("C:\\out.ico")), std::string(4096, 'i'));
    EXPECT_EQ(KeeperDriveOf(nullptr), nullptr);
}

TEST_F(WriteDisc, VerifyFindsABlockChangedBehindTheRecordersBack)
{
    InsertBlank("Changed");
    File("V\\data.bin", std::string(400000, 'v'));
    ASSERT_TRUE(Add("C:\\Src\\V"));
    bool changed = false;
    t_.AnswerBox(vcl::IDOK);   // the verify error
    const bool ok = Write([&](TFormWriteDisc& f) {
        if (f.LabelItem->Caption() != "#1133") return false;   // written, waiting for the verify
        // The written data in the disc folder: flip a byte well inside the data file.
        for (const auto& e : std::filesystem::directory_iterator(disc_))
            if (e.is_regular_file() && e.file_size() > 300000) {
                std::fstream data(e.path(), std::ios::in | std::ios::out | std::ios::binary);
                data.seekp(std::streamoff(e.file_size() / 2));
                data.put('X');
                changed = true;
            }
        return true;
    });
    EXPECT_TRUE(changed);
    EXPECT_FALSE(ok);
    ASSERT_FALSE(t_.Boxes().empty());
    EXPECT_EQ(std::atoi(t_.Boxes().back().text.c_str() + 1), 1074) << t_.Boxes().back().text;
}

TEST_F(WriteDisc, AProjectLargerThanTheDiscIsRefusedBeforeAnythingIsWritten)
{
    InsertBlank("Small", 1000);
    File("Big\\big.bin", std::string(3 * 1024 * 1024, 'x'));
    ASSERT_TRUE(Add("C:\\Src\\Big"));
    t_.AnswerBox(vcl::IDOK);
    EXPECT_FALSE(UnitData->WriteDisc());
    EXPECT_EQ(t_.Boxes().back().text, "#1124");
    EXPECT_TRUE(t_.ModalForms().empty() || t_.ModalForms().back() != "TFormWriteDisc");
    recorder_->InvalidateCache();
    EXPECT_TRUE(recorder_->IsBlankDisc());
}

TEST_F(WriteDisc, ASourceChangedAfterPlanningFailsTheWriteNamingIt)
{
    InsertBlank("Moving");
    File("M\\first.bin", std::string(100000, '1'));
    const std::string moving = File("M\\moving.bin", std::string(100000, 'm'));
    ASSERT_TRUE(Add("C:\\Src\\M"));
    OnTheFlyMode = 1;
    PreTestMode = 1;
    // While the user is asked after the test, the file grows.
    t_.OnModal<TFormReport>([&](TFormReport& f) {
        WriteFile(HostOf(moving), std::string(150000, 'm'));
        f.ButtonOk->Click();
    });
    t_.AnswerBox(vcl::IDOK);   // the write's failure
    EXPECT_FALSE(Write());
    const std::string text = t_.Boxes().back().text;
    EXPECT_NE(text.find("moving.bin"), std::string::npos) << text;
}

// Cancel is pressed while the track is being written: the recorder's fifth WRITE
// waits at the gate until the cancel has reached the write thread, so the track is
// cut short however fast the machine writes.
TEST_F(HeldWriteDisc, AWriteCancelledPartWayEndsCleanly)
{
    InsertBlank("Cancelled");
    File("Big\\big.bin", std::string(8 * 1024 * 1024, 'c'));
    ASSERT_TRUE(Add("C:\\Src\\Big"));
    const std::size_t boxes = t_.Boxes().size();
    std::string title;
    bool success = true;
    t_.OnModal<TFormWriteDisc>([&](TFormWriteDisc& f) {
        auto alive = std::make_shared<bool>(true);
        relay_->Arm(4);
        AtPump([&f, alive, this] {
            if (!*alive) return true;
            if (!f.CancelRequested && f.ButtonCancel->Enabled()) {
                if (relay_->Holding()) f.ButtonCancelClick(nullptr);
                return false;
            }
            if (f.ButtonCancel->Enabled()) return false;   // the write has not taken it yet
            relay_->Open();
            return true;
        });
        f.ButtonOkClick(nullptr);
        *alive = false;
        relay_->Open();
        title = f.LabelTitle->Caption();
        success = f.Success;
        f.ButtonOk->Click();
    });
    EXPECT_FALSE(UnitData->WriteDisc());
    EXPECT_FALSE(success);
    EXPECT_EQ(title, "#1149") << "the dialog says the write was cancelled";
    EXPECT_EQ(t_.Boxes().size(), boxes) << "a cancel is no failure to report";
    // The cut disc is ejected; put back, the recorder takes the project on the room left.
    recorder_->InvalidateCache();
    EXPECT_FALSE(recorder_->IsReady(0));
    Remount();
    EXPECT_GT(recorder_->GetFreeBlocks(), 0);
}

// A file of the project deleted once the write has begun (here while the user is
// asked after the test pass, before the real write reads it on the fly) fails the
// write with the file named; the dialog never says the disc was written.
TEST_F(WriteDisc, ASourceGoneDuringTheWriteFailsItNamingTheFile)
{
    InsertBlank("Gone");
    File("G\\kept.txt", "kept\n");
    const std::string gone = File("G\\gone.bin", std::string(300000, 'g'));
    ASSERT_TRUE(Add("C:\\Src\\G"));
    OnTheFlyMode = 1;
    PreTestMode = 1;
    VerifyMode = 0;
    // While the user is asked after the test, the file goes.
    t_.OnModal<TFormReport>([&](TFormReport& f) {
        std::filesystem::remove(HostOf(gone));
        f.ButtonOk->Click();
    });
    t_.AnswerBox(vcl::IDOK);   // the failure
    bool success = true;
    std::string title, finish;
    t_.OnModal<TFormWriteDisc>([&](TFormWriteDisc& f) {
        f.ButtonOkClick(nullptr);
        success = f.Success;
        title = f.LabelTitle->Caption();
        finish = f.LabelFinish->isVisibleTo(&f) ? f.LabelFinish->Caption() : "";
        f.ButtonOk->Click();
    });
    EXPECT_FALSE(UnitData->WriteDisc());
    EXPECT_FALSE(success);
    EXPECT_NE(title, "#1146") << "never the title of a disc written";
    EXPECT_NE(finish, "#1118") << "never the note of a disc written";
    const std::string text = t_.Boxes().back().text;
    EXPECT_NE(text.find("gone.bin"), std::string::npos) << BoxTexts();
}

// A real write of a blank disc in the virtual recorder that fails, not only one that
// is cancelled, asks the disc manager in custom mode to eject and delete that disc;
// outside custom mode the disc is only ejected.
TEST_F(HeldWriteDisc, AFailedWriteOfABlankVirtualDiscIsGivenBackToTheManager)
{
    File("F\\f.bin", std::string(2 * 1024 * 1024, 'f'));
    ASSERT_TRUE(Add("C:\\Src\\F"));
    const unsigned number = recorder_->Inquiry[44];
    const bool custom = CustomMode;
    struct Case {
        bool custom, requested;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.custom ? "custom mode" : "standard mode");
        InsertBlank(std::string("Failed") + (c.custom ? "Custom" : "Standard"));
        ASSERT_TRUE(main_->BlankDisc);
        ASSERT_TRUE(common::WriteRegString(platform::HKEY_CURRENT_USER, LangText(22), "RunStatus", ""));
        ASSERT_TRUE(common::WriteRegDwordExisting(platform::HKEY_CURRENT_USER, LangText(22), "RunStatus", RUNSTATUS_ACTIVE));
        CustomMode = c.custom;
        PreTestMode = 0;
        VerifyMode = 0;
        // The recorder fails the track's fifth WRITE with a medium error.
        relay_->FailWrite(4, 0x030C00);
        const std::size_t boxes = t_.Boxes().size();
        t_.AnswerBox(vcl::IDOK);   // the write's failure
        EXPECT_FALSE(Write());
        CustomMode = custom;
        EXPECT_EQ(relay_->Failed(), c.custom ? 1 : 2);
        EXPECT_EQ(t_.Boxes().size(), boxes + 1) << BoxTexts();
        EXPECT_EQ(GetMirelRunStatus(), c.requested ? (RUNSTATUS_REQ_RELOADDISC | number << 16) : RUNSTATUS_ACTIVE);
        recorder_->InvalidateCache();
        EXPECT_EQ(recorder_->IsReady(0), c.requested) << "ejected here, or left for the manager to take out";
    }
}

// An underrun in the test pass: accepting the lower speed tests again at that speed,
// and the disc is then written.
TEST_F(HeldWriteDisc, AcceptingALowerSpeedAfterAnUnderrunRepeatsTheTest)
{
    InsertBlank("Slower");
    File("S\\s.bin", std::string(1024 * 1024, 's'));
    ASSERT_TRUE(Add("C:\\Src\\S"));
    const int top = recorder_->GetWriteSpeed() / 176;
    ASSERT_GT(top, 1);
    PreTestMode = 1;
    VerifyMode = 0;
    OnTheFlyMode = 0;
    RecordingPauseMode = 0;
    WriteSpeedTimes = top + 3;
    // The test's third WRITE finds the recorder's buffer run dry.
    relay_->FailWrite(2, 0x030C09);
    std::vector<std::string> notes;
    t_.OnModal<TFormReport>([&](TFormReport& f) {
        notes.push_back(f.LabelNote->Caption());
        EXPECT_EQ(f.LabelPrompt->Caption(), "#575");
        recorder_->InvalidateCache();
        EXPECT_TRUE(recorder_->IsBlankDisc()) << "the test wrote nothing";
        f.ButtonOk->Click();
    });
    t_.OnModal<TFormReport>([&](TFormReport& f) {
        notes.push_back(f.LabelNote->Caption());
        EXPECT_EQ(f.LabelPrompt->Caption(), "#573");
        f.ButtonOk->Click();
    });
    t_.AnswerBox(vcl::IDOK);   // the underrun, as the write thread reports it
    EXPECT_TRUE(Write()) << BoxTexts();
    EXPECT_EQ(relay_->Failed(), 1);
    EXPECT_EQ(notes, (std::vector<std::string>{"#610 " + std::to_string(top + 3), "#608 " + std::to_string(top)}))
        << "the second test ran at the lower speed, and passed";
    EXPECT_EQ(WriteSpeedTimes, top);
    EXPECT_EQ(std::count(t_.ModalForms().begin(), t_.ModalForms().end(), "TFormReport"), 2);
    ExpectFiles(ReadBack("slower"), {{"S\\s.bin", "/S/s.bin"}});
}

// A source file removed while the disc is verified against an image made on the fly
// is named in the failure, not the image's temporary file.
TEST_F(WriteDisc, ASourceGoneDuringVerificationIsNamed)
{
    InsertBlank("GoneVerify");
    File("V\\kept.txt", "kept\n");
    const std::string gone = File("V\\gone.bin", std::string(300000, 'v'));
    ASSERT_TRUE(Add("C:\\Src\\V"));
    OnTheFlyMode = 1;
    PreTestMode = 0;
    VerifyMode = 1;
    TFormWriteDisc* form = nullptr;
    std::string headline;
    // The verification's failure, under the dialog's headline.
    t_.AnswerBoxAfter(vcl::IDOK, [&] { headline = form ? form->LabelTitle->Caption() : ""; });
    EXPECT_FALSE(Write([&](TFormWriteDisc& f) {
        form = &f;
        // Written, and waiting for the disc before the verification.
        if (f.LabelItem->Caption() != "#1133") return false;
        std::filesystem::remove(HostOf(gone));
        return true;
    }));
    EXPECT_EQ(headline, "#588") << "a source that could not be read, not a disc that differs";
    ASSERT_FALSE(t_.Boxes().empty());
    const std::string text = t_.Boxes().back().text;
    EXPECT_EQ(text.rfind("#1073 ", 0), 0u) << text;
    EXPECT_NE(text.find("gone.bin"), std::string::npos) << text;
    EXPECT_EQ(text.find(".TMP"), std::string::npos) << text;
}

} // namespace

// Before OK is pressed, the dialog is left with Escape or its Cancel button, as a user
// does it on the shown dialog in the program's own modal loop: nothing is written.
TEST_F(WriteDisc, EscapeOrCancelBeforeOkLeavesTheDialogWithNothingWritten)
{
    InsertBlank("Untouched");
    File("A\\a.txt", "alpha");
    ASSERT_TRUE(Add("C:\\Src\\A"));
    for (bool escape : {true, false}) {
        vcl::SetModalRunner(nullptr);
        bool pressed = false;
        QTimer press;   // once the dialog shows, a key or a click on it
        QObject::connect(&press, &QTimer::timeout, [&] {
            auto* form = dynamic_cast<TFormWriteDisc*>(QApplication::activeModalWidget());
            if (!form || !form->isVisible() || pressed)
                return;
            EXPECT_TRUE(form->ButtonCancel->isEnabled());
            pressed = true;
            if (escape)
                QTest::keyClick(form, Qt::Key_Escape);
            else
                QTest::mouseClick(form->ButtonCancel, Qt::LeftButton);
        });
        press.start(20);
        // Should the press be lost, the dialog is closed here and the test fails.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            ADD_FAILURE() << (escape ? "Escape" : "Cancel") << " left the write dialog open";
            if (auto* form = dynamic_cast<TFormWriteDisc*>(QApplication::activeModalWidget()))
                form->SetModalResult(vcl::mrCancel);
        });
        guard.start(10000);
        EXPECT_FALSE(UnitData->WriteDisc());
        vcl::SetModalRunner(&t_);
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(main_->isEnabled());
        recorder_->InvalidateCache();
        EXPECT_TRUE(recorder_->IsBlankDisc());
    }
}
