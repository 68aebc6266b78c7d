// The recorder selection dialog, driven headless over the test devices.
#include "forms/selectdrive_form.h"
#include "drive_form_fixture.h"
#include "platform/kernelobj.h"

#include <cstdio>

namespace {

using namespace drivetest;

// Tests the dialog that picks the recorder through SelectDrive, which returns a drive either at
// once or after showing the dialog, and null when the user cancels. Stored settings, the instance
// number, the main window and the drive passed in are the inputs, so the tests set them up before
// the call. Where the dialog is expected, a script queued beforehand operates it, because the call
// blocks until the dialog closes. Afterwards the tests look at the returned drive and at the
// settings written back. An empty form plays the main window.
class SelectDriveForm : public DriveFormTest {
protected:
    void SetUp() override
    {
        DriveFormTest::SetUp();
        main = std::make_unique<vcl::TForm>();
        vcl::Application->SetMainForm(main.get());
    }
    void TearDown() override
    {
        // The application lets go of the form before it is destroyed, so it is not left with a
        // pointer to a dead window.
        vcl::Application->SetMainForm(nullptr);
        main.reset();
        DriveFormTest::TearDown();
    }
    // The main window is up: the dialog is not part of the start-up.
    void MainShown() { main->Show(); }
    // Another program attaches the drive: its mutex exists.
    platform::HANDLE HoldElsewhere(RVDrive* drive)
    {
        char name[64];
        // The mask keeps the low twelve bits and the format pads them to three hex digits: an id
        // of 0x1002A would give "02A". The name has to match the one used when a drive is
        // attached, or the drive would not look taken.
        std::snprintf(name, sizeof name, "KAVRIN AttachDrive=%03X", drive->DeviceId & 0xFFF);
        // The mutex lasts as long as its handle, which the caller has to close.
        return platform::CreateMutex(true, name);
    }
    // The dialog's answer, as the writer asks for its recorder.
    static RVDrive* Choose(RVDrive* given, bool recordersOnly = true)
    {
        TFormSelectDrive form(nullptr);
        // Set before SelectDrive, so that the list is filled with this restriction in force.
        form.RecordersOnly = recordersOnly;
        return form.SelectDrive(given);
    }
    static std::vector<std::string> Items(TFormSelectDrive& f)
    {
        std::vector<std::string> items;
        for (int i = 0; i < f.ComboBoxDrive->Items().Count(); ++i) items.push_back(f.ComboBoxDrive->Items()[i]);
        return items;
    }

    std::unique_ptr<vcl::TForm> main;
};

} // namespace

TEST_F(SelectDriveForm, FirstStartPreselectsTheVirtualRecorderWithoutAsking)
{
    MakeKeeper();
    // The form is built here and not through Choose, because its check box is read after the call.
    TFormSelectDrive form(nullptr);
    form.RecordersOnly = true;
    RVDrive* chosen = form.SelectDrive(nullptr);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->DeviceId, kVirtualRecorder);
    EXPECT_FALSE(form.CheckBoxShowNextTime->Checked());
    // The default of -5 differs from the expected 0, so a setting that was not written would fail.
    EXPECT_EQ(ReadSettingInt("FormSelectDriveShow", -5), 0);
    EXPECT_TRUE(t.ModalForms().empty());
}

TEST_F(SelectDriveForm, TheStoredChoiceDecidesWhetherTheDialogShows)
{
    MakeKeeper();
    // DefaultDrive holds a position in the keeper's list and not a device id, so the recorder's
    // place is looked up first; -1 means it is absent.
    const int index = [&] {
        for (int i = 0; i < keeper->Count(); ++i)
            if (keeper->GetDrive(i)->DeviceId == kScsiRecorder) return i;
        return -1;
    }();
    ASSERT_GE(index, 0);
    WriteSettingInt("DefaultDrive", index);
    struct Case { int show; bool shown; };
    for (Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.show);
        WriteSettingInt("FormSelectDriveShow", c.show);
        bool scripted = false;
        // The script is queued only for the turn that should show the dialog, and the flag tells
        // whether it ran.
        if (c.shown)
            t.OnModal<TFormSelectDrive>([&](TFormSelectDrive& f) {
                scripted = true;
                // The first four characters are the letter, as in "(X:)"; the name follows
                // directly.
                EXPECT_EQ(f.ComboBoxDrive->Text().substr(4), "HALTEST SCSI CD-R");
                EXPECT_TRUE(f.CheckBoxShowNextTime->Checked());
                EXPECT_TRUE(f.ButtonOk->Enabled());
                f.ButtonOk->Click();
            });
        RVDrive* chosen = Choose(nullptr);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->DeviceId, kScsiRecorder);
        EXPECT_EQ(scripted, c.shown);
        // Frees the drive so that the second turn starts like the first.
        chosen->Detach();
    }
}

