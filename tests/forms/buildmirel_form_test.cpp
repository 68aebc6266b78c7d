// The build dialog, driven headless: the source is checked, the disc is named from
// the counter, built and added to the disc list; refusals say why.
#include "forms/buildmirel_form.h"
#include "forms/copydisc2_form.h"
#include "forms/managerservices.h"
#include "common/modes.h"
#include "common/regvalues.h"
#include "platform/registry.h"
#include "forms/selecticon_form.h"
#include "disc_form_fixture.h"
#include "icon_library.h"
#include "support/run_capture.h"
#include "support/win_path.h"
#include "virtual/format/header_file.h"
#include "virtual/Vdcls.h"
#include "virtual/quarns.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

#include <filesystem>

namespace {

using halverd::test::DropOnWindow;
using halverd::test::Quote;
using halverd::test::Win;
using halverd::test::WriteFile;

// Each test starts with an empty disc list and a source folder holding two short waves, a.wav and
// b.wav. The tests queue scripts with t.OnModal before they call Execute, because Execute returns
// only when the dialog has ended; the script for a form type runs while that form is modal.
// Scripts for one type are used in the order they were queued.
class BuildMirelForm : public disc_form_test::DiscFormTest {
protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, since the scratch roots it sets up
        // are needed for the source path.
        DiscFormTest::SetUp();
        source = roots.scratch() + "/waves";
        for (const char* name : {"a.wav", "b.wav"}) {
            std::filesystem::create_directories(source);
            int code = -1;
            // With -n sox takes no input file and synthesises the sound: one second of a 440 Hz
            // sine, stereo, 16 bit at 44100 Hz.
            halverd::test::RunCapture("sox -n -r 44100 -c 2 -b 16 " + Quote(source + "/" + name) + " synth 1 sine 440 2>&1",
                                      &code);
            // A fatal failure in SetUp makes the test framework skip the test body, so no dialog
            // is run on a half-made source.
            ASSERT_EQ(code, 0);
        }
    }

    void TearDown() override
    {
        // CustomMode and the manager's services are global and outlive the fixture. One test
        // installs lambdas that capture its own locals by reference, so the services must be
        // emptied before another test can call them.
        CustomMode = false;
        Manager() = ManagerServices{};
        DiscFormTest::TearDown();
    }

    // Every dialog a test opens is given this one list, so its count adds up over several builds.
    RVQuarns discs;
    std::string source;
};

// With the English texts the program shows, the compression labels show whole and no
// box covers a label.
TEST_F(BuildMirelForm, TheCompressionLabelsShowTheirWholeTexts)
{
    // The other language state shows texts as "#" and their number, which says nothing about real
    // widths. The true language file is loaded instead, and its host path has to be turned into a
    // Windows path first.
    ResetLanguage();
    std::string win;
    ASSERT_TRUE(platform::HostToWinPath(halverd::test::BinaryDir() + "/bin/mirel.SOE", win));
    ASSERT_NE(LoadLangFile(win.c_str()), nullptr);
    RVQuarns rack;
    TFormBuildMirel form(nullptr, &rack);
    // The right edge of the control before. The loop walks the row from left to right: a label at
    // 8 with width 60 gives 68, so the box after it must start at 68 or further right.
    int right = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{form.LabelCompData, form.ComboBoxCompData, form.LabelCompAudio,
                                                      form.ComboBoxCompAudio}) {
        EXPECT_GE(w->x(), right) << w->objectName().toStdString();
        right = w->x() + w->width();
    }
    EXPECT_LE(right, form.GroupBoxCtrl->width());
    // horizontalAdvance gives the width the text needs in the label's own font; a label narrower
    // than that would cut its text.
    for (vcl::TLabel* label : {form.LabelCompData, form.LabelCompAudio})
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
}

