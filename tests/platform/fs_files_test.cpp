/*
 * Runs the Win32-style file functions on real host files. Calls use paths such as C:\dir, while
 * setup and checks often go straight to the host folder that stands for the drive, so both views
 * of one file are compared. ReadFile and WriteFile each exist twice: with a path they are the host
 * helpers, with a handle the functions under test. Results are judged by the return value together
 * with the last error, which several tests preset so that an old value cannot pass for a new one.
 */
#include <gtest/gtest.h>

#include "fs_test_support.h"
#include "platform/fs.h"
#include "platform/fs_internal.h"

#include <cstdlib>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

using halverd::test::ReadFile;
using halverd::test::TestRoots;
using halverd::test::WriteFile;
using namespace platform;

namespace {

// Googletest builds a new fixture object for each test, so each one has its own roots member.
class Files : public ::testing::Test {
protected:
    // Gives the host path of a file on drive C. It takes forward slashes and the exact spelling,
    // since it bypasses the case-insensitive lookup.
    std::string C(const std::string& rest) const { return roots.machine() + "/c/" + rest; }
    TestRoots roots{"TESTPC"};
};

TEST_F(Files, ErrorNumbersAreThoseOfWin32)
{
    ASSERT_TRUE(WriteFile(C("dir/file.txt"), "data"));
    ASSERT_TRUE(WriteFile(C("full/x"), "x"));
    // Turns the failure of a bool function into the true that the table expects; the attribute
    // cases compare with their own failure value instead.
    auto fails = [](bool ok) { return !ok; };
    // Closes the handle at once if the open succeeds, so an unexpected success leaves nothing open
    // for the cases after it.
    auto open = [](const char* name, DWORD disposition, DWORD access = GENERIC_READ) {
        HANDLE h = CreateFile(name, access, FILE_SHARE_READ, disposition);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(h);
        return true;
    };
    // Each label starts with the expected error number. Code 2 means that only the last name is
    // missing, 3 that a folder on the way to it is missing or is a file. An existing target gives
    // 80 for CREATE_NEW and CopyFile, but 183 for CreateDirectory and MoveFile.
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"2 missing file", [&] { return fails(open("C:\\dir\\none.txt", OPEN_EXISTING)); }},
        {"3 missing folder", [&] { return fails(open("C:\\nodir\\none.txt", OPEN_EXISTING)); }},
        {"3 missing folder on create", [&] { return fails(open("C:\\nodir\\new.txt", CREATE_ALWAYS, GENERIC_WRITE)); }},
        {"5 open a folder", [&] { return fails(open("C:\\dir", OPEN_EXISTING)); }},
        {"80 create new over a file", [&] { return fails(open("C:\\DIR\\FILE.TXT", CREATE_NEW, GENERIC_WRITE)); }},
        {"183 folder exists", [&] { return fails(CreateDirectory("C:\\Dir")); }},
        {"3 folder in missing folder", [&] { return fails(CreateDirectory("C:\\nodir\\sub")); }},
        {"2 attributes of missing file", [&] { return GetFileAttributes("C:\\dir\\none") == INVALID_FILE_ATTRIBUTES; }},
        {"3 attributes below a file", [&] { return GetFileAttributes("C:\\dir\\file.txt\\x") == INVALID_FILE_ATTRIBUTES; }},
        {"2 delete missing", [&] { return fails(DeleteFile("C:\\dir\\none")); }},
        {"5 delete a folder", [&] { return fails(DeleteFile("C:\\dir")); }},
        {"145 remove a full folder", [&] { return fails(RemoveDirectory("C:\\full")); }},
        {"267 remove a file as folder", [&] { return fails(RemoveDirectory("C:\\dir\\file.txt")); }},
        {"2 remove missing folder", [&] { return fails(RemoveDirectory("C:\\none")); }},
        {"183 move onto a file", [&] { return fails(MoveFile("C:\\full\\x", "C:\\dir\\file.txt")); }},
        {"80 copy onto a file", [&] { return fails(CopyFile("C:\\full\\x", "C:\\dir\\file.txt", true)); }},
        {"32 copy onto itself", [&] { return fails(CopyFile("C:\\dir\\file.txt", "c:\\DIR\\file.TXT", false)); }},
        {"87 truncate without write access", [&] { return fails(open("C:\\dir\\file.txt", TRUNCATE_EXISTING)); }},
        {"206 too long", [&] { return fails(open(("C:\\" + std::string(300, 'n')).c_str(), OPEN_EXISTING)); }},
    };
    for (const auto& [what, call] : cases) {
        // Cleared for each case; otherwise a call that sets no error could pass on the number left
        // by the one before.
        SetLastError(0);
        EXPECT_TRUE(call()) << what;
        // atoi stops at the first character that is no digit, so "145 remove a full folder" yields
        // 145.
        EXPECT_EQ(GetLastError(), DWORD(std::atoi(what))) << what;
    }
    EXPECT_EQ(ReadFile(C("dir/file.txt")), "data");   // nothing above damaged it
}

