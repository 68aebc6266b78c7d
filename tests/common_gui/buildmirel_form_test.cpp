// The build dialog, driven headless: the source is checked, the disc is named from
// the counter, built and added to the disc list; refusals say why.
#include "common/gui/buildmirel_form.h"
#include "disc_form_fixture.h"
#include "support/run_capture.h"
#include "support/win_path.h"
#include "virtual/format/header_file.h"
#include "virtual/quarns.h"

#include <filesystem>

namespace {

using halverd::test::Quote;
using halverd::test::Win;
using halverd::test::WriteFile;

// The fixture leaves two one-second stereo waves in a source folder and an empty disc list that
// each test hands to the form, so a test can see afterwards whether a disc was added.
class BuildMirelForm : public disc_form_test::DiscFormTest {
protected:
    void SetUp() override
    {
        DiscFormTest::SetUp();
        source = roots.scratch() + "/waves";
        for (const char* name : {"a.wav", "b.wav"}) {
            std::filesystem::create_directories(source);
            // Starting from -1 makes the check below fail if the command never sets its exit code.
            int code = -1;
            halverd::test::RunCapture("sox -n -r 44100 -c 2 -b 16 " + Quote(source + "/" + name) + " synth 1 sine 440 2>&1",
                                      &code);
            ASSERT_EQ(code, 0);
        }
    }

    RVQuarns discs;
    std::string source;
};

TEST_F(BuildMirelForm, ChecksTheSourceNamesTheDiscAndBuildsIt)
{
    // The handler is registered before Execute, which runs the dialog modally; the steps inside
    // happen while Execute is still waiting.
    t.OnModal<TFormBuildMirel>([&](TFormBuildMirel& f) {
        EXPECT_EQ(f.Caption(), "#658");
        EXPECT_FALSE(f.ButtonStart->Enabled());
        t.SetText(&f, "EditSrcPath", Win(source));
        t.Press(&f, "ButtonSrcFix");
        EXPECT_EQ(f.CurrentState(), TFormBuildMirel::StateAccepted);
        EXPECT_EQ(f.EditDiscName->Text(), "MMD00000");
        EXPECT_EQ(f.EditDiscPath->Text(), Win(source));
        // A result of 0 from rfind with position 0 is a prefix test, so whatever follows the text
        // number is left open.
        EXPECT_EQ(f.LabelSrcCount2->Caption().rfind("#675", 0), 0u);
        EXPECT_EQ(f.LabelSrcType2->Caption(), "#705");
        EXPECT_TRUE(f.ButtonStart->Enabled());
        t.Press(&f, "ButtonStart");
        EXPECT_EQ(f.ModalResult(), vcl::mrOk);
        EXPECT_EQ(f.CurrentState(), TFormBuildMirel::StateBuilt);
    });
    TFormBuildMirel form(nullptr, &discs);
    EXPECT_EQ(form.Execute(), vcl::mrOk);
    DiscInfo info;
    DiscError error;
    // The disc is read back from a folder inside the source, named by the disc name. Its two
    // tracks are a.wav and b.wav.
    ASSERT_TRUE(ReadDiscInfo(source + "/MMD00000", info, error));
    EXPECT_EQ(info.Header.DiscName(), "MMD00000");
    EXPECT_EQ(info.Header.TrackCount, 2);
    EXPECT_EQ(discs.GetCount(), 1);
    // MMD00000 used number 0, so the counter now stands at 1.
    EXPECT_EQ(form.NextMmdNumber(), 1u);
}

TEST_F(BuildMirelForm, RefusesASourceWithAnotherFolder)
{
    std::filesystem::create_directories(source + "/Other");
    t.AnswerBox(vcl::IDOK);
    t.OnModal<TFormBuildMirel>([&](TFormBuildMirel& f) {
        t.SetText(&f, "EditSrcPath", Win(source));
        t.Press(&f, "ButtonSrcFix");
        EXPECT_EQ(f.CurrentState(), TFormBuildMirel::StateWaiting);
        EXPECT_FALSE(f.ButtonStart->Enabled());
        // The refused source leaves the start button disabled, so the test ends the dialog itself
        // to let Execute return.
        f.SetModalResult(vcl::mrCancel);
    });
    TFormBuildMirel form(nullptr, &discs);
    form.Execute();
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_EQ(t.Boxes()[0].text, "#722");
}

TEST_F(BuildMirelForm, ADiscOfThatNameIsRefusedAndNothingIsBuilt)
{
    t.AnswerBox(vcl::IDOK);
    t.OnModal<TFormBuildMirel>([&](TFormBuildMirel& f) {
        t.SetText(&f, "EditSrcPath", Win(source));
        t.Press(&f, "ButtonSrcFix");
        // The folder is made after the source check has chosen the name, so the clash is met by
        // the start button and not by the check.
        std::filesystem::create_directories(source + "/" + f.EditDiscName->Text());
        ASSERT_TRUE(WriteFile(source + "/" + f.EditDiscName->Text() + "/mine.txt", "mine"));
        t.Press(&f, "ButtonStart");
        // mrNone means the refusal keeps the dialog open.
        EXPECT_EQ(f.ModalResult(), vcl::mrNone);
        f.SetModalResult(vcl::mrCancel);
    });
    TFormBuildMirel form(nullptr, &discs);
    form.Execute();
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_EQ(t.Boxes()[0].text.rfind("#725", 0), 0u) << t.Boxes()[0].text;
    EXPECT_EQ(discs.GetCount(), 0);
}

} // namespace
