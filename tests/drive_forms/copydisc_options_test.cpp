// The copy dialog's options as a user meets them: the automatic and manual read
// modes, the drive's own error mode, the estimate with WMA, the folder offer, the
// audio player, the navigation line and the icon the copy is given.
#include "forms/copydisc2_form.h"
#include "forms/copydisc_form.h"
#include "forms/driveconfig_form.h"
#include "forms/managerservices.h"
#include "forms/selecticon_form.h"
#include "forms/icon_library.h"
#include "common/support/common_fixture.h"
#include "drive_form_fixture.h"
#include "platform/sysinfo.h"
#include "recording/copydisc.h"
#include "virtual/wavetowma.h"

#include <QImage>
#include <filesystem>

namespace {

using namespace drivetest;
using halverd::test::HostOf;

class CopyDiscOptions : public DriveFormTest {
protected:
    void SetUp() override
    {
        DriveFormTest::SetUp();
        MakeKeeper();
        std::filesystem::create_directories(HostOf("C:\\Discs"));
        master.SetImage(halverd::test::PatternImage(300));
    }
    void TearDown() override
    {
        Manager() = ManagerServices{};
        platform::SetKeyStateHook(nullptr);
        DriveFormTest::TearDown();
    }
    // The dialog as it shows a disc of these tracks: (block mode, blocks).
    static void ShowTracks(TFormCopyDisc& f, std::initializer_list<std::pair<int, int>> tracks)
    {
        CDTRACKS& table = f.Progress()->Copier()->Tracks;
        table.Clear();
        for (auto [mode, blocks] : tracks) {
            CDTRACK* t = table.AddTrack();
            t->BlockMode = static_cast<std::uint8_t>(mode);
            t->BlockSize = mode == BLOCK_AUDIO ? 2352 : 2048;
            t->Length = blocks;
        }
        table.Recount();
        f.UpdateSourceInfo();
    }
    void TimerUntilResult(TFormCopyDisc& f, int steps)
    {
        for (int i = 0; i < steps && f.ModalResult() == vcl::mrNone; ++i) t.Advance(500);
    }
};

} // namespace

TEST_F(CopyDiscOptions, TheAutomaticModesHideTheirChoicesAndManualShowsThem)
{
    ASSERT_TRUE(UseMirelTexts());   // the lists have their items
    TFormCopyDisc f(nullptr);
    struct Case { int raw; int automatic; int error; int test; bool shown; };
    const Case cases[] = {
        {0, 0, 0, -1, false},   // automatic: stop at errors
        {1, 0, 1, 0, false},    // raw reading fills errors
        {1, 1, 1, 1, false},    // and the careful automatic mode skips runs
        {0, 2, 0, -1, true},    // manual: the choices come back, Test off without errors
    };
    for (const Case& c : cases) {
        f.ComboBoxRaw->SetItemIndex(c.raw);
        f.ComboBoxAuto->SetItemIndex(c.automatic);
        f.UpdateModeCombos();
        EXPECT_EQ(f.ComboBoxError->ItemIndex(), c.error) << c.raw << c.automatic;
        EXPECT_EQ(f.ComboBoxTest->ItemIndex(), c.test) << c.raw << c.automatic;
        EXPECT_EQ(f.ComboBoxError->Visible(), c.shown);
        EXPECT_EQ(f.PanelAutovd->Visible(), !c.shown);
        EXPECT_EQ(f.ComboBoxError->Enabled(), c.shown);
    }
    // In manual mode a chosen error handling keeps its choice and enables Test.
    f.ComboBoxError->Pick(2);
    EXPECT_TRUE(f.ComboBoxTest->Enabled());
    f.ComboBoxTest->Pick(1);
    EXPECT_EQ(f.ErrorMode(), 72);
    f.ComboBoxAuto->Pick(0);
    EXPECT_EQ(f.ErrorMode(), 1);
    f.ComboBoxAuto->Pick(2);
    EXPECT_EQ(f.ComboBoxError->ItemIndex(), 2);
    EXPECT_EQ(f.ComboBoxTest->ItemIndex(), 1);
}

