// The virtual drive settings and the driver report settings over mirel's main form and
// the real adapter: a new drive count goes where the adapter reads it, the adapter is
// started again and the discs go back into their drives; report settings reach the
// drivers through the first drive's record and are switched off on close.
#include "mainform_fixture.h"

#include "mirel/mountdisc.h"
#include "mirel/reportsettings.h"
#include "mirel/vdcfg.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "scsi/aspicommands.h"
#include "scsi/drives.h"
#include "virtual/format/vdrive_info.h"
#include "rvl/rvsys.h"
#include "support/test_roots.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using mireltest::MainForm_;

// The drive settings as a user raises the drive count by one and presses OK.
void OneDriveMore(halverd::test::FormTest& t)
{
    t.OnModal<TFormConfig>([](TFormConfig& f) {
        f.UpDownCount->Click(vcl::btNext);
        f.ButtonOk->Click();
    });
}

std::string GrabPath(const std::string& name)
{
    std::filesystem::create_directories(halverd::test::BinaryDir() + "/grabs");
    return halverd::test::BinaryDir() + "/grabs/" + name + ".png";
}

class DriveSettings_ : public MainForm_ {
protected:
    void SetUp() override
    {
        MainForm_::SetUp();
        if (HasFatalFailure()) return;
        // The 9x adapter's entry, where its settings live.
        RVRegistry2 adapter(platform::HKEY_LOCAL_MACHINE, nullptr);
        ASSERT_TRUE(adapter.OpenKey(platform::HKEY_LOCAL_MACHINE, "\\Enum\\Root\\SCSIAdapter\\0000", true));
        adapter.WriteString("Mfg", "KAVRIN Virtual Drive Adapter");
        adapter.WriteString("AdapterSettings", "DriveCount=3 AssignMode=0");
    }
    std::string Report(const char* key)
    {
        char value[32] = {};
        platform::GetPrivateProfileString("Report", key, "<missing>", value, sizeof value, "C:\\GAVLIN.INI");
        return value;
    }
};

TEST_F(DriveSettings_, ANewDriveCountRestartsTheAdapterAndPutsTheDiscsBack)
{
    RVQuarn* alpha = Disc("Alpha");
    RVQuarn* beta = Disc("Beta");
    ASSERT_TRUE(form->MountDisc(alpha, Drive(0)));
    ASSERT_TRUE(form->MountDisc(beta, Drive(2)));
    form->ShowWindows(true);
    ASSERT_NE(FormMountDisc, nullptr);
    const std::string third(1, static_cast<char>(Drive(2)->Drive()->Letter()));
    int freeLetters = 0;
    for (int letter = 3; letter <= 25; ++letter) freeLetters += (platform::GetLogicalDrives() >> letter & 1) ? 0 : 1;

    t->OnModal<TFormConfig>([&](TFormConfig& f) {
        EXPECT_EQ(f.Caption(), "#940");
        EXPECT_EQ(f.EditCount->Text(), "3");
        EXPECT_EQ(f.UpDownCount->Max(), std::min(23, 3 + freeLetters));
        EXPECT_FALSE(f.EditSize->Enabled());
        vcl::Word down = vcl::VK_DOWN;
        f.EditCount->OnKeyDown(f.EditCount, down, 0);
        EXPECT_EQ(down, 0);
        EXPECT_EQ(f.EditCount->Text(), "2");
        f.RadioButtonMin->Click();
        EXPECT_TRUE(f.EditSize->Enabled());
        EXPECT_EQ(f.EditSize->Text(), "1.0GB");   // the limit of 1000 MB kept from the start
        vcl::Word up = vcl::VK_UP;
        f.EditSize->OnKeyDown(f.EditSize, up, 0);
        EXPECT_EQ(f.UpDownSize->Position(), 1102);
        EXPECT_TRUE(t->Grab(&f, GrabPath("mirel-drivesettings")));
        f.ButtonOk->Click();
    });
    t->AnswerBox(platform::IDYES);
    EXPECT_EQ(RunDriveSettings(nullptr), vcl::mrOk);
    ASSERT_EQ(t->Boxes().size(), 1u);
    // The third drive's disc has no drive to go back to, and the box says so.
    EXPECT_EQ(t->Boxes()[0].text, "#951 3 2\n\n#953 " + third + ": Beta");
    EXPECT_EQ(ReadSettingInt("SizeLimitMBytes", 0), 1102);
    EXPECT_EQ(GetDriveCount(), 2);

    // The adapter serves two drives now; the disc of the first is back, that of the
    // third drive has no drive to go to.
    ASSERT_EQ(form->Drives().Count(), 2);
    EXPECT_EQ(Drive(0)->PendingDisc, alpha);
    EXPECT_EQ(Drive(1)->PendingDisc, nullptr);
    std::string remembered;
    EXPECT_FALSE(ReadSettingStringF("Drive%d", 2, remembered));
    // The rack shows no disc in a drive that went.
    for (int i = 0; i < FormMountDisc->ListViewDisc->Items().Count(); ++i)
        EXPECT_EQ(FormMountDisc->ListViewDisc->Items()[i]->SubItems()[3], "") << i;
    form->ShowWindows(false);
    for (int i = 0; i < 2 && !Drive(0)->MountedDisc(); ++i) Tick();
    EXPECT_EQ(Drive(0)->MountedDisc(), alpha);
    EXPECT_TRUE(ReadsIso(Drive(0)));

    // OK without a change rewrites the settings and offers nothing.
    t->OnModal<TFormConfig>([](TFormConfig& f) { f.ButtonOk->Click(); });
    EXPECT_EQ(RunDriveSettings(nullptr), vcl::mrOk);
    EXPECT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(form->Drives().Count(), 2);
    EmptyDrives();
}

