/*
 * Exercises RVFile and RVTempFile on real files under the fixture's C:\t folder. Put and Get
 * prepare and read back contents apart from the object under test, and HostExists looks at the
 * host's side. One RVFile is often opened several times in a row, because mode, share mode, flags
 * and last error belong to the object and some of them outlive a Close. The tests pin down which
 * settings a new Open replaces, which it keeps, and what calls return at the end of a file or on a
 * closed one.
 */
#include "rvl/rvfile.h"

#include "rvfs_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rvfstest::Get;
using rvfstest::HostExists;
using rvfstest::MakeDir;
using rvfstest::Put;
using FileTest = rvfstest::Fixture;

TEST_F(FileTest, AppendCreatesAMissingFileAndWritesAtItsEnd)
{
    RVFile f;
    ASSERT_TRUE(f.Open("C:\\t\\log.txt", "ab"));
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_TRUE(f.Write("one", 3));
    f.Close();
    // The other spelling must reach the same file, and its position starts at 3, behind "one". The
    // second Close further down returns false because nothing is open any more.
    ASSERT_TRUE(f.Open("C:\\T\\LOG.TXT", "ab"));
    EXPECT_EQ(f.Tell(), 3);
    EXPECT_EQ(f.ReadPosition(), 3u);
    EXPECT_TRUE(f.Write("two", 3));
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.Close());
    EXPECT_EQ(Get("C:\\t\\log.txt"), "onetwo");
}

