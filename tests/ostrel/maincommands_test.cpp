// The main window's commands as the user reaches them: the write command's checks
// and the CD-TEXT check before writing, the Edit and Operation menus as they open,
// delete all, refresh, default settings, the track image and CD-TEXT files; against
// the adapter daemon, the recorder boxes and the change of recorder, the test write
// from the write settings dialog, and refresh seeing another disc in a source drive.
#include "forms/driveconfig_form.h"
#include "forms/driveinfo_form.h"
#include "forms/program_wiring.h"
#include "forms/reportdialog.h"
#include "forms/selectdrive_form.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/projectsettings.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "ostrel/formconfig.h"
#include "ostrel/formdiscanal.h"
#include "ostrel/formmain.h"
#include "ostrel/formproject.h"
#include "ostrel/formwritedisc.h"
#include "ostrel/startup.h"
#include "ostrel/topmenu.h"
#include "ostrel/units.h"
#include "platform/clock.h"
#include "scsi/aspicommands.h"
#include "mainwindow_fixture.h"
#include "platform/kernelobj.h"
#include "platform/vcl/dropfiles.h"
#include "recorder_fixture.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using halverd::test::HostOf;
using halverd::test::MakeSoxAudio;
using halverd::test::Recorded;
using halverd::test::RecorderWindowTest;
using halverd::test::WriteFile;

class MainCommands : public halverd::test::MainWindowTest {
protected:
    // An audio item of the project with its CD-TEXT (no title: none).
    void AddTrack(const char* title)
    {
        AITEM item;
        item.Length = 750;
        std::strcpy(item.Path, "C:\\Src\\t.wav");
        std::strcpy(item.TitleE, title);
        if (*title)
            std::strcpy(item.ArtistE, "Performer");
        UnitAudio->Items.AddItemCopy(item);
    }
};

TEST_F(MainCommands, WritingNeedsAnAcceptedDiscAndTheTemporaryFolder)
{
    main_->SetProjectKind(KIND_DATA);
    DiscAccepted = false;
    t_.AnswerBox(vcl::IDOK);
    main_->MenuWriteDiscClick(main_->MenuWriteDisc);
    EXPECT_EQ(t_.Boxes().back().text, "#1325");
    DiscAccepted = true;
    std::strcpy(TempDirectory, "C:\\NoSuchFolder");
    t_.AnswerBox(vcl::IDOK);
    main_->MenuWriteDiscClick(main_->MenuWriteDisc);
    EXPECT_EQ(t_.Boxes().back().text, "#900");
    EXPECT_TRUE(main_->isEnabled()) << "a refused write leaves the window usable";
    EXPECT_EQ(main_->TestWrite(), 0);
    DiscAccepted = false;
    t_.AnswerBox(vcl::IDOK);
    EXPECT_EQ(main_->TestWrite(), 0);
    EXPECT_EQ(t_.Boxes().back().text, "#1326");
}

