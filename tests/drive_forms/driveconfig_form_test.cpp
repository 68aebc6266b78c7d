// The drive capability settings, driven headless over the test devices, with the
// pattern lists in a system INI file.
#include "forms/driveconfig_form.h"
#include "forms/writerservices.h"
#include "common/support/common_fixture.h"
#include "drive_form_fixture.h"
#include "scsi/drivemode.h"

namespace {

using namespace drivetest;
using halverd::test::HostOf;
using List = std::vector<std::string>;

// The form and the test work on one pattern store, put in place of the global one while a test
// runs, so lists written here reach the form and lists the form stores can be read back.
class DriveConfigForm : public DriveFormTest {
protected:
    void SetUp() override
    {
        DriveFormTest::SetUp();
        saved = RVGetDriveModeStore();
        RVSetDriveModeStore(&store);
        // The import test puts its DRIVE.INF in the folder of this path, which is where the form
        // has to find it.
        SetProgramPath("C:\\Suite\\bin\\ostrel.EXE");
    }
    void TearDown() override
    {
        // The services hold lambdas that capture a test's locals by reference, so they must not
        // outlive the test.
        Writer() = WriterServices{};
        // The store is a member of the fixture and dies with it, so the global pointer goes back
        // to the earlier store first.
        RVSetDriveModeStore(saved);
        DriveFormTest::TearDown();
    }
    // The section can be chosen because the read mode lists are kept twice, under DriveMode and
    // under ReadMode.
    List Read(const std::string& key, const char* section = "DriveMode") { return store.ReadList(section, key); }
    void Write(const std::string& key, const List& list) { store.WriteList("DriveMode", key, list); }

    RVIniDriveModeStore store{"C:\\HALVERD.INI"};
    RVDriveModeStore* saved = nullptr;
};

} // namespace

TEST_F(DriveConfigForm, TheModelsSettingsAreShownAndAppliedWhenTheFormIsMade)
{
    // kScsiRecorder is HALTEST SCSI CD-R: it meets this pattern through the star and the
    // BurnProofReady one by its full name, which gives kind 0. A kind of -1 means no protection is
    // chosen.
    Write("ReadMode2Form0Ready", {"HALTEST SCSI*"});
    Write("BurnProofReady", {"HALTEST SCSI CD-R"});
    Write("JustLinkReady", {"HALTEST CD-RW*"});
    Write("!JustLinkReady", {"HALTEST CD-RW ONE"});
    struct Case { std::uint16_t id; bool readMode2; bool buf; int kind; };
    for (Case c : {Case{kScsiRecorder, true, true, 0}, Case{kMaster, false, false, -1}}) {
        SCOPED_TRACE(c.id);
        RVDrive drive(c.id);
        // Making the form is enough to set the drive's fields; Execute is not called here.
        TFormDriveConfig form(nullptr, &drive);
        EXPECT_EQ(form.LabelDrive->Caption(), "#138 " + drive.DisplayName);
        EXPECT_EQ(form.CheckBoxReadMode2Form0Ready->Checked(), c.readMode2);
        EXPECT_EQ(drive.ReadMode2Formless != 0, c.readMode2);
        EXPECT_EQ(form.CheckBoxBufReady->Checked(), c.buf);
        EXPECT_EQ(form.CheckBoxBufReady->Enabled(), c.buf);
        EXPECT_EQ(form.ComboBoxBufType->ItemIndex(), c.kind);
        if (c.buf) {
            EXPECT_EQ(drive.BufSupported, 1);
        }
    }
}

