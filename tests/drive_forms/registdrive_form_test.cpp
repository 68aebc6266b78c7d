// Drive letters by hand, driven headless over the test devices.
#include "forms/registdrive_form.h"
#include "forms/helpwindow.h"
#include "drive_form_fixture.h"
#include "platform/drives.h"

namespace {

using namespace drivetest;

// Exercises the dialog that assigns drive letters, with six letters registered as CD-ROM drives
// and T between them as a fixed disk. Each test queues a script for the modal dialog and then
// calls Execute, which returns 1 when the letters were taken over and 0 when they were dropped.
// The scripts select a row and click a letter, and the tests then compare the rows, the buttons
// and the letters of the keeper's drives. The order of this string counts, since row n is given
// its nth letter.
const std::string kCdromLetters = "PQRSUV";

class RegistDriveForm : public DriveFormTest {
protected:
    void SetUp() override
    {
        DriveFormTest::SetUp();
        MakeKeeper();
        for (char letter : kCdromLetters) platform::SetDrive(letter, platform::DRIVE_CDROM, "");
        // T lies within the range of the CD-ROM letters but is a fixed disk, so its panel has to
        // stay disabled.
        platform::SetDrive('T', platform::DRIVE_FIXED, roots.scratch());
    }
    // The panels begin at D, so Q is index 13 and T is index 16. A letter before D would give a
    // negative index.
    static vcl::TPanel* Panel(TFormRegistDrive& f, char letter) { return f.PanelLetters[letter - 'D']; }
    static void Give(TFormRegistDrive& f, int row, char letter)
    {
        // The row is clicked first because the letter goes to the selected row.
        f.ListViewDrives->ClickItem(f.ListViewDrives->Items()[row]);
        Panel(f, letter)->Click();
    }
    static std::string Row(TFormRegistDrive& f, int row) { return f.ListViewDrives->Items()[row]->Caption(); }
};

} // namespace

TEST_F(RegistDriveForm, EveryDriveNeedsALetterOfItsOwnBeforeOk)
{
    // The loops below index the letters by row, so more drives than letters would read past the
    // string.
    ASSERT_LE(keeper->Count(), static_cast<int>(kCdromLetters.size()));
    t.OnModal<TFormRegistDrive>([&](TFormRegistDrive& f) {
        ASSERT_EQ(f.ListViewDrives->Items().Count(), keeper->Count());
        EXPECT_EQ(f.ListViewDrives->Items()[0]->SubItems()[0], keeper->GetDrive(0)->DisplayName);
        EXPECT_FALSE(Panel(f, 'T')->Enabled());
        EXPECT_TRUE(Panel(f, 'Q')->Enabled());
        Give(f, 0, 'Q');
        // The second row accepts the duplicate and shows it; the clash is held back at the OK
        // button instead.
        Give(f, 1, 'Q');
        EXPECT_EQ(Row(f, 1), "(Q:)");
        EXPECT_FALSE(f.ButtonOk->Enabled());
        // This removes the duplicate Q, so the row without a letter is now the only reason for OK
        // to stay disabled. The caption is changed from outside the dialog, hence the explicit
        // call of UpdateOk.
        f.ListViewDrives->Items()[1]->SetCaption("(?:)");
        f.UpdateOk();
        EXPECT_FALSE(f.ButtonOk->Enabled());
        for (int row = 0; row < keeper->Count(); ++row) Give(f, row, kCdromLetters[row]);
        EXPECT_TRUE(f.ButtonOk->Enabled());
        EXPECT_TRUE(t.Grab(&f, GrabPath("FormRegistDrive")));
        f.ButtonOk->Click();
    });
    TFormRegistDrive form(nullptr);
    EXPECT_EQ(form.Execute(), 1);
    for (int row = 0; row < keeper->Count(); ++row) EXPECT_EQ(keeper->GetDrive(row)->Letter(), kCdromLetters[row]);
}

