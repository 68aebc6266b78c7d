// TListView: items, sub-items, columns, selection across view styles, caption editing,
// mouse presses and drops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>

#include "vcl/support/form_test.h"

using halverd::test::FormTest;
using halverd::test::PressAndMove;

namespace {

// The members are built in the order they stand: t resets the application and installs the test
// services before the form exists, and the form goes again before t's destructor checks and
// removes them. The list is created with the form as its owner, so no test deletes it.
struct ListFixture {
    FormTest t;
    TForm form;
    TListView* list = new TListView(&form, "ListViewDiscs");

    // Starts each test in report style with three rows. A row's caption is column 0 and its first
    // sub-item column 1, so row 1 reads "Beta" and "Beta size".
    ListFixture()
    {
        list->SetViewStyle(vsReport);
        list->Columns().Add()->SetCaption("Name");
        list->Columns().Add()->SetCaption("Size");
        for (const char* name : {"Alpha", "Beta", "Gamma"}) {
            TListItem* item = list->Items().Add();
            item->SetCaption(name);
            item->SubItems().Add(std::string(name) + " size");
        }
    }
};

TEST(ListView, ItemsAndSubItemsReachTheView)
{
    ListFixture f;
    EXPECT_EQ(f.list->Items().Count(), 3);
    EXPECT_EQ(f.list->Items()[1]->Caption(), "Beta");
    EXPECT_EQ(f.list->Items()[1]->SubItems()[0], "Beta size");
    // The same data is read twice, through the VCL items and through the Qt model the user's view
    // draws from, so a change that reaches only one side fails.
    auto* view = f.list->CurrentView();
    EXPECT_EQ(view->model()->index(1, 1).data().toString(), "Beta size");
    // Sub-item 0 is model column 1. The new text has to show in the model without the test asking
    // for a refresh.
    f.list->Items()[1]->SubItems().Put(0, "2 MB");
    EXPECT_EQ(view->model()->index(1, 1).data().toString(), "2 MB");
    // With row 0 gone, Beta moves up from 1 to 0, and the item, the model and the item's own
    // Index() must agree on that.
    f.list->Items().Delete(0);
    EXPECT_EQ(f.list->Items()[0]->Caption(), "Beta");
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), "Beta");
    EXPECT_EQ(f.list->Items()[0]->Index(), 0);
}

TEST(ListView, SelectionSurvivesViewStyleChanges)
{
    ListFixture f;
    std::vector<std::pair<std::string, bool>> events;
    // Keeps the caption rather than the item pointer, together with whether the item was selected
    // or deselected.
    f.list->OnSelectItem = [&](TObject*, TListItem* item, bool on) { events.push_back({item->Caption(), on}); };
    f.list->ClickItem(f.list->Items()[2]);
    EXPECT_EQ(f.list->Selected(), f.list->Items()[2]);
    EXPECT_EQ(f.list->ItemFocused(), f.list->Items()[2]);
    // The selected item must be the same object after the change of style, not just an item in the
    // same row.
    f.list->SetViewStyle(vsIcon);
    EXPECT_EQ(f.list->Selected(), f.list->Items()[2]);
    f.list->Items()[0]->SetSelected(true);   // single selection: the other goes
    EXPECT_EQ(f.list->SelCount(), 1);
    EXPECT_FALSE(f.list->Items()[2]->Selected());
    // In multi-select mode a further selection adds to the first: Alpha is still selected from
    // above, Beta joins it, and the count is 2.
    f.list->SetMultiSelect(true);
    f.list->Items()[1]->SetSelected(true);
    EXPECT_EQ(f.list->SelCount(), 2);
    // Only the first event is pinned down, the click on Gamma. The order of the later ones is left
    // open.
    EXPECT_EQ(events.front(), (std::pair<std::string, bool>{"Gamma", true}));
}