TEST_F(BuildMirelForm, ChecksTheSourceNamesTheDiscAndBuildsIt)
{
    t.OnModal<TFormBuildMirel>([&](TFormBuildMirel& f) {
        EXPECT_EQ(f.Caption(), "#658");
        // Start stays disabled until a source has been accepted, which is what the press on
        // ButtonSrcFix does below.
        EXPECT_FALSE(f.ButtonStart->Enabled());
        t.SetText(&f, "EditSrcPath", Win(source));
        t.Press(&f, "ButtonSrcFix");
        EXPECT_EQ(f.CurrentState(), TFormBuildMirel::StateAccepted);
        // The name is MMD and the counter in five digits, so counter 0 gives MMD00000.
        EXPECT_EQ(f.EditDiscName->Text(), "MMD00000");
        EXPECT_EQ(f.EditDiscPath->Text(), Win(source));
        // rfind with position 0 can match only at the start, so this is a prefix test: the rest of
        // the caption after #675 is left open.
        EXPECT_EQ(f.LabelSrcCount2->Caption().rfind("#675", 0), 0u);
        EXPECT_EQ(f.LabelSrcType2->Caption(), "#705");
        EXPECT_TRUE(f.ButtonStart->Enabled());
        EXPECT_EQ(f.StatusBar->SimpleText(), "#698");
        // The result page opens and closes inside this press. When it returns, the page's script
        // has already pressed ButtonExit, and that is why the dialog has mrOk here.
        t.Press(&f, "ButtonStart");
        EXPECT_EQ(f.ModalResult(), vcl::mrOk);
        EXPECT_EQ(f.CurrentState(), TFormBuildMirel::StateBuilt);
    });
    // The copier's result page sums the new disc up: two WAV files of an audio disc.
    t.OnModal<TFormCopyDisc2>([&](TFormCopyDisc2& r) {
        EXPECT_EQ(r.Caption(), "#729");
        EXPECT_EQ(r.LabelName->Caption(), "MMD00000");
        EXPECT_EQ(r.PanelFormat->Caption(), "#701");
        EXPECT_EQ(r.Label00->Caption(), "#731");
        // Without a language file a text shows as its number followed by its arguments, so "#732
        // 2" is text 732 given the count 2.
        EXPECT_EQ(r.Label01->Caption(), "#732 2");
        EXPECT_EQ(r.Label21->Caption(), "#705");
        EXPECT_EQ(r.Label22->Caption().rfind("#735 ", 0), 0u) << r.Label22->Caption();
        EXPECT_TRUE(r.PanelFinish->Visible());
        EXPECT_FALSE(r.ButtonCancel->Visible());
        t.Press(&r, "ButtonExit");
    });
    TFormBuildMirel form(nullptr, &discs);
    EXPECT_EQ(form.Execute(), vcl::mrOk);
    DiscInfo info;
    DiscError error;
    // The disc is a folder named after it, made inside the source folder, and is read back from
    // there independently of the dialog.
    ASSERT_TRUE(ReadDiscInfo(source + "/MMD00000", info, error));
    EXPECT_EQ(info.Header.DiscName(), "MMD00000");
    EXPECT_EQ(info.Header.TrackCount, 2);
    ASSERT_EQ(discs.GetCount(), 1);
    EXPECT_TRUE(discs.Get(0)->IsLocal());
    // The build used number 0, so the next free number is 1.
    EXPECT_EQ(form.NextMmdNumber(), 1u);
}