// Every list of an old DRIVE.INF is taken over pattern by pattern, whichever drive
// opens the form first; the file is then kept as DRIVE.BAK.
TEST_F(DriveConfigForm, AnOldDriveInfIsImportedForEveryModelOnce)
{
    // Each list is a Count followed by entries numbered from 0.
    ASSERT_TRUE(halverd::test::WriteFile(HostOf("C:\\Suite\\bin\\DRIVE.INF"),
                                         "[DriveMode]\r\n"
                                         "ReadMode2Form0Ready\\Count=2\r\nReadMode2Form0Ready\\0=PLEXTOR CD-R   PX-W*\r\n"
                                         "ReadMode2Form0Ready\\1=YAMAHA  CRW2100S\r\n"
                                         "!BurnProofReady\\Count=1\r\n!BurnProofReady\\0=RICOH   MP7080A\r\n"
                                         "JustLinkReady\\Count=1\r\nJustLinkReady\\0=RICOH   MP7*\r\n"));
    // RICOH MP7080A stands here as ready, while the old file has it under !BurnProofReady. The
    // import has to move it to the other list and leave SANYO* alone.
    Write("BurnProofReady", {"RICOH   MP7080A", "SANYO*"});
    {
        // None of the old patterns names this drive, yet all of them are taken over.
        RVDrive drive(kScsiRecorder);
        TFormDriveConfig form(nullptr, &drive);
        EXPECT_FALSE(form.CheckBoxReadMode2Form0Ready->Checked());
    }
    EXPECT_EQ(Read("ReadMode2Form0Ready"), (List{"PLEXTOR CD-R   PX-W*", "YAMAHA  CRW2100S"}));
    EXPECT_EQ(Read("ReadMode2Form0Ready", "ReadMode"), (List{"PLEXTOR CD-R   PX-W*", "YAMAHA  CRW2100S"}));
    EXPECT_EQ(Read("!BurnProofReady"), List{"RICOH   MP7080A"});
    EXPECT_EQ(Read("BurnProofReady"), List{"SANYO*"});
    EXPECT_EQ(Read("JustLinkReady"), List{"RICOH   MP7*"});
    EXPECT_TRUE(Read("!JustLinkReady").empty());
    EXPECT_TRUE(halverd::test::ReadFile(HostOf("C:\\Suite\\bin\\DRIVE.INF")).empty());
    EXPECT_FALSE(halverd::test::ReadFile(HostOf("C:\\Suite\\bin\\DRIVE.BAK")).empty());

    // A second import would bring RICOH MP7* back into the emptied list.
    Write("JustLinkReady", {});
    RVDrive again(kMaster);
    TFormDriveConfig second(nullptr, &again);
    EXPECT_TRUE(Read("JustLinkReady").empty());
}

TEST_F(DriveConfigForm, AnUncheckedProtectionBoxStoresNeitherKind)
{
    // The full model name in this list selects entry 1 of the type box, where BurnProofReady
    // selects entry 0.
    Write("JustLinkReady", {"HALTEST SCSI CD-R"});
    RVDrive drive(kScsiRecorder);
    TFormDriveConfig form(nullptr, &drive);
    ASSERT_EQ(form.ComboBoxBufType->ItemIndex(), 1);
    t.OnModal<TFormDriveConfig>([&](TFormDriveConfig& f) {
        // Unchecking clears the type to -1 and checking again brings 1 back; the third click
        // leaves the box unchecked for OK.
        f.CheckBoxBufReady->Click();
        EXPECT_FALSE(f.ComboBoxBufType->Enabled());
        EXPECT_EQ(f.ComboBoxBufType->ItemIndex(), -1);
        f.CheckBoxBufReady->Click();
        EXPECT_EQ(f.ComboBoxBufType->ItemIndex(), 1);
        f.CheckBoxBufReady->Click();
        f.ButtonOk->Click();
    });
    EXPECT_TRUE(form.Execute());
    // Storing neither kind also means removing nothing: the pattern written at the start is still
    // there.
    EXPECT_EQ(Read("JustLinkReady"), List{"HALTEST SCSI CD-R"});
    EXPECT_TRUE(Read("!JustLinkReady").empty());
    EXPECT_TRUE(Read("BurnProofReady").empty());
    EXPECT_TRUE(Read("!BurnProofReady").empty());
    // The read mode differs: its unchecked box is stored as a refusal, in the list with the
    // exclamation mark.
    EXPECT_EQ(Read("!ReadMode2Form0Ready"), List{"HALTEST SCSI CD-R"});
}