TEST_F(Files, CreationDispositionsAndTheirLastError)
{
    // A marker that must disappear: creating the file has to set the last error to 0, not merely
    // leave it alone.
    SetLastError(99);
    HANDLE h = CreateFile("C:\\f.bin", GENERIC_WRITE, 0, OPEN_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    ASSERT_TRUE(WriteFile(h, "abcdef", 6));
    ASSERT_TRUE(CloseHandle(h));

    h = CreateFile("C:\\F.BIN", GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The open succeeded, yet the last error is set. This is how a caller learns that OPEN_ALWAYS
    // found a file instead of making one.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    std::uint64_t size = 0;
    EXPECT_TRUE(GetFileSize(h, size));
    EXPECT_EQ(size, 6u);
    CloseHandle(h);

    h = CreateFile("C:\\f.bin", GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS reports the same, but has emptied the file by then.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(GetFileSize(h, size));
    EXPECT_EQ(size, 0u);
    CloseHandle(h);
    EXPECT_FALSE(fstest::HostExists(C("F.BIN")));   // the existing spelling was reused

    ASSERT_TRUE(WriteFile(C("t.bin"), "0123456789"));
    h = CreateFile("C:\\t.bin", GENERIC_WRITE, 0, TRUNCATE_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(ReadFile(C("t.bin")), "");
}

TEST_F(Files, ReadWriteAndSixtyFourBitPointers)
{
    HANDLE h = CreateFile("C:\\big.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // 5368709123 does not fit in 32 bits, so a position or size cut to a DWORD anywhere on the way
    // would show.
    const std::int64_t far = (5LL << 30) + 3;   // past 4 GiB, sparse on the host
    std::int64_t pos = 0;
    ASSERT_TRUE(SetFilePointer(h, far, FILE_BEGIN, &pos));
    EXPECT_EQ(pos, far);
    ASSERT_TRUE(WriteFile(h, "XYZ", 3));
    std::uint64_t size = 0;
    ASSERT_TRUE(GetFileSize(h, size));
    EXPECT_EQ(size, std::uint64_t(far) + 3);
    // Four bytes before the end is one byte before the written text, inside the gap that was never
    // written and reads as zero.
    ASSERT_TRUE(SetFilePointer(h, -4, FILE_END, &pos));
    char buf[8] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &got));
    EXPECT_EQ(got, 4u);   // short only at the end of the file
    // The length is given because the text starts with a zero byte; without it the expected string
    // would be empty.
    EXPECT_EQ(std::string(buf, got), std::string("\0XYZ", 4));
    // Reading at the end succeeds with a count of 0, so callers must recognize the end by the
    // count, not by a failure.
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &got));
    EXPECT_EQ(got, 0u);
    SetLastError(0);
    EXPECT_FALSE(SetFilePointer(h, -1, FILE_BEGIN));
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));
    // A closed handle is refused with an error when closed again.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // Writing to a handle opened for reading only is refused.
    h = CreateFile("C:\\big.bin", GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFile(h, "a", 1));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
}

