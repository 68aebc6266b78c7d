// The new-disc, report and version dialogs, driven through the modal scripts.
#include "gui_fixture.h"

#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "forms/newdiscdialog.h"
#include "forms/reportdialog.h"
#include "common/rvlog2.h"
#include "forms/versiondialog.h"
#include "rvl/rvdate.h"
#include "rvl/rvfind.h"
#include "vcl/support/form_test.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <sys/stat.h>

using halverd::test::CommonFormTest;
using halverd::test::FormTest;
using halverd::test::HostOf;
using halverd::test::ReadFile;
using halverd::test::WriteFile;

namespace {

using Dialogs_ = CommonFormTest;

// New disc -------------------------------------------------------------------------

TEST_F(Dialogs_, NewDiscYesNoWithNoAsDefault)
{
    // The counter runs on over the whole process, so only the difference to this value says
    // anything.
    const unsigned beeps = vcl::MessageBeepCount();
    t_.OnModal<TFormNewDisc>([&](TFormNewDisc& f) {
        EXPECT_EQ(f.LabelTitle->Caption(), "#722");
        EXPECT_EQ(f.Caption(), "Ostrel");
        EXPECT_TRUE(f.ButtonYes->Visible());
        EXPECT_TRUE(f.ButtonNo->Visible());
        EXPECT_FALSE(f.ButtonOk->Visible());
        EXPECT_FALSE(f.ButtonCancel->Visible());
        EXPECT_EQ(f.ButtonYes->Caption(), "#42");
        // The flags ask for the second button as default, so a careless Return does not erase the
        // disc.
        EXPECT_EQ(f.ActiveControl(), f.ButtonNo);
        EXPECT_TRUE(f.Image->Visible());
        EXPECT_EQ(TheFormStack->Top(), &f);
        // The pair stands symmetric about the centre, 24 below the text, 36 above the end.
        const int centre = f.ClientWidth() / 2;
        EXPECT_EQ(f.ButtonYes->Left() + f.ButtonYes->Width(), centre - 16);
        EXPECT_EQ(f.ButtonNo->Left(), centre + 16);
        const int textBottom = std::max(f.LabelMessage->Top() + f.LabelMessage->Height(), f.Image->Top() + f.Image->Height());
        EXPECT_EQ(f.ButtonYes->Top(), textBottom + 24);
        EXPECT_EQ(f.ClientHeight(), f.ButtonYes->Top() + f.ButtonYes->Height() + 36);
        EXPECT_GE(f.LabelMessage->Left(), f.Image->Left() + f.Image->Width() + 20);
        EXPECT_GE(f.ClientWidth(), 320);
        // A long text is wrapped into a block at least twice as wide as it is high, and not into a
        // narrow column.
        EXPECT_GE(f.LabelMessage->Width(), 2 * f.LabelMessage->Height());
        EXPECT_TRUE(t_.Grab(&f, GrabPath("new_disc_yes_no")));
        f.ButtonNo->Click();
    });
    TFormNewDisc dialog(nullptr);
    // 0x124 is made of the usual message box flags: 0x4 for Yes and No, 0x20 for the question icon
    // and 0x100 for the second button as default. The icon also chooses the sound checked below.
    EXPECT_EQ(dialog.Execute(0x124, "The disc in the recorder is not blank. Erase it and write the new disc?"),
              vcl::IDNO);
    EXPECT_EQ(vcl::MessageBeepCount(), beeps + 1);
    EXPECT_EQ(vcl::LastMessageBeep(), unsigned(vcl::MB_ICONQUESTION));
    EXPECT_EQ(TheFormStack->Count(), 0);
}

TEST_F(Dialogs_, NewDiscButtonsAndIconsByFlags)
{
    // The low digit of the flags chooses the buttons and the next one the icon. 0x41 is OK and
    // Cancel with the information icon, 0x34 is Yes and No with the warning icon. 0x53 has the
    // button value 3, which is shown as OK and Cancel, and an icon value 5, which shows no
    // picture.
    struct Case {
        unsigned flags;
        std::vector<std::string> buttons;
        bool image;
        std::string pressed;
        int result;
    } cases[] = {
        {0x41, {"ButtonOk", "ButtonCancel"}, true, "ButtonCancel", vcl::IDCANCEL},
        {0x141, {"ButtonOk", "ButtonCancel"}, true, "ButtonOk", vcl::IDOK},
        {0x10, {"ButtonOk"}, true, "ButtonOk", vcl::IDOK},
        {0x34, {"ButtonYes", "ButtonNo"}, true, "ButtonYes", vcl::IDYES},
        {0x00, {"ButtonOk"}, false, "ButtonOk", vcl::IDOK},
        {0x53, {"ButtonOk", "ButtonCancel"}, false, "ButtonOk", vcl::IDOK},
    };
    for (const Case& c : cases) {
        t_.OnModal<TFormNewDisc>([&](TFormNewDisc& f) {
            // The visible buttons are gathered in a fixed order, so the expected lists must name
            // them in that order too.
            std::vector<std::string> shown;
            for (vcl::TButton* b : {f.ButtonOk, f.ButtonCancel, f.ButtonYes, f.ButtonNo})
                if (b->Visible()) shown.push_back(b->Name());
            EXPECT_EQ(shown, c.buttons) << std::hex << c.flags;
            EXPECT_EQ(f.Image->Visible(), c.image) << std::hex << c.flags;
            // The flag 0x100 counts only where there are two buttons. 0x141 therefore expects the
            // focus on ButtonCancel, and 0x41 on ButtonOk.
            const bool second = c.buttons.size() == 2 && (c.flags & 0x100);
            EXPECT_EQ(f.ActiveControl()->Name(), c.buttons[second ? 1 : 0]) << std::hex << c.flags;
            if (c.buttons.size() == 1) {
                // Halving odd widths rounds down, so the centres may be one pixel apart.
                EXPECT_NEAR(f.ButtonOk->Left() + f.ButtonOk->Width() / 2, f.ClientWidth() / 2, 1);
                EXPECT_GE(f.ClientWidth(), c.image ? 320 : 260);
            }
            if (c.flags == 0) {
                EXPECT_TRUE(t_.Grab(&f, GrabPath("new_disc_ok")));
            }
            t_.Press(&f, c.pressed);
        });
        TFormNewDisc dialog(nullptr);
        EXPECT_EQ(dialog.Execute(c.flags, "Insert a blank disc."), c.result) << std::hex << c.flags;
    }
}

// Report ---------------------------------------------------------------------------

TEST_F(Dialogs_, ReportLeftAloneAnswersYesAfterThirtySeconds)
{
    RVLog2 log;
    // The global points to a log on this test's stack, so it is cleared again below, before that
    // log goes away.
    TheLog = &log;
    ASSERT_TRUE(log.Open("C:\\Logs\\report.LOG"));
    const unsigned beeps = vcl::MessageBeepCount();
    {
        // The report has a block of its own so that it is destroyed while the log is still open;
        // its FormDestroy line is looked for in the file.
        TFormReport report(nullptr);
        report.LabelTitle->SetCaption("The disc was written.");
        report.LabelPrompt->SetCaption("Eject the disc?");
        // Hiding the information picture makes this report a question: the prompt shows and Cancel
        // is enabled.
        report.ImageInformation->Hide();
        t_.OnModal<TFormReport>([&](TFormReport& f) {
            EXPECT_EQ(f.Caption(), "Ostrel");
            EXPECT_TRUE(f.ButtonCancel->Enabled());
            EXPECT_FALSE(f.LabelNote->Visible());
            EXPECT_TRUE(f.LabelPrompt->Visible());
            EXPECT_EQ(f.ActiveControl(), f.ButtonOk);
            EXPECT_EQ(TheFormStack->Top(), &f);
            EXPECT_TRUE(t_.Grab(&f, GrabPath("report")));
            // The test moves the clock itself. The bar advances by one a second, so 29 seconds
            // give 29 with the dialog still open, and the one second that follows answers it with
            // yes.
            t_.Advance(29000);
            EXPECT_EQ(f.ProgressBar->Position(), 29);
            EXPECT_EQ(f.ModalResult(), vcl::mrNone);
            t_.Advance(1000);
        });
        EXPECT_TRUE(report.Execute());
        EXPECT_EQ(report.ModalResult(), vcl::mrYes);
        // The timer must be off once the report has ended, or it would go on ticking for a closed
        // window.
        EXPECT_FALSE(report.Timer->Enabled());
        EXPECT_EQ(TheFormStack->Count(), 0);
    }
    // Ticks 1, 3, ... 19 beep.
    EXPECT_EQ(vcl::MessageBeepCount(), beeps + 10);
    EXPECT_EQ(vcl::LastMessageBeep(), unsigned(vcl::MB_ICONEXCLAMATION));
    log.Close();
    TheLog = nullptr;
    const std::string text = ReadFile(HostOf("C:\\Logs\\report.LOG"));
    EXPECT_NE(text.find("FormReport->FormCreate(Begin) Tick="), std::string::npos);
    EXPECT_NE(text.find("FormReport->FormDestroy(Begin) Tick="), std::string::npos);
}

TEST_F(Dialogs_, ReportAnInformationCannotBeCancelled)
{
    TFormReport report(nullptr);
    report.LabelTitle->SetCaption("Copy finished.");
    // This report has a note and no prompt, the reverse of the one above, and each label shows
    // only when it has a text. Hiding the question picture makes it an information, which leaves
    // OK as the one answer.
    report.LabelNote->SetCaption("3 discs copied.");
    report.ImageQuestion->Hide();
    t_.OnModal<TFormReport>([&](TFormReport& f) {
        EXPECT_FALSE(f.ButtonCancel->Enabled());
        EXPECT_TRUE(f.LabelNote->Visible());
        EXPECT_FALSE(f.LabelPrompt->Visible());
        EXPECT_EQ(f.ClientWidth(), 303);
        EXPECT_EQ(f.ClientHeight(), 148);
        f.ButtonOk->Click();
    });
    EXPECT_TRUE(report.Execute());
}

TEST_F(Dialogs_, ReportCancelledSaysNo)
{
    TFormReport report(nullptr);
    report.LabelTitle->SetCaption("Erase the disc?");
    report.ImageInformation->Hide();
    t_.OnModal<TFormReport>([&](TFormReport& f) {
        // Five seconds are well short of the thirty after which the report answers yes, so the
        // result comes from Cancel alone.
        t_.Advance(5000);
        t_.Press(&f, "ButtonCancel");
    });
    EXPECT_FALSE(report.Execute());
}

TEST_F(Dialogs_, ReportCentresOverItsOwner)
{
    vcl::TForm owner(nullptr);
    owner.SetBounds(100, 80, 600, 400);
    TFormReport report(&owner);
    t_.OnModal<TFormReport>([&](TFormReport& f) {
        // A few pixels are allowed for rounding and for the window's frame.
        EXPECT_NEAR(f.Left() + f.Width() / 2, owner.Left() + owner.Width() / 2, 4);
        EXPECT_NEAR(f.Top() + f.Height() / 2, owner.Top() + owner.Height() / 2, 4);
        f.ButtonOk->Click();
    });
    EXPECT_TRUE(report.Execute());
}

// Version --------------------------------------------------------------------------

TEST_F(Dialogs_, AboutBoxShowsNameVersionAndStatus)
{
    SetProgramFileVersion("2.1.0.57");
    SetLangMacro('M', "Halverd Ostrel");
    vcl::TForm owner(nullptr);
    TFormVersion version(&owner);
    t_.OnModal<TFormVersion>([&](TFormVersion& f) {
        EXPECT_EQ(f.Caption(), "Ostrel");
        EXPECT_EQ(f.Label1->Caption(), "Halverd Ostrel");
        EXPECT_EQ(f.Label1->font().pointSize(), 20);
        EXPECT_TRUE(f.Label1->font().bold());
        EXPECT_EQ(f.Label2->Caption(), LangTextF(3, 2, 1, 57));
        EXPECT_EQ(f.Label2->font().pointSize(), 12);
        EXPECT_EQ(f.Label3->Caption(), "#2");
        EXPECT_EQ(f.LabelStatus->Caption(), "#152");
        EXPECT_EQ(f.Button1->Caption(), "#40");
        EXPECT_EQ(TheFormStack->Top(), &f);
        f.Button1->Click();
    });
    version.Execute();
    EXPECT_FALSE(version.RanTool());
    EXPECT_EQ(TheFormStack->Count(), 0);
    EXPECT_TRUE(owner.Enabled());
}

// As a program runs it: the real modal loop over an owner the form stack greys, keys
// pressed on the shown box. Every control takes input; Escape and Return close it.
TEST_F(Dialogs_, AboutBoxOverItsGreyedOwnerTakesKeysAndClosesWithEscapeAndReturn)
{
    SetLangMacro('M', "Halverd Ostrel");
    vcl::TForm owner(nullptr);
    owner.Show();
    // Makes the owner the base of the stack, which disables it while the box is shown.
    TheFormStack->Reset(&owner);
    // Takes the scripted runner away so that Execute enters a real event loop. It must be put back
    // below, as the fixture's own runner is expected by the rest of the test class.
    vcl::SetModalRunner(nullptr);
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        TFormVersion version(&owner);
        bool pressed = false;
        // Execute blocks, so the key press is queued beforehand; with a delay of 0 it runs as soon
        // as the box's loop handles events.
        QTimer::singleShot(0, [&] {
            // A failed ASSERT leaves only this lambda. The key is then not sent, pressed stays
            // false, and the guard below closes the box.
            ASSERT_EQ(QApplication::activeModalWidget(), &version);
            EXPECT_FALSE(owner.Enabled());
            for (QWidget* control : version.findChildren<QWidget*>())
                EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
            QTest::keyClick(&version, key);
            pressed = true;
        });
        // Should the key be lost, the box is closed here and the test fails.
        QTimer guard;
        // The guard belongs to one round and is destroyed at its end, so it fires only if the box
        // is still open after five seconds.
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            ADD_FAILURE() << "the about box ignored key " << key;
            version.SetModalResult(vcl::mrCancel);
        });
        guard.start(5000);
        version.Execute();
        EXPECT_TRUE(pressed);
        EXPECT_FALSE(version.isVisible());
    }
    vcl::SetModalRunner(&t_);
    EXPECT_TRUE(owner.Enabled());
    // The owner is a local of this test, so the stack must let go of it before it is destroyed.
    TheFormStack->Reset(nullptr);
}