TEST_F(BuildMirelForm, TheCounterAndTheLastSourceOutliveTheDialog)
{
    // Text 22 leads to the path of this key. Only the key's existence matters to the test, so the
    // handle is closed at once.
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, common::KeyPath(LangTextRaw(22)).c_str(),
                                       platform::KEY_WRITE, &key), 0);
    platform::RegCloseKey(key);
    {
        // The first dialog lives in a block of its own and is destroyed before the second is made.
        // What the second one knows must therefore come from outside the form object.
        t.OnModal<TFormBuildMirel>([&](TFormBuildMirel& f) {
            t.SetText(&f, "EditSrcPath", Win(source));
            t.Press(&f, "ButtonSrcFix");
            t.Press(&f, "ButtonStart");
        });
        t.OnModal<TFormCopyDisc2>([&](TFormCopyDisc2& r) { t.Press(&r, "ButtonExit"); });
        TFormBuildMirel form(nullptr, &discs);
        EXPECT_EQ(form.Execute(), vcl::mrOk);
    }
    TFormBuildMirel again(nullptr, &discs);
    EXPECT_EQ(again.NextMmdNumber(), 1u);
    // The folder dialog starts at the source used last.
    t.AnswerFolderWith([&](const vcl::FolderDialogRequest& r) -> std::optional<std::string> {
        EXPECT_EQ(r.folder, Win(source));
        // No value means that the user left the folder dialog without choosing, so the press
        // changes no source.
        return std::nullopt;
    });
    t.Press(&again, "ButtonSrcBrowse");
}

// The check refuses a source with another folder, and one with a file whose name came
// from an older Latin-1 system (it could not go on the disc under its name), by name.
TEST_F(BuildMirelForm, RefusesASourceWithAnotherFolderOrAFileItCannotName)
{
    // One refusal: the entry that is put into the source, and the exact text of the message box it
    // must lead to.
    struct Case {
        std::string made;
        std::string says;
    };
    // The byte E9 is an e with acute accent in Latin-1 but is not valid UTF-8 before a dot. The
    // message names the file by its host path, with that byte kept as it is.
    const Case cases[] = {{"Other", "#722"}, {"caf\xE9.wav", "#1551 " + source + "/caf\xE9.wav"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made);
        // The first case leaves its folder behind. Removing it lets the second case meet only the
        // file name it is about; in the first round there is nothing to remove, which is no error.
        std::filesystem::remove_all(source + "/Other");
        if (c.made == "Other")
            std::filesystem::create_directories(source + "/Other");
        else
            std::filesystem::copy_file(source + "/a.wav", source + "/" + c.made);
        // The boxes of both cases gather in the same list, so the count is taken before the run
        // and exactly one more is expected after it.
        const std::size_t shown = t.Boxes().size();
        t.AnswerBox(vcl::IDOK);
        t.OnModal<TFormBuildMirel>([&](TFormBuildMirel& f) {
            t.SetText(&f, "EditSrcPath", Win(source));
            t.Press(&f, "ButtonSrcFix");
            EXPECT_EQ(f.CurrentState(), TFormBuildMirel::StateWaiting);
            EXPECT_FALSE(f.ButtonStart->Enabled());
            // A refused source leaves the dialog open and waiting, so the script has to end it
            // itself.
            f.SetModalResult(vcl::mrCancel);
        });
        TFormBuildMirel form(nullptr, &discs);
        form.Execute();
        ASSERT_EQ(t.Boxes().size(), shown + 1);
        EXPECT_EQ(t.Boxes().back().text, c.says);
    }
}

TEST_F(BuildMirelForm, ADiscOfThatNameIsRefusedAndNothingIsBuilt)
{
    t.AnswerBox(vcl::IDOK);
    t.OnModal<TFormBuildMirel>([&](TFormBuildMirel& f) {
        t.SetText(&f, "EditSrcPath", Win(source));
        t.Press(&f, "ButtonSrcFix");
        // The clashing folder is made after the check and before Start. Had it been there earlier,
        // the check would have refused the source for holding another folder, and the name clash
        // would not have been reached.
        std::filesystem::create_directories(source + "/" + f.EditDiscName->Text());
        ASSERT_TRUE(WriteFile(source + "/" + f.EditDiscName->Text() + "/mine.txt", "mine"));
        t.Press(&f, "ButtonStart");
        // mrNone means the dialog is still open after the refusal, so the user can choose another
        // name.
        EXPECT_EQ(f.ModalResult(), vcl::mrNone);
        f.SetModalResult(vcl::mrCancel);
    });
    TFormBuildMirel form(nullptr, &discs);
    form.Execute();
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_EQ(t.Boxes()[0].text.rfind("#725", 0), 0u) << t.Boxes()[0].text;
    EXPECT_EQ(discs.GetCount(), 0);
}

