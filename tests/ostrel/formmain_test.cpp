// The main window: panels and caption per project kind, the operation guard, the
// copy window's fixed size, the instance bookkeeping of message 0x1953, the hand-over
// of a file by atom, and a project saved and opened again.
#include "ostrel/formmain.h"

#include "forms/program_wiring.h"
#include "common/keeper.h"
#include "common/modes.h"
#include "common/projectsettings.h"
#include "common/signal.h"
#include "ostrel/formproject.h"
#include "common/pfile.h"
#include "ostrel/units.h"
#include "ostrel/topmenu.h"
#include "ostrel/formdataitem.h"
#include "common/utility.h"
#include "mainwindow_fixture.h"
#include "platform/atoms.h"
#include "platform/fs.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace {

using halverd::test::HostOf;
using halverd::test::ReadFile;
using halverd::test::WriteFile;

using FormMainTest = halverd::test::MainWindowTest;

// Walks one window through all five kinds in turn, so each case also checks that the previous kind
// was taken down: after the audio and data halves of KIND_EXTRA, the copy case expects both their
// panels hidden and both their unit pointers null.
TEST_F(FormMainTest, EachKindShowsItsPanelsCaptionAndController)
{
    const struct {
        std::int32_t kind;
        bool data, audio, copy, split, status;
        const char* caption;
    } cases[] = {{KIND_DATA, true, false, false, false, true, "#362"},
                 {KIND_AUDIO, false, true, false, false, true, "#363"},
                 {KIND_MIXED, true, true, false, true, true, "#364"},
                 {KIND_EXTRA, true, true, false, true, true, "#365"},
                 {KIND_COPY, false, false, true, false, false, "#361"}};
    for (const auto& c : cases) {
        // Queued before the switch because the box opens inside SetProjectKind. The other kinds
        // get no answer, as none of them is expected to ask.
        if (c.copy) t_.AnswerBox(vcl::IDOK);   // a machine without drives has nothing to copy from
        main_->SetProjectKind(c.kind);
        if (c.copy) {
            EXPECT_EQ(t_.Boxes().back().text, "#851");
        }
        EXPECT_EQ(ProjectMode, c.kind);
        EXPECT_EQ(main_->PanelData->Visible(), c.data) << c.kind;
        EXPECT_EQ(main_->PanelAudio->Visible(), c.audio) << c.kind;
        EXPECT_EQ(main_->PanelCopy->Visible(), c.copy) << c.kind;
        EXPECT_EQ(main_->PanelSplitH->Visible(), c.split) << c.kind;
        EXPECT_EQ(main_->PanelStatus->Visible(), c.status) << c.kind;
        EXPECT_EQ(main_->Caption(), c.caption);
        EXPECT_EQ(UnitData != nullptr, c.data) << "a mixed project reaches its data half too";
        EXPECT_EQ(UnitAudio != nullptr, c.audio);
        EXPECT_EQ(UnitCopy != nullptr, c.copy);
        EXPECT_EQ(main_->SpdBtnOpenSave->Visible(), !c.copy);
    }
}

TEST_F(FormMainTest, MixedModeStacksDataOverAudioAndCdExtraTheOtherWay)
{
    main_->resize(800, 600);
    // The window must be shown and its events pumped after each switch, or the panels' y positions
    // would not yet reflect the new stacking.
    main_->Show();
    main_->SetProjectKind(KIND_MIXED);
    t_.Pump();
    EXPECT_LT(main_->PanelData->y(), main_->PanelAudio->y());
    main_->SetProjectKind(KIND_EXTRA);
    t_.Pump();
    EXPECT_LT(main_->PanelAudio->y(), main_->PanelData->y());
}

TEST_F(FormMainTest, AnUnknownKindEndsTheProgram)
{
    // The number 3 matches no kind. It must not be stored either, which is why ProjectMode is
    // expected to be 0 and not 3.
    main_->SetProjectKind(3);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(ProjectMode, 0);
}

