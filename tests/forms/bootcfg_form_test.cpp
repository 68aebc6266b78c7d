// The boot image dialog, driven headless as a user drives it.
#include "forms/bootcfg_form.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/regvalues.h"
#include "disc/bootcfg.h"
#include "disc/bootcfg2.h"
#include "disc/disc_texts.h"
#include "disc/test_paths.h"
#include "platform/fs.h"
#include "support/test_roots.h"
#include "vcl/support/form_test.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace {

using disc_test::Exists;
using disc_test::Win;

using halverd::test::FormTest;
using halverd::test::ReadFile;
using halverd::test::WriteFile;

// Buttons, icon and default button of a box (the box service adds its own flags).
constexpr unsigned kBoxKind = vcl::MB_TYPEMASK | vcl::MB_ICONMASK | vcl::MB_DEFMASK;

// Runs the dialog against an ordinary file that stands in for the floppy, named by the
// HALVERD_FLOPPY variable. That variable, the global BootImagePath and the language outlive a
// test, so SetUp and TearDown put them back.
class BootCfgForm : public ::testing::Test {
protected:
    // Must stay the first member: floppy and image are built from roots.scratch(), and members are
    // initialised in the order of declaration.
    halverd::test::TestRoots roots;
    FormTest t;
    std::string floppy = roots.scratch() + "/fd0";
    std::string image = roots.scratch() + "/boot.img";
    std::string content;

    void SetUp() override
    {
        ::mkdir(roots.scratch().c_str(), 0755);
        disc_test::UseTestTexts();
        MainThreadId = std::this_thread::get_id();
        content.resize(FLOPPY_IMAGE_BYTES);
        // Makes neighbouring sectors differ, so a sector in the wrong place shows up. Sector s
        // starts with 7 * s modulo 256: sector 1 with 7, sector 2 with 14.
        for (std::size_t i = 0; i < content.size(); ++i) content[i] = char((i / 512) * 7 + i);
        ASSERT_TRUE(WriteFile(floppy, content));
        setenv("HALVERD_FLOPPY", floppy.c_str(), 1);
        BootImagePath.clear();
    }
    void TearDown() override
    {
        unsetenv("HALVERD_FLOPPY");
        ResetLanguage();
    }
    // Reads the remembered path straight from the registry, independently of BootImagePath, so
    // that a test can check both places.
    static std::string Stored()
    {
        std::string value;
        common::ReadRegString(platform::HKEY_CURRENT_USER, LangTextRaw(21), "BootImageFile", value);
        return value;
    }
    // Runs step at each message pass until it returns true.
    static void WhenPumped(std::function<bool()> step)
    {
        // Queues one call for the next pass of the event loop and queues itself again while step
        // returns false. The lambda holds its own copy of step, as this function has long returned
        // by then; whatever step refers to must still be alive.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [step] { if (!step()) WhenPumped(step); }, Qt::QueuedConnection);
    }
};

} // namespace

TEST_F(BootCfgForm, ReadsTheFloppyIntoTheImage)
{
    // Box answers and the modal callback are set up before Execute, which does not return until
    // the dialog has closed.
    t.AnswerBox(vcl::IDOK);   // insert the floppy
    t.OnModal<TFormBootCfg>([&](TFormBootCfg& f) {
        EXPECT_EQ(f.Caption(), "#1022");
        EXPECT_EQ(f.LabelProgress->Caption(), "#1023");
        // rfind with position 0 looks at the start only, so this tests for a prefix.
        EXPECT_EQ(f.LabelGauge->Caption().rfind("#157", 0), 0u);
        EXPECT_EQ(f.ProgressBar->Max(), 160);
        t.Press(&f, "ButtonOk");
        EXPECT_EQ(f.LabelProgress->Caption(), "#1029");
        // Track sides are counted from 0, so the last of the 160 leaves the bar at 159.
        EXPECT_EQ(f.ProgressBar->Position(), 159);
        EXPECT_TRUE(f.ButtonOk->Enabled());
        EXPECT_FALSE(f.ButtonCancel->Enabled());
        // The button has two roles: the first press reads the floppy, and once that has finished
        // the second closes the dialog.
        t.Press(&f, "ButtonOk");
        EXPECT_EQ(f.ModalResult(), vcl::mrOk);
    });
    TFormBootCfg form;
    EXPECT_TRUE(form.Execute(Win(image).c_str()));
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_EQ(t.Boxes()[0].text.rfind("#1032 A", 0), 0u) << t.Boxes()[0].text;
    EXPECT_EQ(t.Boxes()[0].flags & vcl::MB_TYPEMASK, unsigned(vcl::MB_OKCANCEL));
    // Compared inside EXPECT_TRUE, so a mismatch does not print the whole image.
    EXPECT_TRUE(ReadFile(image) == content);
    EXPECT_EQ(BootImagePath, Win(image));
    EXPECT_EQ(Stored(), Win(image));
}