TEST_F(BuildMirelForm, MoreOnTheResultPageStartsTheNextDisc)
{
    // The second source holds one wave where the first holds two, so the result pages can be told
    // apart by their counts.
    const std::string second = roots.scratch() + "/one";
    std::filesystem::create_directories(second);
    std::filesystem::copy_file(source + "/a.wav", second + "/one.wav");
    t.OnModal<TFormBuildMirel>([&](TFormBuildMirel& f) {
        t.SetText(&f, "EditSrcPath", Win(source));
        t.Press(&f, "ButtonSrcFix");
        t.Press(&f, "ButtonStart");
        // More: the fields are empty again and the dialog stays.
        EXPECT_EQ(f.ModalResult(), vcl::mrNone);
        EXPECT_EQ(f.CurrentState(), TFormBuildMirel::StateWaiting);
        EXPECT_EQ(f.EditDiscName->Text(), "");
        EXPECT_EQ(f.StatusBar->SimpleText(), "#696");
        // This is still the same run of the dialog: the second disc is made without leaving
        // Execute, and only its Start ends with mrOk.
        t.SetText(&f, "EditSrcPath", Win(second));
        t.Press(&f, "ButtonSrcFix");
        EXPECT_EQ(f.EditDiscName->Text(), "MMD00001");
        t.Press(&f, "ButtonStart");
        EXPECT_EQ(f.ModalResult(), vcl::mrOk);
    });
    // The first result page takes this script and goes on with More; the second page takes the one
    // below and leaves with Exit.
    t.OnModal<TFormCopyDisc2>([&](TFormCopyDisc2& r) { t.Press(&r, "ButtonMore"); });
    t.OnModal<TFormCopyDisc2>([&](TFormCopyDisc2& r) {
        EXPECT_EQ(r.LabelName->Caption(), "MMD00001");
        EXPECT_EQ(r.Label01->Caption(), "#732 1");
        t.Press(&r, "ButtonExit");
    });
    TFormBuildMirel form(nullptr, &discs);
    EXPECT_EQ(form.Execute(), vcl::mrOk);
    EXPECT_EQ(discs.GetCount(), 2);
    // Numbers 0 and 1 are used up, so the counter stands at 2 although only one dialog was made.
    EXPECT_EQ(form.NextMmdNumber(), 2u);
}

// A disc made of one image file counts that one file on the result page.
TEST_F(BuildMirelForm, TheResultOfAnImageDiscCountsItsImageFile)
{
    // The program's own texts: they name the image files the source may hold.
    ResetLanguage();
    std::string win;
    ASSERT_TRUE(platform::HostToWinPath(halverd::test::BinaryDir() + "/bin/mirel.SOE", win));
    ASSERT_NE(LoadLangFile(win.c_str()), nullptr);
    const std::string images = roots.scratch() + "/image";
    std::filesystem::create_directories(images);
    WriteFile(roots.scratch() + "/content/readme.txt", "an image\n");
    int code = -1;
    // The redirection puts error output into the captured text too, so a failed run can show its
    // reason in the assertion below.
    const std::string out = halverd::test::RunCapture("xorriso -as mkisofs -quiet -o " + Quote(images + "/disc.iso") +
                                                          " " + Quote(roots.scratch() + "/content") + " 2>&1",
                                                      &code);
    ASSERT_EQ(code, 0) << out;
    t.OnModal<TFormBuildMirel>([&](TFormBuildMirel& f) {
        t.SetText(&f, "EditSrcPath", Win(images));
        t.Press(&f, "ButtonSrcFix");
        t.Press(&f, "ButtonStart");
    });
    t.OnModal<TFormCopyDisc2>([&](TFormCopyDisc2& r) {
        EXPECT_EQ(r.Label01->Caption(), "1");
        t.Press(&r, "ButtonExit");
    });
    TFormBuildMirel form(nullptr, &discs);
    EXPECT_EQ(form.Execute(), vcl::mrOk);
    EXPECT_EQ(discs.GetCount(), 1);
}

