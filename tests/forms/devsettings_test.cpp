/*
 * Runs the TFormDebug window through queued scripts and checks what it shows, what OK applies and
 * what its buttons do at once. The window reaches the program's values in two ways: through the
 * pointers and the callback in DebugValues(), which the fixture aims at its own members, and
 * through globals such as TempDirectory and DebugMode. A test sets these values first, queues a
 * script with OnModal, and then calls Execute, which runs the script. Afterwards it compares the
 * values, the stored settings and the text of the log file, whose banners show how often a log was
 * begun.
 */
#include "common/support/settings_fixture.h"

#include "forms/devsettings.h"
#include "forms/formplacement.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "vcl/support/form_test.h"

#include <QImage>
#include <climits>
#include <cstring>

using namespace halverd::test;

namespace {

// Gives the window private values to work on, a program log in C:\Logs and a temporary folder that
// exists. The values are set again in SetUp, before their addresses are handed out.
class FormDebug_ : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        ASSERT_TRUE(MakeFolder("C:\\Logs"));
        ASSERT_TRUE(MakeFolder("C:\\Temp"));
        // The folder made above becomes the current one, because OK refuses a temporary folder
        // that is missing. Without it, tests that leave the field alone would get a message box.
        std::strcpy(TempDirectory, "C:\\Temp");
        fileSystem = 19;
        projectKind = 2;
        appendTarget = 0;
        // -1 means that the callback has not run; a call turns it into 0 or 1.
        specialMenu = -1;
        // The window gets addresses, not copies, so a test can change a member between two runs
        // and read the result from it after OK.
        DebugValues() = {&fileSystem, &projectKind, &appendTarget, [this](bool on) { specialMenu = on; }};
    }
    void TearDown() override
    {
        DebugValues() = {&spareFileSystem, &spareKind, &spareTarget, {}};
        SettingsTest::TearDown();
    }
    std::string LogText() { return log.Text(); }
    // Headers written to the log so far.
    int Headers()
    {
        // Counts the banners by searching on from one character behind the last hit. Tests mostly
        // compare the count before and after a step, as an opened log may already hold one.
        std::string text = log.Text();
        int n = 0;
        for (std::size_t at = text.find(RVLog2::OstrelBanner); at != std::string::npos;
             at = text.find(RVLog2::OstrelBanner, at + 1))
            ++n;
        return n;
    }

    std::atomic<std::uint8_t> fileSystem{19};
    std::int32_t projectKind = 2;
    int appendTarget = 0;
    int specialMenu = -1;
    std::atomic<std::uint8_t> spareFileSystem{19};
    std::int32_t spareKind = 0;
    int spareTarget = 0;
    ProgramLog log{"C:\\Logs\\ostrel.LOG"};
};

TEST_F(FormDebug_, SessionListFollowsTheAppendTarget)
{
    FormTest t;
    // The target, and the radio item, list position and list state it must lead to.
    struct Case {
        int target;
        int item;
        int session;
        bool listEnabled;
    } cases[] = {{1, 1, 0, true}, {0, 0, 0, false}, {57, 1, 56, true}, {INT_MAX, 2, 0, false}, {150, 1, 0, true}};
    // The same form runs for every case, so its controls must be filled anew from the values at
    // each Execute and not just when it is made.
    TFormDebug form(nullptr);
    for (const Case& c : cases) {
        appendTarget = c.target;
        t.OnModal<TFormDebug>([&](TFormDebug& f) {
            // Sessions count from 1 and list positions from 0, so target 57 shows as position 56.
            // Target 0 picks item 0 and INT_MAX item 2, both with the list disabled. 150 lies
            // beyond the 99 entries and falls back to position 0.
            EXPECT_EQ(f.RadioGroupAppendSession->ItemIndex(), c.item) << c.target;
            EXPECT_EQ(f.ComboBoxAppSession->ItemIndex(), c.session) << c.target;
            EXPECT_EQ(f.ComboBoxAppSession->Enabled(), c.listEnabled) << c.target;
            f.ButtonCancel->Click();
        });
        EXPECT_FALSE(form.Execute());
    }
    EXPECT_EQ(form.ComboBoxAppSession->Items().Count(), 99);
    EXPECT_EQ(appendTarget, 150);   // cancelled: nothing applied
}

