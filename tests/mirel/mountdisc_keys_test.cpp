// The disc window by keyboard and mouse: the keys of the window and its lists, the
// menus offering what the selection allows as they open, dragging a drive onto the
// rack and a disc onto a drive from a mouse press, and the splitter between the panes.
#include "mountdisc_fixture.h"

#include "common/modes.h"
#include "platform/vcl/paths.h"
#include "scsi/drives.h"

#include <QMouseEvent>

#include <functional>

namespace {

using mireltest::CustomModeOn;
using mireltest::MountDisc_;
using mireltest::PressKey;
using mireltest::PressMouse;

void MoveSplitter(TFormMountDisc* w, QEvent::Type type, int x)
{
    const QPoint global = w->PanelMain->mapToGlobal(QPoint(x, 10));
    const QPoint local = w->PanelSplitter->mapFromGlobal(global);
    QMouseEvent event(type, local, global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->PanelSplitter, &event);
}

} // namespace

TEST_F(MountDisc_, KeysOfTheWindowAndItsLists)
{
    CustomModeOn custom;   // removals can be undone
    Disc("Alpha");
    Disc("Beta");
    ASSERT_TRUE(form->MountDisc(form->Discs().Get(0), Drive(2)));
    form->ShowWindows(true);
    TFormMountDisc* w = FormMountDisc;
    ASSERT_NE(w, nullptr);
    vcl::TListItems& discs = w->ListViewDisc->Items();
    ASSERT_EQ(discs.Count(), 2);

    // Ctrl+A selects the rack; Delete on a disc in a drive refuses it, the other goes.
    PressKey(w->ListViewDisc, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w->ListViewDisc->SelCount(), 2);
    t->AnswerBox(vcl::IDOK);
    PressKey(w->ListViewDisc, Qt::Key_Delete);
    ASSERT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(t->Boxes()[0].text, "#882 Alpha");
    ASSERT_EQ(discs.Count(), 1);
    EXPECT_EQ(discs[0]->Caption(), "Alpha");
    // Ctrl+Z brings Beta back.
    PressKey(w->ListViewDisc, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(discs.Count(), 2);
    EXPECT_EQ(w->UndoLevel, 0);

    // Alt+Right in the drive list ejects the selected drive.
    w->ListViewDrive->SetSelected(w->ListViewDrive->Items()[2]);
    PressKey(w->ListViewDrive, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(Drive(2)->MountedDisc(), nullptr);
    EXPECT_EQ(w->ListViewDrive->Items()[2]->Caption(), "(" + std::string(1, char(Drive(2)->Drive()->Letter())) +
                                                           ":)" + std::string(14, ' '));

    // F11 maximises and restores; F5 refreshes (a disc put on the rack behind the
    // window's back shows up); Ctrl+F4 closes the window.
    w->SendKey(vcl::VK_F1 + 10);
    EXPECT_EQ(w->WindowState(), vcl::wsMaximized);
    w->SendKey(vcl::VK_F1 + 10);
    EXPECT_EQ(w->WindowState(), vcl::wsNormal);
    Disc("Gamma");
    w->SendKey(vcl::VK_F5);
    EXPECT_EQ(discs.Count(), 3);
    w->SendKey(vcl::VK_F1 + 3, vcl::ssCtrl);
    for (int i = 0; i < 50 && FormMountDisc; ++i) WaitPumping(20);
    EXPECT_EQ(FormMountDisc, nullptr);
    EXPECT_EQ(t->Boxes().size(), 1u);
}

TEST_F(MountDisc_, MenusOfferWhatTheSelectionAllows)
{
    Disc("Alpha");
    Disc("Beta");
    form->ShowWindows(true);
    TFormMountDisc* w = FormMountDisc;
    ASSERT_NE(w, nullptr);
    vcl::TListItems& discs = w->ListViewDisc->Items();

    // Nothing selected: nothing to move, rename or remove; the rack can be selected.
    w->MenuEdit->Click();
    EXPECT_TRUE(w->MenuEditAllSelect->Enabled());
    EXPECT_FALSE(w->MenuEditUp->Enabled());
    EXPECT_FALSE(w->MenuEditUnmountRack->Enabled());
    EXPECT_FALSE(w->MenuEditUndo->Visible());
    w->MenuFile->Click();
    EXPECT_FALSE(w->MenuFileRename->Enabled());
    EXPECT_TRUE(w->MenuFileDeleteAll->Enabled());

    // The last disc: up but not down; it is the computer's own and writable.
    w->ListViewDisc->SetSelected(discs[1]);
    w->MenuEdit->Click();
    EXPECT_TRUE(w->MenuEditUp->Enabled());
    EXPECT_FALSE(w->MenuEditDown->Enabled());
    EXPECT_TRUE(w->MenuEditUnmountRack->Enabled());
    w->MenuFile->Click();
    EXPECT_TRUE(w->MenuFileRename->Enabled());
    EXPECT_TRUE(w->MenuFileDelete->Enabled());
    // Mount is offered for a disc in no drive; publishing needs the network media window.
    w->PopupMenuRight->Popup(0, 0);
    w->PopupMenuRight->Menu()->hide();
    EXPECT_TRUE(w->pMenuRightMount->Enabled());
    EXPECT_FALSE(w->pMenuRightRegistMediaInfo->Enabled());
    ASSERT_TRUE(form->MountDisc(form->Discs().Get(1), Drive(0)));
    w->PopupMenuRight->Popup(0, 0);
    w->PopupMenuRight->Menu()->hide();
    EXPECT_FALSE(w->pMenuRightMount->Enabled());

    // The drive menu: an empty drive offers no eject, a loaded one does.
    w->ListViewDrive->SetSelected(w->ListViewDrive->Items()[1]);
    w->PopupMenuLeft->Popup(0, 0);
    w->PopupMenuLeft->Menu()->hide();
    EXPECT_FALSE(w->pMenuLeftEject->Enabled());
    w->ListViewDrive->SetSelected(w->ListViewDrive->Items()[0]);
    w->PopupMenuLeft->Popup(0, 0);
    w->PopupMenuLeft->Menu()->hide();
    EXPECT_TRUE(w->pMenuLeftEject->Enabled());

    // The writers are offered only where their programs are found beside mirel.
    w->MenuSpecial->Click();
    EXPECT_FALSE(w->MenuSpecialOstrel->Visible());
    const std::string testProgram = ProgramPath();
    SetProgramPath(vcl::WindowsPath(MIREL_PATH));
    w->MenuSpecial->Click();
    EXPECT_TRUE(w->MenuSpecialOstrel->Visible());
    EXPECT_TRUE(w->MenuSpecialPellixXfer->Enabled());
    SetProgramPath(testProgram);
    EmptyDrives();
}

// Eject by one rule in the main menu, the tool button's menu and the drive menu: an
// empty drive has nothing to eject; a rack disc in a drive is ejected from the rack.
TEST_F(MountDisc_, EjectIsOfferedAndDoneByOneRule)
{
    RVQuarn* alpha = Disc("Alpha");
    RVQuarn* beta = Disc("Beta");
    form->ShowWindows(true);
    TFormMountDisc* w = FormMountDisc;
    ASSERT_NE(w, nullptr);
    auto rackItem = [&](RVQuarn* disc) {
        vcl::TListItems& items = w->ListViewDisc->Items();
        for (int i = 0; i < items.Count(); ++i)
            if (w->DiscOfItem(items[i]) == disc) return items[i];
        return static_cast<vcl::TListItem*>(nullptr);
    };
    struct Row {
        const char* chosen;
        vcl::TListView* list;
        std::function<vcl::TListItem*()> item;
        bool offered;
    };
    const Row rows[] = {
        {"an empty drive", w->ListViewDrive, [&] { return w->ListViewDrive->Items()[1]; }, false},
        {"the drive holding Alpha", w->ListViewDrive, [&] { return w->ListViewDrive->Items()[0]; }, true},
        {"Alpha on the rack", w->ListViewDisc, [&] { return rackItem(alpha); }, true},
        {"Beta, in no drive", w->ListViewDisc, [&] { return rackItem(beta); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chosen);
        if (!Drive(0)->MountedDisc()) {
            ASSERT_TRUE(form->MountDisc(alpha, Drive(0)));
        }
        w->Refresh(nullptr);
        w->ListViewDrive->ClearSelection();
        w->ListViewDisc->ClearSelection();
        row.list->SetSelected(row.item());
        w->SetActiveControl(row.list);
        w->MenuOperation->Click();
        EXPECT_EQ(w->MenuOperationEject->Enabled(), row.offered);
        w->PopupMenuEject->Popup(0, 0);
        w->PopupMenuEject->Menu()->hide();
        EXPECT_EQ(w->PopupMenuEject0->Enabled(), row.offered);
        if (row.list == w->ListViewDrive) {
            w->PopupMenuLeft->Popup(0, 0);
            w->PopupMenuLeft->Menu()->hide();
            EXPECT_EQ(w->pMenuLeftEject->Enabled(), row.offered);
        }
        if (!row.offered) continue;
        w->MenuOperationEject->Click();
        EXPECT_EQ(Drive(0)->MountedDisc(), nullptr);
    }
    EmptyDrives();
}

TEST_F(MountDisc_, DragsStartFromAMousePressAndTheSplitterMoves)
{
    Disc("Alpha");
    Disc("Beta");
    ASSERT_TRUE(form->MountDisc(form->Discs().Get(0), Drive(0)));
    form->ShowWindows(true);
    TFormMountDisc* w = FormMountDisc;
    ASSERT_NE(w, nullptr);
    w->resize(700, 400);
    t->Pump();
    vcl::TListItems& drives = w->ListViewDrive->Items();
    vcl::TListItems& discs = w->ListViewDisc->Items();

    // A loaded drive may be dragged: onto the rack it ejects.
    w->ListViewDrive->SetSelected(drives[0]);
    PressMouse(w->ListViewDrive, drives[0]);
    EXPECT_EQ(w->ListViewDrive->DragMode(), vcl::dmAutomatic);
    EXPECT_EQ(w->PanelNavi->Caption(), "#548");
    EXPECT_TRUE(w->ListViewDisc->DropFrom(w->ListViewDrive, nullptr));
    EXPECT_EQ(Drive(0)->MountedDisc(), nullptr);
    // An empty drive may not.
    w->ListViewDrive->SetSelected(drives[1]);
    PressMouse(w->ListViewDrive, drives[1]);
    EXPECT_EQ(w->ListViewDrive->DragMode(), vcl::dmManual);
    EXPECT_EQ(w->PanelNavi->Caption(), "#547");
    EXPECT_FALSE(w->ListViewDisc->DropFrom(w->ListViewDrive, nullptr));

    // A disc in no drive dragged onto a drive mounts there; once in a drive it stays.
    w->ListViewDisc->SetSelected(discs[1]);
    PressMouse(w->ListViewDisc, discs[1]);
    EXPECT_EQ(w->ListViewDisc->DragMode(), vcl::dmAutomatic);
    EXPECT_TRUE(w->ListViewDrive->DropFrom(w->ListViewDisc, drives[2]));
    EXPECT_EQ(Drive(2)->MountedDisc(), form->Discs().Get(1));
    PressMouse(w->ListViewDisc, discs[1]);
    EXPECT_EQ(w->ListViewDisc->DragMode(), vcl::dmManual);

    // The splitter: held, it follows the mouse within its limits; released, the drive
    // pane takes its place.
    MoveSplitter(w, QEvent::MouseButtonPress, 150);
    MoveSplitter(w, QEvent::MouseMove, 5);
    MoveSplitter(w, QEvent::MouseButtonRelease, 5);
    EXPECT_EQ(w->PanelDrive->width(), 50);
    MoveSplitter(w, QEvent::MouseButtonPress, 260);
    MoveSplitter(w, QEvent::MouseButtonRelease, 260);
    EXPECT_EQ(w->PanelDrive->x() + w->PanelDrive->width(), 260);
    const int widest = w->PanelMain->width() - 100 - w->PanelDrive->x();
    MoveSplitter(w, QEvent::MouseButtonPress, 690);
    MoveSplitter(w, QEvent::MouseButtonRelease, 690);
    EXPECT_EQ(w->PanelDrive->width(), widest);
    form->ShowWindows(false);
    EXPECT_EQ(ReadSettingInt("FormMountDiscPanelLeftWidth", 0), widest);
    EmptyDrives();
}