TEST_F(SelectDriveForm, OnlyTheVirtualRecorderLeftIsListedAnyway)
{
    real.Remove(&master);
    real.Remove(&slave);
    hba.Remove(&scsiRecorder);
    adapter.Remove(&virtualOther);
    // The four units are taken away before the devices are reopened and the keeper is made, so its
    // list holds just the virtual recorder.
    Reopen();
    MakeKeeper();
    // This setting asks to leave virtual recorders out. With nothing else to list, the dialog
    // ticks the box, locks it, and stores 1 in place of the 0.
    WriteSettingInt("FormSelectDriveEVD", 0);
    WriteSettingInt("FormSelectDriveShow", 1);
    MainShown();
    t.OnModal<TFormSelectDrive>([&](TFormSelectDrive& f) {
        EXPECT_TRUE(f.CheckBoxEnableVdrive->Checked());
        EXPECT_FALSE(f.CheckBoxEnableVdrive->Enabled());
        ASSERT_EQ(f.ListedDrives.size(), 1u);
        EXPECT_EQ(f.ListedDrives[0]->DeviceId, kVirtualRecorder);
        EXPECT_TRUE(t.Grab(&f, GrabPath("FormSelectDrive")));
        f.ButtonOk->Click();
    });
    RVDrive* chosen = Choose(nullptr);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->DeviceId, kVirtualRecorder);
    EXPECT_EQ(ReadSettingInt("FormSelectDriveEVD", -1), 1);
}

TEST_F(SelectDriveForm, ADriveAnotherProgramHoldsIsRefusedAndTheListRefilled)
{
    MakeKeeper();
    MainShown();
    WriteSettingInt("FormSelectDriveShow", 1);
    RVDrive* held = ById(kScsiRecorder);
    // Gives up this program's own hold, so that the mutex made next stands for the other program
    // alone.
    if (CurrentDrive == held) held->Detach();
    platform::HANDLE other = HoldElsewhere(held);
    ASSERT_NE(other, nullptr);
    t.AnswerBox(vcl::IDOK);
    t.OnModal<TFormSelectDrive>([&](TFormSelectDrive& f) {
        const auto items = Items(f);
        int at = -1;
        // The combo box and ListedDrives run in step, so the index found here is the one to pick.
        for (std::size_t i = 0; i < f.ListedDrives.size(); ++i)
            if (f.ListedDrives[i] == held) at = static_cast<int>(i);
        ASSERT_GE(at, 0);
        f.ComboBoxDrive->Pick(at);
        f.ButtonOk->Click();
        // A refused OK leaves the dialog open with no result, which is why the script still has to
        // cancel.
        EXPECT_EQ(f.ModalResult(), vcl::mrNone);
        ASSERT_EQ(t.Boxes().size(), 1u);
        EXPECT_EQ(t.Boxes()[0].text, "#885");
        // After the refill the selection must have moved to another drive, or a second OK would
        // meet the same refusal.
        EXPECT_NE(f.ListedDrives[f.ComboBoxDrive->ItemIndex()], held);
        f.ButtonCancel->Click();
    });
    EXPECT_EQ(Choose(held), nullptr);
    // Without this the named mutex would live on and the recorder would look taken to later tests.
    platform::CloseHandle(other);
}

TEST_F(SelectDriveForm, LaterInstancesNeitherAskNorPreselectFromTheSettings)
{
    MakeKeeper();
    MainShown();
    // The number counts from zero, so 1 appears as "# 2" in the caption. The stored 0 would keep
    // the dialog away in the first instance, and here it is shown all the same, with the first
    // entry chosen instead of position 4.
    InstanceNumber = 1;
    WriteSettingInt("FormSelectDriveShow", 0);
    WriteSettingInt("DefaultDrive", 4);
    t.OnModal<TFormSelectDrive>([&](TFormSelectDrive& f) {
        EXPECT_EQ(f.Caption(), "#530  # 2");
        EXPECT_FALSE(f.CheckBoxShowNextTime->Visible());
        EXPECT_EQ(f.ComboBoxDrive->ItemIndex(), 0);
        f.ButtonCancel->Click();
    });
    EXPECT_EQ(Choose(nullptr), nullptr);
    EXPECT_EQ(ReadSettingInt("FormSelectDriveShow", -1), 0);
}

TEST_F(SelectDriveForm, EveryDriveIsListedWithItsLetterAndTheVirtualOnesCanBeLeftOut)
{
    MakeKeeper();
    MainShown();
    t.OnModal<TFormSelectDrive>([&](TFormSelectDrive& f) {
        const auto all = Items(f);
        EXPECT_EQ(all.size(), static_cast<std::size_t>(keeper->Count()));
        for (const auto& item : all) {
            // Checked first, so that the prefix can be read within the string and at least one
            // character of the name follows it.
            ASSERT_GE(item.size(), 5u);
            EXPECT_EQ(item[0], '(');
            EXPECT_EQ(item.substr(2, 2), ":)");
        }
        f.CheckBoxEnableVdrive->Click();
        for (RVDrive* d : f.ListedDrives) EXPECT_FALSE(d->IsVirtualRecorder());
        // Exactly one entry drops out when the box is cleared: the one drive that reports itself
        // as a virtual recorder.
        EXPECT_EQ(f.ListedDrives.size() + 1, all.size());
        f.ButtonCancel->Click();
    });
    EXPECT_EQ(Choose(nullptr, false), nullptr);
}