TEST(ListView, CaptionEditingCanBeRefusedAndChanged)
{
    ListFixture f;
    TListItem* item = f.list->Items()[0];
    // The handler decides per item. For Alpha it sets allow to false, so EditCaption must report
    // failure and leave no editor behind.
    f.list->OnEditing = [](TObject*, TListItem* it, bool& allow) { allow = it->Caption() != "Alpha"; };
    EXPECT_FALSE(item->EditCaption());
    EXPECT_EQ(f.list->Editor(), nullptr);
    f.list->OnEditing = nullptr;
    // The text comes by reference, so what the handler leaves in it becomes the caption: "Omega"
    // typed, "Omega!" stored.
    f.list->OnEdited = [](TObject*, TListItem*, std::string& text) { text += "!"; };
    ASSERT_TRUE(item->EditCaption());
    ASSERT_NE(f.list->Editor(), nullptr);
    EXPECT_EQ(f.list->Editor()->text(), "Alpha");
    f.list->Editor()->setText("Omega");
    f.list->EndEdit(true);
    EXPECT_EQ(item->Caption(), "Omega!");
    // The second edit is cancelled. Neither "Lost" nor a second "!" may reach the caption.
    ASSERT_TRUE(item->EditCaption());
    f.list->Editor()->setText("Lost");
    f.list->EndEdit(false);
    EXPECT_EQ(item->Caption(), "Omega!");
    // Read-only refuses the edit by itself; no OnEditing handler is set any more at this point.
    f.list->SetReadOnly(true);
    EXPECT_FALSE(item->EditCaption());
}

// Return ends the edit and is the editor's alone: the list's key handler (which starts
// the item in the disc window) never hears it.
TEST(ListView, TheReturnThatEndsAnEditIsNotTheListsKey)
{
    ListFixture f;
    int returns = 0;
    // Adds 1 for a Return and 0 for another key, so the count stays 0 only if no Return got
    // through to the list.
    f.list->OnKeyDown = [&](TObject*, Word& key, TShiftState) { returns += key == VK_RETURN; };
    TListItem* item = f.list->Items()[0];
    ASSERT_TRUE(item->EditCaption());
    f.list->Editor()->setText("Omega");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers at once and straight to the editor, so the form needs neither showing nor
    // focus, and the result can be checked on the next line.
    QApplication::sendEvent(f.list->Editor(), &press);
    EXPECT_EQ(f.list->Editor(), nullptr);
    EXPECT_EQ(item->Caption(), "Omega");
    EXPECT_EQ(returns, 0);
}

// One image index serves two image lists: report style draws image 0 of the small list (blue, 16
// by 16), icon style image 0 of the large one (red, 32 by 32). The colour tells which list was
// used.
TEST(ListView, ImagesFollowTheViewStyle)
{
    ListFixture f;
    TImageList large(&f.form, 32, 32);
    TImageList small(&f.form, 16, 16);
    QPixmap red(32, 32);
    red.fill(Qt::red);
    QPixmap blue(16, 16);
    blue.fill(Qt::blue);
    large.Add(QIcon(red));
    small.Add(QIcon(blue));
    f.list->SetLargeImages(&large);
    f.list->SetSmallImages(&small);
    f.list->Items()[0]->SetImageIndex(0);
    // Asks for the current view at each call, so the same lambda works before and after the style
    // changes. Pixel (4, 4), tested below, lies inside both image sizes.
    auto icon = [&] { return f.list->CurrentView()->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>(); };
    EXPECT_EQ(icon().pixmap(16, 16).toImage().pixelColor(4, 4), QColor(Qt::blue));
    f.list->SetViewStyle(vsIcon);
    EXPECT_EQ(icon().pixmap(32, 32).toImage().pixelColor(4, 4), QColor(Qt::red));
}