TEST_F(Dialogs_, AboutBoxInDevelopmentModeShowsTheProgramsTime)
{
    // The program file must exist, because the status line shows its file time in this mode in
    // place of text 152.
    ASSERT_TRUE(WriteFile(HostOf(kProgram), "program"));
    DevelopmentMode = true;
    TFormVersion version(nullptr);
    t_.OnModal<TFormVersion>([&](TFormVersion& f) {
        EXPECT_EQ(f.LabelStatus->Caption(), RVDateTime(RVGetFileTime(kProgram)).Format());
        f.Button1->Click();
    });
    version.Execute();
}

TEST_F(Dialogs_, AboutBoxLooksRight)
{
    // Readable texts for the picture.
    SetProgramFileVersion("2.1.0.57");
    const std::string lang = "C:\\Suite\\bin\\ostrel.SOE";
    // The language is reset so that the texts written next take the place of the numbered ones.
    ResetLanguage();
    WriteLang(lang, {{2, "Virtual discs and CD writing"}, {3, "Version %d.%02d, build %d"}, {21, "\\Software\\KAVRIN\\Ostrel"},
                     {40, "OK"}, {152, ""}});
    SetLangMacro('M', "Halverd Ostrel");
    TFormVersion version(nullptr);
    t_.OnModal<TFormVersion>([&](TFormVersion& f) {
        // The minor number is padded to two digits by %02d, so 2, 1 and 57 become "2.01, build
        // 57".
        EXPECT_EQ(f.Label2->Caption(), "Version 2.01, build 57");
        EXPECT_TRUE(t_.Grab(&f, GrabPath("about_box")));
        f.Button1->Click();
    });
    version.Execute();
}