// File > New copier window starts this program again, named as the suite names its
// programs ("ostrel.EXE" for the file ostrel); a start that fails says so.
TEST_F(MainCommands, NewCopierWindowStartsTheProgramOrSaysItCannot)
{
    const std::string program = HostOf("C:\\Suite\\bin\\ostrel");
    const std::string started = HostOf("C:\\Suite\\bin\\started");
    ASSERT_TRUE(WriteFile(program, "#!/bin/sh\necho \"copier $*\" > \"" + started + ".part\" && mv \"" + started +
                                       ".part\" \"" + started + "\"\n"));
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    SetProgramPath("C:\\Suite\\bin\\ostrel.EXE");
    const std::size_t boxes = t_.Boxes().size();
    main_->MenuFileCopier->Click();
    for (int i = 0; i < 1000 && !std::filesystem::exists(started); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(halverd::test::ReadFile(started), "copier \n");
    EXPECT_EQ(t_.Boxes().size(), boxes);
    std::filesystem::remove(program);
    t_.AnswerBox(vcl::IDOK);
    main_->MenuFileCopier->Click();
    ASSERT_EQ(t_.Boxes().size(), boxes + 1);
    EXPECT_EQ(t_.Boxes().back().text, "#1840 " + HostOf("C:\\Suite\\bin\\ostrel.EXE"));
}

TEST_F(MainCommands, TheCdTextIsCheckedBeforeWriting)
{
    // title of track 1, album title, WriteType before, the boxes' answers, then
    // what the check says, the boxes shown and the WriteType after.
    const struct {
        const char* title;
        const char* album;
        int writeType;
        std::vector<int> answers;
        bool allowed;
        std::vector<std::string> boxes;
        int writeTypeAfter;
    } cases[] = {
        {"", "", 0, {}, true, {}, 0},
        {"Song", "Album", 0, {vcl::IDNO}, true, {"#1457"}, 0},
        {"Song", "Album", 0, {vcl::IDYES}, true, {"#1457"}, 2},
        {"Song", "", 1, {vcl::IDOK}, false, {"#1436"}, 1},
        {"Song", "Album", 1, {}, true, {}, 1},
    };
    for (const auto& c : cases) {
        main_->SetProjectKind(KIND_AUDIO);
        AddTrack(c.title);
        AddTrack(c.title);
        std::strcpy(UnitAudio->Items.AlbumTitleE, c.album);
        std::strcpy(UnitAudio->Items.AlbumArtistE, *c.album ? "Band" : "");
        WriteType = c.writeType;
        const std::size_t before = t_.Boxes().size();
        for (int answer : c.answers) t_.AnswerBox(answer);
        EXPECT_EQ(main_->CheckCdText(), c.allowed) << c.title << "/" << c.album;
        std::vector<std::string> shown;
        for (std::size_t i = before; i < t_.Boxes().size(); ++i) shown.push_back(t_.Boxes()[i].text);
        EXPECT_EQ(shown, c.boxes) << c.title << "/" << c.album;
        EXPECT_EQ(WriteType, c.writeTypeAfter);
    }
}

TEST_F(MainCommands, TheEditMenuFollowsTheKindAndTheWriteType)
{
    CustomMode = true;
    main_->SetProjectKind(KIND_AUDIO);
    AddTrack("");
    UnitAudio->UpdateTrackList();
    main_->UpdateControls(true);
    WriteType = 1;
    main_->MenuEditGapCtrl->SetChecked(true);
    main_->MenuEdit->OnClick(main_->MenuEdit);
    EXPECT_TRUE(main_->MenuEditGapCtrl->Enabled());
    EXPECT_TRUE(main_->MenuPaste->Visible());
    // Track at once has no gap control: the item keeps its check for later.
    WriteType = 0;
    main_->MenuEdit->OnClick(main_->MenuEdit);
    EXPECT_FALSE(main_->MenuEditGapCtrl->Enabled());
    EXPECT_FALSE(main_->MenuEditGapCtrl->Checked());
    WriteType = 2;
    main_->MenuEdit->OnClick(main_->MenuEdit);
    EXPECT_TRUE(main_->MenuEditGapCtrl->Enabled());
    EXPECT_TRUE(main_->MenuEditGapCtrl->Checked());
    EXPECT_TRUE(main_->MenuEditUp->Visible());
    EXPECT_TRUE(main_->MenuSort->Visible());

    t_.AnswerBox(vcl::IDOK);   // no drive to copy from
    main_->SetProjectKind(KIND_COPY);
    main_->MenuEdit->OnClick(main_->MenuEdit);
    for (TMenuItem* item : {main_->MenuEditUp, main_->MenuEditDown, main_->MenuEditDelete, main_->MenuEditDeleteAll,
                            main_->MenuEditGapCtrl, main_->MenuSort, main_->MenuEditSelectAll})
        EXPECT_FALSE(item->Visible()) << item->Name();
}

TEST_F(MainCommands, TheOperationMenuShowsWhatTheKindHas)
{
    CustomMode = false;
    main_->SetProjectKind(KIND_DATA);
    main_->MenuOperation->OnClick(main_->MenuOperation);
    EXPECT_EQ(main_->MenuRefresh->Caption(), "#413");
    EXPECT_EQ(main_->MenuWriteDisc->Caption(), "#429");
    for (TMenuItem* item : {main_->MenuMakeTrackImageFile, main_->MenuImportTrack, main_->MenuRepairDisc,
                            main_->MenuCloseSession, main_->MenuOpeExceptItem})
        EXPECT_TRUE(item->Visible()) << item->Name();
    EXPECT_FALSE(main_->MenuTrackCopyToFile->Visible());
    EXPECT_FALSE(main_->MenuOpeOpenItem->Visible()) << "only in custom mode";
    EXPECT_FALSE(main_->MenuOpeExceptItem->Enabled()) << "no folder selected";

    t_.AnswerBox(vcl::IDOK);   // no drive to copy from
    main_->SetProjectKind(KIND_COPY);
    OnTheFlyMode = 0;
    main_->MenuOperation->OnClick(main_->MenuOperation);
    EXPECT_EQ(main_->MenuRefresh->Caption(), "#414");
    EXPECT_EQ(main_->MenuWriteDisc->Caption(), "#428");
    EXPECT_FALSE(main_->MenuRepairDisc->Visible());
    EXPECT_TRUE(main_->MenuTrackCopyToFile->Visible());
    EXPECT_TRUE(main_->MenuTrackCopyToFile->Enabled());
    EXPECT_TRUE(main_->MenuLoadSrcMirel->Visible());
}

// The CD-TEXT commands are offered only where the project has CD-TEXT: its audio
// tracks (loading it in a mixed project's audio half is not offered).
TEST_F(MainCommands, TheCdTextCommandsAreOfferedWhereThereIsCdText)
{
    const struct {
        std::int32_t kind;
        bool load, save;
    } cases[] = {{KIND_DATA, false, false}, {KIND_AUDIO, true, true}, {KIND_MIXED, false, true}, {KIND_EXTRA, true, true}};
    for (const auto& c : cases) {
        main_->SetProjectKind(c.kind);
        main_->MenuFile->OnClick(main_->MenuFile);
        EXPECT_EQ(main_->MenuFileLoadCdText->Enabled(), c.load) << c.kind;
        EXPECT_EQ(main_->MenuFileSaveCdText->Enabled(), c.save) << c.kind;
    }
}

// An empty project needs no room: a closed or full disc is not said to have too
// little free space for it, and the status line says the same as the panel.
TEST_F(MainCommands, AnEmptyProjectIsNeverTooBigForTheDisc)
{
    CustomMode = false;
    main_->SetProjectKind(KIND_AUDIO);
    const struct {
        int tracks, freeBlocks;
        bool tooSmall;
    } cases[] = {{0, 0, false}, {1, 0, true}, {1, 300000, false}};
    for (const auto& c : cases) {
        UnitAudio->Items.Clear();
        for (int i = 0; i < c.tracks; ++i) AddTrack("");
        main_->FreeBlocks = c.freeBlocks;
        main_->DiscUnread = false;   // as the look that found the disc leaves it
        DiscAccepted = false;
        main_->ShowDiscState();
        const std::string panel = main_->PanelDiscState->Caption();
        EXPECT_EQ(panel.rfind(c.tooSmall ? "#509" : "#510 ", 0), 0u) << c.tracks << " " << c.freeBlocks << ": " << panel;
        EXPECT_EQ(main_->StatusBar->SimpleText(), "#946") << panel;
    }
}

// A file of this computer is shown in the audio track list by its host path; the
// suite's own drives keep their letters.
TEST_F(MainCommands, TheTrackListShowsHostFilesAsTheUserKnowsThem)
{
    main_->SetProjectKind(KIND_AUDIO);
    for (const char* path : {"Z:\\home\\me\\t.wav", "C:\\Src\\t.wav"}) {
        AITEM item;
        item.Kind = AITEM_WAVE_FILE;
        item.Length = 750;
        std::strcpy(item.Path, path);
        UnitAudio->Items.AddItemCopy(item);
    }
    UnitAudio->UpdateTrackList();
    ASSERT_EQ(main_->ListViewTracks->Items().Count(), 2);
    EXPECT_EQ(main_->ListViewTracks->Items().Item(0)->SubItems()[0], "/home/me/t.wav");
    EXPECT_EQ(main_->ListViewTracks->Items().Item(1)->SubItems()[0], "C:\\Src\\t.wav");
}

TEST_F(MainCommands, DeleteAllEmptiesBothListsOfAMixedProject)
{
    for (std::int32_t kind : {KIND_MIXED, KIND_EXTRA}) {
        main_->SetProjectKind(kind);
        ASSERT_TRUE(WriteFile(HostOf("C:\\Src\\a.txt"), "a"));
        ASSERT_TRUE(UnitData->DataItem->AddItemAtEnd("C:\\Src\\a.txt", true));
        AddTrack("");
        UnitAudio->UpdateTrackList();
        ProjectModified = true;
        t_.AnswerBox(vcl::IDCANCEL);
        main_->MenuEditDeleteAllClick(main_->MenuEditDeleteAll);
        EXPECT_EQ(t_.Boxes().back().text, "#1324");
        EXPECT_EQ(t_.Boxes().back().flags & 0xFFF, unsigned(vcl::MB_OKCANCEL | vcl::MB_ICONEXCLAMATION | vcl::MB_DEFBUTTON2));
        EXPECT_EQ(UnitData->Items.Count(), 1) << "Cancel deletes nothing";
        t_.AnswerBox(vcl::IDOK);
        main_->MenuEditDeleteAllClick(main_->MenuEditDeleteAll);
        EXPECT_EQ(UnitData->Items.Count(), 0);
        EXPECT_EQ(UnitAudio->Items.Count(), 0);
        EXPECT_EQ(main_->ListViewItems->Items().Count(), 0);
        EXPECT_EQ(main_->ListViewTracks->Items().Count(), 0);
        EXPECT_FALSE(ProjectModified);
    }
}

TEST_F(MainCommands, EditsOfAMixedProjectGoToTheFocusedList)
{
    main_->Show();
    main_->SetProjectKind(KIND_MIXED);
    for (const char* name : {"a.txt", "b.txt"}) {
        ASSERT_TRUE(WriteFile(HostOf(std::string("C:\\Src\\") + name), "x"));
        ASSERT_TRUE(UnitData->DataItem->AddItemAtEnd((std::string("C:\\Src\\") + name).c_str(), true));
    }
    UnitData->DataItem->UpdateList();
    AddTrack("");
    AddTrack("");
    UnitAudio->Items.Item(1)->Length = 900;
    UnitAudio->UpdateTrackList();
    ASSERT_EQ(main_->ListViewItems->Items().Count(), 2);
    ASSERT_EQ(main_->ListViewTracks->Items().Count(), 2);
    main_->ListViewTracks->SetFocus();
    main_->ListViewTracks->Items().Item(1)->SetSelected(true);
    main_->MenuEditUp->OnClick(main_->MenuEditUp);
    EXPECT_EQ(UnitAudio->Items.Item(0)->Length, 900) << "the track moved up";
    EXPECT_STREQ(UnitData->Items.Item(0)->SourcePath, "C:\\Src\\a.txt") << "the data items stayed";
    main_->ListViewItems->SetFocus();
    main_->ListViewItems->Items().Item(1)->SetSelected(true);
    main_->MenuEditUp->OnClick(main_->MenuEditUp);
    EXPECT_STREQ(UnitData->Items.Item(0)->SourcePath, "C:\\Src\\b.txt");
    EXPECT_EQ(UnitAudio->Items.Item(0)->Length, 900);
}

TEST_F(MainCommands, SelectAllTakesEveryEntryOfTheListInUse)
{
    main_->SetProjectKind(KIND_DATA);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        ASSERT_TRUE(WriteFile(HostOf(std::string("C:\\Src\\") + name), "x"));
        ASSERT_TRUE(UnitData->DataItem->AddItemAtEnd((std::string("C:\\Src\\") + name).c_str(), true));
    }
    UnitData->DataItem->UpdateList();
    ASSERT_EQ(main_->ListViewItems->Items().Count(), 3);
    main_->MenuEditSelectAllClick(main_->MenuEditSelectAll);
    EXPECT_EQ(main_->ListViewItems->SelCount(), 3) << "the last entry too";
    EXPECT_TRUE(main_->MenuEditDelete->Enabled());
}

