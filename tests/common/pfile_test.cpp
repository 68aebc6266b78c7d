// The project file: keys found anywhere with the first letter exact, numbers and dates
// as a user's hand might have left them, scrambled and plain files, and a save that
// fails keeping the earlier file.
#include "common/pfile.h"

#include "common/modes.h"
#include "common/support/common_fixture.h"
#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using halverd::test::CommonTest;
using halverd::test::HostOf;
using halverd::test::ReadFile;
using halverd::test::WriteFile;

class PfileTest : public CommonTest {
protected:
    void SetUp() override
    {
        CommonTest::SetUp();
        // The mode is a global that decides how files are saved, so it is reset before and after
        // each test, even one that leaves early on a failed assertion.
        CipherProjectFileMode = false;
        // Puts a file in the folder the tests save to. AFailedSaveKeepsTheEarlierFile counts it
        // among the two files it expects to find.
        ASSERT_TRUE(WriteFile(HostOf("C:\\Projects\\keep"), ""));
    }
    void TearDown() override
    {
        CipherProjectFileMode = false;
        CommonTest::TearDown();
    }
    // A plain file with the given lines after the head.
    void Plain(const std::string& path, const std::string& body)
    {
        ASSERT_TRUE(WriteFile(HostOf(path), "[CONFIG]\r\n" + body));
    }
};

// Writes the same keys in both modes and reads them back through a second object, so the values
// must come from the file.
TEST_F(PfileTest, SavedKeysReadBackPlainAndScrambled)
{
    for (bool cipher : {false, true}) {
        CipherProjectFileMode = cipher;
        const char* path = "C:\\Projects\\one.QMP";
        {
            PFILE f;
            ASSERT_TRUE(f.Create(path));
            f.Print("ProjectMode=%s", "Data");
            f.Print("VolumeName=%s", "HOLIDAY 2024");
            f.Print("WriteType=%d", 2);
            f.Print("Version=0x%x", 0x105);
            char date[18] = "2024050612300000";
            // Sixteen digits fill indexes 0 to 15, and index 16 holds the zone as a signed byte.
            // The negative value shows whether the sign survives being written and read.
            date[16] = char(-36);
            f.PrintDate("CreateDate", date);
            ASSERT_TRUE(f.Close());
        }
        const std::string bytes = ReadFile(HostOf(path));
        ASSERT_GE(bytes.size(), 10u);
        // A plain file begins with the bracket of [CONFIG]; a scrambled one must not, nor may the
        // volume name be found in it.
        EXPECT_EQ(bytes[0] == '[', !cipher) << "cipher " << cipher;
        EXPECT_EQ(bytes.find("HOLIDAY") != std::string::npos, !cipher);

        // Flipped on purpose: Open has to tell from the file itself whether it is scrambled.
        CipherProjectFileMode = !cipher;   // reading does not depend on the setting
        PFILE r;
        ASSERT_TRUE(r.Open(path));
        char text[64];
        EXPECT_TRUE(r.GetString("VolumeName", text, "", sizeof text));
        EXPECT_STREQ(text, "HOLIDAY 2024");
        EXPECT_EQ(r.GetInt("WriteType", -1), 2);
        EXPECT_EQ(r.GetInt("Version", -1), 0x105);
        char date[18] = {};
        ASSERT_TRUE(r.GetDate("CreateDate", date));
        EXPECT_EQ(std::string(date, 16), "2024050612300000");
        EXPECT_EQ(std::int8_t(date[16]), -36) << "a zone west or east keeps its sign";
    }
}

// Create supplies the [CONFIG] head, and Print adds the line end itself, so callers pass none.
TEST_F(PfileTest, LinesEndWithCarriageReturnAndLineFeed)
{
    PFILE f;
    ASSERT_TRUE(f.Create("C:\\Projects\\crlf.QMP"));
    f.Print("A=%d", 1);
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(ReadFile(HostOf("C:\\Projects\\crlf.QMP")), "[CONFIG]\r\nA=1\r\n");
}

struct KeyCase {
    const char* body;
    const char* key;
    bool found;
    const char* value;
};

class PfileKeys : public PfileTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PfileKeys, FirstLetterExactRestIgnoringCase)
{
    const KeyCase& c = GetParam();
    Plain("C:\\Projects\\k.QMP", c.body);
    PFILE f;
    ASSERT_TRUE(f.Open("C:\\Projects\\k.QMP"));
    // Eight bytes leave room for seven characters and the terminator: 0123456789 is cut to 0123456
    // and still counts as found.
    char value[8];
    EXPECT_EQ(f.GetString(c.key, value, "def", sizeof value), c.found);
    EXPECT_STREQ(value, c.value);
}

