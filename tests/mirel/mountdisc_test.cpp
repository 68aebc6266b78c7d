// The disc window over the real adapter: the drives with the discs they hold, the
// rack with each disc's kind, size and drive, the shown and hidden states, and grabs
// of the window with Japanese disc names and with a full rack.
#include "mountdisc_fixture.h"

#include "common/modes.h"
#include "mirel/mountdisc.h"
#include "scsi/aspicommands.h"
#include "scsi/drives.h"
#include "support/test_roots.h"

#include <QLineEdit>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

using halverd::test::HostOf;
using halverd::test::Quote;
using halverd::test::RunCapture;
using mireltest::MountDisc_;

// Block 16 of the disc in the drive, read through the SCSI layer as any program reads it.
std::string VolumeDescriptor(RVQuarnd* drive)
{
    if (!drive->Drive()->IsReady(10)) return "not ready";
    std::uint8_t block[2048] = {};
    if (AspiReadData(drive->Drive()->DeviceId, 16, 1, block) != 0) return "unreadable";
    return std::string(reinterpret_cast<const char*>(block) + 1, 5);
}

std::string Letter(RVQuarnd* drive) { return std::string(1, static_cast<char>(drive->Drive()->Letter())); }

} // namespace

TEST_F(MountDisc_, ShowsTheDrivesWithTheirDiscsAndTheRack)
{
    RVQuarn* alpha = Disc("Alpha");
    Blank("ベータ");
    Blank("ガンマ盤");
    ASSERT_TRUE(form->MountDisc(alpha, Drive(1)));

    form->ShowWindows(true);
    ASSERT_NE(FormMountDisc, nullptr);
    EXPECT_TRUE(FormMountDisc->isVisible());
    EXPECT_EQ(OwnRunState(), RUNSTATUS_ACTIVE);
    EXPECT_EQ(FormMountDisc->Caption(), "#356");

    vcl::TListItems& drives = FormMountDisc->ListViewDrive->Items();
    ASSERT_EQ(drives.Count(), 3);
    EXPECT_EQ(drives[0]->Caption(), "(" + Letter(Drive(0)) + ":)" + std::string(14, ' '));
    EXPECT_EQ(drives[1]->Caption(), "(" + Letter(Drive(1)) + ":)  Alpha");
    EXPECT_EQ(FormMountDisc->DriveOfItem(drives[1]), Drive(1));

    vcl::TListItems& discs = FormMountDisc->ListViewDisc->Items();
    ASSERT_EQ(discs.Count(), 3);
    EXPECT_EQ(discs[0]->Caption(), "Alpha");
    EXPECT_EQ(Column(discs[0], 0), "#495");
    EXPECT_EQ(Column(discs[0], 3), Letter(Drive(1)) + ":");
    EXPECT_EQ(Column(discs[0], 4), alpha->Folder());
    EXPECT_EQ(discs[1]->Caption(), "ベータ");
    EXPECT_EQ(Column(discs[1], 0), "#501");
    EXPECT_EQ(Column(discs[1], 3), "");
    EXPECT_EQ(discs[2]->Caption(), "ガンマ盤");
    EXPECT_EQ(FormMountDisc->RecordOfItem(discs[2]), form->Discs().Get(2));
    EXPECT_TRUE(FormMountDisc->SpdBtnBlank->isEnabled());
    EXPECT_TRUE(FormMountDisc->SpdBtnEject->isEnabled());
    EXPECT_TRUE(t->Grab(FormMountDisc, GrabPath("mirel-discwindow")));

    // Hidden again: the window goes, the tray icon comes back.
    form->ShowWindows(false);
    EXPECT_EQ(FormMountDisc, nullptr);
    EXPECT_EQ(OwnRunState(), RUNSTATUS_BACKGROUND);
    EmptyDrives();
}

