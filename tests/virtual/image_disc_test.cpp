// A disc made from an image of 2048-byte blocks: the header file is the one-track
// header and the image after it, and every image that cannot make such a disc is
// refused with the file it concerns.
#include <gtest/gtest.h>

#include "disc_fixture.h"

#include <sys/stat.h>

using namespace disctest;
using halverd::test::ReadFile;
using halverd::test::TempDir;
using halverd::test::WriteFile;

namespace {

std::string Pattern(std::size_t size)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(i * 7 + i / 2048);
    return s;
}

TEST(ImageDisc, HeaderFileIsTheHeaderAndTheImage)
{
    TempDir dir;
    const std::string image = Pattern(5 * 2048);
    ASSERT_TRUE(WriteFile(dir / "disc.iso", image));
    // A header file there is replaced whole, longer as it was.
    ASSERT_TRUE(WriteFile(dir / "made/Image Disc/DISCINFO.QMR", std::string(40000, 'x')));
    DiscError error;
    ASSERT_TRUE(MakeImageDisc(dir / "made/Image Disc/", dir / "disc.iso", error)) << error.File;
    EXPECT_EQ(ReadFile(dir / "made/Image Disc/DISCINFO.QMR"),
              AsString(ImageDiscHeader("Image Disc", 5).Bytes()) + image);

    // Missing parents are made too; the disc reads back as the image.
    ASSERT_TRUE(MakeImageDisc(dir / "new/parents/Named", dir / "disc.iso", error)) << error.File;
    DiscInfo info;
    ASSERT_TRUE(ReadDiscInfo(dir / "new/parents/Named", info, error)) << error.File;
    EXPECT_EQ(info.Header.DiscName(), "Named");
    EXPECT_EQ(info.Header.TrackCount, 1);
    EXPECT_EQ(info.Header.Tracks[0].Count, 5);
    EXPECT_EQ(info.Header.Status, DISC_CLOSED | DISC_AT_ONCE);
    EXPECT_TRUE(IsHalverdFolder(dir / "new/parents/Named"));
}

TEST(ImageDisc, ImagesThatMakeNoDiscAreRefused)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "empty.iso", ""));
    ASSERT_TRUE(WriteFile(dir / "odd.iso", Pattern(2048 + 100)));
    ASSERT_TRUE(WriteFile(dir / "good.iso", Pattern(2048)));
    ASSERT_TRUE(WriteFile(dir / "file", "a file, not a folder"));
    ASSERT_TRUE(WriteFile(dir / "closed/sub/keep", "k"));
    struct Case {
        const char* what;
        std::string folder;
        std::string image;
        std::uint32_t code;
        std::string file;
    } cases[] = {
        {"missing image", dir / "A", dir / "none.iso", VDERR_UNREACHABLE, dir / "none.iso"},
        {"a folder as image", dir / "A", dir.path(), VDERR_UNREACHABLE, dir.path()},
        {"empty image", dir / "A", dir / "empty.iso", VDERR_NOT_A_DISC, dir / "empty.iso"},
        {"part of a block", dir / "A", dir / "odd.iso", VDERR_NOT_A_DISC, dir / "odd.iso"},
        {"folder below a file", dir / "file/A", dir / "good.iso", VDERR_ACCESS_DENIED, dir / "file/A"},
        {"header file is a folder", dir / "closed", dir / "good.iso", VDERR_HEADER_WRITE,
         dir / "closed/DISCINFO.QMR"},
    };
    ASSERT_EQ(::mkdir((dir / "closed/DISCINFO.QMR").c_str(), 0700), 0);
    for (const Case& c : cases) {
        DiscError error;
        EXPECT_FALSE(MakeImageDisc(c.folder, c.image, error)) << c.what;
        EXPECT_EQ(error.Code, c.code) << c.what;
        EXPECT_EQ(error.File, c.file) << c.what;
    }
    struct stat st {};
    EXPECT_NE(::stat((dir / "A").c_str(), &st), 0) << "a refused image makes no folder";
}

} // namespace