// With Ctrl held while a drive is chosen, the drive's dialog sets the error mode.
TEST_F(CopyDiscOptions, CtrlOpensTheDrivesDialogWhoseErrorModeTheCopyTakes)
{
    ASSERT_TRUE(UseMirelTexts());
    platform::SetKeyStateHook([](int key) -> std::int16_t { return key == vcl::VK_CONTROL ? -0x8000 : 0; });
    const int modes[] = {1, 16, 4};
    for (int choice = 0; choice < 3; ++choice) {
        TFormCopyDisc f(nullptr);
        t.OnModal<TFormDriveConfig>([&](TFormDriveConfig& d) {
            d.ComboBoxErrorMode->SetItemIndex(choice);
            d.ButtonOk->Click();
        });
        f.ComboBoxSrcDrive->Pick(0);
        EXPECT_EQ(f.ErrorMode(), modes[choice]);
    }
}

TEST_F(CopyDiscOptions, CompressionChoicesFollowTheDisc)
{
    ASSERT_TRUE(UseMirelTexts());
    TFormCopyDisc f(nullptr);
    ShowTracks(f, {{BLOCK_MODE1, 359999}});
    EXPECT_TRUE(f.ComboBoxCompData->Enabled());
    EXPECT_FALSE(f.ComboBoxCompAudio->Enabled());
    EXPECT_EQ(f.ComboBoxCompAudio->ItemIndex(), -1);
    // A disc of 360000 blocks or more has no place for the table of packed blocks.
    ShowTracks(f, {{BLOCK_MODE1, 360000}});
    EXPECT_EQ(f.ComboBoxCompData->ItemIndex(), -1);
    // An audio CD of 700 MB made WMA files is reckoned at a tenth.
    ShowTracks(f, {{BLOCK_AUDIO, 312076}});
    EXPECT_FALSE(f.ComboBoxCompData->Enabled());
    ASSERT_TRUE(f.ComboBoxCompAudio->Enabled());
    const bool wma = IsWmaEncoderAvailable();
    EXPECT_EQ(f.ComboBoxCompAudio->Items().Count(), wma ? 5 : 4);
    f.ComboBoxCompAudio->Pick(0);
    EXPECT_EQ(f.NeededMBytes(), 700);
    f.ComboBoxCompAudio->Pick(1);
    EXPECT_EQ(f.NeededMBytes(), wma ? 70 : 350);
    // A mixed disc never becomes WMA files.
    ShowTracks(f, {{BLOCK_MODE1, 1000}, {BLOCK_AUDIO, 1000}});
    EXPECT_EQ(f.ComboBoxCompAudio->Items().Count(), 4);
}

TEST_F(CopyDiscOptions, AFolderThatDoesNotExistIsOfferedAndBrowsed)
{
    TFormCopyDisc f(nullptr);
    f.EditDiscPath->SetText("C:\\New\\Discs");
    t.AnswerBox(vcl::IDYES);
    t.AnswerFolder("C:\\Discs");
    f.ButtonBrowse->Click();
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_EQ(t.Boxes()[0].text, "#657 C:\\New\\Discs");
    EXPECT_TRUE(std::filesystem::is_directory(HostOf("C:\\New\\Discs")));
    EXPECT_EQ(f.EditDiscPath->Text(), "C:\\Discs");
    // Refused, the folder is not made.
    f.EditDiscPath->SetText("C:\\Other");
    t.AnswerBox(vcl::IDNO);
    vcl::Word enter = vcl::VK_RETURN;
    f.EditDiscPathKeyUp(&f, enter, 0);
    EXPECT_FALSE(std::filesystem::exists(HostOf("C:\\Other")));
}

TEST_F(CopyDiscOptions, TheNavigationLineComesAndGoes)
{
    t.OnModal<TFormCopyDisc>([&](TFormCopyDisc& f) {
        ASSERT_TRUE(f.MenuFileShowNavi->Checked());
        const int height = f.height();
        f.MenuFileShowNavi->Click();
        EXPECT_FALSE(f.StatusBar->Visible());
        EXPECT_LT(f.height(), height);
        f.MenuFileShowNavi->Click();
        EXPECT_TRUE(f.MenuFileShowNavi->Checked());
        EXPECT_TRUE(f.StatusBar->Visible());
        EXPECT_EQ(f.height(), height);
        f.MenuFileExit->Click();
    });
    TFormCopyDisc form(nullptr);
    EXPECT_EQ(form.ExecuteForDrive(0), vcl::mrCancel);
}