TEST_F(Files, UnbufferedFilesTakeAlignedAndUnalignedTransfers)
{
    // This is 130 blocks of 512 bytes, but no whole number of 4096-byte pages.
    constexpr DWORD kBlock = 66560;
    void* raw = nullptr;
    // Unbuffered transfers need aligned memory as well as an aligned length, which a plain new or
    // a string does not promise.
    ASSERT_EQ(posix_memalign(&raw, 4096, kBlock), 0);
    // Memory from posix_memalign has to go back through free, so the pointer carries that as its
    // deleter.
    std::unique_ptr<char, decltype(&std::free)> block(static_cast<char*>(raw), &std::free);
    for (DWORD i = 0; i < kBlock; ++i)
        block.get()[i] = static_cast<char>(i * 7);
    HANDLE h = CreateFile("C:\\nb.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_FLAG_NO_BUFFERING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WriteFile(h, block.get(), kBlock));
    ASSERT_TRUE(WriteFile(h, "tail", 4));   // not aligned: goes on buffered
    ASSERT_TRUE(SetFilePointer(h, 0, FILE_BEGIN));
    std::string back(kBlock + 4, '\0');
    DWORD got = 0;
    // Neither the length, 66564, nor the string's memory is chosen to be aligned, and still one
    // call must return everything.
    ASSERT_TRUE(ReadFile(h, back.data(), kBlock + 4, &got));
    EXPECT_EQ(got, kBlock + 4);
    EXPECT_EQ(back, std::string(block.get(), kBlock) + "tail");
    CloseHandle(h);
}

TEST_F(Files, HiddenAndReadOnlyRoundTrip)
{
    // The same steps run once for each way of storing attributes, and both must look alike to the
    // caller. The folder is removed at the end of a round because the next one creates it again.
    for (bool side : {false, true}) {
        SCOPED_TRACE(side ? "side record" : "extended attribute");
        fsi::ForceSideRecord(side);
        ASSERT_TRUE(CreateDirectory("C:\\attr"));
        ASSERT_TRUE(fstest::PutFile("C:\\attr\\a.txt", "a"));
        EXPECT_EQ(GetFileAttributes("C:\\attr\\a.txt"), DWORD(FILE_ATTRIBUTE_ARCHIVE));
        // The new set replaces the old one: ARCHIVE, which the fresh file had, is not named here
        // and so is gone afterwards.
        ASSERT_TRUE(SetFileAttributes("C:\\ATTR\\A.TXT", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
        EXPECT_EQ(GetFileAttributes("C:\\attr\\a.txt"), DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
        struct stat st {};
        ASSERT_EQ(stat(C("attr/a.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0222, 0u);   // read-only is the write permission

        // A read-only file is neither written, replaced nor deleted.
        SetLastError(0);
        EXPECT_EQ(CreateFile("C:\\attr\\a.txt", GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        EXPECT_FALSE(DeleteFile("C:\\attr\\a.txt"));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        ASSERT_TRUE(fstest::PutFile("C:\\attr\\b.txt", "b"));
        // The replace flag overrides an existing target, but not a read-only one.
        EXPECT_FALSE(MoveFileEx("C:\\attr\\b.txt", "C:\\attr\\a.txt", MOVEFILE_REPLACE_EXISTING));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

        // Attributes travel with a move and a copy.
        ASSERT_TRUE(CreateDirectory("C:\\attr\\sub"));
        // Being read-only does not stop a file from being moved.
        ASSERT_TRUE(MoveFile("C:\\attr\\a.txt", "C:\\attr\\sub\\moved.txt"));
        EXPECT_EQ(GetFileAttributes("C:\\attr\\sub\\moved.txt"), DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
        ASSERT_TRUE(CopyFile("C:\\attr\\sub\\moved.txt", "C:\\attr\\copy.txt", true));
        EXPECT_EQ(GetFileAttributes("C:\\attr\\copy.txt"), DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
        EXPECT_EQ(ReadFile(C("attr/copy.txt")), "a");

        // Folders keep hidden and read-only in the record; NORMAL clears everything.
        ASSERT_TRUE(SetFileAttributes("C:\\attr\\sub", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
        // DIRECTORY is reported although it was not passed, as it comes from what the entry is.
        EXPECT_EQ(GetFileAttributes("C:\\attr\\sub"), DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
        // Clearing read-only has to come before the delete below, which would otherwise be refused
        // as above. NORMAL is reported only while no other attribute is set.
        ASSERT_TRUE(SetFileAttributes("C:\\attr\\sub\\moved.txt", FILE_ATTRIBUTE_NORMAL));
        EXPECT_EQ(GetFileAttributes("C:\\attr\\sub\\moved.txt"), DWORD(FILE_ATTRIBUTE_NORMAL));
        ASSERT_TRUE(DeleteFile("C:\\attr\\sub\\moved.txt"));
        ASSERT_TRUE(RemoveDirectory("C:\\attr\\sub"));   // a side record left inside does not keep it
        // Zero clears read-only just as NORMAL does.
        ASSERT_TRUE(SetFileAttributes("C:\\attr\\copy.txt", 0));
        ASSERT_TRUE(DeleteFile("C:\\attr\\copy.txt"));
        // The file is still here because its move onto the read-only one was refused.
        ASSERT_TRUE(DeleteFile("C:\\attr\\b.txt"));
        ASSERT_TRUE(RemoveDirectory("C:\\attr"));
    }
    // The switch is not part of the fixture, so it is put back for the tests that follow.
    fsi::ForceSideRecord(false);
}

TEST_F(Files, MovesRenameCaseAndReplace)
{
    ASSERT_TRUE(CreateDirectory("C:\\m"));
    ASSERT_TRUE(fstest::PutFile("C:\\m\\name.txt", "1"));
    // Looked up without regard to case, the target is the source itself. It must not count as an
    // existing file in the way, or a change of spelling would fail with 183.
    ASSERT_TRUE(MoveFile("C:\\m\\name.txt", "C:\\m\\NAME.TXT"));   // the same entry, new spelling
    EXPECT_TRUE(fstest::HostExists(C("m/NAME.TXT")));
    EXPECT_FALSE(fstest::HostExists(C("m/name.txt")));

    ASSERT_TRUE(fstest::PutFile("C:\\m\\other.txt", "2"));
    EXPECT_FALSE(MoveFileEx("C:\\m\\other.txt", "C:\\m\\name.txt", 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(MoveFileEx("C:\\m\\other.txt", "C:\\m\\name.txt", MOVEFILE_REPLACE_EXISTING));
    // The replaced file keeps the spelling NAME.TXT, although the move named it in small letters.
    EXPECT_EQ(ReadFile(C("m/NAME.TXT")), "2");
    EXPECT_FALSE(fstest::HostExists(C("m/other.txt")));

    // With false an existing target is overwritten: this first copy creates the file, the second
    // replaces its content.
    ASSERT_TRUE(CopyFile("C:\\m\\name.txt", "C:\\m\\copy.txt", false));
    ASSERT_TRUE(fstest::PutFile("C:\\m\\name.txt", "3"));
    ASSERT_TRUE(CopyFile("C:\\m\\name.txt", "C:\\m\\copy.txt", false));
    EXPECT_EQ(ReadFile(C("m/copy.txt")), "3");

    // Folders move too, with what they hold.
    ASSERT_TRUE(MoveFile("C:\\m", "C:\\moved"));
    EXPECT_EQ(ReadFile(C("moved/copy.txt")), "3");
}

TEST_F(Files, SymbolicLinksAreFilesAndAreNotFollowed)
{
    ASSERT_TRUE(WriteFile(roots.scratch() + "/outside/keep.txt", "keep"));
    ASSERT_TRUE(CreateDirectory("C:\\tree"));
    // Made with the host call, and its target lies outside the drive's folder, so following it
    // would leave the drive.
    ASSERT_EQ(symlink((roots.scratch() + "/outside").c_str(), C("tree/link").c_str()), 0);

    DWORD attributes = GetFileAttributes("C:\\tree\\link");
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

    FindData data;
    // The pattern *.* also has to match names without a dot, as on Windows; "link" has none.
    HANDLE find = FindFirstFile("C:\\tree\\*.*", data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    bool sawLink = false;
    // FindFirstFile has already filled in the first entry, so the body runs before the next one is
    // fetched.
    do {
        if (std::string(data.fileName) == "link") {
            sawLink = true;
            EXPECT_EQ(data.attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
            EXPECT_EQ(data.sizeLow, (roots.scratch() + "/outside").size());   // the link's own size
        }
    } while (FindNextFile(find, data));
    FindClose(find);
    // Without this the test would also pass if the listing left the link out.
    EXPECT_TRUE(sawLink);

    // Deleting the entry removes the link, never what it points at.
    ASSERT_TRUE(DeleteFile("C:\\tree\\link"));
    EXPECT_EQ(ReadFile(roots.scratch() + "/outside/keep.txt"), "keep");
    // Succeeds only if nothing is left in the folder, so the link really is gone.
    EXPECT_TRUE(RemoveDirectory("C:\\tree"));
}

TEST_F(Files, TemporaryFileNames)
{
    std::string temp;
    ASSERT_TRUE(GetTempPath(temp));
    EXPECT_EQ(temp.back(), '\\');
    std::string host;
    ASSERT_TRUE(WinToHostPath(temp, host));
    EXPECT_EQ(host, roots.home() + "/temp");
    struct stat st {};
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    // Only the owner may enter the folder, as temporary files can hold private data.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::string name;
    // A number other than 0 is returned in full, but the name takes only its low 16 bits: 0x11A2B
    // gives 1A2B.
    EXPECT_EQ(GetTempFileName("C:\\", "RVLX", 0x11A2B, name), 0x11A2Bu);
    EXPECT_EQ(name, "C:\\RVL1A2B.TMP");   // three prefix bytes, low 16 bits in hex
    EXPECT_EQ(GetFileAttributes(name), INVALID_FILE_ATTRIBUTES);   // only the name was formed
    // The folder need not exist, since no file is made, and the number is not padded with zeros.
    EXPECT_EQ(GetTempFileName("C:\\dir\\", "AB", 0xF, name), 0xFu);
    EXPECT_EQ(name, "C:\\dir\\ABF.TMP");

    std::string first, second;
    // With 0 the function picks the number itself and creates the file. That is why the second
    // call, with the same folder and prefix, must come back with another name.
    unsigned a = GetTempFileName(temp, "RVL", 0, first);
    // The folder is passed without its final backslash, which the function has to supply.
    unsigned b = GetTempFileName(temp.substr(0, temp.size() - 1), "RVL", 0, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(first, second);
    const std::regex form(R"(.*\\RVL[0-9A-F]{1,4}\.TMP)");
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    EXPECT_TRUE(std::regex_match(second, form)) << second;
    EXPECT_NE(GetFileAttributes(first), INVALID_FILE_ATTRIBUTES);   // made, so nobody else takes it
    EXPECT_NE(GetFileAttributes(second), INVALID_FILE_ATTRIBUTES);

    SetLastError(0);
    // Here a file must be created, so a missing folder is an error, unlike in the call with a
    // fixed number.
    EXPECT_EQ(GetTempFileName("C:\\nowhere", "RVL", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, FileTimesCountFrom1601)
{
    // The 11644473600 seconds from 1601 to 1970, in units of 100 nanoseconds.
    EXPECT_EQ(UnixTimeToFileTime(0).Value(), 116444736000000000ULL);
    // One second is 10000000 units, and 999 nanoseconds are cut down to 9 whole ones.
    EXPECT_EQ(UnixTimeToFileTime(1, 999).Value(), 116444736000000000ULL + 10000009ULL);
    EXPECT_EQ(UnixTimeToFileTime(-11644473600LL).Value(), 0u);
    EXPECT_EQ(FileTimeToUnixTime(UnixTimeToFileTime(1008152431)), 1008152431);
    FileTime t = UnixTimeToFileTime(4102444800LL);   // 2100-01-01
    EXPECT_EQ(t.high, DWORD(t.Value() >> 32));

    ASSERT_TRUE(fstest::PutFile("C:\\t.txt", "12345"));
    std::string host;
    ASSERT_TRUE(WinToHostPath("C:\\t.txt", host));
    // utimensat takes the access time first, then the modification time. Only the second has a
    // fraction, so swapped fields would be noticed.
    struct timespec times[2] = {{1008152431, 0}, {1008152431, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
    FindData data;
    HANDLE find = FindFirstFile("C:\\T.TXT", data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // The handle can go at once, as the entry's data was written to the caller's own structure.
    FindClose(find);
    EXPECT_EQ(data.lastWriteTime.Value(), UnixTimeToFileTime(1008152431, 500000000).Value());
    EXPECT_EQ(data.lastAccessTime.Value(), UnixTimeToFileTime(1008152431).Value());
    EXPECT_EQ(data.sizeLow, 5u);
    EXPECT_EQ(std::string(data.fileName), "t.txt");
    EXPECT_EQ(std::string(data.alternateFileName), "");
}

TEST_F(Files, DiskSpaceOfAnExistingFolder)
{
    std::uint64_t caller = 0, total = 0, free = 0;
    ASSERT_TRUE(GetDiskFreeSpaceEx("C:\\", &caller, &total, &free));
    EXPECT_GT(total, 0u);
    // The caller may have less than what is free, since a file system can hold back a reserve or
    // apply a quota.
    EXPECT_LE(caller, free);
    EXPECT_LE(free, total);
    EXPECT_FALSE(GetDiskFreeSpaceEx("C:\\none\\deeper", &caller, &total, &free));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

} // namespace

// File data moves from the reading position of one file to the writing position of
// another, in the kernel or, where it cannot (an output that is no plain file), through
// a buffer; a source that ends early says so by the count.
TEST_F(Files, FileDataIsCopiedFromPositionToPosition)
{
    std::string data(300000, '\0');
    // The added i / 251 shifts the pattern as it goes on, so it does not simply repeat every 256
    // bytes and a copy from a wrong position shows.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + i / 251);
    ASSERT_TRUE(fstest::PutFile("C:\\source.bin", data));
    HANDLE in = CreateFile("C:\\source.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    HANDLE out = CreateFile("C:\\image.bin", GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WriteFile(out, "head", 4));
    ASSERT_TRUE(SetFilePointer(in, 1000, FILE_BEGIN));
    std::uint64_t copied = 0;
    ASSERT_TRUE(CopyFileData(in, out, 200000, copied));
    EXPECT_EQ(copied, 200000u);
    // The first copy moved the source to 201000, so 99000 bytes remain. Asking for more is no
    // failure; the count is the only sign that the source ended.
    ASSERT_TRUE(CopyFileData(in, out, 500000, copied));
    EXPECT_EQ(copied, data.size() - 201000);
    // Lands right behind the copied data only if the copy also advanced the output's position.
    ASSERT_TRUE(WriteFile(out, "tail", 4));
    CloseHandle(out);
    EXPECT_EQ(ReadFile(roots.machine() + "/c/image.bin"), "head" + data.substr(1000) + "tail");

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_TRUE(SetFilePointer(in, 0, FILE_BEGIN));
    // The pipe's descriptor number itself is passed as the handle. The amount must stay small:
    // nobody reads until the call returns, so more than the pipe can buffer would block forever.
    ASSERT_TRUE(CopyFileData(in, reinterpret_cast<HANDLE>(std::intptr_t(pipeEnds[1])), 5000, copied));
    EXPECT_EQ(copied, 5000u);
    std::string piped(5000, '\0');
    EXPECT_EQ(read(pipeEnds[0], piped.data(), piped.size()), 5000);
    EXPECT_EQ(piped, data.substr(0, 5000));
    close(pipeEnds[0]);
    close(pipeEnds[1]);

    EXPECT_FALSE(CopyFileData(in, HANDLE(-5), 10, copied));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(in);
}
