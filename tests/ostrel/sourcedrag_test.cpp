// A drag from the folder list or the source track list holds the main window's
// maintenance timer while it lasts, so that no look at the recorder's disc runs under
// the user's drag.
#include "ostrel/unitaudio.h"
#include "writer_fixture.h"

#include <QAbstractItemView>
#include <QApplication>

namespace {

using halverd::test::PressAndMove;
using halverd::test::WriterTest;

class SourceDrag : public WriterTest {
protected:
    // Drags the row at the point of the view of the control; the hold count before,
    // when the drag has ended (before the window's own end handler), and after.
    void ExpectHeldDuringTheDrag(TDragEvents& control, QAbstractItemView* view, QPoint at)
    {
        int seen = -1;
        const TEndDragEvent allow = control.OnEndDrag;
        ASSERT_TRUE(allow);
        control.OnEndDrag = [&seen, allow](TObject* sender, TObject* target, int x, int y) {
            seen = MainteHoldCount;
            allow(sender, target, x, y);
        };
        const int before = MainteHoldCount;
        PressAndMove(view, at, 3 * QApplication::startDragDistance());
        control.OnEndDrag = allow;
        EXPECT_EQ(seen, before + 1) << "held while the drag ran";
        EXPECT_EQ(MainteHoldCount, before) << "allowed again at its end";
        EXPECT_EQ(main_->TimerMainte->Enabled(), before == 0);
    }
};

TEST_F(SourceDrag, AFolderDraggedFromTheFolderListHoldsTheMaintenanceTimer)
{
    main_->resize(900, 700);
    main_->Show();
    main_->EnableMainte(true);
    TTreeView* folders = main_->DirectoryListBox;
    ASSERT_GT(folders->topLevelItemCount(), 0);
    ExpectHeldDuringTheDrag(*folders, folders, folders->visualItemRect(folders->topLevelItem(0)).center());
}

TEST_F(SourceDrag, ATrackDraggedFromTheSourceTrackListHoldsTheMaintenanceTimer)
{
    main_->SetProjectKind(KIND_AUDIO);
    main_->resize(900, 700);
    main_->Show();
    main_->EnableMainte(true);
    TListView* tracks = main_->ListViewSrcTracks;
    for (const char* caption : {"Track 1", "Track 2"})
        tracks->Items().Add()->SetCaption(caption);
    QAbstractItemView* view = tracks->CurrentView();
    ExpectHeldDuringTheDrag(*tracks, view, view->visualRect(view->model()->index(1, 0)).center());
}

} // namespace