TEST_F(MainCommands, TheItemListsPopupOffersOpenAndExclusionsInCustomMode)
{
    main_->Show();
    main_->SetProjectKind(KIND_DATA);
    std::filesystem::create_directories(HostOf("C:\\Src\\folder"));
    ASSERT_TRUE(UnitData->DataItem->AddItemAtEnd("C:\\Src\\folder", true));
    UnitData->DataItem->UpdateList();
    main_->ListViewItems->SetFocus();
    for (bool custom : {false, true}) {
        CustomMode = custom;
        main_->ListViewItems->ClearSelection();
        main_->PopupMenuRight->OnPopup(main_->PopupMenuRight);
        EXPECT_EQ(main_->puMenuRightOpen->Visible(), custom);
        EXPECT_EQ(main_->puMenuRightExcept->Visible(), custom);
        EXPECT_FALSE(main_->puMenuRightOpen->Enabled()) << "nothing selected";
        main_->ListViewItems->Items().Item(0)->SetSelected(true);
        main_->PopupMenuRight->OnPopup(main_->PopupMenuRight);
        EXPECT_EQ(main_->puMenuRightOpen->Enabled(), custom) << "a hidden item is never enabled";
        EXPECT_FALSE(main_->puMenuRightInputCdtext->Visible()) << "a data list has no CD-TEXT";
        main_->MenuOperation->OnClick(main_->MenuOperation);
        EXPECT_TRUE(main_->MenuOpeExceptItem->Enabled()) << "the selected item is a folder";
        EXPECT_EQ(main_->MenuOpeOpenItem->Enabled(), custom);
    }
    // Open gives the item to the desktop's opener; one that has no program for it is
    // said in a box that names the item.
    const std::string bin = HostOf("C:\\Temp\\bin");
    std::filesystem::create_directories(bin);
    halverd::test::ScopedEnv path{"PATH", (bin + ":" + std::getenv("PATH")).c_str()};
    const std::string opened = HostOf("C:\\Temp") + "/opened.txt";
    ASSERT_TRUE(WriteFile(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + opened + "'\n"));
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    const std::size_t boxes = t_.Boxes().size();
    main_->MenuOpeOpenItemClick(main_->MenuOpeOpenItem);
    EXPECT_EQ(t_.Boxes().size(), boxes);
    EXPECT_EQ(halverd::test::ReadFile(opened), HostOf("C:\\Src\\folder") + "\n");
    ASSERT_TRUE(WriteFile(bin + "/xdg-open", "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n"));
    t_.AnswerBox(vcl::IDOK);
    main_->MenuOpeOpenItemClick(main_->MenuOpeOpenItem);
    ASSERT_EQ(t_.Boxes().size(), boxes + 1);
    EXPECT_EQ(t_.Boxes().back().text, "#1881 C:\\Src\\folder");
}

TEST_F(MainCommands, RefreshInCustomModeDropsRecentProjectsThatAreGone)
{
    CustomMode = true;
    main_->SetProjectKind(KIND_DATA);
    ASSERT_TRUE(WriteFile(HostOf("C:\\Projects\\kept.QMP"), "[CONFIG]\r\n"));
    std::strcpy(ProjectFiles[0], "C:\\Projects\\gone.QMP");
    std::strcpy(ProjectFiles[1], "C:\\Projects\\kept.QMP");
    std::strcpy(ProjectFiles[2], "C:\\Projects\\gone2.QMP");
    ProjectFiles[3][0] = '\0';
    MissingItemCount = 3;
    main_->MenuRefreshClick(main_->MenuRefresh);
    EXPECT_STREQ(ProjectFiles[0], "C:\\Projects\\kept.QMP");
    EXPECT_STREQ(ProjectFiles[1], "");
    EXPECT_EQ(MissingItemCount, 0);
    EXPECT_TRUE(main_->SpdBtnUpdate->Enabled());
}

TEST_F(MainCommands, DefaultSettingsToggleAndSetTheProjectsValues)
{
    main_->SetProjectKind(KIND_DATA);
    FileSystem = 1;
    WriteType = 2;
    OnTheFlyMode = 0;
    std::strcpy(VolumeName, "OLD");
    main_->MenuConfigDefaultClick(main_->MenuConfigDefault);
    EXPECT_TRUE(main_->MenuConfigDefault->Checked());
    EXPECT_TRUE(main_->PopupMenuConfig1->Checked());
    EXPECT_EQ(FileSystem, 19);
    EXPECT_EQ(WriteType, 0);
    EXPECT_EQ(OnTheFlyMode, 1);
    char today[kVolumeNameSize];
    TodayVolumeName(today);
    EXPECT_STREQ(VolumeName, today);
    EXPECT_STREQ(AltVolumeName, today);
    FileSystem = 1;
    main_->MenuConfigDefaultClick(main_->PopupMenuConfig1);
    EXPECT_FALSE(main_->MenuConfigDefault->Checked());
    EXPECT_EQ(FileSystem, 1) << "unchecking changes nothing";
}