// The session's end asks nothing, a changed project included: the window closes and
// the program ends.
TEST_F(FormMainTest, TheSessionsEndClosesTheWindowUnasked)
{
    main_->SetProjectKind(KIND_DATA);
    // A changed project is the case in which closing would have a reason to ask, so an empty box
    // list here means something.
    ProjectModified = true;
    main_->HandleSuiteMessage(platform::WM_QUERYENDSESSION, 0, 0);
    // The text after the check is evaluated only when the check fails, that is when a box exists,
    // so front() is not called on an empty list.
    EXPECT_TRUE(t_.Boxes().empty()) << t_.Boxes().front().text;
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(ProjectModified);
}

TEST_F(FormMainTest, TheGuardRefusesACommandWhileAnotherRuns)
{
    main_->SetProjectKind(KIND_DATA);
    // Passing true asks for the guard and the result tells whether it was granted; passing false
    // gives it back. The second argument is the sender, which decides how a grant or a refusal
    // behaves.
    ASSERT_TRUE(main_->OperationGuard(true, main_->SpdBtnWrite));
    EXPECT_FALSE(main_->isEnabled()) << "a user command disables the window";
    EXPECT_FALSE(main_->OperationGuard(true, main_->MenuFileSave));
    EXPECT_EQ(main_->Beeps, 1);
    EXPECT_FALSE(main_->OperationGuard(true, main_->TimerMainte));
    EXPECT_EQ(main_->Beeps, 1) << "a timer pass is skipped without a beep";
    main_->OperationGuard(false, main_->SpdBtnWrite);
    EXPECT_TRUE(main_->isEnabled());
    // A timer gets the guard once it is free, but unlike a user command it leaves the window
    // enabled, so background work does not lock the user out.
    EXPECT_TRUE(main_->OperationGuard(true, main_->TimerMainte));
    EXPECT_TRUE(main_->isEnabled());
    // Each granted guard is given back, here as well, so that the window is not left marked as
    // busy when the test ends.
    main_->OperationGuard(false, main_->TimerMainte);
}

TEST_F(FormMainTest, ACopyWindowHasAFixedSizeThatFollowsItsBars)
{
    t_.AnswerBox(vcl::IDOK);   // no drive to copy from
    main_->SetProjectKind(KIND_COPY);
    const int bars[2][2] = {{1, 1}, {0, 0}};
    for (const auto& b : bars) {
        main_->MenuFileShowToolBar->SetChecked(b[0]);
        main_->MenuFileShowNavi->SetChecked(b[1]);
        // The client size is 504 by 264 plus the bars on show: with both ticked the two heights
        // are added, with none it is 264 exactly. Ticking the menu items alone must update the
        // limits.
        const int expected = 264 + (b[0] ? main_->PanelToolBar->Height() : 0) + (b[1] ? main_->StatusBar->Height() : 0);
        EXPECT_EQ(main_->MaxTrackSize(), QSize(504, expected));
        // Equal lower and upper limits are what make the size fixed.
        EXPECT_EQ(main_->MinTrackSize(), main_->MaxTrackSize());
    }
    // Leaving the copy kind must lift the fixed size again and bring back the ordinary minimum.
    main_->SetProjectKind(KIND_DATA);
    EXPECT_EQ(main_->MinTrackSize(), QSize(680, 400));
}