// The keys go to the list a form focuses, in each view style and after the form was
// busy (disabled while a command ran, as the disc window is at each click on a drive).
TEST(ListView, AFocusedListTakesTheArrowKeysAlsoAfterItsFormWasBusy)
{
    // A fresh fixture for each style, so that focus and selection left by the report pass cannot
    // help the list pass.
    for (const TViewStyle style : {vsReport, vsList}) {
        SCOPED_TRACE(style == vsReport ? "report" : "list");
        ListFixture f;
        f.list->SetViewStyle(style);
        f.form.Show();
        f.form.SetActiveControl(f.list);
        f.t.Pump();
        // Focus depends on the window being active. Stopping here gives a clearer failure than a
        // key that went nowhere.
        ASSERT_TRUE(f.form.isActiveWindow());
        // The key goes to whatever widget has the focus, not to the list directly, since the focus
        // is what is tested. Without a focused widget nothing is sent, and the selection check
        // after it fails.
        auto down = [&] {
            QWidget* focused = QApplication::focusWidget();
            if (!focused) return;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(focused, &press);
        };
        f.list->ClickItem(f.list->Items()[0]);
        down();
        EXPECT_EQ(f.list->Selected(), f.list->Items()[1]);
        // Events are handled between disabling and enabling, so the form really passes through the
        // disabled state before it comes back.
        f.form.SetEnabled(false);
        f.t.Pump();
        f.form.SetEnabled(true);
        f.t.Pump();
        // The click chose row 0 and the first key row 1, so this key must reach row 2 with no new
        // click or focus call in between.
        down();
        EXPECT_EQ(f.list->Selected(), f.list->Items()[2]);
        EXPECT_EQ(f.form.ActiveControl(), f.list);
    }
}

} // namespace

// A press on an item reaches OnMouseDown after the list took it; a drop from another
// list needs that list's automatic drag mode, then OnDragOver decides and OnDragDrop
// sees the item under the drop.
TEST(ListView, MousePressesAndDropsReachTheHandlers)
{
    ListFixture f;
    TListView* other = new TListView(&f.form, "ListViewDrives");
    other->Items().Add()->SetCaption("Drive");
    f.form.resize(400, 300);
    f.form.Show();
    std::vector<std::string> seen;
    // The handler looks at the selection while it runs: "press Beta" is recorded only if the list
    // had already selected the item under the mouse, plain "press" if not.
    f.list->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
        TListItem* item = f.list->GetItemAt(x, y);
        seen.push_back(item && item->Selected() ? "press " + item->Caption() : "press");
    };
    auto* view = f.list->CurrentView();
    // The rectangle is in viewport coordinates, which is why the press is sent to the viewport and
    // not to the view. Row 1 is Beta.
    const QPoint at = view->visualRect(view->model()->index(1, 0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &press);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "press Beta");

    // The OnDragOver handler reads this by reference, so flipping it later changes the answer
    // without a new handler.
    bool accept = false;
    f.list->OnDragOver = [&](TObject*, TObject* source, int, int, bool& ok) {
        seen.push_back(source == other ? "over from drives" : "over");
        ok = accept;
    };
    f.list->OnDragDrop = [&](TObject*, TObject*, int, int) {
        seen.push_back("dropped on " + (f.list->DropTarget() ? f.list->DropTarget()->Caption() : std::string("nothing")));
    };
    // Manual mode fails before OnDragOver is asked. That is why the expected list below holds two
    // "over from drives" for three drops.
    EXPECT_FALSE(f.list->DropFrom(other, f.list->Items()[2]));   // manual drag mode
    other->SetDragMode(dmAutomatic);
    EXPECT_FALSE(f.list->DropFrom(other, f.list->Items()[2]));   // refused over the list
    accept = true;
    EXPECT_TRUE(f.list->DropFrom(other, f.list->Items()[2]));
    // The target item is there for the handler, which saw Gamma, and is cleared once the drop is
    // over.
    EXPECT_EQ(f.list->DropTarget(), nullptr);
    const std::vector<std::string> expected = {"press Beta", "over from drives", "over from drives", "dropped on Gamma"};
    EXPECT_EQ(seen, expected);

    // A folder tree's drag reaches the list the same way, once it drags automatically.
    TTreeView* tree = new TTreeView(&f.form, "DirectoryListBox");
    tree->Items().AddChild(nullptr, "C:\\");
    seen.clear();
    f.list->OnDragOver = [&](TObject*, TObject* source, int, int, bool& ok) {
        seen.push_back(source == tree ? "over from folders" : "over");
        ok = true;
    };
    // With no item under the drop the target is null, and the OnDragDrop handler set above, still
    // in place, records "dropped on nothing". This first try, in manual mode, records nothing.
    EXPECT_FALSE(f.list->DropFrom(tree, nullptr));
    tree->SetDragMode(dmAutomatic);
    EXPECT_TRUE(f.list->DropFrom(tree, nullptr));
    EXPECT_EQ(seen, (std::vector<std::string>{"over from folders", "dropped on nothing"}));
}