TEST_F(MainCommands, TheWriteSettingsIgnoreASecondPressWithinHalfASecond)
{
    main_->SetProjectKind(KIND_DATA);
    t_.Advance(1000);
    t_.OnModal<TFormConfig>([](TFormConfig& f) { f.ButtonCancel->Click(); });
    main_->MenuConfigCustomClick(main_->SpdBtnConfig);
    EXPECT_EQ(t_.ModalForms().size(), 1u);
    t_.Advance(400);
    main_->MenuConfigCustomClick(main_->SpdBtnConfig);
    EXPECT_EQ(t_.ModalForms().size(), 1u) << "a double click opens the dialog once";
    t_.Advance(600);
    t_.OnModal<TFormConfig>([](TFormConfig& f) { f.ButtonCancel->Click(); });
    main_->MenuConfigCustomClick(main_->MenuConfigCustom);
    EXPECT_EQ(t_.ModalForms().size(), 2u);
    EXPECT_TRUE(main_->SpdBtnConfig->Enabled());
}

TEST_F(MainCommands, ATrackImageBecomesTheOnlyItemAndOtherFilesAreIgnored)
{
    main_->SetProjectKind(KIND_DATA);
    ASSERT_TRUE(WriteFile(HostOf("C:\\Images\\notes.txt"), "not an image"));
    ASSERT_TRUE(WriteFile(HostOf("C:\\Images\\disc.iso"), std::string(2048 * 20, '\0')));
    t_.AnswerFile("C:\\Images\\notes.txt");
    main_->MenuFileSelectImageClick(main_->MenuFileSelectImage);
    EXPECT_EQ(t_.FileDialogs().back().title, "#375");
    EXPECT_EQ(UnitData->Items.Count(), 0);
    EXPECT_FALSE(UnitData->TrackImageMode);
    EXPECT_TRUE(t_.Boxes().empty()) << "ignored without a message";
    t_.AnswerFile("C:\\Images\\disc.iso");
    main_->MenuFileSelectImageClick(main_->MenuFileSelectImage);
    ASSERT_EQ(UnitData->Items.Count(), 1);
    EXPECT_STREQ(UnitData->Items.Item(0)->SourcePath, "C:\\Images\\disc.iso");
    EXPECT_TRUE(UnitData->TrackImageMode);
    EXPECT_FALSE(main_->Drops->Accepting());
}

TEST_F(MainCommands, CdTextFilesGoOutAndComeBack)
{
    main_->SetProjectKind(KIND_AUDIO);
    AddTrack("First");
    AddTrack("Second");
    std::strcpy(UnitAudio->Items.AlbumTitleE, "Album");
    std::strcpy(UnitAudio->Items.AlbumArtistE, "Band");
    t_.AnswerFile("C:\\Texts\\album.txt");
    std::filesystem::create_directories(HostOf("C:\\Texts"));
    main_->MenuFileSaveCdTextClick(main_->MenuFileSaveCdText);
    EXPECT_EQ(t_.FileDialogs().back().title, "#1433");
    EXPECT_TRUE(t_.FileDialogs().back().save);
    ASSERT_TRUE(std::filesystem::exists(HostOf("C:\\Texts\\album.txt")));

    for (int i = 0; i < 2; ++i) UnitAudio->Items.Item(i)->TitleE[0] = '\0';
    UnitAudio->Items.AlbumTitleE[0] = '\0';
    ProjectModified = false;
    t_.AnswerFile("C:\\Texts\\album.txt");
    main_->MenuFileLoadCdTextClick(main_->MenuFileLoadCdText);
    EXPECT_EQ(t_.FileDialogs().back().title, "#1431");
    EXPECT_STREQ(UnitAudio->Items.Item(0)->TitleE, "First");
    EXPECT_STREQ(UnitAudio->Items.Item(1)->TitleE, "Second");
    EXPECT_STREQ(UnitAudio->Items.AlbumTitleE, "Album");
    EXPECT_TRUE(ProjectModified);

    t_.AnswerFile("C:\\Texts\\missing.txt");
    t_.AnswerBox(vcl::IDOK);
    main_->MenuFileLoadCdTextClick(main_->MenuFileLoadCdText);
    EXPECT_EQ(t_.Boxes().back().text, "#107 C:\\Texts\\missing.txt");
}

TEST_F(MainCommands, TheChosenFontIsTheWindowsAndIsKept)
{
    main_->SetProjectKind(KIND_DATA);
    const std::string before = main_->font().family().toStdString();
    t_.AnswerFontCancel();
    main_->MenuFontSelectClick(main_->MenuFontSelect);
    EXPECT_EQ(t_.FontPresets().back(), before);
    EXPECT_EQ(main_->font().family().toStdString(), before);
    t_.AnswerFont("DejaVu Serif");
    main_->MenuFontSelectClick(main_->MenuFontSelect);
    EXPECT_EQ(main_->font().family().toStdString(), "DejaVu Serif");
    EXPECT_EQ(Setting("FontName"), "DejaVu Serif");
    EXPECT_EQ(main_->ListViewItems->font().family().toStdString(), "DejaVu Serif") << "the controls follow";
}

// Against the adapter daemon: the recorder and its boxes.
class RecorderCommands : public RecorderWindowTest {
protected:
    std::string Entry() const { return std::string(1, char(recorder_->Letter())) + ": " + recorder_->DisplayName; }
};

TEST_F(RecorderCommands, TheBoxesListTheRecorderUnderItsLetter)
{
    ASSERT_TRUE(main_->ShowCurrentDrive(CurrentDrive));
    ASSERT_EQ(main_->ComboBoxMainDrive->Items().Count(), 1) << "only recorders are listed";
    EXPECT_EQ(main_->ComboBoxMainDrive->Items()[0], Entry());
    EXPECT_EQ(main_->ComboBoxDstDrive->Items()[0], Entry());
    EXPECT_EQ(main_->ComboBoxMainDrive->ItemIndex(), 0);
    EXPECT_EQ(main_->DriveOfControl(main_->ComboBoxMainDrive), recorder_);

    WriteSettingInt("FormSelectDriveEVD", 0);
    main_->FillDriveLists();
    EXPECT_EQ(main_->ComboBoxMainDrive->Items().Count(), 0) << "the virtual recorder left out when asked";
    EXPECT_FALSE(main_->ShowCurrentDrive(CurrentDrive));
}

TEST_F(RecorderCommands, CtrlOnTheCurrentRecorderOpensItsSettings)
{
    main_->ShowCurrentDrive(CurrentDrive);
    main_->ChooseDriveFromBox(main_->ComboBoxMainDrive, false);
    EXPECT_TRUE(t_.ModalForms().empty()) << "choosing the current recorder again does nothing";
    t_.OnModal<TFormDriveConfig>([](TFormDriveConfig& f) { f.ButtonCancel->Click(); });
    main_->ChooseDriveFromBox(main_->ComboBoxMainDrive, true);
    EXPECT_EQ(t_.ModalForms().size(), 1u);
    EXPECT_EQ(CurrentDrive, recorder_);
}