// A copy while a virtual drive plays audio asks first; Cancel copies nothing, OK
// stops the player and copies, and the copy has the data disc's icon and its summary.
TEST_F(CopyDiscOptions, ThePlayerIsStoppedBeforeACopyAndTheCopyHasItsIcon)
{
    bool playing = true;
    Manager().AudioPlaying = [&] { return playing; };
    Manager().StopAudio = [&] { playing = false; };
    RVDrive* source = ById(kMaster);
    for (int answer : {vcl::IDCANCEL, vcl::IDOK}) {
        t.AnswerBox(answer);
        t.OnModal<TFormCopyDisc>([&](TFormCopyDisc& f) {
            f.EditDiscPath->SetText("C:\\");
            f.EditDiscName->SetText("Copy");
            f.EditDiscName->SetModified(true);
            TimerUntilResult(f, 20);
            if (answer == vcl::IDOK) {
                EXPECT_TRUE(t.Grab(&f, GrabPath("FormCopyDisc")));
            }
        });
        if (answer == vcl::IDOK) {
            t.OnModal<TFormCopyDisc2>([&](TFormCopyDisc2& f) {
                EXPECT_EQ(f.PanelFormat->Caption(), "#617");
                EXPECT_EQ(f.Label01->Caption(), "#641 1");
                EXPECT_EQ(f.Label11->Caption(), "#644 0");
                f.ButtonExit->Click();
            });
        }
        CustomMode = true;
        TFormCopyDisc form(nullptr);
        const int result = form.ExecuteForDrive(source->Letter());
        CustomMode = false;
        EXPECT_EQ(result, answer == vcl::IDOK ? vcl::mrOk : vcl::mrAbort);
        EXPECT_EQ(t.Boxes().back().text, "#1051");
        // "C:\" is cut to "C:" before the name.
        EXPECT_EQ(std::filesystem::exists(HostOf("C:\\Copy\\DISCINFO.QMR")), answer == vcl::IDOK);
    }
    EXPECT_FALSE(playing);
    QImage icon;
    ASSERT_TRUE(icon.load(QString::fromStdString(HostOf("C:\\Copy\\DISCINFO.ICO")), "ICO"));
    EXPECT_GT(icon.width(), 0);
}

// A disc read by hand, the icon picked in the icon picker, and the copy started with
// the button: the copy's icon file holds the picked icon.
TEST_F(CopyDiscOptions, ThePickedIconBecomesTheCopysIcon)
{
    const std::string library = HostOf("C:\\Icons\\library.ico");
    std::filesystem::create_directories(HostOf("C:\\Icons"));
    ASSERT_TRUE(disc_form_test::WriteIconLibrary(library, 4));
    CustomMode = true;
    t.OnModal<TFormCopyDisc>([&](TFormCopyDisc& f) {
        f.ComboBoxSrcDrive->Pick(0);
        for (int i = 0; i < 20 && f.Status() != 4; ++i) t.Advance(500);
        ASSERT_EQ(f.Status(), 4);
        f.ButtonSelIcon->Click();
        f.EditDiscPath->SetText("C:\\Discs");
        f.EditDiscName->SetText("Picked");
        f.ButtonStart->Click();
    });
    t.OnModal<TFormSelectIcon>([&](TFormSelectIcon& s) {
        t.SetText(&s, "EditFile", "C:\\Icons\\library.ico");
        ASSERT_EQ(s.LoadIcons(), 4);
        s.ListViewIcons->ClickItem(s.ListViewIcons->Items()[2]);
        t.Press(&s, "ButtonOk");
    });
    t.OnModal<TFormCopyDisc2>([&](TFormCopyDisc2& r) { t.Press(&r, "ButtonExit"); });
    TFormCopyDisc form(nullptr);
    EXPECT_EQ(form.ExecuteForDrive(0), vcl::mrOk);
    CustomMode = false;
    QImage icon;
    ASSERT_TRUE(icon.load(QString::fromStdString(HostOf("C:\\Discs\\Picked\\DISCINFO.ICO")), "ICO"));
    EXPECT_EQ(icon.pixel(16, 16), disc_form_test::IconColour(2));
}