// Switching to a copy project and back through File > New keeps the window where it
// was, and a window moved to the top of the screen keeps its title bar on it.
TEST_F(FormMainTest, SwitchingKindsKeepsTheWindowInPlaceWithItsTitleBarOnTheScreen)
{
    main_->SetProjectKind(KIND_DATA);
    // Undone at the end of the test, because the application object would otherwise keep pointing
    // at a window the fixture owns.
    Application->SetMainForm(main_.get());
    main_->Show();
    QApplication::processEvents();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    main_->move(area.left() + 40, area.top());
    QApplication::processEvents();
    // The window comes back by its client area, which a frame cannot shift.
    const QRect client = main_->geometry();
    // Positions are compared with the starting point, not with the previous round, so a shift of
    // even one pixel per switch is caught.
    for (int round = 0; round < 3; ++round) {
        // Pointers to members select the chooser's button: RadioButton5 leads to the copy kind and
        // RadioButton1 to data. Every round therefore ends on data, which the ProjectMode check
        // after the loop relies on.
        for (TRadioButtonX* TFormTopMenu::*choice : {&TFormTopMenu::RadioButton5, &TFormTopMenu::RadioButton1}) {
            // Registered anew for each pass, before the menu click that opens the chooser.
            t_.OnModal<TFormTopMenu>([&](TFormTopMenu& f) {
                (f.*choice)->SetChecked(true);
                f.ButtonOk->Click();
            });
            if (choice == &TFormTopMenu::RadioButton5)
                t_.AnswerBox(vcl::IDOK);   // no drive to copy from
            main_->MenuFileNewClick(main_->MenuFileNew);
            QApplication::processEvents();
            EXPECT_EQ(main_->frameGeometry().top(), area.top()) << "round " << round;
            EXPECT_EQ(main_->frameGeometry().left(), area.left() + 40) << "round " << round;
            EXPECT_EQ(main_->geometry().topLeft(), client.topLeft()) << "round " << round;
        }
    }
    EXPECT_EQ(ProjectMode, KIND_DATA);
    // A window put above the screen comes down when the kind changes.
    main_->move(area.left() + 40, area.top() - 20);
    // The window now starts 20 pixels above the usable area. The check asks only that its top is
    // no longer above that area, not for an exact position.
    t_.OnModal<TFormTopMenu>([&](TFormTopMenu& f) {
        f.RadioButton5->SetChecked(true);
        f.ButtonOk->Click();
    });
    t_.AnswerBox(vcl::IDOK);
    main_->MenuFileNewClick(main_->MenuFileNew);
    QApplication::processEvents();
    EXPECT_GE(main_->frameGeometry().top(), area.top());
    Application->SetMainForm(nullptr);
}

// Columns and captions show their texts whole in the list's (the form's) font: the
// data list's size and date, every column header of the audio lists, the chooser's
// title beside the title bar's buttons.
TEST_F(FormMainTest, ColumnsAndCaptionsAreWideEnoughForTheirTexts)
{
    // A column fits when it is at least 8 pixels wider than its text in the list's own font: a
    // text 60 pixels wide needs a column of 68.
    auto fits = [](TListView* list, int column, const std::string& text) {
        return list->Columns()[column]->Width() >= list->fontMetrics().horizontalAdvance(vcl::ToQ(text)) + 8;
    };
    main_->SetProjectKind(KIND_DATA);
    TListView* data = main_->ListViewItems;
    char date[80];
    // Two-digit month, day, hour, minute and second give a date text of full length.
    const std::int16_t fields[6] = {2026, 12, 15, 23, 59, 59};
    EXPECT_TRUE(fits(data, 1, TFormDataItem::SizeText(std::uint64_t(537112) * std::uint64_t(SizeUnit))));
    EXPECT_TRUE(fits(data, 2, FormatDateFields(date, fields))) << date;
    const std::vector<std::string> headers = {"Length", "Track", "Source", "CD-TEXT", "Kind", "Gap"};
    for (TListView* list : {main_->ListViewSrcTracks, main_->ListViewTracks}) {
        main_->SetProjectKind(KIND_AUDIO);
        for (int i = 0; i < list->Columns().Count(); ++i) {
            // The six headers repeat when a list has more columns: column 6 gets "Length" again.
            list->Columns()[i]->SetCaption(headers[std::size_t(i) % headers.size()]);
        }
        // Going to data and back makes the window set up the audio lists again with the new
        // captions in place; the widths are measured after that.
        main_->SetProjectKind(KIND_DATA);
        main_->SetProjectKind(KIND_AUDIO);
        for (int i = 0; i < list->Columns().Count(); ++i)
            EXPECT_TRUE(fits(list, i, list->Columns()[i]->Caption())) << list->Columns()[i]->Caption();
    }
    t_.OnModal<TFormTopMenu>([&](TFormTopMenu& f) {
        QFont bold = f.font();
        bold.setBold(true);
        // Measured in bold, with 100 pixels kept free for the buttons of the title bar.
        EXPECT_GE(f.width(), QFontMetrics(bold).horizontalAdvance(f.windowTitle()) + 100);
        f.ButtonClose->Click();
    });
    // The chooser is a temporary that runs within this statement, so the handler above has to be
    // registered already.
    TFormTopMenu(main_.get()).Execute(KIND_DATA);
}