TEST_F(RecorderCommands, ARecorderAnotherProgramHoldsIsRefused)
{
    main_->ShowCurrentDrive(CurrentDrive);
    // The program lets go of its recorder, and another takes it.
    recorder_->Detach();
    CurrentDrive = nullptr;
    char name[64];
    std::snprintf(name, sizeof name, "KAVRIN AttachDrive=%03X", recorder_->DeviceId & 0xFFF);
    platform::HANDLE other = platform::CreateMutex(true, name);
    ASSERT_NE(other, nullptr);
    main_->ComboBoxMainDrive->SetItemIndex(0);
    t_.AnswerBox(vcl::IDOK);
    main_->ChooseDriveFromBox(main_->ComboBoxMainDrive, false);
    EXPECT_EQ(t_.Boxes().back().text, "#885");
    EXPECT_EQ(CurrentDrive, nullptr);
    EXPECT_EQ(main_->ComboBoxMainDrive->ItemIndex(), -1) << "the boxes show the current drive again";

    platform::CloseHandle(other);
    main_->ComboBoxMainDrive->SetItemIndex(0);
    WriteSettingInt("RunFlag", 0);
    main_->ChooseDriveFromBox(main_->ComboBoxMainDrive, false);
    EXPECT_EQ(CurrentDrive, recorder_);
    EXPECT_EQ(main_->ComboBoxMainDrive->ItemIndex(), 0);
    EXPECT_EQ(ReadSettingInt("RunFlag", 0) & 8, 8) << "the run flag notes the virtual recorder";
}

TEST_F(RecorderCommands, TheDriveDialogsChoiceBecomesTheRecorderTheCommandsUse)
{
    InsertBlank("chosen");
    Application->SetMainForm(main_.get());
    main_->Show();
    main_->LastDriveState = 0x20;
    WriteSettingInt("RunFlag", 0);
    PreTestMode = 1;
    t_.OnModal<TFormSelectDrive>([&](TFormSelectDrive& f) {
        EXPECT_EQ(f.ComboBoxDrive->Text().find(recorder_->DisplayName) != std::string::npos, true)
            << "the current recorder preselected";
        f.ButtonOk->Click();
    });
    t_.AnswerBox(vcl::IDOK);   // what the data project makes of the blank disc
    main_->MenuSelectDriveClick(main_->MenuSelectDrive);
    EXPECT_EQ(CurrentDrive, recorder_) << "chosen again, it is selected again";
    EXPECT_EQ(ReadSettingInt("RunFlag", 0) & 8, 8);
    EXPECT_EQ(PreTestMode, 0) << "the virtual recorder reports no test writing";
    EXPECT_EQ(main_->LastDriveState, 0x20) << "one maintenance pass looked at the disc again";
    EXPECT_GT(main_->FreeBlocks, 0);
    EXPECT_TRUE(main_->BlankDisc);
    EXPECT_TRUE(main_->isEnabled());
}

// Plain "ostrel": the start-up's kind chooser takes the user's choice; its OK opens a
// data project.
TEST_F(RecorderCommands, APlainStartOpensTheProjectChosenInTheChooser)
{
    InsertBlank("start");
    CommandLineParams.clear();
    bool enabled = false, okEnabled = false;
    t_.OnModal<TFormTopMenu>([&](TFormTopMenu& f) {
        enabled = f.isEnabled();
        okEnabled = f.ButtonOk->isEnabled() && f.RadioButton1->isEnabled();
        f.RadioButton1->SetChecked(true);
        f.ButtonOk->Click();
    });
    t_.AnswerBox(vcl::IDOK);   // what the data project makes of the blank disc
    ASSERT_TRUE(RunStartUp());
    EXPECT_TRUE(enabled) << "the chooser takes clicks";
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(ProjectMode, KIND_DATA);
    EXPECT_NE(UnitData, nullptr);
    EXPECT_TRUE(main_->isEnabled());
}

// A second writer window (File > New copier window) whose only recorder the first
// window holds says that recorder is in use, naming it, rather than that there is none.
TEST_F(RecorderCommands, AStartWhoseRecorderAnotherWindowHoldsSaysItIsInUse)
{
    CommandLineParams.clear();
    CurrentDrive->Detach();
    CurrentDrive = nullptr;
    char name[64];
    std::snprintf(name, sizeof name, "KAVRIN AttachDrive=%03X", recorder_->DeviceId & 0xFFF);
    platform::HANDLE first = platform::CreateMutex(true, name);   // the first window's hold
    ASSERT_NE(first, nullptr);
    const std::size_t boxes = t_.Boxes().size();
    t_.AnswerBox(vcl::IDOK);
    EXPECT_FALSE(RunStartUp());
    ASSERT_EQ(t_.Boxes().size(), boxes + 1);
    EXPECT_EQ(t_.Boxes().back().text, "#1910 " + recorder_->DisplayName);
    platform::CloseHandle(first);
}