TEST_F(FormDebug_, ShowsAndAppliesTheValues)
{
    FormTest t;
    // Differs from the fixture's 19, so the position checked below must come from this value. The
    // list position is not the value itself: 20 shows as position 3, and position 1 is stored as
    // 2.
    fileSystem = 20;
    DebugMode = true;
    CipherProjectFileMode = true;
    NextVersionMode = true;
    std::strcpy(ProjectFile, "C:\\P\\a.qmp");
    std::strcpy(IsoImageFile, "C:\\I\\a.iso");
    std::strcpy(ProjectExt, "QMP");
    SilentLevel = 77;
    log.log.enabled = true;
    log.log.ShowLogWindow(true);
    // The folder must exist before OK is pressed, or the new path would be refused.
    ASSERT_TRUE(MakeFolder("C:\\NewTemp"));
    TFormDebug form(nullptr);
    t.OnModal<TFormDebug>([&](TFormDebug& f) {
        EXPECT_EQ(f.ComboBoxFileSystem->ItemIndex(), 3);
        EXPECT_TRUE(f.CheckBoxDebug->Checked());
        EXPECT_TRUE(f.CheckBoxCipher->Checked());
        EXPECT_TRUE(f.CheckBoxNextVersion->Checked());
        EXPECT_FALSE(f.CheckBoxSpecial->Checked());
        EXPECT_EQ(f.EditProject->Text(), "C:\\P\\a.qmp");
        EXPECT_EQ(f.EditIsoImageFile->Text(), "C:\\I\\a.iso");
        EXPECT_EQ(f.EditTempDir->Text(), "C:\\Temp");
        EXPECT_EQ(f.EditProjectExt->Text(), "QMP");
        EXPECT_EQ(f.EditLog->Text(), "C:\\Logs\\ostrel.LOG");
        EXPECT_TRUE(f.CheckBoxLog->Checked());
        EXPECT_TRUE(f.CheckBoxShowLogWindow->Checked());
        EXPECT_EQ(f.UpDownSilentLevel->Position(), 77);
        EXPECT_EQ(f.ActiveControl(), f.ButtonOk);

        t.Pick(&f, "ComboBoxFileSystem", 1);
        f.RadioGroupAppendSession->SetItemIndex(1);
        EXPECT_TRUE(f.ComboBoxAppSession->Enabled());
        // Position 4 is session 5, which is the target expected after OK.
        t.Pick(&f, "ComboBoxAppSession", 4);
        t.Check(&f, "CheckBoxDebug", false);
        t.Check(&f, "CheckBoxSpecial", true);
        t.Check(&f, "CheckBoxExpert", true);
        t.Check(&f, "CheckBoxNextVersion", false);
        t.SetText(&f, "EditProject", "C:\\P\\b.qmp");
        t.SetText(&f, "EditTempDir", "C:\\NewTemp");
        t.SetText(&f, "EditIsoImageFile", "C:\\I\\b.iso");
        f.EditProjectExt->SetText("ABCDEF");   // from code, past the edit's own limit
        f.UpDownSilentLevel->SetPosition(600);
        f.ButtonOk->Click();
    });
    EXPECT_TRUE(form.Execute());
    EXPECT_EQ(fileSystem.load(), 2);
    EXPECT_EQ(appendTarget, 5);
    EXPECT_FALSE(DebugMode);
    EXPECT_TRUE(SpecialMode);
    EXPECT_TRUE(ExpertMode);
    EXPECT_FALSE(NextVersionMode.load());
    // This box was shown checked and not touched, so OK must write the same value back.
    EXPECT_TRUE(CipherProjectFileMode);
    EXPECT_EQ(specialMenu, 1);
    EXPECT_STREQ(ProjectFile, "C:\\P\\b.qmp");
    EXPECT_STREQ(TempDirectory, "C:\\NewTemp");
    EXPECT_STREQ(IsoImageFile, "C:\\I\\b.iso");
    // Only three characters of ABCDEF are kept.
    EXPECT_STREQ(ProjectExt, "ABC");
    // The position was set to 600 and is held at the upper limit of 511.
    EXPECT_EQ(SilentLevel, 511);
    EXPECT_TRUE(t.Boxes().empty());
}

