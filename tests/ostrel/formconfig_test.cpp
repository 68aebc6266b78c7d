// The write settings dialog: the write types each kind offers, the close boxes that a
// write type fixes, the volume name checks, and a cancel that puts every setting back.
#include "ostrel/formconfig.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "common/projectsettings.h"
#include "ostrel/formmain.h"
#include "ostrel_fixture.h"
#include "platform/fs.h"
#include "platform/userpath.h"
#include "support/test_roots.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using halverd::test::OstrelTest;

// The tests set the global settings first and build the dialog on them afterwards, because it
// takes its starting state from those globals. Controls are driven either directly on the built
// dialog or from a handler given to OnModal, which has to be registered before Execute so that
// something is there to press a button and close the dialog.
class FormConfigTest : public OstrelTest {};

// One kind with custom mode on or off, and the write types expected in list order. A position in
// the list is not the type itself: in {0, 2} position 1 holds type 2, in {0, 1, 2} it holds type
// 1.
struct TypeCase {
    std::int32_t kind;
    bool custom;
    std::vector<int> types;
};

TEST_F(FormConfigTest, EachKindOffersItsWriteTypes)
{
    // Without a disc the free blocks are unknown, so disc-at-once is offered.
    const TypeCase cases[] = {{KIND_DATA, false, {0, 2}},        {KIND_DATA, true, {0, 1, 2}},
                              {KIND_AUDIO, false, {0, 2}},       {KIND_AUDIO, true, {0, 1, 2}},
                              {KIND_MIXED, false, {0, 2}},       {KIND_EXTRA, false, {0, 1}},
                              {KIND_COPY, false, {0, 1, 2}}};
    // A fresh dialog per case, built after both globals are set. Execute is not called, so the
    // list must already be filled by the constructor.
    for (const TypeCase& c : cases) {
        ProjectMode = c.kind;
        CustomMode = c.custom;
        TFormConfig dialog(nullptr);
        EXPECT_EQ(dialog.WriteTypeItems(), c.types) << "kind " << c.kind << " custom " << c.custom;
        // The box must have as many entries as there are types, or a picked position would lead to
        // the wrong type.
        EXPECT_EQ(dialog.ComboBoxWriteType->Items().Count(), int(c.types.size()));
    }
}

TEST_F(FormConfigTest, DiscAtOnceFixesBothCloseBoxesAndTrackAtOnceGivesThemBack)
{
    ProjectMode = KIND_AUDIO;
    CloseDiscMode = 0;
    CloseSessionMode = 0;
    WriteType = 0;
    TFormConfig dialog(nullptr);
    EXPECT_FALSE(dialog.CheckBoxCloseDisc->Checked());
    EXPECT_TRUE(dialog.CheckBoxCloseSession->Enabled());
    // Pick takes a position. Audio outside custom mode offers {0, 2}, so position 1 is type 2;
    // with CustomMode on it would be type 1 and the test would check another write type.
    dialog.ComboBoxWriteType->Pick(1);   // disc at once
    EXPECT_TRUE(dialog.CheckBoxCloseDisc->Checked());
    EXPECT_FALSE(dialog.CheckBoxCloseDisc->Enabled());
    EXPECT_TRUE(dialog.CheckBoxCloseSession->Checked());
    EXPECT_FALSE(dialog.CheckBoxCloseSession->Enabled());
    dialog.ComboBoxWriteType->Pick(0);   // track at once
    // Enabling the boxes again is not enough: they must also return to unticked, the state both
    // had from CloseDiscMode and CloseSessionMode before disc at once forced them on.
    EXPECT_FALSE(dialog.CheckBoxCloseDisc->Checked());
    EXPECT_TRUE(dialog.CheckBoxCloseDisc->Enabled());
    EXPECT_FALSE(dialog.CheckBoxCloseSession->Checked());
    EXPECT_TRUE(dialog.CheckBoxCloseSession->Enabled());
}

struct NameCase {
    int fileSystem;
    std::string name;
    const char* text;   // the text of the box, empty when the name passes
};

// File system 1 refuses lower case and the dot. File system 19 takes lower case and a space but
// refuses 33 letters, with a different message.
TEST_F(FormConfigTest, VolumeNamesAreCheckedForTheFileSystem)
{
    ProjectMode = KIND_DATA;
    const NameCase cases[] = {{1, "HOLIDAY_2024", ""},
                              {1, "holiday", "#947"},
                              {1, "A.B", "#947"},
                              {19, "Holiday 2024", ""},
                              {19, std::string(33, 'A'), "#878"}};
    for (const NameCase& c : cases) {
        const std::string& name = c.name;
        FileSystem = c.fileSystem;
        // A known old name for every case, so that a refused name that leaked into the setting
        // would show.
        std::strcpy(VolumeName, "OLD");
        TFormConfig dialog(nullptr);
        // The recorded boxes add up over the cases, so a refusal is measured as exactly one more
        // than this count.
        const std::size_t before = t_.Boxes().size();
        t_.OnModal<TFormConfig>([&](TFormConfig& f) {
            // An edit limit below 33 would cut the long name before the dialog's own check could
            // see it.
            f.EditVolumeName->setMaxLength(64);
            t_.SetText(&f, "EditVolumeName", name);
            // The answer is queued ahead of the press because the box opens while ButtonOk is
            // still being handled.
            if (*c.text) t_.AnswerBox(1);
            t_.Press(&f, "ButtonOk");
            // A refused name leaves the dialog open, so it needs this cancel to end; an accepted
            // one has already closed it.
            if (*c.text) t_.Press(&f, "ButtonCancel");
        });
        const bool ok = dialog.Execute();
        EXPECT_EQ(ok, !*c.text) << name;
        if (*c.text) {
            ASSERT_EQ(t_.Boxes().size(), before + 1) << name;
            // Only the start is compared, since more text may follow the message number.
            EXPECT_EQ(t_.Boxes().back().text.rfind(c.text, 0), 0u) << t_.Boxes().back().text;
            EXPECT_STREQ(VolumeName, "OLD") << "the cancel puts the name back";
        } else {
            EXPECT_EQ(std::string(VolumeName), name);
            EXPECT_TRUE(ProjectModified == false) << "only a dialog of the main window marks the project";
        }
    }
}

