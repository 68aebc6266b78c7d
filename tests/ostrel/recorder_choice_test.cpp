// The start's choice of recorder over the adapter's drives: the "Drive=" drive, the
// selection dialog when the user asked to see it or the drive cannot be taken, and a
// start that ends when no drive is chosen.
#include "forms/selectdrive_form.h"
#include "common/langtext.h"
#include "common/settings.h"
#include "ostrel/startup.h"
#include "ostrel_fixture.h"
#include "platform/kernelobj.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "support/run_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

using halverd::test::OstrelTest;

// Starts the adapter for each test and publishes a drive keeper of its own through the DriveKeeper
// global, so that ChooseRecorder can be called directly, with no main window. Its outcome is then
// read from CurrentDrive, the attach mutex and the boxes shown.
class RecorderChoice : public OstrelTest {
protected:
    void SetUp() override
    {
        OstrelTest::SetUp();
        ASSERT_EQ(Ctl("start"), 0);
        // Built only once the adapter has started, since the drives counted and sorted below
        // include the adapter's.
        keeper_ = std::make_unique<RVDriveKeeper>(RVDriveKeeper::Choose::Nothing);
        DriveKeeper = keeper_.get();
        ASSERT_GE(DriveKeeper->Count(), 2);
        for (int i = 0; i < DriveKeeper->Count(); ++i) {
            RVDrive* drive = DriveKeeper->GetDrive(i);
            // A recorder that is not virtual matches neither branch; if several drives match one,
            // the last is kept.
            if (drive->IsVirtualRecorder()) recorder_ = drive;
            else if (!drive->IsRecorder()) reader_ = drive;
        }
        ASSERT_NE(recorder_, nullptr);
        ASSERT_NE(reader_, nullptr) << "the adapter lists a drive that cannot record";
    }
    void TearDown() override
    {
        delete FormSelectDrive;
        // CurrentDrive points to one of the keeper's drives, so it is detached and both globals
        // are cleared before the keeper goes.
        if (CurrentDrive) CurrentDrive->Detach();
        CurrentDrive = nullptr;
        DriveKeeper = nullptr;
        keeper_.reset();
        Ctl("stop");
        OstrelTest::TearDown();
    }
    static int Ctl(const std::string& command)
    {
        // Stays -1 unless RunCapture stores an exit code, so a command that never ran cannot pass
        // for success.
        int code = -1;
        halverd::test::RunCapture(std::string("HALVERD_MORVID=") + MORVID_PATH + " " + VDRIVECTL_PATH + " " +
                                      command + " 2>&1",
                                  &code);
        return code;
    }
    // Looks for the named mutex that marks an attached drive instead of asking the drive object.
    // The name takes the low 12 bits of the id as three hex digits: 0x101A gives "01A".
    static bool Attached(RVDrive* drive)
    {
        char name[64];
        std::snprintf(name, sizeof name, "KAVRIN AttachDrive=%03X", drive->DeviceId & 0xFFF);
        return platform::MutexExists(name);
    }
    int IndexOf(TFormSelectDrive& f, RVDrive* drive)
    {
        // The position in ListedDrives also serves as the combo box index to pick; -1 means the
        // drive is not offered.
        for (std::size_t i = 0; i < f.ListedDrives.size(); ++i)
            if (f.ListedDrives[i] == drive) return static_cast<int>(i);
        return -1;
    }

    std::unique_ptr<RVDriveKeeper> keeper_;
    RVDrive* recorder_ = nullptr;
    RVDrive* reader_ = nullptr;
};

TEST_F(RecorderChoice, WithoutAskingTheRememberedRecorderIsTakenSilently)
{
    WriteSettingInt("FormSelectDriveShow", 0);
    EXPECT_TRUE(ChooseRecorder(nullptr));
    EXPECT_EQ(CurrentDrive, recorder_);
    EXPECT_TRUE(Attached(recorder_));
    EXPECT_TRUE(t_.Boxes().empty());
}

TEST_F(RecorderChoice, ADriveThatCannotRecordIsRefusedAndTheUserChoosesAgain)
{
    WriteSettingInt("FormSelectDriveShow", 1);
    // Answers are queued beforehand because ChooseRecorder returns only after its box and dialog
    // are done.
    t_.AnswerBox(vcl::IDOK);
    int shown = 0;
    t_.OnModal<TFormSelectDrive>([&](TFormSelectDrive& f) {
        ++shown;
        EXPECT_LT(IndexOf(f, reader_), 0) << "only recorders are offered";
        const int at = IndexOf(f, recorder_);
        ASSERT_GE(at, 0);
        f.ComboBoxDrive->Pick(at);
        f.ButtonOk->Click();
    });
    EXPECT_TRUE(ChooseRecorder(reader_));
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(t_.Boxes().size(), 1u);
    char expected[300];
    std::snprintf(expected, sizeof expected, LangText(1046), reader_->DisplayName.c_str());
    EXPECT_EQ(t_.Boxes()[0].text, expected);
    EXPECT_EQ(CurrentDrive, recorder_);
    EXPECT_TRUE(Attached(recorder_));
}

TEST_F(RecorderChoice, CancellingTheDialogEndsTheStartWithTheFirstDriveNotedButFree)
{
    WriteSettingInt("FormSelectDriveShow", 1);
    bool shown = false;
    t_.OnModal<TFormSelectDrive>([&](TFormSelectDrive& f) {
        shown = true;
        EXPECT_TRUE(f.CheckBoxShowNextTime->Visible());
        f.ButtonCancel->Click();
    });
    EXPECT_FALSE(ChooseRecorder(nullptr));
    EXPECT_TRUE(shown) << "the user asked to see the dialog at every start";
    // The first drive is noted as current although ChooseRecorder failed, so CurrentDrive alone
    // does not prove that a drive was taken.
    EXPECT_EQ(CurrentDrive, DriveKeeper->GetDrive(0));
    for (int i = 0; i < DriveKeeper->Count(); ++i)
        EXPECT_FALSE(Attached(DriveKeeper->GetDrive(i))) << i;
    // Keeps TearDown from detaching a drive that was never attached.
    CurrentDrive = nullptr;
}

} // namespace
