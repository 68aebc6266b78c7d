// The real-disc copy dialogs, driven headless: a disc in a test drive read and copied
// into a new virtual disc folder.
#include "forms/copydisc2_form.h"
#include "forms/copydisc_form.h"
#include "common/support/common_fixture.h"
#include "drive_form_fixture.h"
#include "recording/copydisc.h"
#include "virtual/format/header_file.h"

#include <filesystem>

namespace {

using namespace drivetest;
using halverd::test::HostOf;

constexpr int kBlocks = 300;

class CopyDiscForm : public DriveFormTest {
protected:
    void SetUp() override
    {
        DriveFormTest::SetUp();
        MakeKeeper();
        std::filesystem::create_directories(HostOf("C:\\Discs"));
        // A track of a disc is at least two seconds (150 blocks) long.
        master.SetImage(halverd::test::PatternImage(kBlocks));
        // A name the user typed stays when the disc is read.
        CustomMode = true;
    }
    // Moves the clock on in the timer's steps until the dialog has a result.
    void TimerUntilResult(TFormCopyDisc& f, int steps)
    {
        for (int i = 0; i < steps && f.ModalResult() == vcl::mrNone; ++i) t.Advance(500);
    }
};

} // namespace

TEST_F(CopyDiscForm, OpenedForADriveItReadsTheDiscCopiesItAndCloses)
{
    RVDrive* source = ById(kMaster);
    const char letter = static_cast<char>(source->Letter());
    t.OnModal<TFormCopyDisc>([&](TFormCopyDisc& f) {
        EXPECT_FALSE(f.ButtonStart->Enabled());
        f.EditDiscPath->SetText("C:\\Discs");
        f.EditDiscName->SetText("Copy1");
        f.EditDiscName->SetModified(true);
        TimerUntilResult(f, 20);
    });
    t.OnModal<TFormCopyDisc2>([&](TFormCopyDisc2& f) {
        EXPECT_TRUE(f.ButtonExit->Visible());
        EXPECT_EQ(f.Label01->Caption(), "#641 1");
        EXPECT_EQ(f.Label02->Caption(), "#642 1");
        EXPECT_TRUE(t.Grab(&f, GrabPath("FormCopyDisc2")));
        f.ButtonExit->Click();
    });
    TFormCopyDisc form(nullptr);
    EXPECT_EQ(form.ExecuteForDrive(letter), vcl::mrOk);
    DiscInfo info;
    DiscError error;
    ASSERT_TRUE(ReadDiscInfo(HostOf("C:\\Discs\\Copy1"), info, error));
    EXPECT_EQ(info.Header.TrackCount, 1);
    EXPECT_EQ(info.Header.Tracks[0].Count, kBlocks);
    const std::string bytes = halverd::test::ReadFile(HostOf("C:\\Discs\\Copy1\\DISCINFO.QMR"));
    const auto image = halverd::test::PatternImage(kBlocks);
    ASSERT_EQ(bytes.size(), info.Header.Tracks[0].Offset + image.size());
    EXPECT_TRUE(bytes.substr(info.Header.Tracks[0].Offset) == std::string(image.begin(), image.end()));
}

TEST_F(CopyDiscForm, ALetterNoListedDriveHasShowsNothing)
{
    TFormCopyDisc form(nullptr);
    EXPECT_EQ(form.ExecuteForDrive('B'), vcl::mrNone);
    EXPECT_TRUE(t.ModalForms().empty());
}

TEST_F(CopyDiscForm, TheErrorChoicesGiveTheReadThreadsModes)
{
    TFormCopyDisc form(nullptr);
    ASSERT_TRUE(UseMirelTexts());
    TFormCopyDisc english(nullptr);
    struct Case { int error; int test; int mode; };
    for (Case c : {Case{0, 0, 1}, Case{1, 0, 4}, Case{1, 1, 8}, Case{2, 0, 68}, Case{2, 1, 72}}) {
        english.ComboBoxError->SetItemIndex(c.error);
        english.ComboBoxTest->SetItemIndex(c.test);
        EXPECT_EQ(english.ErrorMode(), c.mode) << c.error << " " << c.test;
    }
}

TEST_F(CopyDiscForm, ACopyIntoATakenNameIsRefused)
{
    std::filesystem::create_directories(HostOf("C:\\Discs\\Taken"));
    RVDrive* source = ById(kMaster);
    t.AnswerBox(vcl::IDOK);
    t.OnModal<TFormCopyDisc>([&](TFormCopyDisc& f) {
        f.EditDiscPath->SetText("C:\\Discs");
        f.EditDiscName->SetText("Taken");
        f.EditDiscName->SetModified(true);
        TimerUntilResult(f, 20);
    });
    TFormCopyDisc form(nullptr);
    EXPECT_EQ(form.ExecuteForDrive(source->Letter()), vcl::mrAbort);
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_EQ(t.Boxes()[0].text, "#653 Taken");
    EXPECT_FALSE(std::filesystem::exists(HostOf("C:\\Discs\\Taken\\DISCINFO.QMR")));
}