TEST_F(BootCfgForm, ExistingImageAcceptedWithoutReading)
{
    ASSERT_TRUE(WriteFile(image, "mine"));
    // Points the drive at a file that does not exist. A read would bring up further boxes, so the
    // single box counted below shows that none was tried.
    setenv("HALVERD_FLOPPY", (roots.scratch() + "/none").c_str(), 1);
    BootImagePath = "old";
    t.AnswerBox(vcl::IDYES);
    t.OnModal<TFormBootCfg>([&](TFormBootCfg& f) {
        EXPECT_EQ(BootImagePath, "");   // cleared while the dialog is open
        t.Press(&f, "ButtonOk");
    });
    TFormBootCfg form;
    // False means that no image was made, not that the user gave up: the existing file is still
    // accepted and remembered, as BootImagePath shows.
    EXPECT_FALSE(form.Execute(Win(image).c_str()));   // nothing was made
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_EQ(t.Boxes()[0].flags & kBoxKind, unsigned(vcl::MB_YESNOCANCEL | vcl::MB_ICONEXCLAMATION));
    EXPECT_NE(t.Boxes()[0].text.find(Win(image)), std::string::npos);
    EXPECT_EQ(ReadFile(image), "mine");
    EXPECT_EQ(BootImagePath, Win(image));
    EXPECT_EQ(Stored(), Win(image));
}

TEST_F(BootCfgForm, RememberedImageIsOfferedWithoutAPath)
{
    // Uses the same key and value name as Stored, which is where the dialog looks when it gets no
    // path.
    common::WriteRegString(platform::HKEY_CURRENT_USER, LangTextRaw(21), "BootImageFile", Win(image));
    t.OnModal<TFormBootCfg>([&](TFormBootCfg& f) { t.Press(&f, "ButtonCancel"); });
    TFormBootCfg form;
    EXPECT_FALSE(form.Execute(nullptr));
    EXPECT_EQ(form.ImagePath(), Win(image));
    EXPECT_EQ(form.ModalResult(), vcl::mrCancel);
    EXPECT_TRUE(t.Boxes().empty());   // nothing running: no question
}

TEST_F(BootCfgForm, CancelWhileReadingStopsAndLeavesNoImage)
{
    // The answers are used in the order the boxes appear.
    t.AnswerBox(vcl::IDOK);    // insert the floppy
    t.AnswerBox(vcl::IDYES);   // stop reading
    t.OnModal<TFormBootCfg>([&](TFormBootCfg& f) {
        // Has to be queued before ButtonOk is pressed, because that press returns only when
        // reading has ended. The step then runs from the message passes made during the read and
        // cancels once five track sides are done.
        WhenPumped([&f, this] {
            if (f.ProgressBar->Position() < 5) return false;
            t.Press(&f, "ButtonCancel");
            return true;
        });
        t.Press(&f, "ButtonOk");
        EXPECT_EQ(f.LabelProgress->Caption(), "#1030");
        // Well short of 159, which shows that the read really stopped early.
        EXPECT_LT(f.ProgressBar->Position(), 10);
    });
    TFormBootCfg form;
    EXPECT_FALSE(form.Execute(Win(image).c_str()));
    ASSERT_EQ(t.Boxes().size(), 2u);
    EXPECT_EQ(t.Boxes()[1].text, "#1033");
    // The second button, No, is the default, so a careless Enter does not stop the read.
    EXPECT_EQ(t.Boxes()[1].flags & kBoxKind, unsigned(vcl::MB_YESNO | vcl::MB_ICONEXCLAMATION | vcl::MB_DEFBUTTON2));
    EXPECT_FALSE(Exists(image));
    EXPECT_EQ(BootImagePath, "");
    EXPECT_EQ(form.ModalResult(), vcl::mrCancel);
}