// The high word of the first argument carries the instance and the low word the event: 0x101
// starts an instance, 0x102 ends it, 0x201 and 0x202 set and clear a busy bit. Shifting binds
// tighter than the bitwise or, so 3 << 16 | 0x101 is 0x30101 and sets live bit 3, giving the value
// 8.
TEST_F(FormMainTest, InstancesAreCountedLiveAndBusy)
{
    main_->SetProjectKind(KIND_DATA);
    main_->OnSuiteMessage(3 << 16 | 0x101, 0);
    EXPECT_EQ(main_->LiveInstances, 1u << 3);
    // A message box is reported with 16 added to the instance, so instance 3 sets bit 19 and
    // leaves bit 3 free for its other busy state.
    main_->OnSuiteMessage((16 + 3) << 16 | 0x201, 0);
    EXPECT_EQ(main_->BusyInstances, 1u << 19) << "instance 3 shows a message box";
    // Sets and clears bit 3; bit 19 must outlast this, as the two states are tracked separately.
    main_->OnSuiteMessage(3 << 16 | 0x201, 0);
    main_->OnSuiteMessage(3 << 16 | 0x202, 0);
    EXPECT_EQ(main_->BusyInstances, 1u << 19);
    // Bit 3 is set again while bit 19 is still up, so the ending message that follows must clear
    // both busy bits as well as the live bit.
    main_->OnSuiteMessage(3 << 16 | 0x201, 0);
    main_->OnSuiteMessage(3 << 16 | 0x102, 0);
    EXPECT_EQ(main_->LiveInstances, 0u);
    EXPECT_EQ(main_->BusyInstances, 0u) << "an instance that ended, its box or form still up, is busy no longer";
    main_->OnSuiteMessage(0x301, 0);
    EXPECT_TRUE(OnMirel);
    main_->OnSuiteMessage(0x302, 0);
    EXPECT_FALSE(OnMirel);
}

TEST_F(FormMainTest, TheMaintenanceTimerRunsOnlyWhenNothingHoldsIt)
{
    // Starts with one hold, which the first EnableMainte(true) releases, so the timer starts.
    MainteHoldCount = 1;
    main_->Show();
    EXPECT_TRUE(main_->EnableMainte(true));
    EXPECT_TRUE(main_->TimerMainte->Enabled());
    {
        // The holds are counted. This object adds one, EnableMainte(false) makes it two and
        // EnableMainte(true) brings it back to one, so the timer stays off. The end of the block
        // releases the last and the timer runs. With a plain flag, the inner EnableMainte(true)
        // would already have started it.
        RVAutoDisableMainte hold;
        EXPECT_FALSE(main_->TimerMainte->Enabled());
        EXPECT_FALSE(main_->EnableMainte(false));
        EXPECT_FALSE(main_->EnableMainte(true));
    }
    EXPECT_TRUE(main_->TimerMainte->Enabled());
}

