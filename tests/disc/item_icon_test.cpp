// The icon descriptions of data and audio items: the shell's icon of the source,
// described on any thread and copied with the item.
#include "disc/aitem.h"
#include "disc/ditem.h"
#include "item_files.h"
#include "test_paths.h"

#include <thread>

namespace {

using disc_test::Win;

using ItemIcon_ = disc_test::ItemFiles;

} // namespace

TEST_F(ItemIcon_, DataItemDescribesTheShellIconOfItsSourceAndCopiesIt)
{
    DITEM item;
    item.SetPath(Win(file).c_str());
    EXPECT_EQ(item.Icon.ShellPath, Win(file));
    // The description names the source by its shell path, so the icon file and resource number
    // stay unset.
    EXPECT_TRUE(item.Icon.File.empty());
    EXPECT_EQ(item.Icon.Resource, 0);
    // The copy is made before the reset and must keep its own description after it.
    DITEM copy(item);
    EXPECT_EQ(copy.Icon.ShellPath, Win(file));
    item.Reset();
    EXPECT_TRUE(item.Icon.IsEmpty());
    EXPECT_EQ(copy.Icon.ShellPath, Win(file));
}

TEST_F(ItemIcon_, DescribedOnAnyThread)
{
    DITEM item;
    // The join comes before the checks, so the item is not read while the other thread still
    // writes it.
    std::thread([&] { item.SetPath(Win(file).c_str()); }).join();
    EXPECT_STREQ(item.SourcePath, Win(file).c_str());
    EXPECT_EQ(item.Icon.ShellPath, Win(file));
}

TEST_F(ItemIcon_, AudioItemOfAWaveFileDescribesItsIcon)
{
    const std::string path = WaveFile();
    AITEM item;
    item.SetFromFile(Win(path).c_str());
    // Stops here if the wave file was not recognised, since the icon checks below would then mean
    // little.
    ASSERT_EQ(item.Kind, AITEM_WAVE_FILE);
    EXPECT_EQ(item.Icon.ShellPath, Win(path));
    AITEM copy(item);
    EXPECT_EQ(copy.Icon.ShellPath, Win(path));
    AITEM none;
    EXPECT_TRUE(none.Icon.IsEmpty());
}
