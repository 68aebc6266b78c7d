// The shell icons of data and audio items: made on the GUI thread, copied with the item.
#include "disc/aitem.h"
#include "disc/ditem.h"
#include "support/test_roots.h"
#include "test_paths.h"
#include "vcl/support/form_test.h"

#include <QIcon>

#include <thread>

namespace {

using disc_test::Win;

class ItemIcon_ : public ::testing::Test {
protected:
    halverd::test::TestRoots roots;
    std::string file = roots.scratch() + "/notes.txt";
    void SetUp() override
    {
        halverd::test::TestApplication();
        ASSERT_TRUE(halverd::test::WriteFile(file, "text"));
    }
};

} // namespace

TEST_F(ItemIcon_, DataItemTakesTheShellIconAndCopiesIt)
{
    DITEM item;
    item.SetPath(Win(file).c_str());
    ASSERT_NE(item.Icon, nullptr);
    EXPECT_FALSE(item.Icon->isNull());
    DITEM copy(item);
    ASSERT_NE(copy.Icon, nullptr);
    EXPECT_NE(copy.Icon.get(), item.Icon.get());   // its own icon
    item.Reset();
    EXPECT_EQ(item.Icon, nullptr);
    EXPECT_FALSE(copy.Icon->isNull());
}

TEST_F(ItemIcon_, NoIconOffTheGuiThread)
{
    DITEM item;
    std::thread([&] { item.SetPath(Win(file).c_str()); }).join();
    EXPECT_STREQ(item.SourcePath, Win(file).c_str());
    EXPECT_EQ(item.Icon, nullptr);
}

TEST_F(ItemIcon_, AudioItemOfAWaveFileTakesItsIcon)
{
    std::string wave(44, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) wave[at + i] = char(v >> (8 * i)); };
    auto put16 = [&](std::size_t at, std::uint32_t v) { for (int i = 0; i < 2; ++i) wave[at + i] = char(v >> (8 * i)); };
    wave.replace(0, 4, "RIFF");
    wave.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, 44100);
    put32(28, 176400);
    put16(32, 4);
    put16(34, 16);
    wave.replace(36, 4, "data");
    put32(40, 2352);
    wave += std::string(2352, '\0');
    put32(4, std::uint32_t(wave.size() - 8));
    const std::string path = roots.scratch() + "/song.wav";
    ASSERT_TRUE(halverd::test::WriteFile(path, wave));
    AITEM item;
    item.SetFromFile(Win(path).c_str());
    ASSERT_EQ(item.Kind, AITEM_WAVE_FILE);
    ASSERT_NE(item.Icon, nullptr);
    AITEM copy(item);
    ASSERT_NE(copy.Icon, nullptr);
    EXPECT_NE(copy.Icon.get(), item.Icon.get());
}