// The keys of a project file, by name.
std::map<std::string, std::string> Keys(const std::string& winPath)
{
    std::map<std::string, std::string> keys;
    PFILE f;
    // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used in
    // a function that returns a map.
    EXPECT_TRUE(f.Open(winPath.c_str()));
    // The text is read through PFILE, so a file saved with CipherProjectFileMode on yields the
    // same readable lines as a plain one.
    std::string text = f.Text();
    std::size_t at = 0;
    // Each line is taken from just after a line feed up to the next carriage return, so the first
    // line, the section header, is passed over. In "[CONFIG]\r\nProjectMode=Data\r\n" the line
    // feed is at 9 and the line runs from 10 to 26. After the last line feed the rest is empty,
    // which substr allows at the very end of the text.
    while ((at = text.find('\n', at)) != std::string::npos) {
        const std::size_t end = text.find('\r', ++at);
        const std::string line = text.substr(at, end - at);
        // Only the first equals sign splits, so a value may contain others. Lines without one are
        // skipped, and of a repeated key the first value is kept.
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            keys.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return keys;
}

TEST_F(FormMainTest, AProjectSavedAndOpenedAgainGivesTheSameKeys)
{
    std::filesystem::create_directories(HostOf("C:\\Projects"));
    for (bool cipher : {false, true}) {
        CipherProjectFileMode = cipher;
        main_->SetProjectKind(KIND_DATA);
        std::strcpy(VolumeName, "SUMMER");
        std::strcpy(CreateDate, "2024070812000000");
        // The date text fills positions 0 to 15 and strcpy puts its terminator at 16, so this byte
        // has to be written after the copy or it would be overwritten.
        CreateDate[16] = char(36);
        FileSystem = 20;
        WriteType = 2;
        OnTheFlyMode = 1;
        // Saving with false asks for a file name, answered here. The later save with true gets no
        // answer and writes to the file already in use.
        t_.AnswerFile("C:\\Projects\\summer.QMP");
        ASSERT_TRUE(FormProject->SaveProject(false));
        EXPECT_STREQ(ProjectName, "summer");
        const auto saved = Keys("C:\\Projects\\summer.QMP");
        EXPECT_EQ(saved.at("ProjectMode"), "Data");
        EXPECT_EQ(saved.at("VolumeName"), "SUMMER");
        EXPECT_EQ(saved.at("FileSystem"), "Romeo");

        // Kind, name and write type are changed before opening, so that matching values afterwards
        // can only come from the file.
        main_->SetProjectKind(KIND_AUDIO);
        std::strcpy(VolumeName, "OTHER");
        WriteType = 0;
        ASSERT_TRUE(main_->OpenProject("C:\\Projects\\summer.QMP"));
        EXPECT_EQ(ProjectMode, KIND_DATA);
        EXPECT_STREQ(VolumeName, "SUMMER");
        // Cast because plain char may be signed or unsigned depending on the platform.
        EXPECT_EQ(std::int8_t(CreateDate[16]), 36);
        EXPECT_EQ(main_->Caption(), "#362 [summer]");
        EXPECT_STREQ(ProjectFiles[0], "C:\\Projects\\summer.QMP");

        // Saving what was opened and comparing all keys with the first save shows that opening
        // neither lost nor altered a key.
        ASSERT_TRUE(FormProject->SaveProject(true));
        EXPECT_EQ(Keys("C:\\Projects\\summer.QMP"), saved);
    }
}

// A project file of this computer's own folders is named by its host path in every
// box about it; a save that fails leaves the window on the project it had.
TEST_F(FormMainTest, AProjectFileOfThisComputerIsNamedByItsHostPath)
{
    std::filesystem::create_directories(HostOf("C:\\Projects"));
    halverd::test::TempDir dir;
    const auto win = [&dir](const std::string& name) {
        std::string path;
        EXPECT_TRUE(platform::HostToWinPath(dir.path() + "/" + name, path));
        return path;
    };
    // A folder of that name cannot be replaced by the written file.
    ASSERT_TRUE(WriteFile(dir.path() + "/proj.qmp/inside", "x"));
    ASSERT_TRUE(WriteFile(dir.path() + "/rodata.qmp", "[CONFIG]\r\nProjectMode=Data\r\n"));
    ASSERT_TRUE(platform::SetFileAttributes(win("rodata.qmp"), platform::FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(WriteFile(dir.path() + "/noise.qmp", std::string("\x13\x8e\xf1\x02\x99\x4c\xd7", 7)));
    // Gives the window a project named first, against which the failures below are checked for
    // leaving it untouched.
    main_->SetProjectKind(KIND_DATA);
    t_.AnswerFile("C:\\Projects\\first.QMP");
    ASSERT_TRUE(FormProject->SaveProject(false));
    ASSERT_EQ(main_->Caption(), "#362 [first]");

    const struct {
        const char* file;
        std::function<void()> run;
        const char* text;
    } cases[] = {
        {"proj.qmp", [&] { t_.AnswerFile(win("proj.qmp")); EXPECT_FALSE(FormProject->SaveProject(false)); }, "#905"},
        {"rodata.qmp", [&] { t_.AnswerFile(win("rodata.qmp")); EXPECT_FALSE(FormProject->SaveProject(false)); }, "#903"},
        {"data1.qmp",
         [&] {
             // The menu entry opens the path in slot 1. No file data1.qmp was written, so this is
             // the case of a listed project that is gone.
             std::strcpy(ProjectFiles[1], win("data1.qmp").c_str());
             t_.AnswerFileCancel();
             main_->MenuLoadProjectClick(main_->MenuLoadProject1);
         },
         "#959"},
        {"noise.qmp", [&] { EXPECT_FALSE(main_->OpenProject(win("noise.qmp").c_str())); }, "#2070"},
    };
    // Each case queues one answer for its message, runs, and expects the number, a space and the
    // host path, such as "#905 " followed by the folder and /proj.qmp. Caption and ProjectFile
    // must still be those of the first project.
    for (const auto& c : cases) {
        t_.AnswerBox(vcl::IDOK);
        c.run();
        ASSERT_FALSE(t_.Boxes().empty()) << c.file;
        EXPECT_EQ(t_.Boxes().back().text, std::string(c.text) + " " + dir.path() + "/" + c.file);
        EXPECT_EQ(main_->Caption(), "#362 [first]") << c.file;
        EXPECT_STREQ(ProjectFile, "C:\\Projects\\first.QMP") << c.file;
    }
}

TEST_F(FormMainTest, AFileHandedOverByAtomIsOpened)
{
    ASSERT_TRUE(WriteFile(HostOf("C:\\Projects\\tune.QMP"), "[CONFIG]\r\nProjectMode=Audio\r\nWriteType=1\r\n"));
    main_->SetProjectKind(KIND_DATA);
    // A global atom is a number standing for a string, so the message needs to carry only that
    // number and the receiver looks the path up.
    const platform::ATOM atom = platform::GlobalAddAtom("C:\\Projects\\tune.QMP");
    ASSERT_NE(atom, 0);
    main_->OnOpenFileMessage(atom);
    EXPECT_EQ(ProjectMode, KIND_AUDIO);
    EXPECT_EQ(WriteType, 1);
    char name[300] = {};
    // The atom was added once, so one deletion by the receiver removes it and the lookup returns a
    // length of 0. Without that deletion the entry would stay in the atom table.
    EXPECT_EQ(platform::GlobalGetAtomName(atom, name, sizeof name), 0u) << "the receiver deletes the atom";
}

TEST_F(FormMainTest, AnUnreadableKindIsRefused)
{
    // Neither file names a ProjectMode. With FileSystem=Joliet alone the file is refused, while
    // with FileSystem=ISO 9660 alone it opens as a data project.
    ASSERT_TRUE(WriteFile(HostOf("C:\\Projects\\j.QMP"), "[CONFIG]\r\nFileSystem=Joliet\r\n"));
    ASSERT_TRUE(WriteFile(HostOf("C:\\Projects\\iso.QMP"), "[CONFIG]\r\nFileSystem=ISO 9660\r\n"));
    // Starting from audio makes the final KIND_DATA check prove that the second file set the kind.
    main_->SetProjectKind(KIND_AUDIO);
    // One answer only, for the refusal; the second file is expected to open without a box.
    t_.AnswerBox(1);
    EXPECT_FALSE(main_->OpenProject("C:\\Projects\\j.QMP"));
    EXPECT_EQ(t_.Boxes().back().text, "#2070 C:\\Projects\\j.QMP") << "named with the refusal";
    EXPECT_TRUE(main_->OpenProject("C:\\Projects\\iso.QMP"));
    EXPECT_EQ(ProjectMode, KIND_DATA);
}

} // namespace