// A blank disc written in the recorder by the CD writer: the rack shows its new kind and
// size at the next second of the main timer, as the drive pane does, without a refresh.
TEST_F(MountDisc_, TheRackFollowsADiscWrittenInItsDrive)
{
    RVQuarn* blank = Blank("Fresh");
    // The blank was made a while ago: its header's time tells the write apart.
    for (const auto& file : std::filesystem::directory_iterator(HostOf(blank->Folder())))
        std::filesystem::last_write_time(file.path(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    RVQuarnd* recorder = nullptr;
    for (int i = 0; i < form->Drives().Count() && !recorder; ++i)
        if (Drive(i)->Drive()->IsRecorder()) recorder = Drive(i);
    ASSERT_NE(recorder, nullptr);
    ASSERT_TRUE(form->MountDisc(blank, recorder));
    form->ShowWindows(true);
    ASSERT_NE(FormMountDisc, nullptr);
    vcl::TListItem* item = FormMountDisc->ListViewDisc->Items()[0];
    ASSERT_EQ(item->Caption(), "Fresh");
    EXPECT_EQ(Column(item, 0), "#501");
    Tick();
    EXPECT_EQ(Column(item, 0), "#501");

    // A written session of about 1 MB.
    halverd::test::WriteFile(roots_.scratch() + "/big.bin", std::string(1 << 20, 'x'));
    int code = -1;
    std::string out = RunCapture("xorriso -as mkisofs -quiet -o " + Quote(roots_.scratch() + "/written.iso") + " " +
                                     Quote(roots_.scratch() + "/big.bin") + " 2>&1",
                                 &code);
    ASSERT_EQ(code, 0) << out;
    out = RunCapture(std::string(CDREC_PATH) + " write " + Letter(recorder) + " " +
                         Quote(roots_.scratch() + "/written.iso") + " 2>&1",
                     &code);
    ASSERT_EQ(code, 0) << out;
    Tick();
    EXPECT_NE(Column(item, 0), "#501");
    EXPECT_NE(Column(item, 1), "0MB");
    form->ShowWindows(false);
    EmptyDrives();
}

TEST_F(MountDisc_, AFullRackAndItsClose)
{
    for (int i = 1; i <= 24; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, i % 2 ? "Disc %02d" : "ディスク %02d", i);
        Blank(name);
    }
    form->ShowWindows(true);
    ASSERT_NE(FormMountDisc, nullptr);
    EXPECT_EQ(FormMountDisc->ListViewDisc->Items().Count(), 24);
    FormMountDisc->resize(900, 600);
    EXPECT_TRUE(t->Grab(FormMountDisc, GrabPath("mirel-discwindow-full")));

    // Closed by its user, the window leaves the windows hidden.
    FormMountDisc->Close();
    for (int i = 0; i < 50 && FormMountDisc; ++i) WaitPumping(20);
    EXPECT_EQ(FormMountDisc, nullptr);
    EXPECT_EQ(OwnRunState(), RUNSTATUS_BACKGROUND);
}

// The disc a drive held at the last end comes back by the timer while the window shows.
TEST_F(MountDisc_, TheWindowShowsADiscThatCameBackAtStart)
{
    RVQuarn* alpha = Disc("Alpha");
    form->ShowWindows(true);
    ASSERT_NE(FormMountDisc, nullptr);
    Drive(0)->PendingDisc = alpha;
    form->Timer->SetTag(0);
    form->Timer->SetEnabled(true);
    form->TimerTimer(form->Timer);
    ASSERT_EQ(Drive(0)->MountedDisc(), alpha);
    EXPECT_EQ(FormMountDisc->ListViewDrive->Items()[0]->Caption(), "(" + Letter(Drive(0)) + ":)  Alpha");
    // The rack names the drive too.
    ASSERT_EQ(FormMountDisc->ListViewDisc->Items().Count(), 1);
    EXPECT_EQ(FormMountDisc->ListViewDisc->Items()[0]->SubItems()[3], Letter(Drive(0)) + ":");
    form->ShowWindows(false);
    EmptyDrives();
}

// A user's round: three discs put on the rack (browsed, dropped, and one refused drop
// of a folder that is no disc), one mounted into each of two drives and read back
// through the SCSI layer, ejected, renamed, moved, removed and brought back by undo;
// the rack as the registry keeps it comes back with the next start.
TEST_F(MountDisc_, PutsDiscsOnTheRackMountsEjectsRenamesMovesRemovesAndUndoes)
{
    CustomMode = true;   // removals can be undone
    struct Plain {
        ~Plain() { CustomMode = false; }
    } plainAfterwards;
    const std::string alpha = DiscFolder("Alpha"), beta = DiscFolder("Beta"), gamma = DiscFolder("Gamma");
    form->ShowWindows(true);
    TFormMountDisc* w = FormMountDisc;
    ASSERT_NE(w, nullptr);

    t->AnswerFolder(alpha);
    w->MenuEditMountRack->Click();
    w->WMDropFiles({beta, gamma}, false);
    t->AnswerBox(vcl::IDOK);
    w->WMDropFiles({roots_.scratch()}, false);
    ASSERT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(t->Boxes()[0].text, "#543 " + roots_.scratch());
    vcl::TListItems& discs = w->ListViewDisc->Items();
    ASSERT_EQ(discs.Count(), 3);
    EXPECT_EQ(discs[0]->Caption(), "Alpha");
    EXPECT_EQ(discs[2]->Caption(), "Gamma");

    // Alpha by command into the first free drive, Beta dragged onto the third drive.
    w->ListViewDisc->SetSelected(discs[0]);
    w->MenuOperationMount->Click();
    w->ListViewDisc->SetSelected(discs[1]);
    w->ListViewDriveDragDrop(w->ListViewDisc, w->ListViewDrive->Items()[2]);
    EXPECT_EQ(Drive(0)->MountedDisc(), form->Discs().Get(0));
    EXPECT_EQ(Drive(2)->MountedDisc(), form->Discs().Get(1));
    EXPECT_EQ(VolumeDescriptor(Drive(0)), "CD001");
    EXPECT_EQ(VolumeDescriptor(Drive(2)), "CD001");
    // The drive list dragged onto the rack ejects.
    w->ListViewDrive->SetSelected(w->ListViewDrive->Items()[2]);
    w->ListViewDiscDragDrop(w->ListViewDrive, nullptr);
    EXPECT_EQ(Drive(2)->MountedDisc(), nullptr);
    w->MenuOperationEjectAll->Click();
    EXPECT_EQ(Drive(0)->MountedDisc(), nullptr);

    // Renamed in place: the folder follows the name.
    w->ListViewDisc->SetSelected(discs[2]);
    w->MenuFileRename->Click();
    ASSERT_NE(w->ListViewDisc->Editor(), nullptr);
    w->ListViewDisc->Editor()->setText("Delta");
    w->ListViewDisc->EndEdit(true);
    EXPECT_EQ(discs[2]->Caption(), "Delta");
    EXPECT_EQ(form->Discs().Get(2)->DiscName(), "Delta");
    EXPECT_TRUE(std::filesystem::exists(roots_.scratch() + "/discs/Delta"));
    EXPECT_FALSE(std::filesystem::exists(gamma));

    // Moved up twice, Delta leads the rack.
    w->MenuEditUp->Click();
    w->MenuEditUp->Click();
    EXPECT_EQ(discs[0]->Caption(), "Delta");
    EXPECT_EQ(form->Discs().Get(0)->DiscName(), "Delta");

    // Removed, then taken back.
    w->ListViewDisc->SetSelected(discs[1]);
    w->MenuEditUnmountRack->Click();
    ASSERT_EQ(discs.Count(), 2);
    EXPECT_EQ(discs[1]->Caption(), "Beta");
    w->MenuEditUndo->Click();
    ASSERT_EQ(discs.Count(), 3);
    EXPECT_EQ(w->UndoLevel, 0);

    // The registry keeps the rack for the next start.
    form->ShowWindows(false);
    RVQuarns again;
    ASSERT_TRUE(again.LoadFromRegistry(LangText(22)));
    ASSERT_EQ(again.GetCount(), 3);
    EXPECT_EQ(again.Get(0)->DiscName(), "Delta");
}

// The rack's folder picker: a folder that is no disc is refused with a word and
// entered instead; a folder holding discs puts them all on the rack; a disc reached
// through a symbolic link goes on under its real folder.
TEST_F(MountDisc_, TheRackPickerTakesSeveralDiscsALinkedDiscAndSaysWhatIsNoDisc)
{
    const std::string alpha = DiscFolder("Alpha"), beta = DiscFolder("Beta");
    const std::string gamma = DiscFolder("Gamma");
    const std::string shelf = roots_.scratch() + "/shelf";
    std::filesystem::create_directories(shelf);
    std::filesystem::rename(alpha, shelf + "/Alpha");
    std::filesystem::rename(beta, shelf + "/Beta");
    std::filesystem::create_directories(shelf + "/notes");
    const std::string link = roots_.scratch() + "/gamma-link";
    std::filesystem::create_directory_symlink(gamma, link);
    form->ShowWindows(true);
    TFormMountDisc* w = FormMountDisc;
    ASSERT_NE(w, nullptr);

    std::string said;
    t->AnswerFolderWith([&](const vcl::FolderDialogRequest& r) -> std::optional<std::string> {
        if (r.refusal) said = r.refusal(shelf + "/notes");
        return shelf + "/notes";
    });
    t->AnswerFolder(shelf);
    w->MenuEditMountRack->Click();
    EXPECT_EQ(said, "#1574 " + shelf + "/notes");
    ASSERT_EQ(t->RefusedFolders().size(), 1u);
    vcl::TListItems& discs = w->ListViewDisc->Items();
    ASSERT_EQ(discs.Count(), 2);
    EXPECT_EQ(discs[0]->Caption(), "Alpha");
    EXPECT_EQ(discs[1]->Caption(), "Beta");

    t->AnswerFolder(link);
    w->MenuEditMountRack->Click();
    ASSERT_EQ(discs.Count(), 3);
    RVQuarn* linked = form->Discs().FindByPath(gamma, nullptr);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->DiscName(), "Gamma");
    EXPECT_TRUE(t->Boxes().empty());
}