TEST_F(DriveConfigForm, ADriveThatCannotRecordStoresOnlyTheReadMode)
{
    RVDrive drive(kScsiCdrom);
    ASSERT_FALSE(drive.IsRecorder());
    // Queued before Execute, which returns only after these steps have closed the form.
    t.OnModal<TFormDriveConfig>([&](TFormDriveConfig& f) {
        EXPECT_FALSE(f.CheckBoxBufReady->Enabled());
        EXPECT_FALSE(f.ComboBoxBufType->Enabled());
        EXPECT_FALSE(f.ComboBoxErrorMode->Enabled());
        EXPECT_FALSE(f.CheckBoxErrorMode->Visible());
        EXPECT_TRUE(t.Grab(&f, GrabPath("FormDriveConfig")));
        f.CheckBoxReadMode2Form0Ready->Click();
        f.ButtonOk->Click();
    });
    TFormDriveConfig form(nullptr, &drive);
    EXPECT_TRUE(form.Execute());
    // OK changes the open drive object as well as the stored lists.
    EXPECT_EQ(drive.ReadMode2Formless, 1);
    EXPECT_EQ(Read("ReadMode2Form0Ready"), List{"HALTEST SCSI CD-ROM"});
    EXPECT_EQ(Read("ReadMode2Form0Ready", "ReadMode"), List{"HALTEST SCSI CD-ROM"});
    EXPECT_TRUE(Read("BurnProofReady").empty());
    EXPECT_TRUE(Read("!JustLinkReady").empty());
}

TEST_F(DriveConfigForm, LeavingTheFirstErrorModeAsksBeforeOnTheFlyCopyingEnds)
{
    // Mode 16 is entry 1 of the error mode box and mode 4 is entry 2, so picking entry 2 below
    // must end with 4.
    int mode = 16;
    bool onTheFly = true;
    Writer().CopyControllerExists = [] { return true; };
    Writer().GetReadErrorMode = [&] { return mode; };
    // The swap stores the new mode and hands back the one before it.
    Writer().SetReadErrorMode = [&](int m) { std::swap(mode, m); return m; };
    Writer().OnTheFly = [&] { return onTheFly; };
    Writer().SetOnTheFly = [&](bool on) { onTheFly = on; };
    CustomMode = true;
    // The entries of the error mode box come from the lines of a text, so the "#n" test texts
    // would not fill it.
    ASSERT_TRUE(UseEnglishTexts());
    vcl::TForm owner;
    RVDrive drive(kScsiRecorder);
    TFormDriveConfig form(&owner, &drive);
    EXPECT_EQ(form.ComboBoxErrorMode->ItemIndex(), 1);
    EXPECT_FALSE(form.CheckBoxErrorMode->Enabled());
    // The answers are used in order, Cancel for the first press of OK and OK for the second.
    t.AnswerBox(vcl::IDCANCEL);
    t.AnswerBox(vcl::IDOK);
    t.OnModal<TFormDriveConfig>([&](TFormDriveConfig& f) {
        f.ComboBoxErrorMode->Pick(2);
        f.CheckBoxErrorMode->Click();
        f.ButtonOk->Click();
        // After Cancel the form stays open without a result and copying on the fly is still on, so
        // OK can be pressed again.
        EXPECT_EQ(f.ModalResult(), vcl::mrNone);
        EXPECT_TRUE(onTheFly);
        f.ButtonOk->Click();
    });
    EXPECT_TRUE(form.Execute());
    ASSERT_EQ(t.Boxes().size(), 2u);
    // With the English texts loaded the box shows real words, so the text is looked up by its
    // number.
    EXPECT_EQ(t.Boxes()[0].text, LangText(1396));
    EXPECT_FALSE(onTheFly);
    EXPECT_EQ(mode, 4);
    // With its check box clicked, the new mode is found in the settings as well as in the writer.
    EXPECT_EQ(ReadSettingInt("ReadDiscErrorMode", 0), 4);
}
