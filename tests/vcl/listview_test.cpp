// TListView: items, sub-items, columns, selection across view styles, caption editing.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "vcl/support/form_test.h"

using halverd::test::FormTest;

namespace {

struct ListFixture {
    FormTest t;
    TForm form;
    TListView* list = new TListView(&form, "ListViewDiscs");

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
    auto* view = f.list->CurrentView();
    EXPECT_EQ(view->model()->index(1, 1).data().toString(), "Beta size");
    f.list->Items()[1]->SubItems().Put(0, "2 MB");
    EXPECT_EQ(view->model()->index(1, 1).data().toString(), "2 MB");
    f.list->Items().Delete(0);
    EXPECT_EQ(f.list->Items()[0]->Caption(), "Beta");
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), "Beta");
    EXPECT_EQ(f.list->Items()[0]->Index(), 0);
}

TEST(ListView, SelectionSurvivesViewStyleChanges)
{
    ListFixture f;
    std::vector<std::pair<std::string, bool>> events;
    f.list->OnSelectItem = [&](TObject*, TListItem* item, bool on) { events.push_back({item->Caption(), on}); };
    f.list->ClickItem(f.list->Items()[2]);
    EXPECT_EQ(f.list->Selected(), f.list->Items()[2]);
    EXPECT_EQ(f.list->ItemFocused(), f.list->Items()[2]);
    f.list->SetViewStyle(vsIcon);
    EXPECT_EQ(f.list->Selected(), f.list->Items()[2]);
    f.list->Items()[0]->SetSelected(true);   // single selection: the other goes
    EXPECT_EQ(f.list->SelCount(), 1);
    EXPECT_FALSE(f.list->Items()[2]->Selected());
    f.list->SetMultiSelect(true);
    f.list->Items()[1]->SetSelected(true);
    EXPECT_EQ(f.list->SelCount(), 2);
    EXPECT_EQ(events.front(), (std::pair<std::string, bool>{"Gamma", true}));
}

TEST(ListView, CaptionEditingCanBeRefusedAndChanged)
{
    ListFixture f;
    TListItem* item = f.list->Items()[0];
    f.list->OnEditing = [](TObject*, TListItem* it, bool& allow) { allow = it->Caption() != "Alpha"; };
    EXPECT_FALSE(item->EditCaption());
    EXPECT_EQ(f.list->Editor(), nullptr);
    f.list->OnEditing = nullptr;
    f.list->OnEdited = [](TObject*, TListItem*, std::string& text) { text += "!"; };
    ASSERT_TRUE(item->EditCaption());
    ASSERT_NE(f.list->Editor(), nullptr);
    EXPECT_EQ(f.list->Editor()->text(), "Alpha");
    f.list->Editor()->setText("Omega");
    f.list->EndEdit(true);
    EXPECT_EQ(item->Caption(), "Omega!");
    ASSERT_TRUE(item->EditCaption());
    f.list->Editor()->setText("Lost");
    f.list->EndEdit(false);
    EXPECT_EQ(item->Caption(), "Omega!");
    f.list->SetReadOnly(true);
    EXPECT_FALSE(item->EditCaption());
}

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
    auto icon = [&] { return f.list->CurrentView()->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>(); };
    EXPECT_EQ(icon().pixmap(16, 16).toImage().pixelColor(4, 4), QColor(Qt::blue));
    f.list->SetViewStyle(vsIcon);
    EXPECT_EQ(icon().pixmap(32, 32).toImage().pixelColor(4, 4), QColor(Qt::red));
}

} // namespace