// The temporary folder box takes a folder as a Linux user types it and shows it so.
TEST_F(FormConfigTest, TheTemporaryFolderTakesATypedLinuxPath)
{
    // The path is typed in its Linux form, but the setting must hold the Windows form, so both are
    // prepared from one folder.
    ProjectMode = KIND_DATA;
    const std::string host = roots_.scratch() + "/temp";
    std::filesystem::create_directories(host);
    const std::string win = platform::UserToWinPath(host);
    TFormConfig dialog(nullptr);
    t_.OnModal<TFormConfig>([&](TFormConfig& f) {
        f.EditTempDirectory->Clear();
        f.EditTempDirectory->Type(host);
        t_.Press(&f, "ButtonOk");
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_STREQ(TempDirectory, win.c_str());
    // The second opening checks the way back: the stored Windows path is shown in the user's form.
    // The expected text is derived from win, not from what was typed.
    t_.OnModal<TFormConfig>([&](TFormConfig& f) {
        EXPECT_EQ(f.EditTempDirectory->text().toStdString(), platform::WinPathForUser(win));
        t_.Press(&f, "ButtonCancel");
    });
    EXPECT_FALSE(dialog.Execute());
}

TEST_F(FormConfigTest, ACancelPutsEverySettingBack)
{
    ProjectMode = KIND_DATA;
    // Custom mode makes the data list {0, 1, 2}, so position 1 picked below is write type 1, the
    // value expected after OK.
    CustomMode = true;
    WriteType = 0;
    OnTheFlyMode = 0;
    FileSystem = 19;
    TFormConfig dialog(nullptr);
    t_.OnModal<TFormConfig>([&](TFormConfig& f) {
        t_.Pick(&f, "ComboBoxWriteType", 1);
        t_.Check(&f, "CheckBoxOnTheFly", true);
        t_.Check(&f, "RadioButtonISO", true);
        t_.SetText(&f, "EditVolumeName", "NEWNAME");
        t_.Press(&f, "ButtonCancel");
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(WriteType, 0);
    EXPECT_EQ(OnTheFlyMode, 0);
    EXPECT_EQ(FileSystem, 19);
    // This test does not set VolumeName itself; the check is that NEWNAME did not survive the
    // cancel.
    EXPECT_STREQ(VolumeName, "20240506");

    // The counterpart on the same dialog object: the same picks followed by OK must stick. Without
    // it, the cancel half would also pass if the picks had no effect at all.
    t_.OnModal<TFormConfig>([&](TFormConfig& f) {
        t_.Pick(&f, "ComboBoxWriteType", 1);
        t_.Check(&f, "CheckBoxOnTheFly", true);
        t_.Press(&f, "ButtonOk");
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(WriteType, 1);
    EXPECT_EQ(OnTheFlyMode, 1);
}

// The dialog with the texts the program ships (English): each file system's
// explanation shows every line it wraps to, inside the dialog.
TEST_F(FormConfigTest, TheFileSystemExplanationsShowWhole)
{
    // The shipped texts are loaded before the dialog is built so that its captions come from them.
    // The length check below catches a caption that is still a short number such as #947, for
    // which the layout checks would prove nothing.
    ResetLanguage();
    std::string win;
    ASSERT_TRUE(platform::HostToWinPath(halverd::test::BinaryDir() + "/bin/ostrel.SOE", win));
    ASSERT_NE(LoadLangFile(win.c_str()), nullptr);
    ProjectMode = KIND_DATA;
    TFormConfig dialog(nullptr);
    ASSERT_GT(dialog.LabelISO->Caption().size(), 40u) << "the shipped text, not a test number";
    dialog.show();
    // Pending layout events have to run before sizes and positions can be measured.
    QApplication::processEvents();
    const QRect inside = dialog.rect();
    for (TLabel* label : {dialog.LabelISO, dialog.LabelDOS, dialog.LabelJoliet, dialog.LabelRomeo}) {
        SCOPED_TRACE(label->Name());
        // heightForWidth gives the height the wrapped text needs at the label's present width; a
        // lower label would cut off its last lines.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every wrapped line shows";
        // The label's corner is mapped to the dialog first, as its own position is relative to its
        // direct parent.
        EXPECT_TRUE(inside.contains(QRect(label->mapTo(&dialog, QPoint(0, 0)), label->size())));
    }
}

} // namespace
