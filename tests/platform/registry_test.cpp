/*
 * Exercises a Windows-style registry stored in SQLite files and checks its result codes, stored
 * bytes, rights, ordering, deletion and sharing between threads and processes. Each fixture test
 * gets its own roots, where the hive files lie. Small helpers create keys, write values and read
 * them back, so that a test can compare plain strings and lists. Later tests spoil or lock a hive
 * file, or start child processes that report over their output and wait for a file as the signal
 * to go on. Handles kept in a Key close before the roots go.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "support/child_process.h"
#include "support/test_roots.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using halverd::test::Child;
using halverd::test::ReadFile;
using halverd::test::TestRoots;
using halverd::test::WriteFile;

namespace {

// Closes a handle at the end of the scope.
struct Key {
    // Public so that a call can store a handle through &key.h. Fill it while it is null: a handle
    // overwritten here is no longer closed.
    HKEY h = nullptr;
    Key() = default;
    explicit Key(HKEY key) : h(key) {}
    // A copy would close the same handle a second time, which the registry answers with
    // ERROR_INVALID_HANDLE.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key()
    {
        if (h)
            RegCloseKey(h);
    }
    // Lets a Key stand wherever a call takes an HKEY. Ownership stays here, so the result must not
    // be closed or kept beyond this object.
    operator HKEY() const { return h; }
};

// Opens or creates the key and hands the open handle to the caller, who must close it. A failure
// is recorded but does not end the test. Wrapped as a bare Key(Create(...)) statement, the handle
// closes at once and just the key remains.
HKEY Create(HKEY parent, const std::string& path, REGSAM access = KEY_ALL_ACCESS)
{
    HKEY key = nullptr;
    LONG err = RegCreateKeyEx(parent, path.c_str(), access, &key);
    EXPECT_EQ(err, ERROR_SUCCESS) << path;
    return key;
}

// Passes the string's own length, so zero bytes inside the data are stored too and no terminator
// is added.
LONG SetBytes(HKEY key, const std::string& name, DWORD type, const std::string& bytes)
{
    return RegSetValueEx(key, name.c_str(), type, reinterpret_cast<const BYTE*>(bytes.data()),
                         static_cast<DWORD>(bytes.size()));
}

// Stores the terminator as part of the data, as Windows programs do: "hello" takes 6 bytes, and
// comparisons with Query have to include that last byte.
LONG SetString(HKEY key, const std::string& name, const std::string& text)
{
    return SetBytes(key, name, REG_SZ, text + '\0');
}

LONG SetDword(HKEY key, const std::string& name, DWORD value)
{
    return RegSetValueEx(key, name.c_str(), REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The value's bytes and type; "<missing>" when the query fails.
std::string Query(HKEY key, const std::string& name, DWORD* type = nullptr)
{
    // Asks twice: without a buffer to learn the size, then with one of that size. A value that
    // grows between the two calls no longer fits and also comes back as "<missing>".
    DWORD size = 0;
    if (RegQueryValueEx(key, name.c_str(), type, nullptr, &size) != ERROR_SUCCESS)
        return "<missing>";
    std::string data(size, '\0');
    if (RegQueryValueEx(key, name.c_str(), type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return "<missing>";
    // The second call reports how much it really wrote, which may be less if the value shrank in
    // between.
    data.resize(size);
    return data;
}

DWORD QueryDword(HKEY key, const std::string& name)
{
    // The type starts as REG_NONE, so a failed query also fails the type check below. The value
    // returned is then 0.
    DWORD value = 0, size = sizeof value, type = REG_NONE;
    EXPECT_EQ(RegQueryValueEx(key, name.c_str(), &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS) << name;
    EXPECT_EQ(type, REG_DWORD);
    return value;
}

// Collects the names by rising index until the registry says there are no more, which keeps them
// in the registry's own order.
std::vector<std::string> SubKeys(HKEY key)
{
    std::vector<std::string> names;
    // Room for the longest key name, 255 bytes, and its terminator.
    char name[256];
    for (DWORD i = 0;; ++i) {
        // Set afresh in each round: the call replaces the buffer size with the length of the name,
        // and a longer name would not fit next time.
        DWORD size = sizeof name;
        LONG err = RegEnumKeyEx(key, i, name, &size);
        if (err == ERROR_NO_MORE_ITEMS)
            return names;
        EXPECT_EQ(err, ERROR_SUCCESS);
        // Stops at an unexpected error. A lasting one, such as a deleted key, would come back for
        // each index and the loop would not end.
        if (err)
            return names;
        names.emplace_back(name, size);
    }
}

// Works like SubKeys, but value names may be far longer than this buffer: one of 256 bytes or more
// is reported as a failure and cuts the list short.
std::vector<std::string> ValueNames(HKEY key)
{
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        LONG err = RegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr);
        if (err == ERROR_NO_MORE_ITEMS)
            return names;
        EXPECT_EQ(err, ERROR_SUCCESS);
        if (err)
            return names;
        names.emplace_back(name, size);
    }
}

// Increments the DWORD value name of key's hive path atomically against everyone else.
LONG Increment(HKEY key, const char* name)
{
    // Begun before the read, so that read and write form one unit. Otherwise two writers could
    // both read 5 and both store 6, losing one step.
    RegTransaction tx(key);
    if (tx.Status())
        return tx.Status();
    DWORD value = 0, size = sizeof value;
    LONG err = RegQueryValueEx(key, name, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    // A missing value is no error: value is still 0 then, so the first increment stores 1.
    if (err && err != ERROR_FILE_NOT_FOUND)
        return err;
    ++value;
    if ((err = RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value)))
        return err;
    // The returns above leave without committing, and the transaction's end then undoes what was
    // done in it.
    return tx.Commit();
}

class Registry : public ::testing::Test {
protected:
    // As a fixture member it is built before the test body and destroyed after the body's locals,
    // so the test's Keys are closed while the roots still exist.
    TestRoots roots;
};

} // namespace

// Sets up one key in several states, then runs a table of calls against it. The calls share these
// handles and variables, so the order of the table matters.
TEST_F(Registry, ResultCodesFollowWindows)
{
    Key app(Create(HKEY_CURRENT_USER, "Software\\App"));
    Key readOnly;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\App", KEY_READ, &readOnly.h), ERROR_SUCCESS);
    // The temporary closes its handle at once. The key stays and is one of the two subkeys that
    // the enumeration case counts on.
    Key(Create(app, "Sub"));
    ASSERT_EQ(SetString(app, "Name", "value"), ERROR_SUCCESS);
    // A raw handle, because the cases use it after it was closed and a Key would close it once
    // more. Closing leaves the key itself in place, so App has two subkeys, and index 2 is the
    // first past the end.
    HKEY closed = Create(app, "Closed");
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    // The handle stays open while its key is deleted. The last case closes it, which must still
    // succeed, so no case that uses it may come after that one.
    HKEY deleted = Create(app, "Gone");
    ASSERT_EQ(RegDeleteKey(app, "Gone"), ERROR_SUCCESS);

    HKEY out = nullptr;
    DWORD size = 4;
    // Too small on purpose: "value" with its terminator needs 6 bytes.
    BYTE buffer[4];
    const std::string longComponent(256, 'k'), longValueName(16384, 'v');
    // One component here and 512 from the loop give 513 levels, one more than allowed.
    std::string tooDeep = "d";
    for (int i = 1; i < 513; ++i)
        tooDeep += "\\d";
    struct Case {
        const char* what;
        // Holds the call for later. The lambdas capture by reference, so each sees the variables
        // as the earlier cases left them; that is why the small buffer case sets size to 4 again
        // itself.
        std::function<LONG()> call;
        LONG expected;
    } cases[] = {
        {"open a missing key", [&] { return RegOpenKeyEx(app, "Missing", KEY_READ, &out); }, ERROR_FILE_NOT_FOUND},
        {"open below a missing key", [&] { return RegOpenKeyEx(app, "Missing\\Sub", KEY_READ, &out); }, ERROR_FILE_NOT_FOUND},
        {"query a missing value", [&] { return RegQueryValueEx(app, "Missing", nullptr, nullptr, &size); }, ERROR_FILE_NOT_FOUND},
        {"delete a missing value", [&] { return RegDeleteValue(app, "Missing"); }, ERROR_FILE_NOT_FOUND},
        {"delete a missing key", [&] { return RegDeleteKey(app, "Missing"); }, ERROR_FILE_NOT_FOUND},
        {"buffer too small", [&] { size = 4; return RegQueryValueEx(app, "Name", nullptr, buffer, &size); }, ERROR_MORE_DATA},
        {"data without a size", [&] { return RegQueryValueEx(app, "Name", nullptr, buffer, nullptr); }, ERROR_INVALID_PARAMETER},
        {"enumerate past the end", [&] { char n[8]; DWORD s = 8; return RegEnumKeyEx(app, 2, n, &s); }, ERROR_NO_MORE_ITEMS},
        {"enumerate values past the end", [&] { char n[8]; DWORD s = 8; return RegEnumValue(app, 1, n, &s, nullptr, nullptr, nullptr); }, ERROR_NO_MORE_ITEMS},
        {"closed handle", [&] { return RegQueryValueEx(closed, "Name", nullptr, nullptr, &size); }, ERROR_INVALID_HANDLE},
        {"close twice", [&] { return RegCloseKey(closed); }, ERROR_INVALID_HANDLE},
        {"null handle", [&] { return RegOpenKeyEx(nullptr, "x", KEY_READ, &out); }, ERROR_INVALID_HANDLE},
        {"performance root", [&] { return RegOpenKeyEx(reinterpret_cast<HKEY>(std::uintptr_t{0x80000004}), "x", KEY_READ, &out); }, ERROR_INVALID_HANDLE},
        {"no result pointer", [&] { return RegOpenKeyEx(app, "Sub", KEY_READ, nullptr); }, ERROR_INVALID_PARAMETER},
        {"set through a read-only handle", [&] { return SetString(readOnly, "Name", "x"); }, ERROR_ACCESS_DENIED},
        {"delete a value through a read-only handle", [&] { return RegDeleteValue(readOnly, "Name"); }, ERROR_ACCESS_DENIED},
        {"create a key through a read-only handle", [&] { return RegCreateKeyEx(readOnly, "New", KEY_ALL_ACCESS, &out); }, ERROR_ACCESS_DENIED},
        {"delete a key that has subkeys", [&] { return RegDeleteKey(HKEY_CURRENT_USER, "Software\\App"); }, ERROR_ACCESS_DENIED},
        {"delete a predefined root", [&] { return RegDeleteKey(HKEY_LOCAL_MACHINE, ""); }, ERROR_ACCESS_DENIED},
        {"path beginning with a backslash", [&] { return RegCreateKeyEx(app, "\\Lead", KEY_ALL_ACCESS, &out); }, ERROR_BAD_PATHNAME},
        {"empty path component", [&] { return RegOpenKeyEx(app, "Sub\\\\x", KEY_READ, &out); }, ERROR_BAD_PATHNAME},
        {"key name of 256 bytes", [&] { return RegCreateKeyEx(app, longComponent.c_str(), KEY_ALL_ACCESS, &out); }, ERROR_INVALID_PARAMETER},
        {"value name of 16384 bytes", [&] { return SetString(app, longValueName, "x"); }, ERROR_INVALID_PARAMETER},
        {"key 513 levels deep", [&] { return RegCreateKeyEx(HKEY_CURRENT_USER, tooDeep.c_str(), KEY_ALL_ACCESS, &out); }, ERROR_INVALID_PARAMETER},
        {"data pointer missing", [&] { return RegSetValueEx(app, "x", REG_BINARY, nullptr, 4); }, ERROR_NOACCESS},
        {"query a deleted key", [&] { return RegQueryValueEx(deleted, "x", nullptr, nullptr, &size); }, ERROR_KEY_DELETED},
        {"set in a deleted key", [&] { return SetString(deleted, "x", "y"); }, ERROR_KEY_DELETED},
        {"create below a deleted key", [&] { return RegCreateKeyEx(deleted, "x", KEY_ALL_ACCESS, &out); }, ERROR_KEY_DELETED},
        {"enumerate a deleted key", [&] { char n[8]; DWORD s = 8; return RegEnumKeyEx(deleted, 0, n, &s); }, ERROR_KEY_DELETED},
        {"close a deleted key", [&] { return RegCloseKey(deleted); }, ERROR_SUCCESS},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
    // Names at the limits are fine.
    const std::string component(255, 'k'), valueName(16383, 'v');
    // The counterparts of the refused names above, each one byte shorter: 255 instead of 256 and
    // 16383 instead of 16384.
    Key longest;
    EXPECT_EQ(RegCreateKeyEx(app, component.c_str(), KEY_ALL_ACCESS, &longest.h), ERROR_SUCCESS);
    EXPECT_EQ(SetString(app, valueName, "x"), ERROR_SUCCESS);
    // The length 2 takes in the literal's terminator, which SetString stored as well.
    EXPECT_EQ(Query(app, valueName), std::string("x", 2));
}

// Reaches the same key and value under different spellings and checks that lists go on showing the
// first one.
TEST_F(Registry, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    DWORD disposition = 0;
    Key first;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Halverd\\Settings", KEY_ALL_ACCESS, &first.h, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    Key again;
    // The path differs in case and ends in a backslash, which is accepted at the end though an
    // empty component in the middle is not.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\halverd\\SETTINGS\\", KEY_ALL_ACCESS, &again.h, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    ASSERT_EQ(SetString(first, "RunStatus", "1"), ERROR_SUCCESS);
    EXPECT_EQ(Query(again, "RUNSTATUS"), std::string("1", 2));
    ASSERT_EQ(SetString(again, "runstatus", "2"), ERROR_SUCCESS);
    // Writing as "runstatus" changed the data but added no second entry and left the name as first
    // written.
    EXPECT_EQ(ValueNames(first), std::vector<std::string>{"RunStatus"});
    EXPECT_EQ(Query(first, "RunStatus"), std::string("2", 2));

    Key software;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software", KEY_READ, &software.h), ERROR_SUCCESS);
    // Intermediate keys keep the spelling of the path that made them, not that of the later paths.
    EXPECT_EQ(SubKeys(software), std::vector<std::string>{"Halverd"});
    Key root;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "", KEY_READ, &root.h), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(root), std::vector<std::string>{"Software"});

    // Only ASCII letters fold: other bytes are compared as they are.
    Key upper(Create(HKEY_CURRENT_USER, "\xC9t\xE9"));
    DWORD d = 0;
    Key lower;
    // T matches t, but the outer bytes 0xC9 and 0xE9 are swapped and stay distinct, so this makes
    // a second key.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "\xE9T\xC9", KEY_ALL_ACCESS, &lower.h, &d), ERROR_SUCCESS);
    EXPECT_EQ(d, REG_CREATED_NEW_KEY);
    Key same;
    // Here the outer bytes agree with the first key and just the T differs, so that key is found.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "\xC9T\xE9", KEY_READ, &same.h), ERROR_SUCCESS);
}

TEST_F(Registry, SecondBytesOfDoubleByteCharactersDoNotFold)
{
    // Switches the code page for one scope. The destructor passes 0 even when the test leaves
    // early, so the choice does not carry over to later tests.
    struct CodePage {
        explicit CodePage(unsigned cp) { SetSystemCodePage(cp); }
        ~CodePage() { SetSystemCodePage(0); }
    };
    DWORD disposition = 0;
    {
        // In Shift-JIS 0x83 0x41 and 0x83 0x61 are two different characters.
        CodePage japanese(CP_JAPANESE);
        // The key is two characters: the pair 0x83 0x41, then a plain x. Taken alone, 0x41 and
        // 0x61 are 'A' and 'a', so folding byte by byte would merge this key with the next one.
        Key a(Create(HKEY_CURRENT_USER, "\x83\x41x"));
        Key b, same;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "\x83\x61x", KEY_ALL_ACCESS, &b.h, &disposition), ERROR_SUCCESS);
        EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
        // The pair is the same and the x after it stands alone, so it folds to X.
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "\x83\x41X", KEY_READ, &same.h), ERROR_SUCCESS);
    }
    // In the western code page they are two characters each, and the letters fold.
    CodePage western(CP_WESTERN);
    // Uses the other hive, where the keys made under the Japanese code page cannot interfere.
    Key c(Create(HKEY_LOCAL_MACHINE, "\x83\x41"));
    Key d;
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "\x83\x61", KEY_ALL_ACCESS, &d.h, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
}

// Writes all the values first and reads them back afterwards, so that one value disturbing another
// would show too.
TEST_F(Registry, EveryTypeRoundTrips)
{
    Key key(Create(HKEY_LOCAL_MACHINE, "Software\\Types"));
    // Large data with a pattern that runs through all 256 byte values, zero included, because 7
    // and 256 share no factor. The cast keeps the low byte: index 37 gives 259, stored as 3.
    std::string big(100000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    const DWORD dword = 0xDEADBEEF;
    struct Case {
        const char* name;
        DWORD type;
        // The cases pass explicit lengths, since a string built from the literal alone would end
        // at its first zero byte. "one\0two\0\0" is thus 9 bytes: two texts with their terminators
        // and the zero that ends the list.
        std::string data;
    } cases[] = {
        {"", REG_SZ, std::string("default\0", 8)},
        {"Text", REG_SZ, std::string("C:\\Program Files\\App\0", 22)},
        {"Empty", REG_SZ, std::string("\0", 1)},
        {"Expand", REG_EXPAND_SZ, std::string("%SystemRoot%\\x\0", 15)},
        {"Binary", REG_BINARY, std::string("\0\xFF\x01\0\x80", 5)},
        {"Big", REG_BINARY, big},
        {"Dword", REG_DWORD, std::string(reinterpret_cast<const char*>(&dword), 4)},
        {"Multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9)},
        {"EmptyMulti", REG_MULTI_SZ, std::string("\0", 1)},
        {"None", REG_NONE, std::string()},
        {"Odd", 0x1234, std::string("x")},
    };
    for (auto& c : cases)
        ASSERT_EQ(SetBytes(key, c.name, c.type, c.data), ERROR_SUCCESS) << c.name;
    for (auto& c : cases) {
        // A number that none of the cases uses as its type, so a query that left it untouched
        // would be noticed.
        DWORD type = 99;
        // For the value without data Query must give an empty string, which is distinct from the
        // "<missing>" of a failed query.
        EXPECT_EQ(Query(key, c.name, &type), c.data) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
    EXPECT_EQ(QueryDword(key, "Dword"), 0xDEADBEEF);
    // A null name is the default value too.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    // "default" and its terminator, the data stored under the empty name.
    EXPECT_EQ(size, 8u);
    // Changing the type of a value replaces it.
    ASSERT_EQ(SetDword(key, "Text", 7), ERROR_SUCCESS);
    // The old text was longer than the 4 bytes QueryDword offers, so this passes just when both
    // data and type were replaced.
    EXPECT_EQ(QueryDword(key, "Text"), 7u);
}

TEST_F(Registry, SubkeysListAlphabeticallyAndValuesInCreationOrder)
{
    Key key(Create(HKEY_CURRENT_USER, "Order"));
    for (const char* name : {"beta", "Alpha", "_under", "gamma", "ZETA", "delta", "a1"})
        Key(Create(key, name));
    // The order follows from comparing in upper case: "a1" precedes "Alpha" because '1' (0x31) is
    // below 'L' (0x4C), and "_under" comes last because '_' (0x5F) is above 'Z' (0x5A). Folding to
    // lower case would put it first.
    EXPECT_EQ(SubKeys(key), (std::vector<std::string>{"a1", "Alpha", "beta", "delta", "gamma", "ZETA", "_under"}));

    for (const char* name : {"Zulu", "alpha", "Mike"})
        ASSERT_EQ(SetString(key, name, "x"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "ALPHA", "rewritten"), ERROR_SUCCESS);   // keeps its place
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"Zulu", "alpha", "Mike"}));
    // Deleting ignores case as well. The value written next is a new one and takes its place at
    // the end.
    ASSERT_EQ(RegDeleteValue(key, "zulu"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "Zulu", "back"), ERROR_SUCCESS);         // comes back last
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"alpha", "Mike", "Zulu"}));
}

// Tries each kind of buffer just below and at the size needed, because the calls count
// differently: data sizes include a stored terminator, while names need room for one but report
// their length without it.
TEST_F(Registry, TooSmallBuffersReportTheSizeNeeded)
{
    Key key(Create(HKEY_CURRENT_USER, "Sizes"));
    ASSERT_EQ(SetString(key, "LongValueName", "hello"), ERROR_SUCCESS);
    Key(Create(key, "LongSubkeyName"));

    char buffer[16];
    // A known filling makes it visible whether a refused call wrote to the buffer.
    std::memset(buffer, '#', sizeof buffer);
    DWORD size = 3, type = 0;
    EXPECT_EQ(RegQueryValueEx(key, "LongValueName", &type, reinterpret_cast<BYTE*>(buffer), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(buffer[0], '#');          // nothing copied
    // An exact fit: five letters and the terminator.
    size = 6;
    EXPECT_EQ(RegQueryValueEx(key, "LongValueName", nullptr, reinterpret_cast<BYTE*>(buffer), &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "hello");

    // Enumeration: a name that does not fit leaves the size as given; data that
    // does not fit reports the size needed.
    char name[8];
    DWORD nameSize = 8;
    EXPECT_EQ(RegEnumKeyEx(key, 0, name, &nameSize), ERROR_MORE_DATA);
    EXPECT_EQ(nameSize, 8u);
    // "LongSubkeyName" has 14 letters, so 15 is the smallest size that works, and the call then
    // reports 14.
    nameSize = 15;
    EXPECT_EQ(RegEnumKeyEx(key, 0, buffer, &nameSize), ERROR_SUCCESS);
    EXPECT_EQ(nameSize, 14u);
    EXPECT_STREQ(buffer, "LongSubkeyName");
    // "LongValueName" has 13 letters. A size of 13 leaves no room for the terminator, while 14
    // does.
    nameSize = 13;
    EXPECT_EQ(RegEnumValue(key, 0, buffer, &nameSize, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    nameSize = 14;
    // The name fits now but the data does not, so the error concerns the data and its size becomes
    // 6.
    DWORD dataSize = 2;
    BYTE data[8];
    EXPECT_EQ(RegEnumValue(key, 0, buffer, &nameSize, &type, data, &dataSize), ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 6u);
    dataSize = 8;
    // Given again, so the call does not depend on what the refused one left in it.
    nameSize = 14;
    EXPECT_EQ(RegEnumValue(key, 0, buffer, &nameSize, &type, data, &dataSize), ERROR_SUCCESS);
    EXPECT_EQ(nameSize, 13u);
    EXPECT_EQ(dataSize, 6u);
    EXPECT_STREQ(reinterpret_cast<char*>(data), "hello");
}

TEST_F(Registry, InfoCountsEntriesAndTheirLongestSizes)
{
    // Write times come from this clock rather than from the system, so the test can compare them
    // exactly. The second number is the wall time in milliseconds.
    ScopedManualClock clock(1000, 1'800'000'000'000);
    Key key(Create(HKEY_CURRENT_USER, "Info"));
    RegKeyInfo info;
    ASSERT_EQ(RegQueryInfoKey(key, &info), ERROR_SUCCESS);
    // A new key has no entries, so its counts and longest lengths are all zero and one sum checks
    // the five.
    EXPECT_EQ(info.subKeys + info.values + info.maxSubKeyLen + info.maxValueNameLen + info.maxValueLen, 0u);
    EXPECT_EQ(info.lastWriteMs, 1'800'000'000'000);

    // The writes below happen 5000 ms later, which turns 1'800'000'000'000 into the
    // 1'800'000'005'000 expected at the end.
    clock->Advance(5000);
    Key(Create(key, "Short"));
    Key(Create(key, "Longer name"));
    ASSERT_EQ(SetString(key, "V", "12345678"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, "Value name", 1), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryInfoKey(key, &info), ERROR_SUCCESS);
    EXPECT_EQ(info.subKeys, 2u);
    // "Longer name" has 11 letters. Name lengths leave out the terminator.
    EXPECT_EQ(info.maxSubKeyLen, 11u);
    EXPECT_EQ(info.values, 2u);
    EXPECT_EQ(info.maxValueNameLen, 10u);
    // Data lengths count stored bytes: "12345678" and its terminator make 9, more than the 4 of
    // the DWORD.
    EXPECT_EQ(info.maxValueLen, 9u);
    EXPECT_EQ(info.lastWriteMs, 1'800'000'005'000);
    EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
}

// Follows handles through the deletion of their keys: single keys from the leaf upwards, a path
// made again, then whole trees.
TEST_F(Registry, DeletingKeysValuesAndTrees)
{
    Key app(Create(HKEY_CURRENT_USER, "Software\\App"));
    // One call makes both levels, Branch and the Leaf in it.
    Key leaf(Create(app, "Branch\\Leaf"));
    ASSERT_EQ(SetString(leaf, "v", "1"), ERROR_SUCCESS);
    Key branch;
    ASSERT_EQ(RegOpenKeyEx(app, "branch", KEY_READ, &branch.h), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteKey(app, "Branch"), ERROR_ACCESS_DENIED);   // still has Leaf
    EXPECT_EQ(Query(leaf, "v"), std::string("1", 2));
    EXPECT_EQ(RegDeleteKey(app, "Branch\\Leaf"), ERROR_SUCCESS);
    // The handle is still open, but its key is gone, and that is a different answer from a missing
    // value.
    EXPECT_EQ(RegQueryValueEx(leaf, "v", nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKey(branch, ""), ERROR_SUCCESS);           // the key itself, rights aside
    EXPECT_EQ(RegOpenKeyEx(app, "Branch", KEY_READ, &branch.h), ERROR_FILE_NOT_FOUND);

    // Making the same path again gives a new key; old handles stay dead.
    Key reborn(Create(app, "Branch\\Leaf"));
    EXPECT_EQ(Query(reborn, "v"), "<missing>");
    // A handle belongs to the key it was opened on, not to the path, so it must not write into the
    // new Leaf.
    EXPECT_EQ(SetString(leaf, "v", "2"), ERROR_KEY_DELETED);

    // A tree goes whole; from the handle itself, only what is below it.
    Key(Create(app, "Branch\\Other\\Deep"));
    // This value shows the difference between the two forms: deleting the tree at Branch does not
    // concern it, while the null path below removes it.
    ASSERT_EQ(SetString(app, "kept?", "no"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTree(app, "Branch"), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(app), std::vector<std::string>{});
    EXPECT_EQ(SetString(reborn, "x", "y"), ERROR_KEY_DELETED);
    Key(Create(app, "A\\B"));
    // A null path empties the key behind the handle of subkeys and values, but the key itself
    // lives on, as the write after it shows.
    EXPECT_EQ(RegDeleteTree(app, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(app), std::vector<std::string>{});
    EXPECT_EQ(ValueNames(app), std::vector<std::string>{});
    EXPECT_EQ(SetString(app, "still", "here"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTree(app, "Missing"), ERROR_FILE_NOT_FOUND);
    Key readOnly;
    // An empty path opens the same key once more, here with fewer rights.
    ASSERT_EQ(RegOpenKeyEx(app, "", KEY_READ, &readOnly.h), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTree(readOnly, nullptr), ERROR_ACCESS_DENIED);
}

// Builds a path at the depth limit and removes it with one call, so the deletion has to cope with
// the longest possible chain.
TEST_F(Registry, TheDeepestTreeIsMadeAndDeleted)
{
    // One component and 511 more from the loop make 512 levels.
    std::string path = "d";
    for (int i = 1; i < 512; ++i)
        path += "\\d";
    Key deepest(Create(HKEY_CURRENT_USER, path));
    ASSERT_EQ(SetString(deepest, "v", "bottom"), ERROR_SUCCESS);
    Key below;
    // Depth counts from the root rather than from the handle: this would be level 513 although the
    // given path has a single component.
    EXPECT_EQ(RegCreateKeyEx(deepest, "one more", KEY_ALL_ACCESS, &below.h), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "D"), ERROR_SUCCESS);
    // The key at the bottom went with the tree. Query gives "<missing>" for any failure, so the
    // exact code is not checked here.
    EXPECT_EQ(Query(deepest, "v"), "<missing>");
    RegKeyInfo info;
    ASSERT_EQ(RegQueryInfoKey(HKEY_CURRENT_USER, &info), ERROR_SUCCESS);
    EXPECT_EQ(info.subKeys, 0u);
}

TEST_F(Registry, ReadOnlyHandleReadsButNeverWrites)
{
    Key writable(Create(HKEY_CURRENT_USER, "Software\\App\\Existing"));
    ASSERT_EQ(SetDword(writable, "Count", 3), ERROR_SUCCESS);
    Key readOnly;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\App\\Existing", KEY_READ, &readOnly.h), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(readOnly, "Count"), 3u);
    EXPECT_EQ(SetDword(readOnly, "Count", 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(readOnly, "Count"), ERROR_ACCESS_DENIED);
    // Read through the other handle, to see that the refused write and delete really left the
    // value alone.
    EXPECT_EQ(QueryDword(writable, "Count"), 3u);

    // Rights belong to the handle: a write-only handle cannot read or list.
    Key writeOnly;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\App", KEY_SET_VALUE, &writeOnly.h), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(writeOnly, "w", 1), ERROR_SUCCESS);
    DWORD size = 0;
    // Asking for no more than the size is a read as well and needs the right to read.
    EXPECT_EQ(RegQueryValueEx(writeOnly, "w", nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    char name[8];
    DWORD nameSize = 8;
    EXPECT_EQ(RegEnumKeyEx(writeOnly, 0, name, &nameSize), ERROR_ACCESS_DENIED);

    // Opening an existing key through a read-only parent is allowed, with new rights.
    Key parent;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\App", KEY_READ, &parent.h), ERROR_SUCCESS);
    Key child;
    // The rights of the new handle come from this call. The parent's would matter if the key had
    // to be made, and then its read-only handle would be refused.
    ASSERT_EQ(RegCreateKeyEx(parent, "Existing", KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, &child.h), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(child, "Count", 5), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(writable, "Count"), 5u);
}

TEST_F(Registry, HivesLiveUnderTheirRoots)
{
    EXPECT_EQ(RegistryHiveFile(HKEY_CURRENT_USER), roots.home() + "/registry/user.sqlite");
    EXPECT_EQ(RegistryHiveFile(HKEY_LOCAL_MACHINE), roots.machine() + "/registry/machine.sqlite");
    // Both roots share one file, so damage to the machine hive also affects HKEY_CLASSES_ROOT.
    EXPECT_EQ(RegistryHiveFile(HKEY_CLASSES_ROOT), RegistryHiveFile(HKEY_LOCAL_MACHINE));

    Key user(Create(HKEY_CURRENT_USER, "Software\\Same"));
    ASSERT_EQ(SetString(user, "where", "user"), ERROR_SUCCESS);
    Key machine(Create(HKEY_LOCAL_MACHINE, "Software\\Same"));
    // The same path under the other root is a separate key in a separate file.
    EXPECT_EQ(Query(machine, "where"), "<missing>");
    struct stat st {};
    EXPECT_EQ(stat((roots.home() + "/registry/user.sqlite").c_str(), &st), 0);

    // HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\Software\Classes.
    Key ext(Create(HKEY_CLASSES_ROOT, ".vdi"));
    ASSERT_EQ(SetString(ext, "", "Halverd.Disc"), ERROR_SUCCESS);
    Key viaMachine;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\CLASSES\\.VDI", KEY_READ, &viaMachine.h), ERROR_SUCCESS);
    EXPECT_EQ(Query(viaMachine, ""), std::string("Halverd.Disc", 13));
    // The list starts at the Classes key, so Software, which lies above it in the same hive, does
    // not appear.
    EXPECT_EQ(SubKeys(HKEY_CLASSES_ROOT), std::vector<std::string>{".vdi"});

    for (HKEY other : {HKEY_USERS, HKEY_CURRENT_CONFIG, HKEY_DYN_DATA}) {
        Key k(Create(other, "Own"));
        EXPECT_EQ(SetDword(k, "v", 1), ERROR_SUCCESS);
        // Own is alone in each list, so the Software keys made above do not show through these
        // roots.
        EXPECT_EQ(SubKeys(other), std::vector<std::string>{"Own"});
    }
}

// The predefined root can be used before Software\Classes exists: reads find nothing, instead of
// failing on the root itself.
TEST_F(Registry, ClassesRootWithoutItsKeyReadsAsEmpty)
{
    HKEY out = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, ".iso", KEY_READ, &out), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SubKeys(HKEY_CLASSES_ROOT), std::vector<std::string>{});
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, ""), "<missing>");
}

TEST_F(Registry, TransactionWithoutCommitChangesNothing)
{
    Key key(Create(HKEY_CURRENT_USER, "Tx"));
    ASSERT_EQ(SetDword(key, "n", 1), ERROR_SUCCESS);
    {
        // From here to the end of the block, calls on this hive from this thread join the
        // transaction, though they are given just the key.
        RegTransaction tx(key);
        ASSERT_EQ(tx.Status(), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(key, "n", 2), ERROR_SUCCESS);
        Key(Create(key, "Made"));
        // The transaction sees its own uncommitted write.
        EXPECT_EQ(QueryDword(key, "n"), 2u);
    }
    EXPECT_EQ(QueryDword(key, "n"), 1u);
    // The rollback covers created keys as well as values.
    EXPECT_EQ(SubKeys(key), std::vector<std::string>{});
    // Starts a second transaction on the same hive, which shows that the first one let go of it.
    // The restored 1 becomes 2.
    EXPECT_EQ(Increment(key, "n"), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(key, "n"), 2u);
}

// --- Damaged and locked hives ---

namespace {

// Gives the same bytes each time for a given size, so a file can be compared with what was
// written. The shifted index keeps the pattern from repeating every 256 bytes; index 8, for
// example, gives 1055 ^ 1 = 1054, stored as 30.
std::string Garbage(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) ^ (i >> 3));
    return bytes;
}

// A child's side of a start gate: tells the parent, then waits for its file.
void SayAndWaitFor(const char* word, const std::string& file)
{
    std::printf("%s\n", word);
    // Output to a pipe is buffered, so without the flush the parent would wait for a word still
    // held here.
    std::fflush(stdout);
    // Looks about once a millisecond and has no time limit: the child goes on when the parent
    // writes the file.
    while (access(file.c_str(), F_OK) != 0)
        usleep(1000);
}

// Tries creating, opening, writing and querying, so that no route reaches a damaged hive. The
// predefined root serves as the handle, since no key can be opened.
void ExpectRefused(HKEY root)
{
    HKEY out = nullptr;
    EXPECT_EQ(RegCreateKeyEx(root, "Software\\App", KEY_ALL_ACCESS, &out), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(RegOpenKeyEx(root, "Software", KEY_READ, &out), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(SetDword(root, "v", 1), ERROR_REGISTRY_CORRUPT);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(root, "v", nullptr, nullptr, &size), ERROR_REGISTRY_CORRUPT);
}

} // namespace

TEST_F(Registry, DamagedHiveIsRefusedAndKept)
{
    const std::string file = RegistryHiveFile(HKEY_LOCAL_MACHINE);
    const std::string bytes = Garbage(12288);
    // Put in place before the first call on this hive, so the registry meets the damage when it
    // opens the file.
    ASSERT_TRUE(WriteFile(file, bytes));
    ExpectRefused(HKEY_LOCAL_MACHINE);
    ExpectRefused(HKEY_CLASSES_ROOT);
    // The same bytes as before: refusing must not repair, replace or empty the file.
    EXPECT_EQ(ReadFile(file), bytes);
    // Nor may it leave SQLite's write-ahead log beside the file.
    EXPECT_NE(access((file + "-wal").c_str(), F_OK), 0);
    // The other hive is unaffected.
    Key user(Create(HKEY_CURRENT_USER, "Software\\App"));
    EXPECT_EQ(SetDword(user, "v", 1), ERROR_SUCCESS);
}

// Here the file is a sound SQLite database, but one with somebody else's table, so opening it
// without an error is not enough to accept it.
TEST_F(Registry, ForeignDatabaseIsRefusedAndKept)
{
    const std::string file = RegistryHiveFile(HKEY_CURRENT_USER);
    // sqlite3_open makes the file but not its folder, so the file is written first. SQLite takes
    // an empty file as an empty database.
    ASSERT_TRUE(WriteFile(file, ""));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('mine')", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Read after the connection is closed, when the table is completely in the file.
    const std::string bytes = ReadFile(file);
    ExpectRefused(HKEY_CURRENT_USER);
    EXPECT_EQ(ReadFile(file), bytes);
}

TEST_F(Registry, UnopenableHiveGivesIoFailed)
{
    ASSERT_TRUE(WriteFile(RegistryHiveFile(HKEY_CURRENT_USER) + "/in-the-way", ""));   // a folder, not a file
    HKEY out = nullptr;
    // A file that cannot be opened has its own code, apart from ERROR_REGISTRY_CORRUPT for one
    // whose content is wrong.
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software", KEY_ALL_ACCESS, &out), ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", KEY_READ, &out), ERROR_REGISTRY_IO_FAILED);
}

// Writes 100 values of 201 bytes each and 100 subkeys, enough to spread the hive over many pages.
// Its exit code tells the parent which step failed.
HALVERD_CHILD(FillHive)
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Filled", KEY_ALL_ACCESS, &key))
        return 1;
    const std::string text(200, 't');
    for (int i = 0; i < 100; ++i) {
        std::string name = "Value" + std::to_string(i);
        if (SetString(key, name, text) || RegCloseKey(Create(key, "Sub" + std::to_string(i))))
            return 2;
    }
    return 0;
}

TEST_F(Registry, HiveWithDamagedPagesIsRefusedAndKept)
{
    // Another process fills the hive, so this one has no connection to it yet.
    ASSERT_EQ(Child::Start("FillHive").Wait(), 0);
    const std::string file = RegistryHiveFile(HKEY_CURRENT_USER);
    std::string bytes = ReadFile(file);
    // More than two pages of 4096 bytes, so there is something to ruin behind the first.
    ASSERT_GT(bytes.size(), 8192u);
    // Keep the first page (the schema) and ruin every other.
    bytes.replace(4096, bytes.size() - 4096, Garbage(bytes.size() - 4096));
    ASSERT_TRUE(WriteFile(file, bytes));
    // The intact first page still looks like a hive, so the refusal has to come from a check that
    // reaches the other pages.
    ExpectRefused(HKEY_CURRENT_USER);
    EXPECT_EQ(ReadFile(file), bytes);
}

// Writes inside a transaction, reports, and keeps the write lock until the file named by its
// argument appears.
HALVERD_CHILD(HoldHive)
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Locked", KEY_ALL_ACCESS, &key))
        return 1;
    RegTransaction tx(key);
    if (tx.Status() || SetDword(key, "holder", 1))
        return 2;
    // Hold the lock until the parent has seen it refuse a write.
    SayAndWaitFor("held", args.at(0));
    // The value becomes visible to others with this commit, after the parent has made its checks.
    return tx.Commit() == ERROR_SUCCESS ? 0 : 3;
}

TEST_F(Registry, LockedHiveGivesBusyAfterTheTimeOut)
{
    // Made before the child starts, because the later checks need a key that exists while the hive
    // is locked.
    Key key(Create(HKEY_CURRENT_USER, "Software\\Locked"));
    auto child = Child::Start("HoldHive", {roots.scratch() + "/release"});
    std::string line;
    // Waits for the child's word, after which the lock is known to be held.
    ASSERT_TRUE(child.ReadLine(line));
    ASSERT_EQ(line, "held");

    SetRegistryBusyTimeout(300);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(SetDword(key, "other", 1), ERROR_BUSY);
    // Shows that the call waited instead of giving up at once. The bound is 50 ms below the
    // time-out to allow for timer differences.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    // Readers are not blocked and see only what was committed.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "holder", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // Opening an existing key needs no write lock, even through the create call.
    DWORD disposition = 0;
    Key existing, made;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Locked", KEY_READ, &existing.h, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // This key does not exist, so the call has to write and runs into the lock.
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\New", KEY_READ, &made.h), ERROR_BUSY);
    // Long again before the child is released, so the last write can wait for the lock if need be.
    SetRegistryBusyTimeout(10000);

    ASSERT_TRUE(WriteFile(roots.scratch() + "/release", "go"));
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(QueryDword(key, "holder"), 1u);
    EXPECT_EQ(SetDword(key, "other", 1), ERROR_SUCCESS);
}

// --- Several writers at once ---

HALVERD_CHILD(WriteMany)
{
    // The prefix keeps the values of the two writers apart, while both raise the same Counter.
    const std::string& prefix = args.at(0);
    const std::string& go = args.at(1);
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Shared", KEY_ALL_ACCESS, &key))
        return 1;
    SayAndWaitFor("ready", go);
    for (int i = 0; i < 500; ++i) {
        if (LONG err = SetDword(key, prefix + std::to_string(i), static_cast<DWORD>(i))) {
            // The parent reads this line and shows it as a test failure, which tells more than the
            // exit code.
            std::printf("set %d: %d\n", i, err);
            return 2;
        }
        // True for 250 of the 500 rounds, so each process adds 250 to the counter.
        if (i % 2 == 0) {
            if (LONG err = Increment(key, "Counter")) {
                std::printf("increment %d: %d\n", i, err);
                return 3;
            }
        }
    }
    return RegCloseKey(key) == ERROR_SUCCESS ? 0 : 4;
}

TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing)
{
    const std::string go = roots.scratch() + "/go";
    auto a = Child::Start("WriteMany", {"A", go});
    auto b = Child::Start("WriteMany", {"B", go});
    std::string line;
    // Both children must be at the gate before it opens, or one could finish before the other
    // begins and nothing would overlap.
    ASSERT_TRUE(a.ReadLine(line));
    ASSERT_EQ(line, "ready");
    ASSERT_TRUE(b.ReadLine(line));
    ASSERT_EQ(line, "ready");
    ASSERT_TRUE(WriteFile(go, "go"));
    int codeA = a.Wait(), codeB = b.Wait();
    // Lines still unread are error reports. They are collected before the exit codes are asserted,
    // since a failed assertion ends the test.
    while (a.ReadLine(line, 100))
        ADD_FAILURE() << "A: " << line;
    while (b.ReadLine(line, 100))
        ADD_FAILURE() << "B: " << line;
    ASSERT_EQ(codeA, 0);
    ASSERT_EQ(codeB, 0);

    Key key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Shared", KEY_READ, &key.h), ERROR_SUCCESS);
    RegKeyInfo info;
    ASSERT_EQ(RegQueryInfoKey(key, &info), ERROR_SUCCESS);
    // Two times 500 values and the one Counter.
    EXPECT_EQ(info.values, 1001u);
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(QueryDword(key, "A" + std::to_string(i)), static_cast<DWORD>(i));
        EXPECT_EQ(QueryDword(key, "B" + std::to_string(i)), static_cast<DWORD>(i));
    }
    // Two times 250. A lower number would mean that one process overwrote an increment of the
    // other.
    EXPECT_EQ(QueryDword(key, "Counter"), 500u);
}

TEST_F(Registry, ThreadsShareHandles)
{
    Key key(Create(HKEY_CURRENT_USER, "Software\\Threads"));
    std::vector<std::thread> threads;
    // Atomic because all four threads may count a failure at the same moment.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // The thread number is copied, since the loop changes it. The key and the counter are used
        // by reference and must outlive the threads, which the joins below ensure.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                if (SetDword(key, "T" + std::to_string(t) + "-" + std::to_string(i), static_cast<DWORD>(i)))
                    ++failures;
                if (Increment(key, "Counter"))
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // 4 threads with 50 increments each. With their 200 separate values, the counter makes the 201
    // names expected next.
    EXPECT_EQ(QueryDword(key, "Counter"), 200u);
    EXPECT_EQ(ValueNames(key).size(), 201u);
}

TEST_F(Registry, ForkedChildCanUseTheRegistry)
{
    Key key(Create(HKEY_CURRENT_USER, "Software\\Forked"));
    ASSERT_EQ(SetDword(key, "parent", 1), ERROR_SUCCESS);   // this thread now holds a connection
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, which skips destructors and exit handlers, so it does not
    // clean up the roots its parent still uses. Its result travels in the exit code, as a failed
    // check in the child would not reach the parent's test.
    if (pid == 0)
        _exit(SetDword(key, "child", 2) == ERROR_SUCCESS && QueryDword(key, "parent") == 1 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(QueryDword(key, "child"), 2u);
    // After the child has come and gone, the parent's own connection must still write and read.
    EXPECT_EQ(SetDword(key, "parent", 3), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(key, "parent"), 3u);
}