// The check's size and the result's say one figure for one disc: images under and
// over a megabyte, the fixture's two short waves, a disc of files.
TEST_F(BuildMirelForm, TheCheckAndTheResultGiveTheDiscOneSize)
{
    ResetLanguage();
    std::string win;
    ASSERT_TRUE(platform::HostToWinPath(halverd::test::BinaryDir() + "/bin/mirel.SOE", win));
    ASSERT_NE(LoadLangFile(win.c_str()), nullptr);
    // Makes a folder that holds just disc.iso, with a payload of the given number of bytes. The
    // payload stands in a sibling folder, as a subfolder would make the source unacceptable. A
    // lambda that returns a value cannot use ASSERT, so a failed run is reported with EXPECT.
    auto image = [&](const std::string& name, std::size_t bytes) {
        const std::string folder = roots.scratch() + "/" + name, content = roots.scratch() + "/" + name + "-content";
        std::filesystem::create_directories(folder);
        WriteFile(content + "/data.bin", std::string(bytes, 'x'));
        int code = -1;
        const std::string out = halverd::test::RunCapture(
            "xorriso -as mkisofs -quiet -o " + Quote(folder + "/disc.iso") + " " + Quote(content) + " 2>&1", &code);
        EXPECT_EQ(code, 0) << out;
        return folder;
    };
    const std::string files = roots.scratch() + "/files";
    // Both files are under a megabyte, but together they make 1200000 bytes, so the sum has to be
    // taken before a unit is chosen.
    WriteFile(files + "/one.mp3", std::string(700000, 'a'));
    WriteFile(files + "/two.mp3", std::string(500000, 'b'));
    const std::string sources[] = {image("small", 600000), image("large", 1700000), source, files};
    for (const std::string& folder : sources) {
        SCOPED_TRACE(folder);
        std::string checked, made;
        t.OnModal<TFormBuildMirel>([&](TFormBuildMirel& f) {
            t.SetText(&f, "EditSrcPath", Win(folder));
            t.Press(&f, "ButtonSrcFix");
            checked = f.LabelSrcSize2->Caption();
            // The disc takes the folder's name, such as "small" or "waves", instead of the
            // counter's, so the four discs in the list have different names.
            t.SetText(&f, "EditDiscName", std::filesystem::path(folder).filename().string());
            t.Press(&f, "ButtonStart");
        });
        t.OnModal<TFormCopyDisc2>([&](TFormCopyDisc2& r) {
            made = r.Label22->Caption();
            t.Press(&r, "ButtonExit");
        });
        TFormBuildMirel form(nullptr, &discs);
        ASSERT_EQ(form.Execute(), vcl::mrOk);
        ASSERT_FALSE(checked.empty());
        // Only the part up to the first blank is compared, as the two captions may go on
        // differently: "1.7 MB" would give "1.7". A caption without a blank is compared whole.
        EXPECT_EQ(checked.substr(0, checked.find(' ')), made.substr(0, made.find(' '))) << checked << " / " << made;
    }
}

