// The disc window's copy dialog and ISO export window, driven headless as a user
// drives them.
#include "forms/convertiso_form.h"
#include "forms/copymirel_form.h"
#include "forms/program_wiring.h"
#include "disc_form_fixture.h"
#include "support/unchangeable_folder.h"
#include "support/win_path.h"
#include "virtual/Vdcls.h"
#include "platform/vcl/dialogs.h"
#include "virtual/format/image_disc.h"

#include <filesystem>

namespace {

using halverd::test::ReadFile;
using halverd::test::Win;
using halverd::test::WriteFile;

// Each test starts with a 400-sector image written as demo.iso, a disc made from it in discs/Demo
// and loaded into disc, and an empty folder "to" as the destination. The tests change that disc's
// files on the host, so SetUp builds everything anew each time.
class DiscCopyForms : public disc_form_test::DiscFormTest {
protected:
    void SetUp() override
    {
        DiscFormTest::SetUp();
        std::string bytes(2048 * 400, '\0');
        // Sector number plus a ramp of period 239, cut to one byte. As 239 does not divide 2048,
        // each sector starts at another phase: sector 0 starts with 0, sector 1 with 1 + 2048 %
        // 239 = 137. A lost, repeated or misplaced sector therefore shows up when the exported
        // file is compared with image.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i / 2048 + i % 239);
        image = bytes;
        ASSERT_TRUE(WriteFile(roots.scratch() + "/demo.iso", image));
        DiscError error;
        ASSERT_TRUE(MakeImageDisc(roots.scratch() + "/discs/Demo", roots.scratch() + "/demo.iso", error));
        ASSERT_TRUE(disc.Load(roots.scratch() + "/discs/Demo"));
        std::filesystem::create_directories(roots.scratch() + "/to");
    }

