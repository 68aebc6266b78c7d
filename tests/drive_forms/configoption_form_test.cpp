// The write options dialog over the test devices: the tabs each project kind may
// use, the drive lists, the data track's block mode, the boot image, the recorder's
// underrun protection, Cancel, and the disc manager's two-tab version opened from
// its copy dialog.
#include "forms/bootcfg_form.h"
#include "forms/configoption_form.h"
#include "forms/copydisc_form.h"
#include "forms/managerservices.h"
#include "forms/writerservices.h"
#include "common/projectsettings.h"
#include "common/support/common_fixture.h"
#include "disc/bootcfg.h"
#include "drive_form_fixture.h"
#include "scsi/drivemode.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

using namespace drivetest;
using halverd::test::HostOf;

// A 1.44 MB floppy's image.
constexpr std::size_t kFloppyBytes = 1474560;

bool WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
    return bool(out);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ConfigOptionForm : public DriveFormTest {
protected:
    void SetUp() override
    {
        DriveFormTest::SetUp();
        saved_ = RVGetDriveModeStore();
        RVSetDriveModeStore(&store_);
        MakeKeeper();
        ProjectMode = 2;
        BlockMode = 0;
        BootImageFile[0] = '\0';
        BootImagePath.clear();
        std::filesystem::create_directories(HostOf("C:\\Boot"));
    }
    void TearDown() override
    {
        unsetenv("HALVERD_FLOPPY");
        Writer() = WriterServices{};
        Manager() = ManagerServices{};
        RVSetDriveModeStore(saved_);
        ProjectMode = 0;
        DriveFormTest::TearDown();
    }
    static bool TabOn(vcl::TTabSheet* tab) { return tab->isEnabled(); }
    // A floppy for the boot image dialog to read.
    void InsertFloppy()
    {
        const std::string floppy = HostOf("C:\\Boot\\fd0");
        ASSERT_TRUE(WriteFile(floppy, std::string(kFloppyBytes, '\x5A')));
        setenv("HALVERD_FLOPPY", floppy.c_str(), 1);
    }
    // The boot image dialog reads the floppy and closes.
    void ScriptBootImageRead()
    {
        t.AnswerBox(vcl::IDOK);   // the floppy is in the drive
        t.OnModal<TFormBootCfg>([](TFormBootCfg& f) {
            f.ButtonOk->Click();
            f.ButtonOk->Click();
        });
    }

    RVIniDriveModeStore store_{"C:\\HALVERD.INI"};
    RVDriveModeStore* saved_ = nullptr;
};

} // namespace

TEST_F(ConfigOptionForm, EachProjectKindUsesItsTabs)
{
    struct Case { std::int32_t kind; bool tabs[5]; };
    const Case cases[] = {
        {2, {false, false, true, true, true}},           // data
        {1, {false, true, false, false, true}},          // audio
        {0x13, {false, true, true, true, true}},         // mixed mode
        {0x23, {false, true, false, true, true}},        // CD-Extra
        {0x10000000, {true, true, false, false, true}},  // a copy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ProjectMode = c.kind;
        TFormConfigOption f(nullptr);
        vcl::TTabSheet* tabs[5] = {f.TabSheet1, f.TabSheet2, f.TabSheet3, f.TabSheet4, f.TabSheet5};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(TabOn(tabs[i]), c.tabs[i]) << "tab " << i + 1;
        EXPECT_EQ(f.PageControl1->ActivePageIndex(), 0);
        EXPECT_EQ(f.Caption(), "#238");
        EXPECT_EQ(f.TabSheet5->Caption(), "#279");
        EXPECT_EQ(f.CheckBox3->Caption(), "#284");
    }
}

// Virtual drives are left out; each list shows its own drive, wherever it is.
TEST_F(ConfigOptionForm, TheListsShowTheRealDrivesAndTheirChosenOnes)
{
    RVDrive* recorder = ById(kScsiRecorder);
    RVDrive* source = ById(kSlave);
    ASSERT_TRUE(keeper->SelectDrive(recorder));
    ProjectMode = 0x10000000;
    {
        TFormConfigOption f(nullptr);
        std::size_t notVirtual = 0;
        for (int i = 0; i < keeper->Count(); ++i)
            notVirtual += !keeper->GetDrive(i)->IsVirtualDrive();
        ASSERT_LT(notVirtual, std::size_t(keeper->Count()));
        ASSERT_EQ(f.ListedDrives().size(), notVirtual);
        for (RVDrive* drive : f.ListedDrives())
            EXPECT_FALSE(drive->IsVirtualDrive());
        EXPECT_EQ(f.ComboBox1->Items().Count(), int(notVirtual));
        // Without a copy controller both lists show the recorder.
        EXPECT_EQ(f.SourceDrive(), recorder);
        EXPECT_EQ(f.TargetDrive(), recorder);
        EXPECT_EQ(f.ComboBox2->Text(), std::string(1, char(recorder->Letter())) + ": " + recorder->DisplayName);
    }
    Writer().CopyControllerExists = [] { return true; };
    Writer().CopySourceDrive = [source] { return source; };
    TFormConfigOption f(nullptr);
    EXPECT_EQ(f.SourceDrive(), source);
    EXPECT_EQ(f.TargetDrive(), recorder);
}