TEST_F(BuildMirelForm, StartWaitsForTheManagersBusyWordAndTheTrayFollowsTheDialog)
{
    // Both lists record the order of the calls, which is checked as a whole after the run.
    std::vector<std::string> busyWord, tray;
    bool othersBusy = true;
    Manager().SetCommandBusy = [&](bool busy, vcl::TObject*) {
        busyWord.push_back(busy ? "take" : "give");
        // Refuses only a request to take the word while others are busy; giving it back succeeds
        // at any time. With othersBusy true, busy true yields false and busy false yields true.
        return !(busy && othersBusy);
    };
    Manager().EnterTaskTray = [&](bool withIcon) { tray.push_back(withIcon ? "tray" : "no tray"); };
    Manager().DiscWindowOpen = [] { return false; };
    t.OnModal<TFormBuildMirel>([&](TFormBuildMirel& f) {
        t.SetText(&f, "EditSrcPath", Win(source));
        t.Press(&f, "ButtonSrcFix");
        // Another command of the manager runs: Start does nothing.
        t.Press(&f, "ButtonStart");
        EXPECT_EQ(f.CurrentState(), TFormBuildMirel::StateAccepted);
        EXPECT_FALSE(std::filesystem::exists(source + "/MMD00000"));
        // The service captured othersBusy by reference, so this changes its answer for the next
        // press.
        othersBusy = false;
        t.Press(&f, "ButtonStart");
        EXPECT_EQ(f.ModalResult(), vcl::mrOk);
    });
    t.OnModal<TFormCopyDisc2>([&](TFormCopyDisc2& r) { t.Press(&r, "ButtonExit"); });
    TFormBuildMirel form(nullptr, &discs);
    EXPECT_EQ(form.Execute(), vcl::mrOk);
    // The refused press adds "take" alone. The granted one adds "take" and, when the build is
    // over, "give", so the word is not given back by a press that never got it.
    EXPECT_EQ(busyWord, (std::vector<std::string>{"take", "take", "give"}));
    // The dialog asks for the state without the icon first and for the one with it afterwards,
    // once each, however often Start is pressed.
    EXPECT_EQ(tray, (std::vector<std::string>{"no tray", "tray"}));
    EXPECT_EQ(discs.GetCount(), 1);
}

TEST_F(BuildMirelForm, MenuCommandsAreTheButtonsAndTheNavigationFolds)
{
    t.OnModal<TFormBuildMirel>([&](TFormBuildMirel& f) {
        EXPECT_EQ(f.MenuFile->Caption(), "#659");
        EXPECT_EQ(f.MenuOpeStart->Caption(), "#667");
        EXPECT_EQ(f.MenuHelpAbout->Caption(), "#670");
        EXPECT_EQ(f.GroupBoxSrc->Caption(), "#671");
        // With no source entered, neither Start nor the check can be called from the menu, just as
        // with the buttons.
        EXPECT_FALSE(f.MenuOpeStart->Enabled());
        EXPECT_FALSE(f.MenuOpeFixSrc->Enabled());
        EXPECT_FALSE(f.ComboBoxSort->Visible());
        EXPECT_FALSE(f.ComboBoxCompData->Enabled());
        t.SetText(&f, "EditSrcPath", Win(source));
        // Typing a path is enough to enable the check. The test stops here if it did not, since
        // the click below needs an enabled item.
        ASSERT_TRUE(f.MenuOpeFixSrc->Enabled());
        f.MenuOpeFixSrc->Click();
        EXPECT_EQ(f.CurrentState(), TFormBuildMirel::StateAccepted);
        EXPECT_TRUE(f.MenuOpeStart->Enabled());
        // The navigation line folds away and the window with it.
        const int tall = f.height();
        EXPECT_TRUE(f.MenuFileShowNavi->Checked());
        f.MenuFileShowNavi->Click();
        EXPECT_FALSE(f.MenuFileShowNavi->Checked());
        EXPECT_FALSE(f.StatusBar->Visible());
        EXPECT_LT(f.height(), tall);
        f.MenuFileShowNavi->Click();
        EXPECT_TRUE(f.StatusBar->Visible());
        EXPECT_EQ(f.height(), tall);
        EXPECT_TRUE(t.Grab(&f, GrabPath("mirel-buildmirel")));
        f.MenuFileExit->Click();
    });
    TFormBuildMirel form(nullptr, &discs);
    // Leaving by the Exit command also gives mrOk, so that result alone does not mean a disc was
    // built. The missing folder below shows that none was.
    EXPECT_EQ(form.Execute(), vcl::mrOk);
    EXPECT_FALSE(std::filesystem::exists(source + "/MMD00000"));
}