    RVQuarn disc;
    std::string image;
};

TEST_F(DiscCopyForms, CopyOfALocalDiscMovesItWhole)
{
    // Read before the dialog runs, because the move takes the source folder away.
    const std::string header = ReadFile(roots.scratch() + "/discs/Demo/DISCINFO.QMR");
    // The handler has to be registered before Execute, which blocks while the form is modal; the
    // handler then plays the user.
    t.OnModal<TFormCopyMirel>([&](TFormCopyMirel& f) {
        EXPECT_EQ(f.Caption(), "#1141");
        // The delete box is ticked and locked for this disc, so the user cannot turn the move into
        // a plain copy.
        EXPECT_TRUE(f.CheckBoxDelete->Checked());
        EXPECT_FALSE(f.CheckBoxDelete->Enabled());
        EXPECT_FALSE(f.ButtonOk->Enabled());
        t.SetText(&f, "EditDst", Win(roots.scratch() + "/discs/Demo"));
        EXPECT_FALSE(f.ButtonOk->Enabled()) << "the disc's own folder";
        // The destination is the parent folder: the disc's own folder name is added to it, giving
        // to/Demo.
        t.SetText(&f, "EditDst", Win(roots.scratch() + "/to"));
        EXPECT_TRUE(f.ButtonOk->Enabled());
        t.Press(&f, "ButtonOk");
        // The press returns only when the copy is done, so result and progress can be checked
        // right after it.
        EXPECT_EQ(f.ModalResult(), vcl::mrOk);
        EXPECT_EQ(f.ProgressBar->Position(), 100);
    });
    TFormCopyMirel form;
    EXPECT_TRUE(form.Execute(&disc));
    EXPECT_TRUE(ReadFile(roots.scratch() + "/to/Demo/DISCINFO.QMR") == header);
    EXPECT_FALSE(std::filesystem::exists(roots.scratch() + "/discs/Demo"));
}

// A disc whose folder cannot go is not copied for its move, and the box names what
// stands in the way.
TEST_F(DiscCopyForms, AMoveOfADiscThatCannotGoIsRefusedAndCopiesNothing)
{
    halverd::test::UnchangeableFolder locked(roots.scratch() + "/discs/Demo");
    // Without the lock the move would simply succeed, so there would be nothing to test.
    if (!locked.ok)
        GTEST_SKIP() << "the folder cannot be made unchangeable here";
    t.AnswerBox(vcl::IDOK);
    t.OnModal<TFormCopyMirel>([&](TFormCopyMirel& f) {
        t.SetText(&f, "EditDst", Win(roots.scratch() + "/to"));
        t.Press(&f, "ButtonOk");
        // mrNone means the refusal leaves the form open; without the Cancel press below, Execute
        // would not return.
        EXPECT_EQ(f.ModalResult(), vcl::mrNone);
        t.Press(&f, "ButtonCancel");
    });
    TFormCopyMirel form;
    EXPECT_FALSE(form.Execute(&disc));
    ASSERT_EQ(t.Boxes().size(), 1u);
    // The box gives the folder as a host path, although the destination was typed as a Windows
    // path.
    EXPECT_EQ(t.Boxes()[0].text, "#1704 " + roots.scratch() + "/discs/Demo");
    // Not even a begun Demo folder may be left in the destination.
    EXPECT_TRUE(std::filesystem::is_empty(roots.scratch() + "/to"));
    EXPECT_TRUE(std::filesystem::exists(roots.scratch() + "/discs/Demo/DISCINFO.QMR"));
}

TEST_F(DiscCopyForms, CopyOntoAnExistingFolderIsRefusedAndWritesNothing)
{
    // This file makes to/Demo exist, which is the very folder the copy would create.
    ASSERT_TRUE(WriteFile(roots.scratch() + "/to/Demo/mine.txt", "mine"));
    t.AnswerBox(vcl::IDOK);
    t.OnModal<TFormCopyMirel>([&](TFormCopyMirel& f) {
        t.SetText(&f, "EditDst", Win(roots.scratch() + "/to"));
        t.Press(&f, "ButtonOk");
        EXPECT_EQ(f.ModalResult(), vcl::mrNone);
        // The destination can be edited again after the refusal, so another folder can be tried in
        // the same window.
        EXPECT_TRUE(f.EditDst->Enabled());
        t.Press(&f, "ButtonCancel");
    });
    TFormCopyMirel form;
    EXPECT_FALSE(form.Execute(&disc));
    ASSERT_EQ(t.Boxes().size(), 1u);
    // rfind with position 0 tests for a prefix; the rest of the message is left open and printed
    // on failure.
    EXPECT_EQ(t.Boxes()[0].text.rfind("#96 ", 0), 0u) << t.Boxes()[0].text;
    EXPECT_EQ(ReadFile(roots.scratch() + "/to/Demo/mine.txt"), "mine");
    EXPECT_TRUE(std::filesystem::exists(roots.scratch() + "/discs/Demo/DISCINFO.QMR"));
}

// No window writes over a file a disc is made of: the ISO export refuses its own
// disc's header, and a program's save dialog refuses such a file before its window
// sees it.
TEST_F(DiscCopyForms, NoWindowWritesOverAFileOfADisc)
{
    const std::string headerPath = roots.scratch() + "/discs/Demo/DISCINFO.QMR";
    const std::string header = ReadFile(headerPath);
    t.AnswerBox(vcl::IDOK);
    TFormConvertIso form;
    EXPECT_FALSE(form.Convert(&disc, Win(headerPath)));
    InstallProgramWiring(nullptr);
    t.AnswerFile(Win(headerPath));
    // Each refusal opens its own box, so a second answer is queued for the save dialog.
    t.AnswerBox(vcl::IDOK);
    vcl::TSaveDialog save;
    EXPECT_FALSE(save.Execute());
    // Removed before the assertion below, which leaves the test when it fails and would otherwise
    // leave the wiring installed for later tests.
    RemoveProgramWiring();
    ASSERT_EQ(t.Boxes().size(), 2u);
    for (const auto& box : t.Boxes())
        EXPECT_EQ(box.text.rfind("#1720 ", 0), 0u) << box.text;
    EXPECT_TRUE(ReadFile(headerPath) == header);
}

TEST_F(DiscCopyForms, IsoExportWritesTheTrackWithItsProgress)
{
    const std::string iso = roots.scratch() + "/out.iso";
    TFormConvertIso form;
    EXPECT_EQ(form.Caption(), "#1040");
    EXPECT_TRUE(form.Convert(&disc, Win(iso)));
    // The export must give back all 2048 * 400 = 819200 bytes of the image the disc was made from.
    EXPECT_TRUE(ReadFile(iso) == image);
    EXPECT_EQ(form.ProgressBar->Position(), 100);
    EXPECT_EQ(form.LabelGauge->Caption().rfind("#157", 0), 0u);
    // A cancel (the window closed) stops the export and leaves no file.
    form.SetModalResult(vcl::mrCancel);
    EXPECT_FALSE(form.Convert(&disc, Win(roots.scratch() + "/cancelled.iso")));
    EXPECT_FALSE(std::filesystem::exists(roots.scratch() + "/cancelled.iso"));
}

// The whole road as the user takes it: the file is chosen, the export runs, and the
// window waits for OK; closing the window during the export cancels it instead.
TEST_F(DiscCopyForms, IsoExportAsksForTheFileAndWaitsForOk)
{
    enum Step { PressOk, CloseWindow };
    // ok is the expected result of Execute and also tells whether the file must exist afterwards.
    struct Case { const char* name; std::string file; Step step; bool ok; const char* title; };
    const std::string scratch = roots.scratch();
    for (const Case& c : {Case{"written", scratch + "/out.iso", PressOk, true, "#1044"},
                          Case{"closed during the export", scratch + "/closed.iso", CloseWindow, false, "#1046"},
                          Case{"unwritable", scratch + "/missing/out.iso", PressOk, false, "#1046"}}) {
        TFormConvertIso form;
        t.AnswerFile(Win(c.file));
        int waitedForOk = 0;
        // The step holds form, c and waitedForOk by reference, so it must have returned true, and
        // so stopped posting itself, before this round of the loop ends.
        AtPump([&] {
            if (c.step == CloseWindow) {
                form.Close();
                return true;
            }
            // OK stays disabled while the export runs; returning false tries again at the next
            // pump.
            if (!form.ButtonOk->Enabled())
                return false;
            ++waitedForOk;
            EXPECT_FALSE(form.ButtonCancel->Enabled()) << c.name;
            t.Press(&form, "ButtonOk");
            return true;
        });
        EXPECT_EQ(form.Execute(&disc), c.ok) << c.name;
        EXPECT_EQ(form.LabelTitle->Caption(), c.title) << c.name;
        // A failed export waits for OK just as a successful one does; only closing the window
        // skips the wait.
        EXPECT_EQ(waitedForOk, c.step == PressOk ? 1 : 0) << c.name;
        EXPECT_FALSE(form.Visible()) << c.name;
        // Neither a cancelled nor a failed export may leave a file behind.
        EXPECT_EQ(std::filesystem::exists(c.file), c.ok) << c.name;
        if (c.ok) {
            EXPECT_TRUE(ReadFile(c.file) == image);
        }
    }
    ASSERT_EQ(t.FileDialogs().size(), 3u);
    EXPECT_EQ(t.FileDialogs()[0].title, "#1042");
}

TEST_F(DiscCopyForms, IsoExportWindowOpensWhereItWasLast)
{
    {
        // The first form must be destroyed before the second is made, hence the inner block; its
        // size is passed back unchanged so that only the position moves.
        TFormConvertIso form;
        form.SetBounds(40, 30, form.Width(), form.Height());
    }
    TFormConvertIso again;
    EXPECT_EQ(again.Left(), 40);
    EXPECT_EQ(again.Top(), 30);
}

TEST_F(DiscCopyForms, IsoExportRefusesADiscOfTwoTracks)
{
    std::string header = ReadFile(roots.scratch() + "/discs/Demo/DISCINFO.QMR");
    // Changes the stored header so that it describes two tracks. The fixture's disc was loaded
    // before this, so a fresh object has to read the folder again.
    header[143] = 2;
    ASSERT_TRUE(WriteFile(roots.scratch() + "/discs/Demo/DISCINFO.QMR", header));
    RVQuarn two;
    ASSERT_TRUE(two.Load(roots.scratch() + "/discs/Demo"));
    t.AnswerBox(vcl::IDOK);
    TFormConvertIso form;
    EXPECT_FALSE(form.Execute(&two));
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_EQ(t.Boxes()[0].text, "#1046");
    // The refusal comes before the user is asked for a file name.
    EXPECT_TRUE(t.FileDialogs().empty());
}

} // namespace
