// The two launcher windows driven with the mouse: the top menu over the disc window
// hands the chosen program to the window, which starts it once the menu has gone; the
// launcher that stands alone (message code 0x88) starts the programs beside mirel
// itself, and its virtual-disc button opens the disc window. The programs are
// stand-ins beside mirel that log how they were called and, for the writers, say
// they have shown themselves.
#include "mountdisc_fixture.h"
#include "started_log.h"

#include "common/runstatus.h"
#include "common/signal.h"
#include "mirel/launchers.h"
#include "platform/vcl/tray.h"

#include <QMouseEvent>
#include <filesystem>

namespace {

using halverd::test::Quote;
using halverd::test::WriteFile;
using mireltest::MountDisc_;
namespace fs = std::filesystem;

// The mouse as a user moves and presses it over a control.
void Move(QWidget* widget)
{
    const QPointF at = widget->rect().center();
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

void Press(QWidget* widget)
{
    const QPointF at = widget->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

class Launchers_ : public MountDisc_ {
protected:
    void SetUp() override
    {
        MountDisc_::SetUp();
        if (HasFatalFailure()) return;
        testProgram_ = ProgramPath();
        fs::create_directories(bin_);
        // Each logs its name and arguments; a writer shows itself by its run state first.
        const struct {
            const char* name;
            const char* key;
        } programs[] = {{"ostrel", "Ostrel"}, {"lurven", "Lurven"}, {"pellix", nullptr}};
        for (const auto& p : programs) {
            std::string script = "#!/bin/sh\n";
            if (p.key)
                script += std::string(REGTOOL_PATH) + " set 'HKCU\\Software\\KAVRIN\\" + p.key +
                          "' RunStatus dword 19\n";
            script += "echo \"" + std::string(p.name) + " $*\" >> " + Quote(started.Path()) + "\n";
            WriteFile(bin_ + "/" + p.name, script);
            fs::permissions(bin_ + "/" + p.name, fs::perms::owner_all);
        }
        SetProgramPath(WinForm(bin_ + "/mirel"));
    }
    void TearDown() override
    {
        delete FormTopMenu;
        delete FormQuesk;
        SetProgramPath(testProgram_);
        MountDisc_::TearDown();
    }
    // The launcher that code 0x88 opens.
    TFormQuesk* OpenQuesk()
    {
        form->PostSignal(SUITE_LAUNCHER);
        for (int i = 0; i < 100 && !FormQuesk; ++i) WaitPumping(20);
        EXPECT_NE(FormQuesk, nullptr);
        EXPECT_TRUE(FormQuesk && FormQuesk->isVisible());
        return FormQuesk;
    }

    const std::string bin_ = roots_.scratch() + "/bin";
    mireltest::StartedLog started{roots_.scratch() + "/started.log"};
    std::string testProgram_;
};

TEST_F(Launchers_, TheTopMenuHandsTheChosenProgramToTheDiscWindow)
{
    form->ShowWindows(true);
    TFormMountDisc* w = FormMountDisc;
    ASSERT_NE(w, nullptr);
    w->MenuFile->Click();
    ASSERT_TRUE(w->MenuFileWellCome->Enabled());
    w->MenuFileWellCome->Click();
    TFormTopMenu* menu = FormTopMenu;
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(menu->isEnabled());

    // From one button straight onto the next: only the second is lit.
    Move(menu->ImageEW);
    EXPECT_EQ(menu->StateOf(menu->ImageEW), TFormLauncher::Hover);
    Move(menu->ImageDC);
    EXPECT_EQ(menu->StateOf(menu->ImageEW), TFormLauncher::Normal);
    EXPECT_EQ(menu->StateOf(menu->ImageDC), TFormLauncher::Hover);
    EXPECT_TRUE(t->Grab(menu, GrabPath("mirel-topmenu")));
    Move(menu->PanelMain);
    EXPECT_EQ(menu->StateOf(menu->ImageDC), TFormLauncher::Normal);

    // The virtual discs only close the menu over the window.
    Press(menu->ImageVD);
    EXPECT_EQ(FormTopMenu, nullptr);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->LaunchCode, 0);
    WaitPumping(50);

    // The simple writer: the window hides and starts it once the menu has gone.
    w->MenuFileWellCome->Click();
    ASSERT_NE(FormTopMenu, nullptr);
    Press(FormTopMenu->ImageEW);
    EXPECT_EQ(FormTopMenu, nullptr);
    EXPECT_EQ(w->LaunchCode, 2);
    EXPECT_FALSE(w->isVisible());
    w->Timer->Fire();
    EXPECT_EQ(w->LaunchCode, 0);
    EXPECT_EQ(started.Logged(1), std::vector<std::string>{"lurven -OnMirel"});
    EXPECT_TRUE(WriteRunStatus(LangText(23), RUNSTATUS_STOPPED));
    for (int i = 0; i < 100 && FormMountDisc; ++i) WaitPumping(20);
    EXPECT_TRUE(t->Boxes().empty());
}

TEST_F(Launchers_, TheStandAloneLauncherStartsTheProgramsBesideMirel)
{
    TFormQuesk* quesk = OpenQuesk();
    ASSERT_NE(quesk, nullptr);
    EXPECT_TRUE(vcl::TrayIcons().empty());
    EXPECT_EQ(quesk->Caption(), "#342");
    EXPECT_TRUE(t->Grab(quesk, GrabPath("mirel-launcher")));
    Press(quesk->ImageDC);
    EXPECT_EQ(FormQuesk, nullptr);
    EXPECT_EQ(vcl::TrayIcons().size(), 1u);
    EXPECT_EQ(started.Logged(1), std::vector<std::string>{"ostrel Mode=Copy"});
    EXPECT_TRUE(WriteRunStatus(LangText(21), RUNSTATUS_STOPPED));

    const struct {
        vcl::TImage* TFormLauncher::*button;
        const char* logged;
    } cases[] = {{&TFormLauncher::ImageDW, "ostrel "}, {&TFormLauncher::ImageEW, "lurven "},
                 {&TFormLauncher::ImageVX, "pellix "}};
    std::size_t lines = 1;
    for (const auto& c : cases) {
        quesk = OpenQuesk();
        ASSERT_NE(quesk, nullptr);
        Press(quesk->*c.button);
        const std::vector<std::string> seen = started.Logged(++lines);
        ASSERT_EQ(seen.size(), lines);
        EXPECT_EQ(seen.back(), c.logged);
        for (int key : {21, 23}) WriteRunStatus(LangText(key), RUNSTATUS_STOPPED);
    }

    // A program that is not there starts nothing and says nothing.
    fs::remove(bin_ + "/lurven");
    Press(OpenQuesk()->ImageEW);
    EXPECT_EQ(started.Logged(lines).size(), lines);
    EXPECT_TRUE(t->Boxes().empty());

    // The virtual discs open the disc window.
    Press(OpenQuesk()->ImageVD);
    for (int i = 0; i < 100 && !FormMountDisc; ++i) WaitPumping(20);
    EXPECT_NE(FormMountDisc, nullptr);
    form->ShowWindows(false);
}

} // namespace