TEST_F(ConfigOptionForm, TheDataTrackTakesMode1OrMode2Form1)
{
    struct Case { std::int32_t kind; int blockMode; bool mode1, mode2; int pick; int after; };
    const Case cases[] = {
        {1, 0, false, false, 0, 0},          // an audio project checks neither and keeps its mode
        {0x23, 0, false, true, 0, 0x21},     // CD-Extra: Mode 2 Form 1
        {2, 0, true, false, 32, 0x21},
        {2, 0x21, false, true, 31, 0x10},
        {0x13, 0x10, true, false, 0, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ProjectMode = c.kind;
        BlockMode = c.blockMode;
        t.OnModal<TFormConfigOption>([&](TFormConfigOption& f) {
            f.PageControl1->SetActivePage(f.TabSheet3);
            EXPECT_EQ(f.RadioButton31->Checked(), c.mode1);
            EXPECT_EQ(f.RadioButton32->Checked(), c.mode2);
            if (c.kind == 2 && c.blockMode == 0x21) {
                EXPECT_TRUE(t.Grab(&f, GrabPath("FormConfigOption")));
            }
            if (c.pick == 31) f.RadioButton31->Click();
            if (c.pick == 32) f.RadioButton32->Click();
            f.Button1->Click();
        });
        TFormConfigOption dialog(nullptr);
        EXPECT_TRUE(dialog.Execute());
        EXPECT_EQ(BlockMode, c.after);
    }
}

// A boot image read from a floppy here is the project's; unticking the option
// deletes it. A file a project names is the user's and stays.
TEST_F(ConfigOptionForm, UntickingTheBootImageDeletesOnlyAnImageMadeHere)
{
    InsertFloppy();
    const std::string image = HostOf("C:\\Boot\\boot.img");
    ScriptBootImageRead();
    t.OnModal<TFormConfigOption>([&](TFormConfigOption& f) {
        f.PageControl1->SetActivePage(f.TabSheet4);
        EXPECT_FALSE(f.CheckBox2->Checked());
        EXPECT_FALSE(f.Button3->Enabled());
        f.CheckBox2->Click();
        ASSERT_TRUE(f.Button3->Enabled());
        f.Edit1->SetText("C:\\Boot\\boot.img");
        f.Button3->Click();
        EXPECT_TRUE(f.CheckBox2->Checked());
        f.Button1->Click();
    });
    EXPECT_TRUE(TFormConfigOption(nullptr).Execute());
    EXPECT_STREQ(BootImageFile, "C:\\Boot\\boot.img");
    EXPECT_EQ(ReadFile(image).size(), kFloppyBytes);

    t.OnModal<TFormConfigOption>([&](TFormConfigOption& f) {
        f.PageControl1->SetActivePage(f.TabSheet4);
        EXPECT_TRUE(f.CheckBox2->Checked());
        EXPECT_EQ(f.Edit1->Text(), "C:\\Boot\\boot.img");
        f.CheckBox2->Click();
        f.Button1->Click();
    });
    EXPECT_TRUE(TFormConfigOption(nullptr).Execute());
    EXPECT_STREQ(BootImageFile, "");
    EXPECT_FALSE(std::filesystem::exists(image));

    const std::string mine = HostOf("C:\\Boot\\mine.img");
    ASSERT_TRUE(WriteFile(mine, "a user's image"));
    std::strcpy(BootImageFile, "C:\\Boot\\mine.img");
    t.OnModal<TFormConfigOption>([&](TFormConfigOption& f) {
        f.PageControl1->SetActivePage(f.TabSheet4);
        EXPECT_TRUE(f.CheckBox2->Checked());
        f.CheckBox2->Click();
        f.Button1->Click();
    });
    EXPECT_TRUE(TFormConfigOption(nullptr).Execute());
    EXPECT_STREQ(BootImageFile, "");
    EXPECT_EQ(ReadFile(mine), "a user's image");
}

// Without a name the button asks where the image goes; Cancel afterwards puts the
// earlier image back and takes away the one just made.
TEST_F(ConfigOptionForm, CancelAfterMakingABootImageRestoresTheEarlierOne)
{
    InsertFloppy();
    const std::string earlier = HostOf("C:\\Boot\\earlier.img");
    ASSERT_TRUE(WriteFile(earlier, "earlier"));
    std::strcpy(BootImageFile, "C:\\Boot\\earlier.img");
    t.AnswerFile("C:\\Boot\\new.img");
    ScriptBootImageRead();
    t.OnModal<TFormConfigOption>([&](TFormConfigOption& f) {
        f.PageControl1->SetActivePage(f.TabSheet4);
        f.Edit1->SetText("");
        f.Button3->Click();
        EXPECT_EQ(f.Edit1->Text(), "C:\\Boot\\new.img");
        EXPECT_STREQ(BootImageFile, "C:\\Boot\\new.img");
        EXPECT_TRUE(f.CheckBox2->Checked());
        f.Button2->Click();
    });
    EXPECT_FALSE(TFormConfigOption(nullptr).Execute());
    ASSERT_EQ(t.FileDialogs().size(), 1u);
    EXPECT_STREQ(BootImageFile, "C:\\Boot\\earlier.img");
    EXPECT_EQ(ReadFile(earlier), "earlier");
}

// Taking the image file that is there already is a boot image too.
TEST_F(ConfigOptionForm, AnExistingImageTakenInTheBootDialogTicksTheOption)
{
    ASSERT_TRUE(WriteFile(HostOf("C:\\Boot\\ready.img"), std::string(kFloppyBytes, '\1')));
    t.AnswerBox(vcl::IDYES);   // use the file that is there
    t.OnModal<TFormBootCfg>([](TFormBootCfg& f) { f.ButtonOk->Click(); });
    t.OnModal<TFormConfigOption>([&](TFormConfigOption& f) {
        f.PageControl1->SetActivePage(f.TabSheet4);
        f.CheckBox2->Click();
        f.Edit1->SetText("C:\\Boot\\ready.img");
        f.Button3->Click();
        EXPECT_TRUE(f.CheckBox2->Checked());
        f.Button1->Click();
    });
    EXPECT_TRUE(TFormConfigOption(nullptr).Execute());
    EXPECT_STREQ(BootImageFile, "C:\\Boot\\ready.img");
}

// The recorder's kind of protection, and its switch; Cancel switches it back.
TEST_F(ConfigOptionForm, TheRecordersUnderrunProtectionIsShownAndSwitched)
{
    ASSERT_TRUE(UseEnglishTexts());   // the kinds are the lines of a text
    Page2A protectedPage;
    protectedPage.byte4 = 0x80;
    scsiRecorder.SetModePage(0x2A, protectedPage.Bytes(true));
    keeper.reset();
    MakeKeeper();
    RVDrive* recorder = ById(kScsiRecorder);
    ASSERT_TRUE(keeper->SelectDrive(recorder));
    ASSERT_TRUE(recorder->SupportsUnderrunProtection());
    recorder->SetUnderrunProtection(false);
    t.OnModal<TFormConfigOption>([&](TFormConfigOption& f) {
        EXPECT_EQ(f.TargetDrive(), recorder);
        f.PageControl1->SetActivePage(f.TabSheet5);
        EXPECT_TRUE(f.CheckBox3->Enabled());
        EXPECT_FALSE(f.CheckBox3->Checked());
        EXPECT_EQ(f.Panel3->Caption(), "The recorder's own");
        f.CheckBox3->Click();
        f.Button1->Click();
    });
    EXPECT_TRUE(TFormConfigOption(nullptr).Execute());
    EXPECT_TRUE(recorder->GetUnderrunProtection());

    t.OnModal<TFormConfigOption>([&](TFormConfigOption& f) {
        f.PageControl1->SetActivePage(f.TabSheet5);
        EXPECT_TRUE(f.CheckBox3->Checked());
        f.CheckBox3->Click();
        f.Button2->Click();
    });
    EXPECT_FALSE(TFormConfigOption(nullptr).Execute());
    EXPECT_TRUE(recorder->GetUnderrunProtection());

    // A drive without protection: the box is off and cannot be ticked.
    t.OnModal<TFormConfigOption>([&](TFormConfigOption& f) {
        f.PageControl1->SetActivePage(f.TabSheet5);
        const auto& drives = f.ListedDrives();
        for (std::size_t i = 0; i < drives.size(); ++i)
            if (drives[i] == ById(kMaster)) f.ComboBox2->Pick(int(i));
        EXPECT_FALSE(f.CheckBox3->Enabled());
        EXPECT_EQ(f.Panel3->Caption(), "None");
        f.Button2->Click();
    });
    TFormConfigOption(nullptr).Execute();
}

// The source drive's Mode 2 setting goes to its model's settings; Cancel takes it back.
TEST_F(ConfigOptionForm, TheSourceDrivesMode2ReadingIsStoredForItsModel)
{
    ProjectMode = 0x10000000;
    RVDrive* source = ById(kSlave);
    Writer().CopyControllerExists = [] { return true; };
    Writer().CopySourceDrive = [source] { return source; };
    int mode = 1;
    Writer().GetReadErrorMode = [&mode] { return mode; };
    Writer().SetReadErrorMode = [&mode](int m) { return std::exchange(mode, m); };
    t.OnModal<TFormConfigOption>([&](TFormConfigOption& f) {
        EXPECT_FALSE(f.CheckBox1->Checked());
        EXPECT_TRUE(f.RadioButton21->Checked());
        f.CheckBox1->Click();
        f.PageControl1->SetActivePage(f.TabSheet2);
        f.RadioButton23->Click();
        f.Button1->Click();
    });
    EXPECT_TRUE(TFormConfigOption(nullptr).Execute());
    EXPECT_EQ(mode, 4);
    EXPECT_TRUE(RVDriveModeSettings(*source).ReadSetting("ReadMode2Form0Ready"));

    t.OnModal<TFormConfigOption>([&](TFormConfigOption& f) {
        EXPECT_TRUE(f.CheckBox1->Checked());
        EXPECT_TRUE(f.RadioButton23->Checked());
        f.CheckBox1->Click();
        f.PageControl1->SetActivePage(f.TabSheet2);
        f.RadioButton22->Click();
        f.Button2->Click();
    });
    EXPECT_FALSE(TFormConfigOption(nullptr).Execute());
    EXPECT_EQ(mode, 4);
    EXPECT_TRUE(RVDriveModeSettings(*source).ReadSetting("ReadMode2Form0Ready"));
}

// The manager's copy dialog opens the two-tab version for its source drive; the
// read-error mode chosen there is the one the copy reads with.
TEST_F(ConfigOptionForm, TheManagersCopyDialogOpensTheTwoTabVersion)
{
    ASSERT_TRUE(UseManagerTestTexts());
    master.SetImage(halverd::test::PatternImage(300));
    Manager().ConfigOption = [](RVDrive* drive) { return ExecuteManagerConfigOption(nullptr, drive); };
    TFormCopyDisc copy(nullptr);
    copy.ComboBoxSrcDrive->Pick(0);
    ASSERT_NE(copy.SourceDrive(), nullptr);
    const int before = copy.ErrorMode();
    t.OnModal<TFormConfigOption>([&](TFormConfigOption& f) {
        EXPECT_EQ(f.Caption(), "#270");
        EXPECT_EQ(f.TabSheet1->Caption(), "#296");
        EXPECT_EQ(f.TabSheet2->Caption(), "#300");
        EXPECT_TRUE(f.TabSheet1->TabVisible());
        EXPECT_TRUE(f.TabSheet2->TabVisible());
        for (vcl::TTabSheet* tab : {f.TabSheet3, f.TabSheet4, f.TabSheet5})
            EXPECT_FALSE(tab->TabVisible());
        EXPECT_TRUE(TabOn(f.TabSheet1));
        EXPECT_TRUE(TabOn(f.TabSheet2));
        EXPECT_EQ(f.SourceDrive(), copy.SourceDrive());
        EXPECT_EQ(f.TargetDrive(), copy.SourceDrive());
        EXPECT_TRUE(f.RadioButton21->Checked());
        f.CheckBox1->Click();
        f.PageControl1->SetActivePage(f.TabSheet2);
        f.RadioButton22->Click();
        EXPECT_TRUE(t.Grab(&f, GrabPath("FormConfigOption-manager")));
        f.Button1->Click();
    });
    copy.MenuOpeConfigClick(nullptr);
    EXPECT_EQ(ReadSettingInt("ReadDiscErrorMode", 0), 16);
    EXPECT_EQ(copy.ErrorMode(), 16);
    EXPECT_NE(before, 16);
    EXPECT_TRUE(RVDriveModeSettings(*copy.SourceDrive()).ReadSetting("ReadMode2Form0Ready"));

    // Outside custom mode the manager's dialog starts from stopping at errors; in
    // custom mode from the stored mode. Cancel leaves the setting as it was.
    for (bool custom : {false, true}) {
        CustomMode = custom;
        t.OnModal<TFormConfigOption>([&](TFormConfigOption& f) {
            EXPECT_EQ(f.RadioButton22->Checked(), custom);
            EXPECT_EQ(f.RadioButton21->Checked(), !custom);
            f.PageControl1->SetActivePage(f.TabSheet2);
            f.RadioButton23->Click();
            f.Button2->Click();
        });
        EXPECT_FALSE(ExecuteManagerConfigOption(nullptr, copy.SourceDrive()));
    }
    CustomMode = false;
    // The snapshot's Cancel wrote the mode it started from.
    EXPECT_EQ(ReadSettingInt("ReadDiscErrorMode", 0), 16);
}