TEST_F(BuildMirelForm, ADroppedFolderIsTheSourceInCustomModeWhileNoneIsChosen)
{
    // One drop: the mode, the dropped paths, whether the window takes the drop, and the source
    // text afterwards.
    struct Case { const char* name; bool custom; std::vector<std::string> dropped; bool accepted; std::string source; };
    const std::string wave = source + "/a.wav";
    // Taking a drop and finding a source in it are two things: files alone are accepted in custom
    // mode but leave the source empty. In the mixed drop the file comes first and the folder
    // behind it is still found.
    for (const Case& c : {Case{"outside custom mode", false, {source}, false, ""},
                          Case{"files", true, {wave}, true, ""},
                          Case{"a file and a folder", true, {wave, source}, true, Win(source)}}) {
        // The mode is set before the form is made, because the sort box is checked on a form that
        // has not been executed.
        CustomMode = c.custom;
        TFormBuildMirel form(nullptr, &discs);
        EXPECT_EQ(form.ComboBoxSort->Visible(), c.custom) << c.name;
        EXPECT_EQ(DropOnWindow(&form, c.dropped), c.accepted) << c.name;
        EXPECT_EQ(form.EditSrcPath->Text(), c.source) << c.name;
    }
    // Once a source is accepted, nothing more is taken.
    CustomMode = true;
    TFormBuildMirel form(nullptr, &discs);
    t.SetText(&form, "EditSrcPath", Win(source));
    t.Press(&form, "ButtonSrcFix");
    ASSERT_EQ(form.CurrentState(), TFormBuildMirel::StateAccepted);
    EXPECT_FALSE(form.AcceptsDroppedFiles());
    // A real folder, which would do as a source by itself, so the refusal can come only from the
    // dialog's state.
    std::filesystem::create_directories(roots.scratch() + "/other");
    EXPECT_FALSE(DropOnWindow(&form, {roots.scratch() + "/other"}));
    EXPECT_EQ(form.EditSrcPath->Text(), Win(source));
}

TEST_F(BuildMirelForm, TheIconChosenGoesWithTheDisc)
{
    // The library holds four icons in different colours, so the colour in the finished disc tells
    // which one was taken.
    const std::string library = roots.scratch() + "/library.ico";
    ASSERT_TRUE(disc_form_test::WriteIconLibrary(library, 4));
    t.OnModal<TFormBuildMirel>([&](TFormBuildMirel& f) {
        EXPECT_FALSE(f.ButtonSelIcon->Enabled());
        t.SetText(&f, "EditSrcPath", Win(source));
        t.Press(&f, "ButtonSrcFix");
        ASSERT_TRUE(f.MenuOpeSelectIcon->Enabled());
        // The icon dialog runs inside this click and is closed by its own script before Start is
        // pressed.
        f.MenuOpeSelectIcon->Click();
        t.Press(&f, "ButtonStart");
    });
    t.OnModal<TFormSelectIcon>([&](TFormSelectIcon& f) {
        t.SetText(&f, "EditFile", Win(library));
        f.LoadIcons();
        // Items count from 0, so this is the third icon, and IconColour(2) below is its colour.
        f.ListViewIcons->ClickItem(f.ListViewIcons->Items()[2]);
        t.Press(&f, "ButtonOk");
    });
    t.OnModal<TFormCopyDisc2>([&](TFormCopyDisc2& r) { t.Press(&r, "ButtonExit"); });
    TFormBuildMirel form(nullptr, &discs);
    EXPECT_EQ(form.Execute(), vcl::mrOk);
    // The disc's icon file is the picked icon, as any reader of icon files sees it.
    QImageReader reader(QString::fromStdString(source + "/MMD00000/DISCINFO.ICO"), "ico");
    const QImage icon = reader.read();
    ASSERT_FALSE(icon.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(icon.size(), QSize(32, 32));
    // The centre of the 32 by 32 picture, away from its edges.
    EXPECT_EQ(icon.pixel(16, 16), disc_form_test::IconColour(2));
}

} // namespace