TEST_F(BootCfgForm, ReadErrorIsShownAndLeavesNoImage)
{
    // Leaves five track sides of 18 sectors, 18 * 512 * 5 = 46080 bytes. The sixth fails: index 5
    // = 2 * 2 + 1, thus cylinder 2, head 1, the two numbers in the message below.
    ASSERT_TRUE(WriteFile(floppy, content.substr(0, 18 * 512 * 5)));
    t.AnswerBox(vcl::IDOK);   // insert the floppy
    t.AnswerBox(vcl::IDOK);   // the error
    t.OnModal<TFormBootCfg>([&](TFormBootCfg& f) {
        t.Press(&f, "ButtonOk");
        EXPECT_EQ(f.LabelProgress->Caption(), "#1030");
        t.Press(&f, "ButtonOk");   // a finished read: OK closes
    });
    TFormBootCfg form;
    EXPECT_FALSE(form.Execute(Win(image).c_str()));
    ASSERT_EQ(t.Boxes().size(), 2u);
    EXPECT_EQ(t.Boxes()[1].text.rfind("#1034 2 1 ", 0), 0u) << t.Boxes()[1].text;
    EXPECT_EQ(t.Boxes()[1].flags & vcl::MB_ICONMASK, unsigned(vcl::MB_ICONERROR));
    EXPECT_FALSE(Exists(image));
    // The dialog was closed with OK although the read failed, so the modal result does not tell
    // whether an image exists; the return value of Execute does.
    EXPECT_EQ(form.ModalResult(), vcl::mrOk);
}

TEST_F(BootCfgForm, MissingDriveIsReported)
{
    setenv("HALVERD_FLOPPY", (roots.scratch() + "/none").c_str(), 1);
    t.AnswerBox(vcl::IDOK);
    t.AnswerBox(vcl::IDOK);
    // The first press tries the read and fails, the second closes the dialog; without it Execute
    // would not return.
    t.OnModal<TFormBootCfg>([&](TFormBootCfg& f) { t.Press(&f, "ButtonOk"); t.Press(&f, "ButtonOk"); });
    TFormBootCfg form;
    EXPECT_FALSE(form.Execute(Win(image).c_str()));
    ASSERT_EQ(t.Boxes().size(), 2u);
    EXPECT_EQ(t.Boxes()[1].text, "Error: Can't open VWIN32");
    EXPECT_FALSE(Exists(image));
}

TEST_F(BootCfgForm, FixedLayoutAndGrab)
{
    // Real texts are needed because the caption of the OK button is checked and the window is
    // saved as a picture.
    disc_test::UseEnglishTexts();
    TFormBootCfg form;
    // The form is opened with Show and not Execute, so the test fills in the changing parts
    // itself. The values agree with each other: 72 of 160 steps is 45 percent.
    form.LabelProgress->SetCaption(LangText(1023));
    form.LabelGauge->SetCaption(LangTextF(157, 45));
    form.ProgressBar->SetPosition(72);
    form.Show();
    // Lets pending window messages run before the positions are read and the picture is taken.
    t.Pump();
    EXPECT_EQ(form.ClientWidth(), 303);
    EXPECT_EQ(form.ClientHeight(), 148);
    EXPECT_EQ(form.ProgressBar->Left(), 11);
    EXPECT_EQ(form.ProgressBar->Top(), 68);
    EXPECT_EQ(form.ButtonOk->Left(), 128);
    EXPECT_EQ(form.ButtonCancel->Left(), 212);
    EXPECT_EQ(form.ButtonCancel->Top(), 92);
    EXPECT_TRUE(form.LabelProgress->font().bold());
    EXPECT_EQ(form.ButtonOk->Caption(), "OK");
    EXPECT_TRUE(t.Grab(&form, ::testing::TempDir() + "FormBootCfg.png"));
    form.Hide();
}