TEST_F(RegistDriveForm, ALetterThatIsNoLongerACdromIsRefused)
{
    // The answer is queued in advance because the box opens inside the click on the letter, before
    // the script can go on.
    t.AnswerBox(vcl::IDOK);
    t.OnModal<TFormRegistDrive>([&](TFormRegistDrive& f) {
        const std::string before = Row(f, 0);
        // The letter disappears after the dialog has opened, so the refusal has to come from a
        // check made at the click, not from the panel's state at the start.
        platform::RemoveDrive('S');
        Give(f, 0, 'S');
        ASSERT_EQ(t.Boxes().size(), 1u);
        EXPECT_EQ(t.Boxes()[0].text, "#902 S:");
        EXPECT_EQ(Row(f, 0), before);
        f.ButtonCancel->Click();
    });
    TFormRegistDrive form(nullptr);
    EXPECT_EQ(form.Execute(), 0);
}

TEST_F(RegistDriveForm, ClosingWithValidChangesAsksAndNoDiscardsThem)
{
    std::vector<int> letters;
    // These are the letters from before any change. The No turn runs first and must leave them as
    // they are; after the Yes turn the drives have the new ones.
    for (int row = 0; row < keeper->Count(); ++row) letters.push_back(keeper->GetDrive(row)->Letter());
    for (int answer : {vcl::IDNO, vcl::IDYES}) {
        SCOPED_TRACE(answer);
        t.AnswerBox(answer);
        t.OnModal<TFormRegistDrive>([&](TFormRegistDrive& f) {
            for (int row = 0; row < keeper->Count(); ++row) Give(f, row, kCdromLetters[row]);
            // Closing without OK while the letters are valid brings up the question, and its
            // answer decides what Execute returns.
            f.Close();
        });
        TFormRegistDrive form(nullptr);
        EXPECT_EQ(form.Execute(), answer == vcl::IDYES ? 1 : 0);
        EXPECT_EQ(t.Boxes().back().text, "#1311");
        for (int row = 0; row < keeper->Count(); ++row)
            EXPECT_EQ(keeper->GetDrive(row)->Letter(), answer == vcl::IDYES ? kCdromLetters[row] : letters[row]);
    }
}

TEST_F(RegistDriveForm, CustomModeOffersTheCdromLettersThereAre)
{
    CustomMode = true;
    t.OnModal<TFormRegistDrive>([&](TFormRegistDrive& f) {
        EXPECT_FALSE(f.PanelAllLetters->Visible());
        EXPECT_TRUE(f.ListViewLetters->Enabled());
        std::string offered;
        // Joining the first characters checks the order as well as the set, and that T is not
        // offered.
        for (int i = 0; i < f.ListViewLetters->Items().Count(); ++i) offered += f.ListViewLetters->Items()[i]->Caption()[0];
        EXPECT_EQ(offered, kCdromLetters);
        f.ListViewDrives->ClickItem(f.ListViewDrives->Items()[0]);
        // Index 2 of "PQRSUV" is R.
        f.ListViewLetters->ClickItem(f.ListViewLetters->Items()[2]);
        EXPECT_EQ(Row(f, 0), "(R:)");
        f.ButtonCancel->Click();
    });
    TFormRegistDrive form(nullptr);
    EXPECT_EQ(form.Execute(), 0);
}

// The one Help button with something to show stays on the dialog and opens the
// suite's help window with its text.
TEST_F(RegistDriveForm, HelpShowsItsTextInTheHelpWindow)
{
    std::string shown;
    bool visible = false;
    t.OnModal<TFormRegistDrive>([&](TFormRegistDrive& f) {
        visible = f.ButtonHelp->isVisible();
        f.ButtonHelp->Click();
        // The click has returned with the help window still open, so it does not block the script.
        // The window is found among the dialog's children, and hidden ones are passed over.
        for (auto* help : f.findChildren<TFormHelp*>())
            if (help->isVisible()) shown = help->LabelMessage->Caption();
        f.ButtonCancel->Click();
    });
    TFormRegistDrive form(nullptr);
    form.Execute();
    EXPECT_TRUE(visible);
    EXPECT_EQ(shown, "#499");
}