// The status line follows the disc in the recorder, as the panel beside it does: a
// project ready to write, then the disc taken out, then put back.
TEST_F(RecorderCommands, TheStatusLineFollowsTheDiscInTheRecorder)
{
    InsertBlank("status");
    Application->SetMainForm(main_.get());
    main_->Show();
    auto tick = [&] {   // two looks, past any status held for a few seconds
        for (int i = 0; i < 2; ++i) {
            t_.Clock().SetWallMs(t_.Clock().WallMs() + 6000);
            main_->TimerMainteTimer(main_->TimerMainte);
        }
    };
    t_.AnswerBox(vcl::IDOK);   // what the data project makes of the blank disc
    tick();
    ASSERT_GT(main_->FreeBlocks, 0);
    ASSERT_TRUE(Add(File("S\\a.txt", "status\n")));
    main_->UpdateControls(true);
    tick();
    ASSERT_TRUE(main_->MenuWriteDisc->Enabled());
    EXPECT_EQ(main_->StatusBar->SimpleText(), "#945");

    ASSERT_EQ(Ctl("eject 0"), 0);
    recorder_->InvalidateCache();
    for (int i = 0; i < 40 && main_->FreeBlocks != -1; ++i) {
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    tick();
    EXPECT_EQ(main_->PanelDiscState->Caption(), "#507");
    EXPECT_EQ(main_->StatusBar->SimpleText(), "#942") << "no disc: the user is asked for one";
    // The project changes while the recorder is empty: still no disc to write to.
    ASSERT_TRUE(Add(File("S\\b.txt", "more\n")));
    main_->UpdateControls(true);
    tick();
    EXPECT_EQ(main_->PanelDiscState->Caption(), "#507");
    EXPECT_EQ(main_->StatusBar->SimpleText(), "#942") << "no disc: nothing is ready to write";

    // The same disc back at once, well within the few seconds in which a disc that
    // was only briefly not ready counts as the same: the look that found the recorder
    // empty forgot it, so it is looked at again. (The answer is queued before the disc
    // goes in: the window's own timer may see it first.)
    const std::uint32_t out_ = platform::GetTickCount();
    t_.AnswerBox(vcl::IDOK);
    std::string out;
    ASSERT_EQ(Ctl("mount 0 " + Quote(disc_), &out), 0) << out;
    recorder_->InvalidateCache();
    for (int i = 0; i < 200 && main_->FreeBlocks <= 0; ++i) {
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_LT(platform::GetTickCount() - out_, 3000u) << "back within the few seconds";
    tick();
    EXPECT_GT(main_->FreeBlocks, 0);
    EXPECT_EQ(main_->StatusBar->SimpleText(), "#945") << "the disc is back and takes the project";
    Application->SetMainForm(nullptr);
}

// The status line never lags the disc panel: each look that changes the disc state
// sets both, while the disc is read (a question box up) as well as after a disc went
// in or came out.
TEST_F(RecorderCommands, TheStatusLineChangesWithTheDiscPanel)
{
    InsertBlank("together");
    Application->SetMainForm(main_.get());
    main_->Show();
    // The status line each panel text goes with.
    auto agree = [&](const char* when) {
        const std::string panel = main_->PanelDiscState->Caption();
        const std::string status = main_->StatusBar->SimpleText();
        if (panel == "#507")
            EXPECT_EQ(status, "#942") << when;
        else if (panel == "#1321")
            EXPECT_EQ(status, "") << when;
        else if (panel == "#508")
            EXPECT_EQ(status, "#39") << when;
        else if (panel == "#509")
            EXPECT_EQ(status, "#946") << when;
        else if (panel.rfind("#510 ", 0) == 0)
            EXPECT_TRUE(status == "#944" || status == "#945") << when << ": " << status;
        else
            ADD_FAILURE() << when << ": unexpected panel " << panel;
    };
    auto look = [&] {   // one look, past any status held for a few seconds
        t_.Clock().SetWallMs(t_.Clock().WallMs() + 6000);
        main_->TimerMainteTimer(main_->TimerMainte);
    };
    t_.AnswerBoxAfter(vcl::IDOK, [&] { agree("the blank disc's question up"); });
    for (int i = 0; i < 3 && main_->FreeBlocks <= 0; ++i)
        look();
    ASSERT_GT(main_->FreeBlocks, 0);
    agree("the blank disc taken");
    ASSERT_TRUE(Add(File("S\\a.txt", "together\n")));
    main_->UpdateControls(true);
    look();   // past the names check's few seconds without a status
    EXPECT_EQ(main_->StatusBar->SimpleText(), "#945");
    agree("a file added");
    // A project larger than the disc: not ready to write beside too little room.
    const int freeBlocks = main_->FreeBlocks;
    main_->FreeBlocks = 10;
    main_->UpdateControls(true);
    main_->ShowDiscState();
    EXPECT_EQ(main_->PanelDiscState->Caption(), "#509");
    agree("a project larger than the disc");
    main_->FreeBlocks = freeBlocks;

    // The end of a write forgets the disc for the next look, as it ejects it.
    main_->ResetDriveState();
    main_->UpdateControls(true);
    agree("the disc forgotten at the end of a write");
    ASSERT_EQ(Ctl("eject 0"), 0);
    recorder_->InvalidateCache();
    for (int i = 0; i < 40 && main_->FreeBlocks != -1; ++i) {
        look();
        agree("the disc going out");
        if (main_->FreeBlocks != -1)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(main_->FreeBlocks, -1);
    agree("the disc taken out");

    // A disc put in is seen, not ready yet and then read, each look both at once.
    t_.AnswerBoxAfter(vcl::IDOK, [&] { agree("the disc back, its question up"); });
    std::string out;
    ASSERT_EQ(Ctl("mount 0 " + Quote(disc_), &out), 0) << out;
    recorder_->InvalidateCache();
    for (int i = 0; i < 100 && main_->FreeBlocks <= 0; ++i) {
        look();
        agree("the disc going in");
        if (main_->FreeBlocks <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GT(main_->FreeBlocks, 0);
    agree("the disc back");
    Application->SetMainForm(nullptr);
}

// A disc swapped between two looks of the maintenance timer (ejected and the next one
// mounted straight after, the drive's unit attention taken by another program) is
// examined as the new disc: its free space and state, not the previous disc's.
TEST_F(RecorderCommands, AQuickDiscSwapIsFollowed)
{
    InsertBlank("before");
    Application->SetMainForm(main_.get());
    main_->Show();
    t_.AnswerBox(vcl::IDOK);   // what the data project makes of the blank disc
    main_->TimerMainteTimer(main_->TimerMainte);
    ASSERT_EQ(main_->LastDriveState, 0x20);
    ASSERT_TRUE(main_->BlankDisc);
    const int blankFree = main_->FreeBlocks;
    ASSERT_GT(blankFree, 0);

    const std::string files = HostOf("C:\\Src\\Swap");
    std::filesystem::create_directories(files);
    WriteFile(files + "/a.txt", "written and closed\n");
    const std::string iso = HostOf("C:\\Src") + "/swap.iso";
    std::string out;
    ASSERT_EQ(Shell(std::string(MKIMAGE_PATH) + " --fs iso " + Quote(files) + " " + Quote(iso), &out), 0) << out;
    disc_ = discs_ + "/written";
    ASSERT_EQ(Shell(std::string(VDISC_PATH) + " image " + Quote(disc_) + " " + Quote(iso), &out), 0) << out;
    ASSERT_EQ(Ctl("eject 0"), 0);
    ASSERT_EQ(Ctl("mount 0 " + Quote(disc_), &out), 0) << out;
    // Another program's requests take the attention and see the new disc become ready.
    for (int i = 0; i < 200 && AspiTestReady(recorder_->DeviceId) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(AspiTestReady(recorder_->DeviceId), 0);

    t_.AnswerBox(vcl::IDNO);   // the closed disc is not to be opened again
    main_->TimerMainteTimer(main_->TimerMainte);
    ASSERT_FALSE(t_.Boxes().empty());
    EXPECT_EQ(t_.Boxes().back().text, "#731") << "the closed disc was examined";
    EXPECT_EQ(main_->LastDriveState, 0x20);
    EXPECT_FALSE(main_->BlankDisc) << "the written disc is not the blank one";
    EXPECT_NE(main_->FreeBlocks, blankFree);
    EXPECT_FALSE(DiscAccepted);
}

// A disc whose first session leaves no room for another before its end is full: the
// window says so, offers the disc to no project (no question of opening it again),
// lets nothing be written, and the disc stays as it was.
TEST_F(RecorderCommands, AFullDiscIsSaidToBeFullAndTakesNoProject)
{
    InsertMade("full", "blank FOLDER 11600");
    Record(Image("data"), Recorded::ClosedSession);
    const std::string header = halverd::test::ReadFile(disc_ + "/DISCINFO.QMR");
    const std::size_t boxes = t_.Boxes().size();
    Application->SetMainForm(main_.get());
    main_->Show();
    main_->TimerMainteTimer(main_->TimerMainte);
    ASSERT_EQ(main_->LastDriveState, 0x20);
    EXPECT_EQ(main_->FreeBlocks, 0);
    EXPECT_EQ(main_->PanelDiscState->Caption(), "#743");
    ASSERT_TRUE(Add(File("S\\a.txt", "no room\n")));
    main_->UpdateControls(true);
    t_.Clock().SetWallMs(t_.Clock().WallMs() + 6000);
    main_->TimerMainteTimer(main_->TimerMainte);
    EXPECT_EQ(main_->StatusBar->SimpleText(), "#727");
    EXPECT_EQ(main_->PanelDiscState->Caption(), "#743");
    EXPECT_FALSE(DiscAccepted);
    EXPECT_FALSE(main_->MenuWriteDisc->Enabled());
    EXPECT_EQ(t_.Boxes().size(), boxes) << "no box, on the free space or a question:\n" << BoxTexts();
    // A write or test write asked for all the same is refused with the reason.
    t_.AnswerBox(vcl::IDOK);
    EXPECT_FALSE(main_->CanStartWrite());
    t_.AnswerBox(vcl::IDOK);
    EXPECT_EQ(main_->TestWrite(), 0);
    ASSERT_EQ(t_.Boxes().size(), boxes + 2);
    EXPECT_EQ(t_.Boxes()[boxes].text, "#727");
    EXPECT_EQ(t_.Boxes()[boxes + 1].text, "#727");
    EXPECT_TRUE(halverd::test::ReadFile(disc_ + "/DISCINFO.QMR") == header);
    Application->SetMainForm(nullptr);
}

// A disc with room that refused the project of an image file is offered anew to the
// data project opened next: the status line no longer says it cannot take it.
TEST_F(RecorderCommands, AnOpenedProjectIsOfferedTheDiscAnew)
{
    InsertBlank("room");
    Record(Image("data"), Recorded::ClosedSession);
    ASSERT_TRUE(WriteFile(HostOf("C:\\Temp\\plain.QMP"), "[CONFIG]\r\nProjectMode=Data\r\n"));
    Application->SetMainForm(main_.get());
    main_->Show();
    UnitData->TrackImageMode = true;
    t_.AnswerBox(vcl::IDOK);
    main_->TimerMainteTimer(main_->TimerMainte);
    ASSERT_GT(main_->FreeBlocks, 0);
    ASSERT_FALSE(DiscAccepted) << BoxTexts();
    EXPECT_EQ(t_.Boxes().back().text, "#728");
    EXPECT_EQ(main_->StatusBar->SimpleText(), "#946");

    const auto project = std::make_unique<TFormProject>();
    ASSERT_TRUE(main_->OpenProject("C:\\Temp\\plain.QMP")) << BoxTexts();
    EXPECT_FALSE(UnitData->TrackImageMode);
    t_.Clock().SetWallMs(t_.Clock().WallMs() + 6000);
    main_->TimerMainteTimer(main_->TimerMainte);
    EXPECT_TRUE(DiscAccepted) << BoxTexts();
    EXPECT_NE(main_->StatusBar->SimpleText(), "#946");
    EXPECT_EQ(main_->PanelDiscState->Caption().rfind("#510 ", 0), 0u) << main_->PanelDiscState->Caption();
    Application->SetMainForm(nullptr);
}

TEST_F(RecorderCommands, TheTestWriteLeavesTheDiscBlank)
{
    ASSERT_TRUE(Add(File("a.txt", "test write")));
    disc_ = discs_ + "/blank";
    ASSERT_EQ(Shell(std::string(VDISC_PATH) + " blank " + Quote(disc_)), 0);
    Remount();
    main_->BlankDisc = true;
    main_->FreeBlocks = -1;
    t_.AnswerBox(vcl::IDOK);
    UnitData->NewDisc();
    ASSERT_TRUE(DiscAccepted);
    std::filesystem::create_directories(HostOf("C:\\Temp"));
    std::strcpy(TempDirectory, "C:\\Temp");
    PreTestMode = 0;
    bool tested = false;
    t_.OnModal<TFormConfig>([&](TFormConfig& config) {
        EXPECT_TRUE(config.isEnabled()) << "the dialog can be used while the window waits for it";
        // The virtual recorder reports no test writing, so the dialog offers none; the
        // window's test write still runs the write dialog's test pass.
        EXPECT_FALSE(config.ButtonPreTest->Enabled());
        t_.OnModal<TFormWriteDisc>([&](TFormWriteDisc& w) {
            EXPECT_TRUE(w.PreTest) << "made while the settings are open";
            EXPECT_TRUE(w.isEnabled());
            bool reported = false;
            t_.OnModal<TFormReport>([&](TFormReport& r) {   // the speed test's result, as information
                reported = r.LabelTitle->Caption() == "#603" && r.ImageInformation->isVisible();
                r.ButtonOk->Click();
            });
            w.ButtonOkClick(nullptr);
            EXPECT_TRUE(reported);
            tested = w.Success;
            w.ButtonOk->Click();
        });
        EXPECT_EQ(main_->TestWrite(), 1);
        config.ButtonCancel->Click();
    });
    main_->MenuConfigCustomClick(main_->MenuConfigCustom);
    EXPECT_TRUE(tested);
    recorder_->InvalidateCache();
    ASSERT_TRUE(recorder_->WaitReady(10));
    EXPECT_TRUE(recorder_->IsBlankDisc()) << "a test write writes nothing";
    EXPECT_EQ(UnitData->Items.Count(), 1);
    EXPECT_TRUE(main_->isEnabled());
}

TEST_F(RecorderCommands, RefreshSeesAnotherDiscInTheSourceDrive)
{
    const std::string waves = HostOf("C:\\Temp\\Waves");
    std::filesystem::create_directories(waves + "1");
    std::filesystem::create_directories(waves + "2");
    std::string wav;
    MakeSoxAudio(HostOf("C:\\Temp"), "a", "2 sine 440", &wav);
    std::filesystem::copy_file(wav, waves + "1/a.wav");
    std::filesystem::copy_file(wav, waves + "2/a.wav");
    MakeSoxAudio(HostOf("C:\\Temp"), "b", "3 sine 660", &wav);
    std::filesystem::copy_file(wav, waves + "2/b.wav");
    for (const char* n : {"1", "2"}) {
        std::string out;
        ASSERT_EQ(Shell(std::string(VDISC_PATH) + " build audio " + Quote(waves + n) + " " + Quote(discs_ + "/cd" + n), &out), 0)
            << out;
    }
    std::string out;
    ASSERT_EQ(Ctl("mount 1 " + Quote(discs_ + "/cd1"), &out), 0) << out;
    main_->SetProjectKind(KIND_AUDIO);
    int source = -1;
    for (std::size_t i = 0; i < UnitAudio->SourceDrives.size(); ++i)
        if (UnitAudio->SourceDrives[i]->Inquiry[44] == 1) source = int(i);
    ASSERT_GE(source, 0);
    main_->ComboBoxDrive->SetItemIndex(source);
    ASSERT_TRUE(UnitAudio->SourceDrives[std::size_t(source)]->WaitReady(10));
    main_->MenuRefreshClick(main_->MenuRefresh);
    EXPECT_EQ(main_->ListViewSrcTracks->Items().Count(), 1);

    Ctl("eject 1");
    ASSERT_EQ(Ctl("mount 1 " + Quote(discs_ + "/cd2"), &out), 0) << out;
    ASSERT_TRUE(UnitAudio->SourceDrives[std::size_t(source)]->WaitReady(10));
    main_->MenuRefreshClick(main_->SpdBtnUpdate);
    EXPECT_EQ(main_->ListViewSrcTracks->Items().Count(), 2);
    EXPECT_TRUE(main_->SpdBtnUpdate->Enabled());
}

// A text's lines ended by line feeds alone, as the log has them.
std::string Plain(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// The analysis asks for a drive to read, not a recorder; its report goes into the log
// and is shown in the analysis window, titled with the drive, log or no log.
TEST_F(RecorderCommands, TheSpecialMenusAnalysisIsShownAndWrittenIntoTheLog)
{
    InsertBlank("analysed");
    Record(Image("open"), Recorded::OpenSession);
    RVLog2 log;
    ASSERT_TRUE(log.Open("C:\\Temp\\analysis.log"));
    RVLog2* programLog = TheLog;
    TheLog = &log;
    Application->SetMainForm(main_.get());
    main_->Show();
    // The plain entry: the summary and format 2; the full one: every dump, and the
    // disc and track information of a disc whose last session is open.
    const struct {
        TMenuItem* item;
        bool everything;
    } entries[] = {{main_->MenuGetDiscInfo, false}, {main_->MenuPrintDiscInfo2, true}};
    auto pickRecorder = [&] {
        t_.OnModal<TFormSelectDrive>([&](TFormSelectDrive& f) {
            EXPECT_EQ(f.Caption(), "#1495");
            EXPECT_EQ(f.LabelComment->Caption(), "#1496") << "a drive to read, not to write with";
            EXPECT_FALSE(f.CheckBoxShowNextTime->isVisibleTo(&f));
            if (!f.CheckBoxEnableVdrive->Checked())
                f.CheckBoxEnableVdrive->SetChecked(true);
            int at = -1;
            for (std::size_t i = 0; i < f.ListedDrives.size(); ++i)
                if (f.ListedDrives[i] == recorder_) at = int(i);
            ASSERT_GE(at, 0);
            f.ComboBoxDrive->Pick(at);
            EXPECT_TRUE(f.isEnabled()) << "the dialog answers while the form stack holds the window";
            f.ButtonOk->Click();
        });
    };
    std::string shown, title;
    auto readWindow = [&] {
        t_.OnModal<TFormDiscAnaliysis>([&](TFormDiscAnaliysis& w) {
            shown = w.Memo->Text();
            title = w.Caption();
            EXPECT_EQ(w.ComboBoxDrive->Text(), recorder_->DisplayName);
            w.ButtonClose->Click();
        });
    };
    for (const auto& e : entries) {
        log.Flush();
        const std::size_t before = halverd::test::ReadFile(HostOf("C:\\Temp") + "/analysis.log").size();
        pickRecorder();
        readWindow();
        main_->MenuGetDiscInfoClick(e.item);
        log.Flush();
        const std::string text = halverd::test::ReadFile(HostOf("C:\\Temp") + "/analysis.log").substr(before);
        SCOPED_TRACE(text);
        // The read of the track table logs on its own; the report follows it.
        const std::size_t head = text.find("###############  Ostrel Disc analysis data  ###############\n");
        ASSERT_NE(head, std::string::npos);
        const std::string report = text.substr(head);
        // A session still open has no table of contents yet: its track shows only in
        // the track information.
        EXPECT_NE(report.find("NumberOfTracks      = 0\n"), std::string::npos);
        EXPECT_NE(report.find("Dump TOC format 2"), std::string::npos);
        EXPECT_EQ(report.find("Dump TOC format 0") != std::string::npos, e.everything);
        EXPECT_EQ(report.find("Dump PMA table") != std::string::npos, e.everything);
        EXPECT_EQ(report.find("Dump Disc information") != std::string::npos, e.everything);
        EXPECT_EQ(report.find("Dump Track 1 information") != std::string::npos, e.everything);
        EXPECT_TRUE(e.item->Enabled()) << "the items come back";
        // The window shows the report as the log has it, up to the lines that follow it.
        ASSERT_GT(Plain(shown).size(), 200u) << shown;
        EXPECT_EQ(report.rfind(Plain(shown), 0), 0u) << "the window shows the report the log has";
        EXPECT_NE(shown.find("Dump TOC format 2"), std::string::npos);
        EXPECT_EQ(title, "#1497 " + recorder_->DisplayName);
    }
    // Without a program log the report is still shown.
    TheLog = nullptr;
    shown.clear();
    pickRecorder();
    readWindow();
    main_->MenuGetDiscInfoClick(main_->MenuGetDiscInfo);
    EXPECT_EQ(Plain(shown).rfind("###############  Ostrel Disc analysis data  ###############\n", 0), 0u) << shown;
    EXPECT_NE(Plain(shown).find("NumberOfTracks      = 0\n"), std::string::npos) << shown;
    TheLog = programLog;
    EXPECT_TRUE(main_->ClaimOperation(true)) << "the operation flag is free again";
    main_->ClaimOperation(false);
}

TEST_F(RecorderCommands, TheDriveInformationAndTheEjectButton)
{
    // OK, Return and Escape each close it.
    for (int key : {0, int(vcl::VK_RETURN), int(vcl::VK_ESCAPE)}) {
        t_.OnModal<TFormDriveInfo>([&](TFormDriveInfo& f) {
            EXPECT_EQ(f.LabelVendor->Caption(), recorder_->VendorName);
            if (key)
                f.SendKey(vcl::Word(key));
            else
                f.ButtonOk->Click();
            EXPECT_EQ(f.ModalResult(), vcl::mrOk) << key;
            if (f.ModalResult() == vcl::mrNone)
                f.ButtonOk->Click();
        });
        main_->MenuDriveInformationClick(main_->MenuDriveInformation);
    }
    EXPECT_EQ(t_.ModalForms().size(), 3u);

    // In custom mode the button asks the disc manager for a disc in the virtual
    // recorder at once; outside it, the button's menu offers the door and the disc.
    InsertBlank("ejected");
    CustomMode = true;
    main_->SpdBtnEject->OnClick(main_->SpdBtnEject);
    recorder_->InvalidateCache();
    EXPECT_EQ(recorder_->GetTrayState(), TRAY_OPEN) << "the virtual recorder's tray opened for the disc manager";
    CustomMode = false;
    main_->PopupMenuEject->OnPopup(main_->PopupMenuEject);
    EXPECT_FALSE(main_->PopupMenuEject1->Enabled()) << "the virtual recorder has no door";
    EXPECT_FALSE(main_->PopupMenuEject2->Enabled()) << "no disc manager runs";
}

} // namespace
