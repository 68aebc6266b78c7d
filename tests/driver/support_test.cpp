/*
 * Checks the driver's helpers from the bottom up: address and byte-order conversion, text
 * functions, status codes, file access, the clock and the parameters read from the registry, and
 * last the kernel-style calls themselves. Conversions and text run as plain tests, while whatever
 * needs a scratch folder, the driver state or the clock runs on the fixture. File helpers report
 * failure by a zero handle or false and leave the reason in the state's LastError, which the tests
 * read straight after the failing call.
 */
#include "drive_fixture.h"

#include "driver/support.h"
#include "platform/codepage.h"
#include "platform/registry.h"

#include <cstring>

using namespace driver;
using namespace drivetest;
namespace nt = platform::nt;

namespace {

class SupportTest : public DriveTest {};

TEST(SupportAddresses, MsfAndBcd)
{
    struct Case { std::int32_t block; std::uint8_t m, s, f; };
    // Addresses convert without the 150-block offset: 4724 is 62 * 75 + 74, so 1:02:74. Minutes
    // stop at 255, the most a byte holds, with seconds and frames at their highest, and a negative
    // block gives 0:00:00.
    for (Case c : {Case{0, 0, 0, 0}, Case{449999, 99, 59, 74}, Case{2000000, 255, 59, 74}, Case{4724, 1, 2, 74},
                   Case{-5, 0, 0, 0}}) {
        std::uint8_t msf[3];
        BinToMsf(c.block, msf);
        EXPECT_EQ(msf[0], c.m) << c.block;
        EXPECT_EQ(msf[1], c.s) << c.block;
        EXPECT_EQ(msf[2], c.f) << c.block;
    }
    std::uint8_t bcd[3];
    BinToBcdMsf(4724, bcd);
    EXPECT_EQ(bcd[0], 0x01);
    EXPECT_EQ(bcd[1], 0x02);
    EXPECT_EQ(bcd[2], 0x74);
    // Two BCD digits hold no more than 99, so the same large block stops at 99:59:74 here and not
    // at 255 minutes.
    BinToBcdMsf(2000000, bcd);
    EXPECT_EQ(bcd[0], 0x99);
    EXPECT_EQ(bcd[1], 0x59);
    EXPECT_EQ(bcd[2], 0x74);
    EXPECT_EQ(BinToBcd(42), 0x42);
    EXPECT_EQ(BinToBcd(100), 0x99);
    const std::uint8_t msf[3] = {1, 2, 74};
    EXPECT_EQ(MsfToBin(msf), 4724);
    EXPECT_EQ(CeShort(0x1234), 0x3412);
    EXPECT_EQ(CeLong(0x12345678u), 0x78563412u);
}

TEST(SupportText, AtoiCases)
{
    struct Case { const char* text; int value; };
    // Hex needs its prefix at the very start: after a minus sign "0x1F" is read as decimal, so the
    // digits end at the x and leave 0. Blanks and tabs ahead of the number are skipped, and an
    // empty text gives 0.
    for (Case c : {Case{"0x1F", 31}, Case{"  -12", -12}, Case{"12ab", 12}, Case{"-0x1F", 0}, Case{"\t7", 7},
                   Case{"0XfF", 255}, Case{"", 0}})
        EXPECT_EQ(driver::atoi(c.text), c.value) << c.text;
}

TEST(SupportText, CaseAndReverse)
{
    EXPECT_EQ(_stricmp("Disc1", "DISC1"), 0);
    EXPECT_LT(_stricmp("abc", "abd"), 0);
    // An array, not a pointer to a literal, because both functions below change the text in place;
    // the second reverses what the first left.
    char text[] = "abC1";
    EXPECT_STREQ(_strupr(text), "ABC1");
    EXPECT_STREQ(_strrev(text), "1CBA");
}

TEST(SupportText, DoubleByteSearchFollowsTheCodePage)
{
    // In Shift-JIS "\x83\x5C" is one character whose second byte is a backslash.
    platform::SetSystemCodePage(platform::CP_JAPANESE);
    // The bytes at 2 and 4 are true separators; the one at 6 is a backslash only if 0x83 at 5 is
    // not a lead byte.
    const char* text = "C:\\a\\\x83\x5C";
    EXPECT_TRUE(ismbc(0x83));
    EXPECT_EQ(mbsrchr(text, '\\'), text + 4);
    // Searching for 0 finds the terminator, not null.
    EXPECT_EQ(mbsrchr(text, 0), text + std::strlen(text));
    // In the Western page the same bytes are two characters.
    platform::SetSystemCodePage(platform::CP_WESTERN);
    EXPECT_FALSE(ismbc(0x83));
    EXPECT_EQ(mbsrchr(text, '\\'), text + 6);
    // The code page outlasts the test, so it is set back for those that follow.
    platform::SetSystemCodePage(0);
}

TEST(SupportErrors, ErrorCodeTable)
{
    struct Case { NTSTATUS status; std::uint32_t code; };
    // Several statuses may share a code, and a missing object name (0xC0000034) gives 123, not 2.
    // The last row has no code of its own and comes back unchanged.
    for (Case c : {Case{0xC0000008, 6}, Case{0xC000000D, 87}, Case{0xC000000F, 2}, Case{0xC0000022, 5},
                   Case{0xC0000024, 6}, Case{0xC0000033, 123}, Case{0xC0000034, 123}, Case{0xC000003A, 3},
                   Case{0xC000003B, 161}, Case{0xC0000043, 32}, Case{0xC0000059, 1306},
                   Case{0xC00000BE, 0xC00000BE}})
        EXPECT_EQ(GetErrorCode(c.status), c.code) << std::hex << c.status;
}

TEST(SupportFiles, KernelNames)
{
    nt::UnicodeString name(NAME_BUFFER_CHARS);
    ASSERT_TRUE(KernelFileName("C:\\DISCS\\DISC1\\DISCINFO.QMR", name));
    EXPECT_EQ(name.ToAnsi(), "\\??\\C:\\DISCS\\DISC1\\DISCINFO.QMR");
    // A network path loses its two leading backslashes to the UNC prefix, where a drive path is
    // kept whole behind the shorter one.
    ASSERT_TRUE(KernelFileName("\\\\server\\share\\d", name));
    EXPECT_EQ(name.ToAnsi(), "\\??\\UNC\\server\\share\\d");
    // A name the buffer cannot hold is refused, not cut.
    EXPECT_FALSE(KernelFileName("\\\\server\\" + std::string(270, 'x'), name));
}

TEST_F(SupportTest, OpenModesReadsAndErrors)
{
    std::string file = Win(dir + "/f.bin");
    // Read mode does not create.
    state.LastError = 0;
    EXPECT_EQ(FileOpen(file, FILE_MODE_READ), 0);
    EXPECT_EQ(state.LastError, nt::STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(GetErrorCode(state.LastError), 123u);

    // Read/write creates a hidden file and keeps what a later open finds.
    HANDLE h = FileOpen(file, FILE_MODE_READ_WRITE);
    ASSERT_NE(h, 0);
    // Three bytes written at offset 10 of an empty file make it 13 long; the gap before them reads
    // as zeros.
    EXPECT_TRUE(FileWrite(h, 10, "abc", 3));
    EXPECT_EQ(GetFileSize(h), 13u);
    EXPECT_TRUE(FileClose(h));
    EXPECT_TRUE(GetFileAttr(file) & platform::FILE_ATTRIBUTE_HIDDEN);
    h = FileOpen(file, FILE_MODE_READ_WRITE);
    EXPECT_EQ(GetFileSize(h), 13u);
    FileClose(h);

    // A read zero-fills; one that ends at the end of the file succeeds; none at all fails.
    h = FileOpen(file, FILE_MODE_READ);
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // From offset 9 only four of the eight bytes exist: one zero of the gap, then "abc". The other
    // four must be zeros and not the 'x' put there before.
    EXPECT_TRUE(FileRead(h, 9, buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer, 8), std::string("\0abc\0\0\0\0", 8));
    EXPECT_FALSE(FileRead(h, 100, buffer, sizeof buffer));
    EXPECT_EQ(state.LastError, nt::STATUS_END_OF_FILE);
    // Asking for no bytes succeeds even at the offset that just failed.
    EXPECT_TRUE(FileRead(h, 100, buffer, 0));
    FileClose(h);

    // Create mode empties.
    h = FileOpen(file, FILE_MODE_CREATE);
    EXPECT_EQ(GetFileSize(h), 0u);
    FileClose(h);
    EXPECT_TRUE(IsFile(file));
    EXPECT_TRUE(FileDelete(file));
    EXPECT_FALSE(IsFile(file));

    // Zero is what a failed open returns, so closing it must fail cleanly with a status.
    EXPECT_FALSE(FileClose(0));
    EXPECT_EQ(state.LastError, nt::STATUS_INVALID_HANDLE);
}

TEST_F(SupportTest, FoldersAreNoFilesAndMissingAttributesHaveDefaults)
{
    std::filesystem::create_directories(dir + "/folder");
    EXPECT_FALSE(IsFile(Win(dir + "/folder")));
    // Without an extension a missing name is taken for a folder, which adds the directory bit 0x10
    // to the read-only bit 0x01; with one, only 0x01 remains.
    EXPECT_EQ(GetFileAttr(Win(dir + "/missing")), 0x11);
    EXPECT_EQ(GetFileAttr(Win(dir + "/missing.txt")), 0x01);
    // A path that does not fit a path field fails with its own code.
    EXPECT_EQ(FileOpen("C:\\" + std::string(300, 'a'), FILE_MODE_READ), 0);
    EXPECT_EQ(state.LastError, nt::STATUS_OBJECT_NAME_INVALID);
}

TEST_F(SupportTest, TickCountIsTheProgramsClock)
{
    // Compared before and after the clock moves, so that a tick count kept from an earlier call
    // would show.
    EXPECT_EQ(driver::GetTickCount(), platform::GetTickCount());
    clock->Advance(1234);
    EXPECT_EQ(driver::GetTickCount(), platform::GetTickCount());
}

TEST_F(SupportTest, ParametersFromTheServiceKey)
{
    using namespace platform;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\MORVID\\Parameters",
                             KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    auto setDword = [&](const char* name, std::uint32_t v) {
        // A REG_DWORD is stored lowest byte first, whatever the byte order of the machine.
        BYTE data[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
        RegSetValueEx(key, name, REG_DWORD, data, 4);
    };
    setDword("DriveCount", 5);
    setDword("PrintfEnabled", 1);
    RegCloseKey(key);
    // Values unlike those expected from the key, so that a value read (3 becomes 5) can be told
    // from one kept (7).
    state.DriveCount = 3;
    state.AssignMode = 7;
    // The service's own key is passed in kernel form; the values are found in the Parameters key
    // below it.
    ASSERT_TRUE(SetParameter("\\Registry\\Machine\\System\\CurrentControlSet\\Services\\MORVID"));
    EXPECT_EQ(state.DriveCount, 5);
    EXPECT_EQ(state.AssignMode, 7);      // missing: kept
    EXPECT_EQ(state.PrintfEnabled, 0);   // tracing lasts only through the start
}

} // namespace

namespace {

TEST_F(SupportTest, KernelStandInRefusesOtherNamesAndFolders)
{
    std::filesystem::create_directories(dir + "/sub");
    nt::UnicodeString name;
    nt::HANDLE h = 0;
    ASSERT_TRUE(name.Assign(Win(dir + "/sub")));
    EXPECT_EQ(nt::ZwCreateFile(&h, nt::FILE_READ_DATA, name, 0, 0, nt::FILE_OPEN, 0),
              nt::STATUS_OBJECT_PATH_SYNTAX_BAD);
    ASSERT_TRUE(name.Assign("\\??\\" + Win(dir + "/sub")));
    EXPECT_EQ(nt::ZwCreateFile(&h, nt::FILE_READ_DATA, name, 0, 0, nt::FILE_OPEN, nt::FILE_NON_DIRECTORY_FILE),
              nt::STATUS_FILE_IS_A_DIRECTORY);
    // Neither refusal has touched the handle.
    EXPECT_EQ(h, 0);
    ASSERT_TRUE(name.Assign("\\??\\" + Win(dir + "/nofolder/x")));
    // A missing parent folder has its own status, unlike a missing file in a folder that exists,
    // which gives STATUS_OBJECT_NAME_NOT_FOUND.
    EXPECT_EQ(nt::ZwCreateFile(&h, nt::FILE_READ_DATA, name, 0, 0, nt::FILE_OPEN, 0),
              nt::STATUS_OBJECT_PATH_NOT_FOUND);
    std::int32_t value = 0;
    // An absent key under \Registry\Machine is merely not found, while the \Registry\User root
    // below is refused as a bad path.
    EXPECT_EQ(nt::RtlQueryRegistryDword("\\Registry\\Machine\\Nothing\\Here", "X", &value),
              nt::STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(nt::RtlQueryRegistryDword("\\Registry\\User\\X", "X", &value), nt::STATUS_OBJECT_PATH_SYNTAX_BAD);
}

} // namespace
