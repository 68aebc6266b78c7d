// The copy's test pass on the adapter daemon's recorder: a test write of the whole
// copy that leaves the blank disc as it was, its report with the question of the
// recording pause mode, then the real pass; a later disc of the same copy goes
// without the test.
#include "copy_fixture.h"
#include "forms/reportdialog.h"
#include "common/projectsettings.h"
#include "ostrel/formconfig.h"
#include "ostrel/formcopyrecord.h"
#include "ostrel/unitcopy.h"

#include <filesystem>
#include <map>

namespace {

using halverd::test::CloneCdImage;
using halverd::test::CloneCdTrack;
using halverd::test::CopyControllerTest;

class CopyPass : public CopyControllerTest {
protected:
    // Every file of the disc folder with its bytes.
    std::map<std::string, std::string> Folder() const
    {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(disc_))
            if (e.is_regular_file()) files[e.path().filename().string()] = halverd::test::ReadFile(e.path().string());
        return files;
    }
    void MountMixed(const std::string& name)
    {
        CloneCdImage image;
        image.tracks = {CloneCdTrack{1, Data(400, 4), 0, ""}, CloneCdTrack{0, Tone(200, 4), 150, ""}};
        MountSource(CloneCdDisc(name, image));
    }
};

// The test report as each recording pause mode has it, and what follows each
// answer: the copy written, or the blank disc left as it was.
TEST_F(CopyPass, TheTestPassIsReportedAndTheCopyFollowsTheAnswer)
{
    struct Case {
        const char* name;
        bool onTheFly;
        int pauseMode;
        int answer;          // vcl::mrOk, mrCancel, or mrNone: the report answers by itself
        bool report, written;
    } cases[] = {
        {"AskYes", true, 0, vcl::mrOk, true, true},
        {"AskNo", true, 0, vcl::mrCancel, true, false},
        {"Countdown", false, 1, vcl::mrNone, true, true},
        {"GoOn", false, 2, vcl::mrOk, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MountMixed(std::string("Pass") + c.name);
        ReadSource();
        InsertBlank(std::string(c.name) + "-copy");
        PreTestMode = 1;
        RecordingPauseMode = c.pauseMode;
        VerifyMode = 1;
        if (c.onTheFly)
            OnTheFlyMode = 1;
        else
            MakeImages();
        ASSERT_FALSE(UnitCopy->PreTestDone);
        const auto blank = Folder();
        bool reported = false;
        if (c.report)
            t_.OnModal<TFormReport>([&](TFormReport& f) {
                reported = true;
                EXPECT_EQ(f.LabelTitle->Caption(), "#568");
                // The virtual recorder's note of a passed test, on the fly or from images.
                EXPECT_EQ(f.LabelNote->Caption(), (c.onTheFly ? "#606 " : "#608 ") + std::to_string(WriteSpeedTimes));
                EXPECT_EQ(f.LabelPrompt->Caption(), c.pauseMode == 0 ? "#573" : "#574");
                EXPECT_TRUE(f.ImageQuestion->isVisible());
                EXPECT_EQ(f.ProgressBar->isVisible(), c.pauseMode == 1);
                // The test wrote nothing to the disc.
                EXPECT_TRUE(Folder() == blank);
                EXPECT_TRUE(t_.Grab(&f, GrabPath("CopyTestReport-" + std::string(c.name))));
                AnswerReport(f, c.answer);
            });
        std::string title;
        bool firstTitle = false;
        UnitCopy->DefaultsApplied = false;
        bool success = false;
        t_.OnModal<TFormCopyRecord>([&](TFormCopyRecord& f) {
            firstTitle = f.LabelTitle->Caption() == "#822";
            f.ButtonOkClick(nullptr);
            success = f.Success;
            title = f.LabelTitle->Caption();
            if (f.ModalResult() == vcl::mrNone) f.ButtonCancel->Click();
        });
        EXPECT_EQ(UnitCopy->WriteDisc(), c.written);
        EXPECT_TRUE(firstTitle);
        EXPECT_EQ(reported, c.report);
        EXPECT_EQ(success, c.written);
        EXPECT_EQ(UnitCopy->PreTestDone, c.written);
        EXPECT_TRUE(t_.Boxes().empty()) << t_.Boxes().front().text;
        if (c.written) {
            ExpectCopyOfSource();
        } else {
            EXPECT_EQ(title, "#830");   // the test passed; nothing was written
            Remount();
            EXPECT_TRUE(recorder_->IsBlankDisc());
            EXPECT_TRUE(Folder() == blank);
        }
        UnitCopy->DeleteImages();
        Ctl("eject 0");
    }
}

// After a copy whose test passed, the next blank disc of the same copy is written
// without a test, and says so before OK.
TEST_F(CopyPass, ALaterDiscOfTheSameCopyIsNotTestedAgain)
{
    MountMixed("PassTwice");
    ReadSource();
    InsertBlank("Twice-1");
    PreTestMode = 1;
    RecordingPauseMode = 2;
    MakeImages();
    ASSERT_TRUE(WriteCopy("Twice-1"));
    ASSERT_TRUE(UnitCopy->PreTestDone);
    InsertBlank("Twice-2");
    std::string before;
    t_.OnModal<TFormCopyRecord>([&](TFormCopyRecord& f) {
        before = f.LabelTitle->Caption();
        f.ButtonOkClick(nullptr);
        EXPECT_TRUE(f.Success);
        f.ButtonCancel->Click();
    });
    EXPECT_TRUE(UnitCopy->WriteDisc());
    EXPECT_EQ(before, "#820");   // from the images, no test first
    EXPECT_EQ(UnitCopy->CopiesMade, 2);
    ExpectCopyOfSource();

    // File > New with the images in hand asks before they go; Cancel keeps the copy.
    ASSERT_TRUE(UnitCopy->ImagesPresent);
    t_.AnswerBox(vcl::IDCANCEL);
    main_->MenuFileNewClick(main_->MenuFileNew);
    ASSERT_FALSE(t_.Boxes().empty());
    EXPECT_EQ(t_.Boxes().back().text, "#1323");
    EXPECT_EQ(ProjectMode, KIND_COPY);
    EXPECT_TRUE(UnitCopy->ImagesPresent);
}

// A two-session copy, written track at once, tested session by session before it
// is written whole.
TEST_F(CopyPass, ATwoSessionCopyIsTestedThenWritten)
{
    MountSource(TwoSessionDisc("PassSessions"));
    ReadSource();
    InsertBlank("Sessions-copy");
    PreTestMode = 1;
    RecordingPauseMode = 2;
    VerifyMode = 1;
    OnTheFlyMode = 1;
    EXPECT_EQ(WriteType, 0);
    EXPECT_TRUE(WriteCopy("PassSessions"));
    EXPECT_TRUE(t_.Boxes().empty()) << t_.Boxes().front().text;
    ExpectCopyOfSource();
}

// After a buffer underrun in the test, a recorder that can write more slowly is
// offered a slower test, its speed lowered step by step to one it takes; at its
// slowest speed the copy ends with a note. The virtual recorder never runs out of
// data, so the test loop's handling of an underrun is driven here by itself.
TEST_F(CopyPass, AnUnderrunInTheTestOffersASlowerTestOrEndsTheCopy)
{
    MountMixed("PassUnderrun");
    ReadSource();
    InsertBlank("Underrun-copy");
    TFormCopyRecord form;
    const int top = recorder_->GetWriteSpeed() / 176;
    ASSERT_GT(top, 1);
    struct Case {
        const char* name;
        int speed;
        bool onTheFly;
        bool yes;
        bool again;
        int note, speedAfter;
    } cases[] = {
        {"Slower", top + 3, true, true, true, 609, top},
        {"NotSlower", top + 3, false, false, false, 610, top + 3},
        {"Slowest", top, true, true, false, 611, top},
        {"SlowestImages", top, false, true, false, 612, top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSpeedTimes = c.speed;
        OnTheFlyMode = c.onTheFly ? 1 : 0;
        const bool question = c.note == 609 || c.note == 610;
        t_.OnModal<TFormReport>([&](TFormReport& f) {
            EXPECT_EQ(f.LabelTitle->Caption(), "#568");
            EXPECT_EQ(f.LabelNote->Caption(), "#" + std::to_string(c.note) + " " + std::to_string(c.speed));
            EXPECT_EQ(f.ImageQuestion->isVisible(), question);
            EXPECT_EQ(f.ImageInformation->isVisible(), !question);
            EXPECT_EQ(f.ButtonCancel->Enabled(), question);
            if (question) {
                EXPECT_EQ(f.LabelPrompt->Caption(), "#575");
            }
            EXPECT_TRUE(t_.Grab(&f, GrabPath("CopyUnderrun-" + std::string(c.name))));
            if (c.yes)
                f.ButtonOk->Click();
            else
                f.ButtonCancel->Click();
        });
        EXPECT_EQ(form.SlowerAfterUnderrun(), c.again);
        EXPECT_EQ(WriteSpeedTimes, c.speedAfter);
        EXPECT_EQ(OnTheFlyMode, c.onTheFly ? 1 : 0);   // kept outside the settings dialog
    }
    EXPECT_EQ(recorder_->GetWriteSpeed() / 176, top);
}

// The write settings dialog's speed test runs the copy's test pass alone: reported
// as information, the disc left blank. There an underrun at the recorder's slowest
// speed also turns on-the-fly off, and a slower test is offered with its own prompt.
TEST_F(CopyPass, TheSettingsDialogsSpeedTestOnlyTests)
{
    MountMixed("PassSettings");
    ReadSource();
    InsertBlank("Settings-copy");
    OnTheFlyMode = 1;
    PreTestMode = 0;
    TFormConfig config(nullptr);
    FormConfig = &config;   // as the main window does while the dialog is open
    const auto blank = Folder();
    t_.OnModal<TFormReport>([&](TFormReport& f) {
        EXPECT_EQ(f.LabelTitle->Caption(), "#603");
        EXPECT_EQ(f.LabelNote->Caption(), "#606 " + std::to_string(WriteSpeedTimes));
        EXPECT_TRUE(f.ImageInformation->isVisible());
        EXPECT_FALSE(f.ImageQuestion->isVisible());
        EXPECT_FALSE(f.ButtonCancel->Enabled());
        EXPECT_TRUE(Folder() == blank);
        f.ButtonOk->Click();
    });
    std::string first, title;
    UnitCopy->DefaultsApplied = false;
    t_.OnModal<TFormCopyRecord>([&](TFormCopyRecord& f) {
        first = f.LabelTitle->Caption();
        EXPECT_TRUE(f.TimerKick->Enabled());
        f.ButtonOkClick(nullptr);   // what the kick timer starts
        title = f.LabelTitle->Caption();
    });
    EXPECT_TRUE(UnitCopy->WriteDisc());
    EXPECT_EQ(first, "#821");
    EXPECT_EQ(title, "#830");
    EXPECT_TRUE(t_.Boxes().empty()) << t_.Boxes().front().text;
    EXPECT_TRUE(Folder() == blank);

    TFormCopyRecord form;
    const int top = recorder_->GetWriteSpeed() / 176;
    WriteSpeedTimes = top + 2;
    OnTheFlyMode = 0;
    t_.OnModal<TFormReport>([&](TFormReport& f) {
        EXPECT_EQ(f.LabelTitle->Caption(), "#603");
        EXPECT_EQ(f.LabelNote->Caption(), "#610 " + std::to_string(top + 2));
        EXPECT_EQ(f.LabelPrompt->Caption(), "#604");
        f.ButtonOk->Click();
    });
    EXPECT_TRUE(form.SlowerAfterUnderrun());
    EXPECT_EQ(WriteSpeedTimes, top);
    OnTheFlyMode = 1;
    t_.OnModal<TFormReport>([&](TFormReport& f) {
        EXPECT_EQ(f.LabelNote->Caption(), "#611 " + std::to_string(top));
        f.ButtonOk->Click();
    });
    EXPECT_FALSE(form.SlowerAfterUnderrun());
    EXPECT_EQ(OnTheFlyMode, 0);
    FormConfig = nullptr;
}

} // namespace
