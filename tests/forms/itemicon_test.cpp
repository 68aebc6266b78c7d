// The images of icon descriptions: made on the GUI thread only, each its own icon.
#include "forms/itemicon.h"
#include "disc/aitem.h"
#include "disc/ditem.h"
#include "disc/item_files.h"
#include "disc/test_paths.h"
#include "vcl/support/form_test.h"

#include <QIcon>
#include <QImage>

#include <thread>

namespace {

using disc_test::Win;

// The Qt application is made before the item files, since icons and pixmaps need one to exist.
class ItemIcon_ : public disc_test::ItemFiles {
protected:
    void SetUp() override
    {
        halverd::test::TestApplication();
        ItemFiles::SetUp();
    }
};

} // namespace

TEST_F(ItemIcon_, DataItemTakesTheShellIconAndCopiesIt)
{
    DITEM item;
    item.SetPath(Win(file).c_str());
    auto icon = IconImage(item.Icon);
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->isNull());
    DITEM copy(item);
    auto copied = IconImage(copy.Icon);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied.get(), icon.get());   // its own icon
    // Resetting the source drops its icon, while the image taken from the copy stays usable: the
    // two share no lifetime.
    item.Reset();
    EXPECT_EQ(IconImage(item.Icon), nullptr);
    EXPECT_FALSE(copied->isNull());
}

TEST_F(ItemIcon_, NoIconOffTheGuiThread)
{
    DITEM item;
    item.SetPath(Win(file).c_str());
    std::unique_ptr<QIcon> icon;
    // The join comes before icon is read, so the two threads never touch it at once.
    std::thread([&] { icon = IconImage(item.Icon); }).join();
    // The path is still set, so the null icon comes from the calling thread and not from an item
    // without a file.
    EXPECT_STREQ(item.SourcePath, Win(file).c_str());
    EXPECT_EQ(icon, nullptr);
}

TEST_F(ItemIcon_, AudioItemOfAWaveFileTakesItsIcon)
{
    const std::string path = WaveFile();
    AITEM item;
    item.SetFromFile(Win(path).c_str());
    // Asserted first, because an item of another kind would make the icon checks below
    // meaningless.
    ASSERT_EQ(item.Kind, AITEM_WAVE_FILE);
    auto icon = IconImage(item.Icon);
    ASSERT_NE(icon, nullptr);
    AITEM copy(item);
    auto copied = IconImage(copy.Icon);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied.get(), icon.get());
}

// A virtual disc's icon: its own icon file's picture, else a built-in icon.
TEST_F(ItemIcon_, DiscIconsFromTheirFileOrTheBuiltInPictures)
{
    const std::string picture = roots.scratch() + "/DISCINFO.ICO";
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(picture), "ICO"));
    DiscIcon own;
    own.File = picture;
    auto icon = IconImage(own);
    ASSERT_NE(icon, nullptr);
    // The centre pixel of the 32 x 32 picture shows that the icon came from the file and is not a
    // built-in one.
    EXPECT_EQ(icon->pixmap(32, 32).toImage().pixelColor(16, 16), QColor(Qt::red));

    for (int resource : {75, 76}) {
        DiscIcon builtIn;
        builtIn.Resource = resource;
        auto image = IconImage(builtIn);
        ASSERT_NE(image, nullptr) << resource;
        EXPECT_FALSE(image->isNull()) << resource;
    }
    // A resource number without a picture and a description with neither file nor resource both
    // give null, not an empty icon, so callers have to test the pointer.
    DiscIcon unknown;
    unknown.Resource = 9999;
    EXPECT_EQ(IconImage(unknown), nullptr);
    EXPECT_EQ(IconImage(DiscIcon()), nullptr);
}
