/*
 * Checks the utility functions for text, numbers, project kinds, dates, paths, temporary files and
 * disk space. Many tests are tables of input and expected result, with the input or its count
 * printed on failure. Those with double-byte text hold a JapaneseText object, because the code
 * page is process-wide and has to go back to 0 before the next test. The path and file tests run
 * on the settings fixture: they make real files through HostOf and then hand the functions the
 * Windows path of the same file.
 */
#include "common/support/settings_fixture.h"

#include "common/langtext.h"
#include "common/utility.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "rvl/rvdate.h"
#include "rvl/rvnetwork.h"

#include <sys/statvfs.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

using halverd::test::SettingsTest;
using namespace halverd::test;

namespace {

// Runs an in-place text function over a copy.
template <class F>
std::string InPlace(F f, const std::string& text)
{
    std::string buffer = text;
    buffer.push_back('\0');
    f(buffer.data());
    // Going through c_str() ends the result at the first NUL that f left, so the old bytes behind
    // a shortened text don't count in the comparison.
    return buffer.c_str();
}

// Double-byte characters of the Japanese code page: "あ" (0x82 0xA0) and "ソ" (0x83 0x5C,
// whose trail byte is a backslash).
const std::string kA = "\x82\xA0";
const std::string kSo = "\x83\x5C";
const std::string kWideBlank = "\x81\x40";

// Sets the Japanese code page for the life of the object. The destructor also runs when an ASSERT
// leaves the test early, so the setting can't leak into other tests.
struct JapaneseText {
    JapaneseText() { platform::SetSystemCodePage(platform::CP_JAPANESE); }
    ~JapaneseText() { platform::SetSystemCodePage(0); }
};

// Separators are expected in numbers from 1000 up; a negative number comes out plain, as -1234567
// does.
TEST(FormatThousands, SeparatorsByMagnitude)
{
    struct Case {
        int n;
        const char* text;
    } cases[] = {
        {0, "0"},           {999, "999"},           {1000, "1,000"},
        {12345678, "12,345,678"}, {1000000, "1,000,000"}, {2000000000, "2,000,000,000"},
        {INT_MAX, "2,147,483,647"}, {-1234567, "-1234567"},
    };
    for (const Case& c : cases) EXPECT_STREQ(FormatThousands(c.n), c.text) << c.n;
}

// A text of 10000 characters is cut to 4095, which with its NUL makes 4096 bytes. A null format
// gives null, not an empty text.
TEST(FormatStr, BoundedToItsSlotAndNullForNoFormat)
{
    EXPECT_EQ(FormatStr(nullptr), nullptr);
    EXPECT_STREQ(FormatStr("%s-%d", "a", 7), "a-7");
    std::string big(10000, 'x');
    const char* slot = FormatStr("%s", big.c_str());
    EXPECT_EQ(std::strlen(slot), 4095u);
    EXPECT_STREQ(ScratchCopy(""), "");
    EXPECT_STREQ(ScratchCopy("copy"), "copy");
}

// TrimBlanks takes blanks off both ends, the double-byte one (81 40) included, and leaves the
// inside alone. TrimSpaces also shrinks inner runs to one space but keeps the double-byte blank.
// The bytes 81 81 40 must be read from the left, as the character 81 81 followed by 40; looking
// only at the last two would find a blank that isn't there.
TEST(TextTrim, BlanksAndSpaces)
{
    JapaneseText japanese;
    struct Case {
        std::string in, blanks, spaces;
    } cases[] = {
        {"  a b  ", "a b", "a b"},
        {"\t a   b \n", "a   b", "a b"},
        {kWideBlank + "x" + kWideBlank, "x", kWideBlank + "x" + kWideBlank},
        {kWideBlank + " " + kA + " " + kWideBlank + " ", kA, kWideBlank + " " + kA + " " + kWideBlank},
        // A trail byte 0x40 belongs to its character, never to a blank.
        {"\x81\x81\x40", "\x81\x81\x40", "\x81\x81\x40"},
        {"   ", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InPlace(TrimBlanks, c.in), c.blanks) << c.in;
        EXPECT_EQ(InPlace(TrimSpaces, c.in), c.spaces) << c.in;
    }
}

// The limit n counts bytes, not characters. Two characters 83 5C 83 5C cut at 3 would end in a
// lone lead byte, so 2 bytes remain.
TEST(CutMbcs, NeverSplitsADoubleByteCharacter)
{
    JapaneseText japanese;
    struct Case {
        std::string in;
        int n;
        std::string out;
    } cases[] = {
        {"abcdef", 3, "abc"},
        {"ab" + kA + "c", 3, "ab"},              // byte 3 is a lead byte: the character goes
        {"ab" + kA + "c", 4, "ab" + kA},
        {kSo + kSo, 3, kSo},
        {"abc", 10, "abc"},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(InPlace([&](char* t) { CutMbcs(t, c.n); }, c.in), c.out) << c.n;
}

// A count of -1 reads up to the NUL, and an empty text is not plain. Tab and newline pass, other
// control characters such as the bell do not. In the last case the first 0xE9 is a lead byte that
// takes the 't' with it, while the final 0xE9 has no trail byte and fails the text.
TEST(IsPlainText, PrintableAsciiAndWholeCharacters)
{
    JapaneseText japanese;
    struct Case {
        std::string data;
        int count;
        bool plain;
    } cases[] = {
        {"", -1, false},
        {"Hello, disc\tone\n", -1, true},
        {"bell\a", -1, false},
        {"ab" + kA, -1, true},
        {"ab" + kA, 3, false},                  // the lead byte is the last byte counted
        {"ab\x82", -1, false},
        {"\x82\x20", 2, false},                 // not a trail byte
        {"\xE9t\xE9", -1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPlainText(c.data.c_str(), c.count), c.plain) << c.data;
}

// The second argument is the answer when no number is found, here -1, and for a null text 9.
// Numbers too large for an int stop at INT_MAX or INT_MIN and don't wrap.
TEST(ParseFirstNumber, SignsDigitsAndDefaults)
{
    JapaneseText japanese;
    struct Case {
        std::string text;
        int value;
    } cases[] = {
        {"Track 12 of 20", 12},
        {"x-5y", -5},
        {"-a 7", 7},                 // a minus before a letter is ignored
        {"+42", 42},
        {"no digits", -1},
        {"", -1},
        {kSo + "3", 3},              // the trail byte is not a character of its own
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseFirstNumber(c.text.c_str(), -1), c.value) << c.text;
    EXPECT_EQ(ParseFirstNumber(nullptr, 9), 9);
}

// The count is in pairs, not bytes. Of the four units here two are swapped, the third is 0 and
// ends the work, and the 'C' behind it keeps its order although the count would reach it.
TEST(SwapBytePairs, StopsAtTheTerminatingUnit)
{
    unsigned char data[] = {0, 'A', 0, 'B', 0, 0, 0, 'C'};
    SwapBytePairs(data, 4);
    const unsigned char expected[] = {'A', 0, 'B', 0, 0, 0, 0, 'C'};
    EXPECT_EQ(0, std::memcmp(data, expected, sizeof data));
    unsigned char two[] = {1, 2, 3, 4};
    // One pair is asked for, so the third and fourth bytes must stay untouched even without a
    // terminating unit.
    SwapBytePairs(two, 1);
    EXPECT_EQ(two[0], 2);
    EXPECT_EQ(two[2], 3);
}

// Each known code is written with one name, but reading ignores case and also takes the "cd-"
// forms: 0x13 is written as "Mix" and read from "MIX" or "cd-mix". There is no such form for
// "Copy", so "CD-COPY" gives 0, as do an unknown name, an empty one and null.
TEST(ProjectKinds, NamesWrittenAndAccepted)
{
    struct Case {
        std::int32_t code;
        const char* name;
    } written[] = {{1, "Audio"}, {2, "Data"}, {0x13, "Mix"}, {0x23, "Extra"}, {0x10000000, "Copy"}, {0x40, "Unknown"},
                   {0, "Unknown"}};
    for (const Case& c : written) EXPECT_STREQ(ProjectKindName(c.code), c.name) << c.code;
    Case accepted[] = {{1, "cd-da"},    {1, "AUDIO"}, {2, "Cd-Rom"}, {2, "data"},        {0x13, "cd-mix"},
                       {0x13, "MIX"},   {0x23, "cd-extra"}, {0x23, "Extra"}, {0x10000000, "copy"}, {0, "Unknown"},
                       {0, "CD-COPY"},  {0, ""}};
    for (const Case& c : accepted) EXPECT_EQ(ParseProjectKind(c.name), c.code) << c.name;
    EXPECT_EQ(ParseProjectKind(nullptr), 0);
}

// Both forms of the same moment must give the text of RVFormatDateTime, so the test doesn't fix
// the date format itself. The item holds the full year, the directory record one byte counted from
// 1900 at offset 18: 101 stands for 2001.
TEST(RecordDates, ItemFieldsAndDirectoryRecords)
{
    struct Item {
        std::int16_t Date[6];
    } item{{2001, 12, 5, 14, 3, 9}};
    char a[80], b[80], c[80];
    RVFormatDateTime(c, 2001, 12, 5, 14, 3, 9);
    EXPECT_STREQ(FormatItemDate(a, item), c);
    unsigned char record[34] = {};
    const unsigned char date[] = {101, 12, 5, 14, 3, 9};
    std::memcpy(record + 18, date, sizeof date);
    EXPECT_STREQ(FormatDirRecordDate(b, record), c);
}

// ---- Paths and files --------------------------------------------------------------

class Utility_ : public SettingsTest {};

TEST_F(Utility_, AppendPathRefusesWhatWouldNotFit)
{
    char path[kPathBufferSize] = "C:\\Discs";
    ASSERT_EQ(AppendPath(path, "One"), path);
    EXPECT_STREQ(path, "C:\\Discs\\One");

    // The folder has 3 + 250 = 253 characters; a separator and "12345" bring it to 259, which
    // leaves one byte for the NUL.
    std::string folder = "C:\\" + std::string(250, 'f');
    std::strcpy(path, folder.c_str());
    EXPECT_NE(AppendPath(path, "12345"), nullptr);   // 259 bytes: fits
    EXPECT_EQ(std::strlen(path), 259u);
    std::strcpy(path, folder.c_str());
    EXPECT_EQ(AppendPath(path, "123456"), nullptr);  // 260 bytes: refused, never cut
    EXPECT_EQ(std::string(path), folder);

    char joined[kPathBufferSize] = "old";
    EXPECT_EQ(JoinPath(joined, "C:\\Discs", "Two"), joined);
    EXPECT_STREQ(joined, "C:\\Discs\\Two");
    // The two functions fail differently: AppendPath leaves the path as it was, JoinPath empties
    // its target, so the old contents can't be taken for a result.
    EXPECT_EQ(JoinPath(joined, folder.c_str(), "123456"), nullptr);
    EXPECT_STREQ(joined, "");
    std::string tooLong(300, 'z');
    EXPECT_EQ(JoinPath(joined, tooLong.c_str(), "a"), nullptr);
}

TEST_F(Utility_, PathPieces)
{
    JapaneseText japanese;
    EXPECT_STREQ(FileNamePart("C:\\a\\b.txt"), "b.txt");
    EXPECT_STREQ(FileNamePart("C:b.txt"), "b.txt");
    EXPECT_STREQ(FileNamePart("b.txt"), "b.txt");
    std::string so = "C:\\" + kSo + "x";                // the trail byte 0x5C is no separator
    EXPECT_EQ(std::string(FileNamePart(so.c_str())), kSo + "x");

    // The folder has to exist for the next checks: DirectoryPart returns an existing folder whole
    // and takes the last piece off any other path.
    ASSERT_TRUE(platform::CreateDirectory("C:\\Work"));
    EXPECT_STREQ(DirectoryPart("C:\\Work"), "C:\\Work");
    EXPECT_STREQ(DirectoryPart("C:\\Work\\file.iso"), "C:\\Work");
    // Seven bytes hold "C:\Wor" and the NUL. That is no existing folder, so its last piece goes
    // and "C:" is left.
    char small[7];
    EXPECT_STREQ(DirectoryPart("C:\\Work\\file.iso", small, sizeof small), "C:");   // cut to the buffer first

    char root[kPathBufferSize];
    // The folders below the root needn't exist, but the drive must, as the Q: path shows.
    ASSERT_TRUE(GetPathRoot("C:\\Work\\missing\\file", root));
    EXPECT_STREQ(root, "C:");
    EXPECT_FALSE(GetPathRoot("Q:\\nowhere", root));
    EXPECT_FALSE(GetPathRoot("", root));
}

TEST_F(Utility_, FileTests)
{
    // The length 16 is given because the header contains NUL bytes; without it the string would
    // end after "RIFF$". The kind stands at byte 8, "CDDA" here and "WAVE" in the next file.
    ASSERT_TRUE(WriteFile(HostOf("C:\\Audio\\Track01.cda"), std::string("RIFF\x24\0\0\0CDDAfmt ", 16) + "rest"));
    ASSERT_TRUE(WriteFile(HostOf("C:\\Audio\\song.wav"), std::string("RIFF\x24\0\0\0WAVEfmt ", 16)));
    ASSERT_TRUE(WriteFile(HostOf("C:\\Audio\\take.Raw"), "pcm"));
    ASSERT_TRUE(WriteFile(HostOf("C:\\Audio\\disc.IMG"), "img"));
    EXPECT_TRUE(IsCdaFile("C:\\Audio\\Track01.cda"));
    EXPECT_FALSE(IsCdaFile("C:\\Audio\\song.wav"));
    EXPECT_FALSE(IsCdaFile("C:\\Audio\\missing.cda"));
    // A raw file is known by its extension in any case, and it must exist. IsListedExtension goes
    // by the name alone, so "x.qmu" passes without a file.
    EXPECT_TRUE(IsRawAudioFile("C:\\Audio\\take.Raw"));
    EXPECT_FALSE(IsRawAudioFile("C:\\Audio\\gone.raw"));
    EXPECT_FALSE(IsRawAudioFile("C:\\Audio\\song.wav"));
    EXPECT_TRUE(IsListedExtension("C:\\Audio\\disc.IMG"));
    EXPECT_TRUE(IsListedExtension("x.qmu"));
    EXPECT_FALSE(IsListedExtension("x.wav"));
    EXPECT_FALSE(IsListedExtension("noext"));
    EXPECT_FALSE(IsListedExtension("x.is"));

    EXPECT_TRUE(PathExistsAny("C:\\Audio"));
    EXPECT_TRUE(PathExistsAny("C:\\Audio\\song.wav"));
    EXPECT_FALSE(PathExistsAny("C:\\Audio\\none"));
    EXPECT_FALSE(IsReadOnlyFile("C:\\Audio\\song.wav"));
    ASSERT_TRUE(platform::SetFileAttributes("C:\\Audio\\song.wav", platform::FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(IsReadOnlyFile("C:\\Audio\\song.wav"));
}

// The sum is 1000 + 24 = 1024: subfolders count, but the 500 bytes under ".hidden" do not. A path
// to a file gives that file's size, and a missing one gives 0.
TEST_F(Utility_, DirectorySizeCountsWholeSizes)
{
    ASSERT_TRUE(WriteFile(HostOf("C:\\Tree\\a.bin"), std::string(1000, 'a')));
    ASSERT_TRUE(WriteFile(HostOf("C:\\Tree\\sub\\b.bin"), std::string(24, 'b')));
    ASSERT_TRUE(WriteFile(HostOf("C:\\Tree\\.hidden\\c.bin"), std::string(500, 'c')));
    EXPECT_EQ(DirectorySize("C:\\Tree"), 1024u);
    EXPECT_EQ(DirectorySize("C:\\Tree\\a.bin"), 1000u);
    EXPECT_EQ(DirectorySize("C:\\Tree\\none"), 0u);

    // A sparse file of 5 GiB counts in full, not as its low 32 bits (1 GiB).
    const std::uint64_t five = 5ull << 30;
    std::string host = HostOf("C:\\Tree\\sub\\big.img");
    int fd = ::open(host.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Setting the length makes the file 5 GiB long without writing that much data to the disk.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(five)), 0);
    ::close(fd);
    EXPECT_EQ(DirectorySize("C:\\Tree"), five + 1024);
}

TEST_F(Utility_, TemporaryNamesInTheTemporaryFolder)
{
    ASSERT_TRUE(platform::CreateDirectory("C:\\Temp"));
    std::strcpy(TempDirectory, "C:\\Temp");
    // The name starts out empty because the function treats one already in the buffer as an
    // earlier temporary file and deletes it, which the second call checks.
    char name[kPathBufferSize] = {};
    ASSERT_TRUE(MakeTempFileName(name, 0));
    EXPECT_EQ(std::string(name).rfind("C:\\Temp\\RVL", 0), 0u) << name;
    EXPECT_TRUE(PathExistsAny(name));
    std::string first = name;
    // A number other than 0 fixes the name, its hexadecimal digits following "RVL"; with 0 the
    // function picks the rest of the name itself.
    ASSERT_TRUE(MakeTempFileName(name, 0x1A2B));   // the old file goes first
    EXPECT_FALSE(PathExistsAny(first.c_str()));
    EXPECT_STREQ(name, "C:\\Temp\\RVL1A2B.TMP");
    EXPECT_TRUE(PathExistsAny(name)) << "a numbered name is made, so that it carries the run's mark";
    platform::DeleteFile(name);

    EXPECT_TRUE(IsWritableFolder("C:\\Temp"));
    EXPECT_FALSE(IsWritableFolder("C:\\NoSuchFolder"));
    platform::FindData data;
    // The numbered file was deleted above, so a match could only come from the calls before, such
    // as a trial file of IsWritableFolder.
    EXPECT_EQ(platform::FindFirstFile("C:\\Temp\\*.TMP", data), platform::INVALID_HANDLE_VALUE);   // nothing left behind
}

// A temporary file of the host's own folders is named as the user knows it; one on a
// drive of the stand-in keeps its letter.
TEST_F(Utility_, AFileNotFoundLineNamesTheFileInHostForm)
{
    EXPECT_STREQ(FileNotFoundLine("Z:\\tmp\\w\\RVL77F5.TMP"), "Error: File /tmp/w/RVL77F5.TMP not found.");
    EXPECT_STREQ(FileNotFoundLine("C:\\Temp\\RVL1A2B.TMP"), "Error: File C:\\Temp\\RVL1A2B.TMP not found.");
}

TEST_F(Utility_, FreeSpaceInMebibytes)
{
    std::uint64_t total = 0, free = 0;
    ASSERT_TRUE(GetDiskSpaceEx("C:\\", &total, &free));
    EXPECT_GT(total, 0u);
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(HostOf("C:\\").c_str(), &vfs), 0);
    // The free blocks open to ordinary users times the block size, divided by 0x100000, give MiB,
    // the unit of GetFreeMBytes.
    std::uint64_t expected = std::uint64_t(vfs.f_bavail) * vfs.f_frsize / 0x100000;
    // The values are unsigned, so the smaller is taken from the larger; 3 - 5 would wrap to a huge
    // number.
    auto apart = [](std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; };
    // Other programs write meanwhile: the same volume within a few MiB.
    EXPECT_LE(apart(GetFreeMBytes("C:\\Some\\file"), expected), 64u);
    EXPECT_LE(apart(free / 0x100000, expected), 64u);
    EXPECT_TRUE(GetDriveSpaceEx('C', &total, &free));
    EXPECT_FALSE(GetDriveSpaceEx('Q', &total, &free));
    EXPECT_EQ(GetFreeMBytes("Q:\\x"), 0u);   // a missing drive is not the current one
    EXPECT_GT(GetFreeMBytes("relative\\name"), 0u);
}

// A folder on another file system than its drive's root (one mounted there; here a link
// to the machine's shared-memory file system): the copy, a new disc and a temporary
// image ask the space of the folder's file system, even before the folder is made.
TEST_F(Utility_, FreeSpaceIsThatOfTheFileSystemHoldingTheFolder)
{
    struct statvfs shm {}, rootFs {};
    ASSERT_EQ(::statvfs(HostOf("C:\\").c_str(), &rootFs), 0);
    // The total size tells which file system answered, so two of equal size would prove nothing
    // and the test is skipped.
    if (::statvfs("/dev/shm", &shm) != 0 || shm.f_blocks * shm.f_frsize == rootFs.f_blocks * rootFs.f_frsize)
        GTEST_SKIP() << "no second file system of another size";
    // This must be a writable array, since mkdtemp replaces the X characters in place.
    char made[] = "/dev/shm/halverd-test-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    std::filesystem::create_directory_symlink(made, HostOf("C:\\") + "/Fast");
    const std::uint64_t expected = std::uint64_t(shm.f_blocks) * shm.f_frsize;
    const std::uint64_t freeMiB = std::uint64_t(shm.f_bavail) * shm.f_frsize / 0x100000;
    auto apart = [](std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; };
    // The last path names a folder and a file that don't exist, so the answer has to come from the
    // nearest folder that does. Totals are compared exactly because they hold still, free space
    // within 64 MiB because other programs write.
    for (const char* path : {"C:\\Fast", "C:\\Fast\\", "C:\\Fast\\New disc\\DISC.QMR"}) {
        std::uint64_t total = 0, free = 0;
        ASSERT_TRUE(GetDiskSpaceEx(path, &total, &free)) << path;
        EXPECT_EQ(total, expected) << path;
        ASSERT_TRUE(RVGetFolderSpace(path, &total, &free)) << path;
        EXPECT_EQ(total, expected) << path;
        EXPECT_LE(apart(GetFreeMBytes(path), freeMiB), 64u) << path;
        EXPECT_LE(apart(RVGetDiskFreeBytes(path) / 0x100000, freeMiB), 64u) << path;
    }
    // This removes the link, not what it points to; the folder itself goes with the next line.
    std::filesystem::remove(HostOf("C:\\") + "/Fast");
    std::filesystem::remove_all(made);
}

TEST_F(Utility_, FlushDriveLogsTheLetter)
{
    ASSERT_TRUE(platform::CreateDirectory("C:\\Logs"));
    ProgramLog log("C:\\Logs\\flush.LOG");
    // A null name opens the file set by the ProgramLog constructor.
    ASSERT_TRUE(log.log.Open(nullptr));
    EXPECT_TRUE(FlushDrive('C'));
    EXPECT_TRUE(FlushDrive(2));            // a drive number: C
    EXPECT_FALSE(FlushDrive('Q'));
    std::string text = log.Text();
    // The three lines must follow each other directly. The number 2 is logged as the letter C,
    // counting from A as 0, and the flush of Q is logged although it fails.
    EXPECT_NE(text.find("Flush drive C\nFlush drive C\nFlush drive Q\n"), std::string::npos) << text;
}

} // namespace