namespace {

// One row of the table at the end. The name becomes part of the test's name, so it must be unique
// and use only letters, digits and underscores.
struct DragCase {
    const char* name;
    bool tree;          // the folder tree, else the list
    TDragMode mode;
    bool far;           // the pressed mouse moves beyond the start distance, else half of it
    bool starts;
};

class DragStart : public ::testing::TestWithParam<DragCase> {};

TEST_P(DragStart, APressedMouseMovedBeyondTheStartDistanceStartsADrag)
{
    const DragCase& c = GetParam();
    ListFixture f;
    TTreeView* tree = new TTreeView(&f.form, "DirectoryListBox");
    tree->Items().AddChild(nullptr, "C:\\");
    tree->Items().AddChild(nullptr, "D:\\");
    f.form.resize(400, 300);
    f.form.Show();
    // The tree is cast to the base by hand because the two branches of ?: are different classes;
    // the list then converts to the same base.
    TDragEvents* events = c.tree ? static_cast<TDragEvents*>(tree) : f.list;
    TObject* control = c.tree ? static_cast<TObject*>(tree) : f.list;
    std::vector<std::string> seen;
    events->OnStartDrag = [&](TObject* sender) { seen.push_back(sender == control ? "start" : "start from another"); };
    events->OnEndDrag = [&](TObject* sender, TObject*, int, int) {
        seen.push_back(sender == control ? "end" : "end from another");
    };
    QAbstractItemView* view = tree;
    QPoint at;
    if (c.tree) {
        tree->SetDragMode(c.mode);
        // Both controls are pressed on their second row, "D:\" here and Beta in the list.
        at = tree->visualItemRect(tree->topLevelItem(1)).center();
    } else {
        f.list->SetDragMode(c.mode);
        view = f.list->CurrentView();
        at = view->visualRect(view->model()->index(1, 0)).center();
    }
    // With a start distance of 10 pixels, for example, the far move is 22 and the near one 5,
    // clearly on either side of the limit.
    const int distance = QApplication::startDragDistance();
    // Presses, moves and releases in one call, so by its return a drag that started must have
    // reported its end as well.
    PressAndMove(view, at, c.far ? 2 * distance + 2 : distance / 2);
    const std::vector<std::string> expected =
        c.starts ? std::vector<std::string>{"start", "end"} : std::vector<std::string>{};
    EXPECT_EQ(seen, expected);
}

// Each control gets three cases: automatic and far, the only one that starts a drag, then
// automatic but near, and manual but far. Each of the last two lacks just one condition.
INSTANTIATE_TEST_SUITE_P(Controls, DragStart,
                         ::testing::Values(DragCase{"ListAutomatic", false, dmAutomatic, true, true},
                                           DragCase{"ListWithinTheDistance", false, dmAutomatic, false, false},
                                           DragCase{"ListManual", false, dmManual, true, false},
                                           DragCase{"TreeAutomatic", true, dmAutomatic, true, true},
                                           DragCase{"TreeWithinTheDistance", true, dmAutomatic, false, false},
                                           DragCase{"TreeManual", true, dmManual, true, false}),
                         [](const ::testing::TestParamInfo<DragCase>& p) { return std::string(p.param.name); });

} // namespace