TEST_F(FormDebug_, AppendTargetOnlyForDataProjects)
{
    FormTest t;
    // With kind 1 the choice on the form is ignored and the target keeps its 3. The second half
    // repeats the same choice with kind 2, where item 2 stores INT_MAX.
    projectKind = 1;
    appendTarget = 3;
    TFormDebug form(nullptr);
    t.OnModal<TFormDebug>([&](TFormDebug& f) {
        f.RadioGroupAppendSession->SetItemIndex(2);
        f.ButtonOk->Click();
    });
    EXPECT_TRUE(form.Execute());
    EXPECT_EQ(appendTarget, 3);
    projectKind = 2;
    t.OnModal<TFormDebug>([&](TFormDebug& f) {
        f.RadioGroupAppendSession->SetItemIndex(2);
        f.ButtonOk->Click();
    });
    EXPECT_TRUE(form.Execute());
    EXPECT_EQ(appendTarget, INT_MAX);
}

TEST_F(FormDebug_, MissingTemporaryFolderIsRefused)
{
    FormTest t;
    // The log is opened first because the refusal must also leave a line in it.
    ASSERT_TRUE(log.log.Open(nullptr));
    TFormDebug form(nullptr);
    // The answer is queued before Execute, since the message box comes up in the middle of the
    // click on OK.
    t.AnswerBox(IDOK);
    t.OnModal<TFormDebug>([&](TFormDebug& f) {
        t.SetText(&f, "EditTempDir", "C:\\NoSuchFolder");
        t.SetText(&f, "EditProject", "C:\\P\\kept.qmp");
        f.ButtonOk->Click();
    });
    // The refusal does not keep the window open: Execute still reports OK, with the old folder
    // left in place.
    EXPECT_TRUE(form.Execute());
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_EQ(t.Boxes()[0].text, "#900");
    // The mask cuts the icon bits out of the flags, so the buttons of the box do not matter here.
    EXPECT_EQ(t.Boxes()[0].flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_STREQ(TempDirectory, "C:\\Temp");
    EXPECT_STREQ(ProjectFile, "C:\\P\\kept.qmp");   // the other values are still taken
    EXPECT_NE(LogText().find("Error: #900\n"), std::string::npos);
}

TEST_F(FormDebug_, LogSwitches)
{
    FormTest t;
    ASSERT_TRUE(log.log.Open(nullptr));
    TFormDebug form(nullptr);

    // Unchecking "On recording" stops file logging at once.
    t.OnModal<TFormDebug>([&](TFormDebug& f) {
        t.Check(&f, "CheckBoxLog", false);
        // Update applies the values while the window stays open, so the line printed next must
        // already be missing from the file.
        f.ButtonUpdate->Click();
        TheLog->Print("after switching off\n");
        f.ButtonOk->Click();
    });
    EXPECT_TRUE(form.Execute());
    EXPECT_FALSE(log.log.enabled);
    EXPECT_EQ(ReadSettingInt("LogEnabled", -1), 0);
    EXPECT_EQ(LogText().find("after switching off"), std::string::npos);

    // Checking it again on a disabled log reopens the log with a new header.
    int headers = Headers();
    t.OnModal<TFormDebug>([&](TFormDebug& f) {
        t.Check(&f, "CheckBoxLog", true);
        f.ButtonOk->Click();
    });
    EXPECT_TRUE(form.Execute());
    EXPECT_TRUE(log.log.enabled);
    EXPECT_EQ(Headers(), headers + 1);
    EXPECT_EQ(ReadSettingInt("LogEnabled", -1), 1);
    TheLog->Print("back on\n");
    std::string text = LogText();
    // Compares positions in the file: the newest header must stand before the line printed after
    // it.
    EXPECT_LT(text.rfind(RVLog2::OstrelBanner), text.find("back on\n"));
}

TEST_F(FormDebug_, NewLogPathIsKeptWhereTheStartReadsIt)
{
    FormTest t;
    ASSERT_TRUE(log.log.Open(nullptr));
    TFormDebug form(nullptr);
    t.OnModal<TFormDebug>([&](TFormDebug& f) {
        t.SetText(&f, "EditLog", "C:\\Logs\\moved.LOG");
        f.ButtonOk->Click();
    });
    EXPECT_TRUE(form.Execute());
    // The log itself has moved to the new file, and the same path is stored so that a later start
    // can find it.
    EXPECT_EQ(log.log.FileName().Str(), "C:\\Logs\\moved.LOG");
    EXPECT_NE(log.Text().find(RVLog2::OstrelBanner), std::string::npos);
    RVStr stored;
    ASSERT_TRUE(ReadSettingString(kLogPathSetting, stored));
    EXPECT_STREQ(stored.CStr(), "C:\\Logs\\moved.LOG");
    EXPECT_STREQ(kLogPathSetting, "LogFile");
    // The path is kept under the one name LogFile; nothing is stored under LogName.
    EXPECT_FALSE(ReadSettingString("LogName", stored));

    // Unchanged path: nothing stored, nothing reopened.
    ASSERT_TRUE(WriteSettingString(kLogPathSetting, "marker"));
    int headers = Headers();
    t.OnModal<TFormDebug>([&](TFormDebug& f) { f.ButtonOk->Click(); });
    EXPECT_TRUE(form.Execute());
    EXPECT_EQ(Headers(), headers);
    ASSERT_TRUE(ReadSettingString(kLogPathSetting, stored));
    EXPECT_STREQ(stored.CStr(), "marker");
}

TEST_F(FormDebug_, NewAndShowLogWindowButtons)
{
    FormTest t;
    TFormDebug form(nullptr);
    t.OnModal<TFormDebug>([&](TFormDebug& f) {
        // These buttons act at once and do not wait for OK. The window is cancelled afterwards,
        // yet the new log with its one header remains.
        t.Press(&f, "ButtonNewLog");
        t.Check(&f, "CheckBoxShowLogWindow", true);
        EXPECT_TRUE(log.log.IsLogWindowVisible());
        t.Check(&f, "CheckBoxShowLogWindow", false);
        EXPECT_FALSE(log.log.IsLogWindowVisible());
        f.ButtonCancel->Click();
    });
    EXPECT_FALSE(form.Execute());
    EXPECT_EQ(Headers(), 1);
    EXPECT_EQ(log.log.FileName().Str(), "C:\\Logs\\ostrel.LOG");
}

TEST_F(FormDebug_, ReadTimingTest)
{
    FormTest t;
    ASSERT_TRUE(log.log.Open(nullptr));
    TestDriveList drives;
    // Only this drive is present, so the two other models the test looks for are logged as not
    // found.
    TestDrive& virt = drives.Add(0x6000, "KAVRIN QORDV", "KAVRIN QORDV T0L0");
    virt.usedBlocks = 50;
    // Block 7 fails to read. The run goes on past it, as the addresses up to 49 in the log show.
    virt.badBlocks = {7};
    TFormDebug form(nullptr);
    t.OnModal<TFormDebug>([&](TFormDebug& f) {
        t.Press(&f, "ButtonTest");
        EXPECT_TRUE(f.ButtonTest->Enabled());
        // The status keeps the last figure it showed, 48 of 50, although 50 reads are counted
        // below.
        EXPECT_EQ(f.LabelStatus->Caption(), "KAVRIN QORDV T0L0: 48/50");
        f.ButtonCancel->Click();
    });
    EXPECT_FALSE(form.Execute());
    EXPECT_EQ(virt.reads.size(), 50u);
    std::string text = LogText();
    EXPECT_NE(text.find("FormDebug::ButtonTestClick();\nTest Read after sense code.\n"
                        "Drive: TEAC CD-R55S\nDrive not found!\nDrive: _NEC NR-7900A\nDrive not found!\n"
                        "Drive: KAVRIN QORDV T0L0\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Error: Read\n"), text.rfind("Error: Read\n"));   // one failed read
    EXPECT_NE(text.find("ReadTime: Address=0  Ticks=0\n"), std::string::npos);
    EXPECT_NE(text.find("ReadTime: Address=49  Ticks=0\n"), std::string::npos);
    // The 50 used blocks have the addresses 0 to 49, so 50 must not appear.
    EXPECT_EQ(text.find("ReadTime: Address=50 "), std::string::npos);
}

TEST_F(FormDebug_, ReadTimingTestStopsWhenTheWindowCloses)
{
    FormTest t;
    TestDriveList drives;
    TestDrive& teac = drives.Add(0x6000, "TEAC CD-R55S", "TEAC CD-R55S");
    teac.usedBlocks = 1000;
    TestDrive& virt = drives.Add(0x6010, "KAVRIN QORDV", "KAVRIN QORDV T0L0");
    virt.usedBlocks = 10;
    t.OnModal<TFormDebug>([&](TFormDebug& f) {
        // Closes the window from inside a read. The hook is set in the script because it needs the
        // form that is running.
        teac.onRead = [&](int block) {
            if (block == 30) f.Close();
        };
        t.Press(&f, "ButtonTest");
    });
    TFormDebug form(nullptr);
    EXPECT_FALSE(form.Execute());
    // Blocks 0 to 30 make 31 reads. The close takes effect only when messages are pumped, so up to
    // 24 more are allowed, 55 of the 1000 in total.
    EXPECT_LE(teac.reads.size(), 31u + 24u);   // at most up to the next pumping step
    // Closing ends the whole test, not just the drive being read, so the second drive is not
    // started.
    EXPECT_TRUE(virt.reads.empty());
}

TEST_F(FormDebug_, PlacementIsStoredAndRestored)
{
    FormTest t;
    ASSERT_TRUE(log.log.Open(nullptr));
    {
        // The placement is stored when this form is destroyed at the end of the block, so the
        // block must end before the setting is read.
        TFormDebug form(nullptr);
        form.SetBounds(33, 44, form.Width(), form.Height());
    }
    unsigned char data[FormPlacement::Size];
    ASSERT_EQ(ReadSettingBinary("FormDebug", data, sizeof data), FormPlacement::Size);
    TFormDebug again(nullptr);
    EXPECT_EQ(again.Left(), 33);
    EXPECT_EQ(again.Top(), 44);
    std::string text = LogText();
    // Both lines carry the same tick because the clock stands still in the test. They also show
    // that the first form was created and destroyed with nothing logged between.
    EXPECT_NE(text.find("FormDebug->FormCreate(Begin) Tick=1000\nFormDebug->FormDestroy(Begin) Tick=1000\n"),
              std::string::npos)
        << text;
}

TEST_F(FormDebug_, LooksRight)
{
    FormTest t;
    std::strcpy(ProjectFile, "C:\\Projects\\Holiday.qmp");
    std::strcpy(IsoImageFile, "C:\\Images\\Holiday.iso");
    appendTarget = 2;
    TFormDebug form(nullptr);
    std::string png = BinaryDir() + "/FormDebug.png";
    t.OnModal<TFormDebug>([&](TFormDebug& f) {
        // ASSERT leaves only this script and not the test, so the picture is loaded and checked
        // again below.
        ASSERT_TRUE(t.Grab(&f, png));
        f.ButtonCancel->Click();
    });
    EXPECT_FALSE(form.Execute());
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 300);
    EXPECT_GT(image.height(), 300);
}

} // namespace
