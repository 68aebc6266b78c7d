// The small dialogs: the question box lays itself out for the texts it is given, and
// the virtual disc settings propose a folder and a name and refuse a name in use;
// the main window's size limits.
#include "common/langtext.h"
#include "common/settings.h"
#include "lurven/configmirel.h"
#include "lurven/formmain.h"
#include "lurven/makemirel.h"
#include "lurven/radiobox.h"
#include "lurven/writedisc.h"
#include "lurven_fixture.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QLabel>

#include <filesystem>

namespace {

using halverd::test::LurvenTest;

// Shared ground for these tests: the program is started before each body runs, and its texts are
// the test language's, where a text shows as "#" and its number (as in "#335"). Tests that measure
// real wording call UseProgramTexts first, since a short "#359" would fit almost anywhere.
class DialogsTest : public LurvenTest {
protected:
    void SetUp() override
    {
        LurvenTest::SetUp();
        Start();
    }
    // The program's own texts instead of the test language.
    void UseProgramTexts()
    {
        // The file goes to the place on the test's own C: drive before the reset, so that the load
        // that follows finds the program's wording there. A failed copy or load ends the helper at
        // once.
        ASSERT_TRUE(halverd::test::WriteFile(halverd::test::HostOf("C:\\Suite\\bin\\lurven.SOE"),
                                             halverd::test::ReadFile(halverd::test::BinaryDir() + "/bin/lurven.SOE")));
        ResetLanguage();
        ASSERT_TRUE(LoadLanguage());
    }
    // The text fits the label as it lays out (wrapped where the label wraps).
    static void ExpectFits(vcl::TLabel* label, const std::string& text)
    {
        const QRect room = label->geometry();
        // The measuring rectangle has the label's width but is 1000 high, so height is not what
        // limits the layout. A wrapping text that needs too many lines then shows as too high, and
        // a text on one line that is too long shows as too wide.
        const QRect needed = label->fontMetrics().boundingRect(
            QRect(0, 0, room.width(), 1000), label->WordWrap() ? Qt::TextWordWrap : 0, QString::fromStdString(text));
        EXPECT_LE(needed.width(), room.width()) << text;
        EXPECT_LE(needed.height(), room.height()) << text;
    }
};

TEST_F(DialogsTest, TheMainWindowIsNeverSmallerThanItsScreenAllows)
{
    // The least size is a quarter of the screen, but not below 400 by 160. 1920x1080 gives
    // 480x270; 1600x640 lands exactly on the floor; 1599x639 would fall just under it and is
    // raised; 800x600 would give 200x150, so both sides are raised.
    const struct {
        QSize screen, least;
    } cases[] = {
        {{1920, 1080}, {480, 270}}, {{1600, 640}, {400, 160}}, {{1599, 639}, {400, 160}}, {{800, 600}, {400, 160}}};
    for (const auto& c : cases)
        EXPECT_EQ(TFormMain::MinTrackSize(c.screen), c.least) << c.screen.width() << "x" << c.screen.height();
    // A request far below the limit must be held by the window itself. The test's screen can have
    // any size, so the check is against the floor, which holds for all of them.
    Main().resize(10, 10);
    EXPECT_GE(Main().width(), 400);
    EXPECT_GE(Main().height(), 160);
}

TEST_F(DialogsTest, TheMakeDialogShowsItsWholeQuestionInTheProgramsTexts)
{
    ASSERT_TRUE(halverd::test::WriteFile(halverd::test::HostOf("C:\\Suite\\bin\\lurven.SOE"),
                                         halverd::test::ReadFile(halverd::test::BinaryDir() + "/bin/lurven.SOE")));
    ResetLanguage();
    ASSERT_TRUE(LoadLanguage());
    // The item list picks the question: with a file in it the title is text 391, with an empty
    // list it is text 392. Both must fit the same label.
    for (bool data : {true, false}) {
        TFormMakeMirel form;
        DITEMS items;
        if (data) {
            // Host and Scratch name the same file, first as the test's file system sees it and
            // then as the program does. It is written before its path is added to the list.
            ASSERT_TRUE(halverd::test::WriteFile(Host("item"), "x"));
            items.AddPath(Scratch("item").c_str());
        }
        form.StartData(items);
        const std::string text = LangText(data ? 391 : 392);
        // Proves that the real wording was loaded: the test language's "#391" holds no "OK", and
        // measuring it would say nothing about the layout.
        ASSERT_NE(text.find("OK"), std::string::npos) << text;
        EXPECT_EQ(form.LabelTitle->Caption(), text);
        const QRect room = form.LabelTitle->geometry();
        const QRect needed = form.LabelTitle->fontMetrics().boundingRect(
            QRect(0, 0, room.width(), 1000), form.LabelTitle->WordWrap() ? Qt::TextWordWrap : 0,
            QString::fromStdString(text));
        EXPECT_LE(needed.width(), room.width()) << text;
        EXPECT_LE(needed.height(), room.height()) << text;
        // A title that fits its own label could still run into the item's line if the two labels
        // overlapped.
        EXPECT_LT(room.bottom(), form.LabelItem->geometry().top());
        form.Hide();
    }
}

TEST_F(DialogsTest, TheWriteDialogShowsItsWholeQuestionAboveTheGauge)
{
    UseProgramTexts();
    TFormWriteDisc form;
    DITEMS items;
    ASSERT_TRUE(halverd::test::WriteFile(Host("item"), "x"));
    items.AddPath(Scratch("item").c_str());
    form.StartData(items);
    EXPECT_EQ(form.LabelItem->Caption(), LangText(359));
    // The data and the audio questions, and the titles above them.
    for (int text : {358, 359, 360})
        ExpectFits(form.LabelItem, LangText(text));
    for (int text : {361, 363})
        ExpectFits(form.LabelTitle, LangText(text));
    // The gauge's texts beside the bar: past the estimate, the share, the minutes left.
    ExpectFits(form.LabelGauge, LangText(135));
    // The share is tried at 100, its widest value, because a label that fits "52" could still cut
    // off three digits.
    ExpectFits(form.LabelGauge, LangTextF(157, 100));
    ExpectFits(form.LabelGauge, LangTextF(388, 52, 7.0));
    EXPECT_LT(form.ProgressBar->geometry().right(), form.LabelGauge->geometry().left());
    EXPECT_LT(form.LabelTitle->geometry().bottom(), form.LabelItem->geometry().top());
    EXPECT_LT(form.LabelItem->geometry().bottom(), form.ProgressBar->geometry().top());
    EXPECT_LT(form.ProgressBar->geometry().bottom(), form.ButtonOk->geometry().top());
    form.Hide();
}

// A label's "&" marks the key that moves to its box, so it is never shown as such.
TEST_F(DialogsTest, TheDiscSettingsLabelsLeadToTheirBoxes)
{
    UseProgramTexts();
    // Without an "&" in this text the loop below could pass without having checked a single label.
    ASSERT_NE(std::string(LangText(333)).find('&'), std::string::npos);
    // The global pointer is put back after the inner block, when the local form is already
    // destroyed, so later code finds the program's own dialog whatever making and destroying a
    // second one did to the pointer.
    TFormConfigMirel* const kept = FormConfigMirel;
    {
        TFormConfigMirel form(nullptr);
        EXPECT_EQ(form.LabelName->Caption(), LangText(333));
        for (QLabel* label : form.findChildren<QLabel*>()) {
            const QString text = label->text();
            // Qt takes "&" in a label as a key mark when the label has a buddy and otherwise draws
            // it. A doubled "&&" stands for a real ampersand, so such labels are passed over.
            if (text.contains('&') && !text.contains("&&")) {
                EXPECT_NE(label->buddy(), nullptr) << text.toStdString() << " shows its \"&\"";
            }
        }
        EXPECT_EQ(form.LabelName->buddy(), form.EditName);
        EXPECT_EQ(form.LabelPath->buddy(), form.EditPath);
    }
    FormConfigMirel = kept;
}

TEST_F(DialogsTest, TheQuestionBoxHidesWhatItIsNotGiven)
{
    TFormRadioBox& box = *FormRadioBox;
    // The box is one shared object, so Reset comes before each new set of texts; a caption left
    // from the last question would show its control again.
    box.Reset();
    box.SetCaption("Question");
    box.Label1->SetCaption("What now?");
    box.RadioButton1->SetCaption("This");
    box.RadioButton2->SetCaption("That");
    // Filled while the first question is open and compared with the second one's height, so it
    // must outlive both handlers.
    int height = 0;
    // The handler is set up before Execute, which does not return until the box is closed; the
    // checks run while it is open.
    t_.OnModal<TFormRadioBox>([&](TFormRadioBox& f) {
        EXPECT_FALSE(f.RadioButton1->isHidden());
        EXPECT_TRUE(f.RadioButton3->isHidden());
        EXPECT_TRUE(f.RadioButton4->isHidden());
        EXPECT_TRUE(f.CheckBox1->isHidden());
        EXPECT_TRUE(f.Label2->isHidden());
        EXPECT_FALSE(f.ButtonOk->Enabled()) << "no choice made yet";
        f.RadioButton2->Click();
        EXPECT_TRUE(f.ButtonOk->Enabled());
        height = f.ClientHeight();
        std::filesystem::create_directories(halverd::test::BinaryDir() + "/grabs");
        EXPECT_TRUE(t_.Grab(&f, halverd::test::BinaryDir() + "/grabs/lurven-radiobox.png"));
        t_.Press(&f, "ButtonOk");
    });
    ASSERT_TRUE(box.Execute());
    EXPECT_TRUE(box.RadioButton2->Checked());

    // The final question before writing: two lines and the check box, OK at once.
    box.Reset();
    box.Label1->SetCaption("Write now?");
    box.Label2->SetCaption("More can be added later.");
    box.CheckBox1->SetCaption("Close the disc");
    t_.OnModal<TFormRadioBox>([&](TFormRadioBox& f) {
        EXPECT_TRUE(f.RadioButton1->isHidden());
        EXPECT_FALSE(f.CheckBox1->isHidden());
        // With no choices to make there is nothing to wait for, unlike the first question, where
        // OK stays disabled until a button is chosen.
        EXPECT_TRUE(f.ButtonOk->Enabled());
        // Two lines and a check box may take less than 40 pixels more than one line and two
        // choices; room kept for hidden controls would exceed that.
        EXPECT_LT(f.ClientHeight(), height + 40);
        t_.Press(&f, "ButtonCancel");
    });
    EXPECT_FALSE(box.Execute());
}

TEST_F(DialogsTest, TheDiscSettingsProposeAFolderAndRefuseANameInUse)
{
    // A first run proposes the discs' folder the disc manager uses (C:\MIREL), not
    // one in the user's home, and makes it on OK.
    std::filesystem::create_directories(roots_.scratch() + "/me");
    // HOME points into the scratch folder until the test ends, so "~" leads there and a folder
    // wrongly made in the home would be noticed.
    halverd::test::ScopedEnv home("HOME", roots_.scratch() + "/me");
    const std::string discs = halverd::test::HostOf("C:\\MIREL");
    // The folder must be missing at first, or finding it after OK would not show that the dialog
    // made it.
    ASSERT_FALSE(std::filesystem::exists(discs));
    TFormConfigMirel& form = *FormConfigMirel;
    t_.OnModal<TFormConfigMirel>([&](TFormConfigMirel& f) {
        EXPECT_EQ(f.EditPath->Text(), "C:\\MIREL");
        EXPECT_EQ(f.EditName->Text(), TodayDiscName());
        EXPECT_TRUE(f.ButtonOk->Enabled()) << "the proposed folder is made on OK";
        t_.Press(&f, "ButtonCancel");
    });
    EXPECT_FALSE(form.Execute());
    RVStr stored;
    EXPECT_FALSE(ReadSettingString("DefaultMirelPath", stored)) << "Cancel stores nothing";
    EXPECT_FALSE(std::filesystem::exists(discs));
    t_.OnModal<TFormConfigMirel>([&](TFormConfigMirel& f) { t_.Press(&f, "ButtonOk"); });
    ASSERT_TRUE(form.Execute());
    EXPECT_TRUE(std::filesystem::is_directory(discs));
    EXPECT_EQ(discs, std::string(std::getenv("HALVERD_MACHINE")) + "/c/MIREL");
    EXPECT_FALSE(std::filesystem::exists(roots_.scratch() + "/me/MIREL"));

    // A folder typed as a Linux user types it.
    std::filesystem::create_directories(roots_.scratch() + "/me/discs/" + TodayDiscName());
    t_.AnswerBox(1);
    t_.OnModal<TFormConfigMirel>([&](TFormConfigMirel& f) {
        f.EditPath->Clear();
        f.EditPath->Type("~/discs");
        // The typed "~" is already turned into the program's form of the path while the dialog is
        // open, before OK.
        EXPECT_EQ(f.EditPath->Text(), Scratch("me/discs"));
        EXPECT_TRUE(f.ButtonOk->Enabled());
        t_.Press(&f, "ButtonOk");
        // The refusal leaves the dialog open, so the same handler can go on: an empty name
        // disables OK, and "Second" is then accepted.
        EXPECT_EQ(f.ModalResult(), vcl::mrNone) << "that name is in use";
        t_.SetText(&f, "EditName", "");
        EXPECT_FALSE(f.ButtonOk->Enabled());
        t_.SetText(&f, "EditName", "Second");
        t_.Press(&f, "ButtonOk");
    });
    ASSERT_TRUE(form.Execute());
    // One box in the whole test: the earlier runs, cancelled or accepted, showed none.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"#335"});
    EXPECT_EQ(form.EditName->Text(), "Second");
    ASSERT_TRUE(ReadSettingString("DefaultMirelPath", stored));
    EXPECT_EQ(std::string(stored.CStr()), Scratch("me/discs"));
    // The stored folder is proposed next time.
    t_.OnModal<TFormConfigMirel>([&](TFormConfigMirel& f) {
        EXPECT_EQ(f.EditPath->Text(), Scratch("me/discs"));
        t_.Press(&f, "ButtonCancel");
    });
    EXPECT_FALSE(form.Execute());
}

// Folders typed relative to the current folder, and folders whose parents are
// missing too, take the disc; a folder that cannot is refused on OK with the reason.
TEST_F(DialogsTest, TheDiscSettingsTakeRelativeAndDeepNewFoldersAndSayWhyOthersCannot)
{
    namespace fs = std::filesystem;
    fs::create_directories(roots_.scratch() + "/reldiscs");
    fs::create_directories(roots_.scratch() + "/discs");
    fs::create_directories(roots_.scratch() + "/here");
    ASSERT_TRUE(halverd::test::WriteFile(roots_.scratch() + "/plain", "a file"));
    // The current folder belongs to the whole process, so it is kept here and put back after the
    // last case.
    const fs::path kept = fs::current_path();
    TFormConfigMirel& form = *FormConfigMirel;
    // Each typed text is resolved from its cwd below the scratch folder: "../discs" typed in
    // "here" gives scratch/discs, with either kind of slash. "plain" is a file and not a folder,
    // and "plain/below" cannot be made because its parent is that file; the two get different
    // messages.
    const struct {
        const char* typed;
        const char* cwd;
        std::string folder;   // taken as this folder; empty: refused
        std::string box;
    } cases[] = {
        {"reldiscs", "", Scratch("reldiscs"), ""},
        {"../discs", "here", Scratch("discs"), ""},
        {"..\\discs\\", "here", Scratch("discs"), ""},
        {"new/deeper/discs", "", Scratch("new/deeper/discs"), ""},
        {"plain", "", "", "#345 " + Host("plain")},
        {"plain/below", "", "", "#294 " + Host("plain/below")},
    };
    for (const auto& c : cases) {
        // Built from the scratch folder each time, so a case does not depend on where the one
        // before it left the process.
        fs::current_path(roots_.scratch() + "/" + c.cwd);
        const std::size_t boxes = BoxTexts().size();
        if (!c.box.empty())
            t_.AnswerBox(1);
        t_.OnModal<TFormConfigMirel>([&](TFormConfigMirel& f) {
            f.EditPath->Clear();
            f.EditPath->Type(c.typed);
            // OK is enabled even for a folder that cannot be used; the refusal comes when it is
            // pressed.
            EXPECT_TRUE(f.ButtonOk->Enabled()) << c.typed;
            t_.Press(&f, "ButtonOk");
            // A refused folder leaves the dialog open, and Execute would not return unless Cancel
            // closed it.
            if (f.ModalResult() != vcl::mrOk)
                t_.Press(&f, "ButtonCancel");
        });
        const bool taken = form.Execute();
        EXPECT_EQ(taken, !c.folder.empty()) << c.typed;
        if (taken) {
            EXPECT_EQ(form.EditPath->Text(), c.folder) << c.typed;
            EXPECT_TRUE(fs::is_directory(halverd::test::HostOf(c.folder))) << c.typed;
            EXPECT_EQ(BoxTexts().size(), boxes) << c.typed;
        } else {
            // One more box than before, with the reason and the full path, not the text as it was
            // typed.
            ASSERT_EQ(BoxTexts().size(), boxes + 1) << c.typed;
            EXPECT_EQ(BoxTexts().back(), c.box);
        }
    }
    fs::current_path(kept);
}

// The first pass of the drive timer takes the remembered recorder and says at once
// what it holds, a disc or none.
class RecorderStatusTest : public LurvenTest {};

TEST_F(RecorderStatusTest, TheFirstTimerPassNamesTheRecorderAndItsMissingDisc)
{
    // The adapter runs before the program starts, so that its recorder is there to be found; this
    // is why the test does not use DialogsTest, which starts the program in SetUp.
    StartAdapter();
    Start();
    TFormMain& m = Main();
    m.Show();
    ASSERT_GT(m.RecorderCount, 0);
    // The timer's handler is called directly, so exactly one pass is tested without waiting for
    // the interval.
    m.TimerTimer(m.Timer);
    ASSERT_NE(CurrentDrive, nullptr);
    // The panel puts the drive's letter before the text, as "(", letter, ":) #284"; the letter is
    // read from the drive because the test does not fix it.
    EXPECT_EQ(m.StatusPanels[0]->Caption(), std::string("(") + char(CurrentDrive->Letter()) + ":) #284");
    EXPECT_EQ(m.NaviBar->SimpleText(), "#295");
    m.Hide();
}

} // namespace