TEST_F(FileTest, ModesOpenCreateAndTruncateAsTheLettersSay)
{
    Put("C:\\t\\data", "0123456789");
    RVFile f;
    ASSERT_TRUE(f.Open("C:\\t\\data", "r+b"));
    // Replaces bytes 2 and 3 in place; "r+b" neither truncates nor creates, as the absent file
    // below shows.
    EXPECT_TRUE(f.WriteAt(2, "ab", 2));
    f.Close();
    EXPECT_EQ(Get("C:\\t\\data"), "01ab456789");
    EXPECT_FALSE(f.Open("C:\\t\\absent", "r+b"));
    EXPECT_EQ(f.LastError(), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(HostExists("C:\\t\\absent"));
    // A missing folder is told apart from a missing file by its error code.
    EXPECT_FALSE(f.Open("C:\\t\\nofolder\\x", "rb"));
    EXPECT_EQ(f.LastError(), platform::ERROR_PATH_NOT_FOUND);
    // "sw" shares; it does not add write access and so does not truncate.
    ASSERT_TRUE(f.Open("C:\\t\\data", "asw"));
    EXPECT_EQ(f.ShareMode(), DWORD(platform::FILE_SHARE_WRITE));
    f.Close();
    EXPECT_EQ(Get("C:\\t\\data"), "01ab456789");
    // Opening with "w" is enough to empty the file, with nothing written. The mode text can still
    // be read after Close.
    ASSERT_TRUE(f.Open("C:\\t\\data", "wb"));
    f.Close();
    EXPECT_EQ(Get("C:\\t\\data"), "");
    EXPECT_STREQ(f.ModeText(), "wb");
}

TEST_F(FileTest, EachOpenStartsFromCleanShareModeAndFlags)
{
    Put("C:\\t\\data", std::string(100, 'd'));
    RVFile f;
    // The letter n asks for unbuffered access, sr and sw for shared reading and writing.
    ASSERT_TRUE(f.Open("C:\\t\\data", "rnbsrsw"));
    EXPECT_EQ(f.Flags(), DWORD(platform::FILE_FLAG_NO_BUFFERING));
    EXPECT_EQ(f.ShareMode(), DWORD(platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE));
    // Opened again without a Close between; flags and share mode must drop to zero instead of
    // adding to the earlier ones.
    ASSERT_TRUE(f.Open("C:\\t\\data", "rt"));
    EXPECT_EQ(f.Flags(), 0u);
    EXPECT_EQ(f.ShareMode(), 0u);
    EXPECT_TRUE(f.TextMode());
    // An odd length that direct disk access would not accept, so the read shows that the
    // unbuffered setting is really gone.
    char odd[7];
    EXPECT_EQ(f.Read(odd, 7), 7u);
    // Without a mode the previous open's settings are used again.
    ASSERT_TRUE(f.Open("C:\\t\\data", nullptr));
    EXPECT_STREQ(f.ModeText(), "rt");
    EXPECT_EQ(f.Access(), DWORD(platform::GENERIC_READ));
}

TEST_F(FileTest, UnbufferedReadsGoThroughTheAlignedBlock)
{
    // 70000 is not a multiple of a sector, so the last part of the read is a partial block.
    // Neighbouring bytes differ, which makes a shifted copy show up.
    std::string bytes(70000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    Put("C:\\t\\image", bytes);
    RVFile f("C:\\t\\image", "rnb");
    ASSERT_TRUE(f.IsOpen());
    std::string got(70000, '\0');
    EXPECT_EQ(f.Read(got.data(), 70000), 70000u);
    EXPECT_EQ(got, bytes);
    // Only 10 bytes lie between 69990 and the end at 70000. The position is then at the end, so
    // the next read gives 0.
    EXPECT_EQ(f.ReadAt(69990, got.data(), 100), 10u);
    EXPECT_EQ(got.substr(0, 10), bytes.substr(69990));
    EXPECT_EQ(f.Read(got.data(), 100), 0u);
}

TEST_F(FileTest, ReadLineAndGetChar)
{
    Put("C:\\t\\lines", "abcdefg\nx\r\ny");
    RVFile f("C:\\t\\lines", "rb");
    char line[16];
    // A size of 5 leaves room for four characters and the terminator. The rest of the line, with
    // its newline, comes from the next call.
    ASSERT_TRUE(f.ReadLine(line, 5));
    EXPECT_STREQ(line, "abcd");
    ASSERT_TRUE(f.ReadLine(line, 5));
    EXPECT_STREQ(line, "efg\n");
    ASSERT_TRUE(f.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "x\r\n");
    // A last line without a newline still counts as a line; only the call after it fails.
    ASSERT_TRUE(f.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "y");
    EXPECT_FALSE(f.ReadLine(line, sizeof line));
    EXPECT_EQ(f.GetChar(), -1);

    ASSERT_TRUE(f.Open("C:\\t\\lines", "rt"));
    // Offset 8 is just behind "abcdefg" and its newline. In text mode the carriage return of the
    // second line is dropped, where the binary read above kept it.
    ASSERT_TRUE(f.Seek(8, platform::FILE_BEGIN));
    ASSERT_TRUE(f.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "x\n");
    f.Close();
    EXPECT_FALSE(f.ReadLine(line, sizeof line));
    EXPECT_EQ(f.GetChar(), -1);
}

TEST_F(FileTest, PositionsItemsAndDelete)
{
    // "+" adds write access only; "rw" reads and writes.
    RVFile f("C:\\t\\items", "rwb");
    const int values[3] = {1, 2, 3};
    EXPECT_TRUE(f.WriteItems(values, sizeof(int), 3));
    EXPECT_EQ(f.Tell64(), 12);
    EXPECT_TRUE(f.Rewind());
    EXPECT_EQ(f.ReadPosition(), 0u);
    int back[4] = {};
    // Four items are asked for, but 12 bytes hold three, and the count of items is returned, not
    // bytes. An item size of zero gives 0.
    EXPECT_EQ(f.ReadItems(back, sizeof(int), 4), 3u);
    EXPECT_EQ(back[2], 3);
    EXPECT_EQ(f.ReadItems(back, 0, 4), 0u);
    EXPECT_TRUE(f.Seek(-4, platform::FILE_END));
    EXPECT_EQ(f.Tell(), 8);
    // From position 8 this would land at -92, so the seek is refused.
    EXPECT_FALSE(f.Seek(-100, platform::FILE_CURRENT));
    EXPECT_EQ(f.LastError(), platform::ERROR_NEGATIVE_SEEK);
    EXPECT_TRUE(f.Delete());
    EXPECT_FALSE(HostExists("C:\\t\\items"));
    // Delete has closed the file too. On a closed file Tell reports -1 but Tell64 the largest
    // value, so callers must test for different results.
    EXPECT_EQ(f.Tell(), -1);
    EXPECT_EQ(f.Tell64(), INT64_MAX);
    EXPECT_FALSE(f.Write("x", 1));
    EXPECT_EQ(f.Read(back, 4), 0u);
}

TEST_F(FileTest, BadNamesFailWithTheSystemError)
{
    RVFile f;
    // Over-long: refused, and nothing is written under a shortened name.
    const std::string longName = "C:\\t\\" + std::string(300, 'n');
    EXPECT_FALSE(f.Open(longName.c_str(), "wb"));
    EXPECT_EQ(f.LastError(), platform::ERROR_FILENAME_EXCED_RANGE);
    RVFileNameEnum after("C:\\t", "*.*");
    // Just the two dot entries: the refused name of 305 characters has left no file behind.
    EXPECT_EQ(after.Count(), 2);

    EXPECT_FALSE(f.Open("C:\\t\\a<b>", "wb"));
    EXPECT_EQ(f.LastError(), platform::ERROR_INVALID_NAME);

    Put("C:\\t\\ro", "keep");
    ASSERT_TRUE(RVSetFileAttributes("C:\\t\\ro", platform::FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(f.Open("C:\\t\\ro", "wb"));
    EXPECT_EQ(f.LastError(), platform::ERROR_ACCESS_DENIED);
    // The refusal must come before the truncation that "w" brings, or the contents would be lost.
    EXPECT_EQ(Get("C:\\t\\ro"), "keep");
    EXPECT_FALSE(f.Delete());
    EXPECT_EQ(f.LastError(), platform::ERROR_ACCESS_DENIED);
    ASSERT_TRUE(f.Open("C:\\t\\ro", "rb"));
    EXPECT_EQ(f.LastError(), platform::ERROR_ACCESS_DENIED);   // kept until the next failure
}

TEST_F(FileTest, TempFilesCarryThePrefixAndGoAway)
{
    std::string name;
    {
        // The inner block ends the object's life, and its destructor removes the file; the name is
        // copied out to check that afterwards.
        RVTempFile temp("C:\\t");
        name = temp.Name();
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(name.rfind("C:\\t\\RVL", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".TMP");
        EXPECT_EQ(Get(name), "RVTempFile");
    }
    EXPECT_FALSE(HostExists(name));
    // A folder that does not exist is replaced by the system's temporary folder.
    RVTempFile fallback("C:\\t\\missing");
    std::string temp;
    ASSERT_TRUE(platform::GetTempPath(temp));
    EXPECT_EQ(std::string(fallback.Name()).rfind(temp + "RVL", 0), 0u) << fallback.Name();
    // Both objects are alive here, so their names must differ even where they share a folder.
    RVTempFile none;
    EXPECT_NE(std::string(none.Name()), std::string(fallback.Name()));
}

} // namespace