// The drive count takes digits typed into its box, within the drives the letters
// allow; other keys are dropped.
TEST_F(DriveSettings_, TheDriveCountTakesTypedDigitsWithinItsRange)
{
    t->OnModal<TFormConfig>([&](TFormConfig& f) {
        EXPECT_FALSE(f.EditCount->ReadOnly());
        f.EditCount->SetText("");
        f.EditCount->Type("2x");
        EXPECT_EQ(f.EditCount->Text(), "2");
        EXPECT_EQ(f.UpDownCount->Position(), 2);
        f.EditCount->SetText("");
        f.EditCount->Type("99");
        EXPECT_EQ(f.UpDownCount->Position(), f.UpDownCount->Max());
        EXPECT_EQ(f.EditCount->Text(), std::to_string(f.UpDownCount->Max()));
        f.EditCount->SetText("0");
        EXPECT_EQ(f.UpDownCount->Position(), 1);
        f.ButtonCancel->Click();
    });
    EXPECT_EQ(RunDriveSettings(nullptr), vcl::mrCancel);
}

// The size setting is what a CD copy must leave free on its drive (it asks first below
// it); the dialog says so rather than promising discs no larger than the limit.
TEST_F(DriveSettings_, TheSizeSettingSaysWhatItDoes)
{
    ResetLanguage();
    std::string win;
    ASSERT_TRUE(platform::HostToWinPath(halverd::test::BinaryDir() + "/bin/mirel.SOE", win));
    ASSERT_NE(LoadLangFile(win.c_str()), nullptr);
    t->OnModal<TFormConfig>([&](TFormConfig& f) {
        f.RadioButtonMin->Click();
        while (f.UpDownSize->Position() > f.UpDownSize->Min()) f.UpDownSize->Click(vcl::btPrev);
        EXPECT_EQ(f.EditSize->Text(), "0.1GB");
        const std::string help = f.LabelSizeHelp->Caption();
        EXPECT_NE(help.find("free space"), std::string::npos) << help;
        EXPECT_NE(help.find("not limited"), std::string::npos) << help;
        EXPECT_EQ(help.find("larger than the limit"), std::string::npos) << help;
        EXPECT_TRUE(t->Grab(&f, GrabPath("mirel-drivesettings-english")));
        f.ButtonOk->Click();
    });
    EXPECT_EQ(RunDriveSettings(nullptr), vcl::mrOk);
    EXPECT_EQ(ReadSettingInt("SizeLimitMBytes", 0), 102);
}