// A key must match whole, so neither an X before it nor one after it passes. Of two equal keys the
// first counts. A bare line feed ends a value too, and an empty value is found, which differs from
// getting the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, PfileKeys,
    ::testing::Values(KeyCase{"projectMode=Data\r\n", "ProjectMode", false, "def"},
                      KeyCase{"PROJECTMODE=Data\r\n", "ProjectMode", true, "Data"},
                      KeyCase{"ProjectMode=Audio\r\nProjectMode=Data\r\n", "ProjectMode", true, "Audio"},
                      KeyCase{"XProjectMode=Data\r\n", "ProjectMode", false, "def"},
                      KeyCase{"ProjectModeX=Data\r\n", "ProjectMode", false, "def"},
                      KeyCase{"Name=0123456789\r\n", "Name", true, "0123456"},
                      KeyCase{"Name=lf only\nNext=1\n", "Name", true, "lf only"},
                      KeyCase{"Name=\r\n", "Name", true, ""}));

struct IntCase {
    const char* value;
    int expected;
};

class PfileInts : public PfileTest, public ::testing::WithParamInterface<IntCase> {};

// Anything before the first digit is skipped, the minus sign included, so -5 reads as 5. From
// there the C prefixes set the base: 0x1A is 26 and 010 is octal 8. With no digit at all the
// default 77 comes back.
TEST_P(PfileInts, ReadFromTheFirstDigitWithItsBase)
{
    Plain("C:\\Projects\\n.QMP", std::string("N=") + GetParam().value + "\r\n");
    PFILE f;
    ASSERT_TRUE(f.Open("C:\\Projects\\n.QMP"));
    EXPECT_EQ(f.GetInt("N", 77), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PfileInts,
                         ::testing::Values(IntCase{"-5", 5}, IntCase{"0x1A", 26}, IntCase{"010", 8},
                                           IntCase{"12", 12}, IntCase{"abc", 77}, IntCase{"", 77},
                                           IntCase{"size 40", 40}));

TEST_F(PfileTest, MissingKeysKeepTheDefaultsAndDatesTheirValue)
{
    Plain("C:\\Projects\\d.QMP", "Item3Name=three\r\nItem2Alt4Org=x\r\nD=2001-02-03\r\n");
    PFILE f;
    ASSERT_TRUE(f.Open("C:\\Projects\\d.QMP"));
    EXPECT_EQ(f.GetInt("Missing", -9), -9);
    // A recognisable value shows that a missing date leaves the caller's buffer alone, whereas the
    // string reader fills in its default.
    char date[18] = "keep";
    EXPECT_FALSE(f.GetDate("Missing", date));
    EXPECT_STREQ(date, "keep");
    ASSERT_TRUE(f.GetDate("D", date));
    // The dashes are dropped and the eight digits of 2001-02-03 are filled up with zeros to
    // sixteen.
    EXPECT_EQ(std::string(date, 16), "2001020300000000") << "missing time fields are zero";
    char text[16];
    // The numbers are put into the key pattern first, so this looks up Item3Name. The size comes
    // before the buffer here, unlike in GetString.
    EXPECT_TRUE(f.GetStringF("Item%dName", 3, sizeof text, text));
    EXPECT_STREQ(text, "three");
    EXPECT_TRUE(f.GetStringF2("Item%dAlt%dOrg", 2, 4, sizeof text, text));
    EXPECT_STREQ(text, "x");
}

TEST_F(PfileTest, AFailedSaveKeepsTheEarlierFile)
{
    const char* path = "C:\\Projects\\keep.QMP";
    Plain(path, "ProjectMode=Data\r\n");
    const std::string before = ReadFile(HostOf(path));
    PFILE f;
    ASSERT_TRUE(f.Create(path));
    // A hundred lines of more than 40 bytes each go far past the 64-byte limit, so the save cannot
    // succeed by being small.
    for (int i = 0; i < 100; ++i)
        f.Print("DataItem%dName=C:\\Some\\long\\folder\\file%d.txt", i, i);
    // A disk that fills up: writes beyond 64 bytes fail.
    bool saved_ok = true;
    // saved_ok starts as true, so the false expected below can come only from Close. The earlier
    // file must be byte for byte as before.
    ASSERT_TRUE(halverd::test::WithFileSizeLimit(64, [&] { saved_ok = f.Close(); }));
    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(ReadFile(HostOf(path)), before);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(HostOf("C:\\Projects")))
        files += entry.is_regular_file();
    // The two are keep, from SetUp, and keep.QMP; a third would be a leftover of the failed save.
    EXPECT_EQ(files, 2) << "the temporary file is gone again";
}

TEST_F(PfileTest, CreateFailsWhereNoFileCanBeMade)
{
    PFILE f;
    EXPECT_FALSE(f.Create("C:\\No such folder\\p.QMP"));
    // After a failed Create the object has no file to write to, and writing must report failure.
    EXPECT_FALSE(f.PutChar('x'));
    EXPECT_FALSE(f.Open("C:\\No such folder\\p.QMP"));
}

} // namespace
