// The notification window's shape, cut from its background picture, and dragging it
// with the mouse.
#include "main_window_fixture.h"

#include "pellix/popupwindow.h"
#include "pellix/windowregion.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

using namespace pellixtest;

namespace {

// The mouse as the desktop sends it to a widget, at a point of the screen.
void Mouse(QWidget* widget, QEvent::Type type, QPoint screen)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(widget->mapFromGlobal(screen)), QPointF(screen), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A press at from, moves in steps to to, a release there.
void Drag(QWidget* widget, QPoint from, QPoint to)
{
    Mouse(widget, QEvent::MouseButtonPress, from);
    const QPoint step = (to - from) / 4;
    for (int i = 1; i < 4; ++i)
        Mouse(widget, QEvent::MouseMove, from + step * i);
    Mouse(widget, QEvent::MouseMove, to);
    Mouse(widget, QEvent::MouseButtonRelease, to);
}

TEST(WindowRegion, RunsOfPixelsUnlikeTheTopLeftOneMakeTheShapeAndItsHoles)
{
    // Pictures need the application, which a test run alone has not made yet.
    halverd::test::TestApplication();
    // 12 x 5 on white: a black bar in rows 1 to 3 from x 2 to 9, with a white hole at
    // 5,2 (the top-left colour inside makes a hole) and a red pixel at 0,4.
    QImage image(12, 5, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 1; y <= 3; ++y)
        for (int x = 2; x <= 9; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    image.setPixel(5, 2, qRgb(255, 255, 255));
    image.setPixel(0, 4, qRgb(255, 0, 0));
    vcl::TRegion region;
    ASSERT_TRUE(pellix::MakeWindowRegion(QPixmap::fromImage(image), region));
    // Row 1: one run; row 2: two runs around the hole; row 3: one; row 4: one.
    EXPECT_EQ(region.RectCount(), 5);
    const struct {
        int x, y;
        bool inside;
    } points[] = {
        {0, 0, false}, {2, 1, true}, {9, 1, true}, {10, 1, false}, {1, 2, false},
        {4, 2, true},  {5, 2, false}, {6, 2, true}, {9, 3, true},  {0, 4, true},
        {1, 4, false}, {11, 4, false},
    };
    for (const auto& p : points)
        EXPECT_EQ(region.Contains(p.x, p.y), p.inside) << p.x << "," << p.y;

    vcl::TRegion none;
    EXPECT_FALSE(pellix::MakeWindowRegion(QPixmap(), none));
    EXPECT_EQ(none.RectCount(), 0);
}

TEST_F(MainWindow, TheNotificationWindowHasItsPicturesShapeAndIsDraggedByIt)
{
    TFormMain& f = Open();
    TFormPopupWindow& w = *f.PopupWindow();
    const QPixmap picture = w.Image->pixmap();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(w.width(), picture.width() + 8);
    EXPECT_EQ(w.height(), picture.height() + 8);

    // The window shows exactly the picture's pixels that differ from its top-left one.
    const QImage pixels = picture.toImage();
    const QRgb outside = pixels.pixel(0, 0) & 0xFFFFFF;
    const QRegion mask = w.mask();
    ASSERT_FALSE(mask.isEmpty());
    int shown = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            const bool inside = (pixels.pixel(x, y) & 0xFFFFFF) != outside;
            shown += inside;
            ASSERT_EQ(mask.contains(QPoint(x, y)), inside) << x << "," << y;
        }
    EXPECT_GT(shown, pixels.width() * pixels.height() / 2);
    // Nothing beside the picture is shown.
    EXPECT_FALSE(mask.contains(QPoint(picture.width() + 2, 10)));
    EXPECT_FALSE(mask.contains(QPoint(10, picture.height() + 2)));
    EXPECT_TRUE(t_.Grab(&w, halverd::test::BinaryDir() + "/grabs/pellix-popup.png"));

    // The first tick places it in the corner; a drag on the picture moves it by the
    // mouse's way, and a drag begun on the notice text too.
    t_.Advance(1000);
    w.Show();
    t_.Pump();
    const QPoint corner = w.pos();
    const QPoint grip = w.Image->mapToGlobal(QPoint(60, 200));
    Drag(w.Image, grip, grip + QPoint(-300, -150));
    EXPECT_EQ(w.pos(), corner + QPoint(-300, -150));
    w.AddNotice("moved");
    t_.Advance(1000);
    ASSERT_TRUE(w.LabelComment->isVisible());
    const QPoint text = w.LabelComment->mapToGlobal(QPoint(5, 5));
    Drag(w.LabelComment, text, text + QPoint(40, 25));
    EXPECT_EQ(w.pos(), corner + QPoint(-260, -125));
    // Once the button is up, the mouse moves alone.
    Mouse(w.Image, QEvent::MouseMove, text + QPoint(200, 200));
    EXPECT_EQ(w.pos(), corner + QPoint(-260, -125));
}

} // namespace