// Without the adapter's entry the count cannot be kept anywhere: the dialog says so
// rather than closing as if it had done something.
TEST_F(DriveSettings_, ADriveCountThatCannotBeKeptSaysWhy)
{
    {
        RVRegistry2 root(platform::HKEY_LOCAL_MACHINE, nullptr);
        ASSERT_TRUE(root.OpenKey(platform::HKEY_LOCAL_MACHINE, "\\Enum\\Root\\SCSIAdapter", false));
        ASSERT_TRUE(root.DeleteKey("0000"));
    }
    OneDriveMore(*t);
    t->AnswerBox(platform::IDOK);
    EXPECT_EQ(RunDriveSettings(nullptr), vcl::mrOk);
    ASSERT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(t->Boxes()[0].text, "#1573");
    EXPECT_EQ(form->Drives().Count(), 3);
}

// On NT the adapter reads its parameters key at its start; an adapter started beside
// the programs has none until the first setting makes it.
TEST(DriveCountSetting, MakesTheAdaptersParametersKeyWhenMissing)
{
    halverd::test::TestRoots roots{"TESTPC"};
    RVResetSystemCaches();
    ASSERT_FALSE(RVIsWin9x());
    {
        RVRegistry2 key(platform::HKEY_LOCAL_MACHINE, nullptr);
        ASSERT_FALSE(key.OpenKey(platform::HKEY_LOCAL_MACHINE, "\\System\\CurrentControlSet\\Services\\MORVID", false));
    }
    EXPECT_EQ(GetDriveCount(), 3);
    ASSERT_TRUE(SetDriveCount(5));
    EXPECT_EQ(GetDriveCount(), 5);
    ASSERT_TRUE(SetAssignMode(1));
    EXPECT_EQ(GetAssignMode(), 1);
}

TEST_F(DriveSettings_, ReportSettingsReachTheDriversAndEndWithTheDialog)
{
    t->OnModal<TFormDebug>([&](TFormDebug& f) {
        EXPECT_TRUE(f.ButtonSend->Enabled());   // received when it opened
        f.ComboBoxSerialPort->Pick(1);
        f.ComboBoxSerialReportLevel->Pick(3);
        f.ButtonSend->Click();
        ASSERT_TRUE(Drive(0)->ReadInfo());
        VDriveInfo info;
        info.Read(Drive(0)->Record());
        EXPECT_EQ(info.SerialReportPort, 1);
        EXPECT_EQ(info.SerialReportLevel, 3);
        EXPECT_EQ(Report("SerialReportPort"), "1");
        EXPECT_EQ(Report("SerialReportLevel"), "3");
        f.ButtonPrint->Click();
        EXPECT_EQ(f.ButtonPrint->Caption(), "Print OFF");
        ASSERT_TRUE(Drive(0)->ReadInfo());
        info.Read(Drive(0)->Record());
        EXPECT_EQ(info.PrintfEnabled, 1);
        EXPECT_TRUE(t->Grab(&f, GrabPath("mirel-reportsettings")));
        f.ButtonClose->Click();
    });
    RunReportSettings(nullptr);
    ASSERT_TRUE(Drive(0)->ReadInfo());
    VDriveInfo info;
    info.Read(Drive(0)->Record());
    EXPECT_EQ(info.SerialReportPort, 0);
    EXPECT_EQ(info.SerialReportLevel, 0);
    EXPECT_NE(info.PrintfEnabled, 1);
    for (const char* key : {"EnablePrintf", "SerialReportPort", "SerialReportLevel", "ParallelReportPort"})
        EXPECT_EQ(Report(key), "0") << key;
}

// On NT the adapter's drives are found through the pass-through layer, which must look
// for them again once the adapter has started anew.
class DriveSettingsNt_ : public MainForm_ {
protected:
    void SetUp() override
    {
        unsetenv("HALVERD_PLATFORM");   // the fixture's own setting puts the old state back
        MainForm_::SetUp();
    }
};

TEST_F(DriveSettingsNt_, ANewDriveCountKeepsTheDrivesInTheWindow)
{
    ASSERT_FALSE(RVIsWin9x());
    RVQuarn* alpha = Disc("Alpha");
    ASSERT_TRUE(form->MountDisc(alpha, Drive(0)));
    OneDriveMore(*t);
    t->AnswerBox(platform::IDYES);
    EXPECT_EQ(RunDriveSettings(nullptr), vcl::mrOk);
    ASSERT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(t->Boxes()[0].text, "#951 3 4");
    ASSERT_EQ(form->Drives().Count(), 4);
    EXPECT_EQ(Drive(0)->PendingDisc, alpha);
}

} // namespace