TEST_F(Dialogs_, VersionToolRunsInsteadAndTheOwnerIsEnabledAgain)
{
    const std::string tool = HostOf("C:\\Suite\\bin\\TARNEL.EXE");
    // A small script plays the tool. It leaves a file named ran in its own folder, which proves
    // that it was really started.
    ASSERT_TRUE(WriteFile(tool, "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n"));
    // Without the execute permission the host system would not start the script.
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    vcl::TForm owner(nullptr);
    TFormVersion version(&owner);
    version.Execute();   // no modal script: the box must not show
    EXPECT_TRUE(version.RanTool());
    EXPECT_TRUE(std::filesystem::exists(HostOf("C:\\Suite\\bin\\ran")));
    EXPECT_TRUE(owner.Enabled());
    EXPECT_TRUE(t_.ModalForms().empty());
}

TEST_F(Dialogs_, AVersionToolThatCannotStartGivesTheBox)
{
    // The file is there but cannot be run, so finding it is not enough: the failed start must lead
    // to the normal box, and RanTool stays false.
    ASSERT_TRUE(WriteFile(HostOf("C:\\Suite\\bin\\TARNEL.EXE"), "not a program"));
    TFormVersion version(nullptr);
    t_.OnModal<TFormVersion>([&](TFormVersion& f) { f.Button1->Click(); });
    version.Execute();
    EXPECT_FALSE(version.RanTool());
}

} // namespace
