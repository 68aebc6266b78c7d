/*
 * Checks the registry classes from both sides. Values written through RVRegistry or RVRegistry2
 * are read back through the class and, where the stored form matters, through direct registry
 * calls that show type and bytes; other values are planted directly and then read through the
 * class. The fixture supplies the hives and the direct access. A small guard object switches the
 * reported platform for the test of string lists, whose stored type depends on it. The program
 * settings key outlives a single object, so its test sets it back at the end.
 */
#include "rvl/rvregistry.h"

#include "platform/registry.h"
#include "platform/sysinfo.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace platform;
using halverd::test::TestRoots;

namespace {

// Fresh registry hives for each test.
struct RegistryTest : ::testing::Test {
    // The test framework builds a new fixture object for each test, so this member is set up
    // before the body and torn down after it.
    TestRoots roots;

    // Raw access to a value, to see exactly what the class stored.
    static bool Raw(HKEY root, const char* path, const char* name, DWORD* type, std::string* data)
    {
        HKEY key = nullptr;
        if (RegOpenKeyEx(root, path, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        // The first query passes no buffer and yields just the size; the second fills a string of
        // that size. The data therefore keeps its stored terminators, which the tests count.
        DWORD size = 0;
        bool ok = RegQueryValueEx(key, name, type, nullptr, &size) == ERROR_SUCCESS;
        if (ok) {
            data->assign(size, '\0');
            ok = RegQueryValueEx(key, name, type, reinterpret_cast<BYTE*>(data->data()), &size) ==
                 ERROR_SUCCESS;
        }
        // Reached whether or not the value was found, so the handle is closed in both cases.
        RegCloseKey(key);
        return ok;
    }
    // Creates the key if needed and stores exactly the bytes in data. No terminator is added, so a
    // caller who wants one must count it in: std::string("x", 2) is the letter and its zero byte.
    // The ASSERT macros need a void function, and a failure leaves this helper, not the calling
    // test.
    static void RawSet(HKEY root, const char* path, const char* name, DWORD type, const std::string& data)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(root, path, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(key, name, type, reinterpret_cast<const BYTE*>(data.data()),
                                static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Opens for reading and never creates, so asking does not change the answer.
    static bool KeyExists(HKEY root, const char* path)
    {
        HKEY key = nullptr;
        if (RegOpenKeyEx(root, path, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
};

// Runs a test body on the 9x platform and goes back to NT after.
struct On9x {
    // The override has to be in place before the caches are reset; otherwise an answer from the
    // former platform could be cached again.
    On9x()
    {
        OsVersionInfo info;
        info.majorVersion = 4;
        info.minorVersion = 10;
        info.platformId = VER_PLATFORM_WIN32_WINDOWS;
        SetVersionOverride(&info);
        RVResetSystemCaches();
    }
    // Same order as above: first the real version, then the reset, so that later tests do not see
    // 9x answers.
    ~On9x()
    {
        ClearVersionOverride();
        RVResetSystemCaches();
    }
};

TEST_F(RegistryTest, MissingKeyIsNotCreatedAndReadsGiveDefaults)
{
    // Constructing the object opens an existing key but does not create a missing one. Reads then
    // return the caller's default or -1, and writes report failure.
    RVRegistry reg("Software\\Missing");
    EXPECT_FALSE(reg.HasOpenKey());
    EXPECT_EQ(reg.ReadInt("A", 42), 42);
    EXPECT_EQ(reg.GetDataSize("A"), -1);
    EXPECT_FALSE(reg.WriteInt("A", 1));
    EXPECT_FALSE(reg.WriteString("A", "x"));
    EXPECT_EQ(reg.WriteBinary("A", "x", 1), 0);
    EXPECT_FALSE(reg.WriteStrings("A", RVStrs()));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Missing"));
    // Nothing reached the root in its place.
    DWORD type = 0;
    std::string data;
    EXPECT_FALSE(Raw(HKEY_CURRENT_USER, "", "A", &type, &data));
}

TEST_F(RegistryTest, TypedValuesRoundTrip)
{
    // The key must exist before the object is made, since the constructor would not create it.
    RawSet(HKEY_CURRENT_USER, "Software\\T", "seed", REG_SZ, std::string("x", 2));
    // The path is normalised on the way in: the doubled and the trailing backslash go, the leading
    // one stays.
    RVRegistry reg("\\Software\\\\T\\");
    EXPECT_STREQ(reg.KeyPath().CStr(), "\\Software\\T");
    ASSERT_TRUE(reg.HasOpenKey());
    EXPECT_TRUE(reg.WriteInt("Count", -5));
    EXPECT_EQ(reg.ReadInt("Count", 0), -5);
    EXPECT_EQ(reg.GetDataSize("Count"), 4);
    EXPECT_TRUE(reg.WriteString("Name", "Alpha"));
    RVStr name;
    EXPECT_TRUE(reg.ReadString("Name", name));
    EXPECT_STREQ(name.CStr(), "Alpha");
    const unsigned char bytes[5] = {1, 2, 0, 4, 5};
    EXPECT_EQ(reg.WriteBinary("Bin", bytes, 5), 1);
    unsigned char back[8] = {};
    // The size goes in as the room in the buffer, 8, and comes out as the bytes read, 5. The zero
    // in the middle of the data must not end the copy.
    int size = sizeof back;
    EXPECT_TRUE(reg.ReadBinary("Bin", back, &size));
    EXPECT_EQ(size, 5);
    EXPECT_EQ(std::memcmp(back, bytes, 5), 0);

    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Raw(HKEY_CURRENT_USER, "Software\\T", "Count", &type, &data));
    EXPECT_EQ(type, REG_DWORD);
    // -5 is 0xFFFFFFFB as 32 bits, stored with the lowest byte first.
    EXPECT_EQ(data, std::string("\xFB\xFF\xFF\xFF", 4));
    ASSERT_TRUE(Raw(HKEY_CURRENT_USER, "Software\\T", "Name", &type, &data));
    EXPECT_EQ(type, REG_SZ);
    // Five letters and the terminator, which belongs to the stored size.
    EXPECT_EQ(data, std::string("Alpha", 6));
}

TEST_F(RegistryTest, ValuesOfTheWrongTypeGiveTheFailureResult)
{
    RawSet(HKEY_CURRENT_USER, "Software\\W", "Text", REG_SZ, std::string("12", 3));
    RawSet(HKEY_CURRENT_USER, "Software\\W", "Num", REG_DWORD, std::string("\x07\0\0\0", 4));
    // The type is right but one byte is too short for a DWORD, so the read has to give the
    // default.
    RawSet(HKEY_CURRENT_USER, "Software\\W", "Short", REG_DWORD, std::string("\x07", 1));
    RawSet(HKEY_CURRENT_USER, "Software\\W", "Big", REG_BINARY, std::string(16, 'b'));
    RawSet(HKEY_CURRENT_USER, "Software\\W", "Odd", REG_SZ, std::string("no terminator"));
    RVRegistry reg("Software\\W");
    EXPECT_EQ(reg.ReadInt("Text", 9), 9);
    EXPECT_EQ(reg.ReadInt("Short", 9), 9);
    char buffer[16] = "keep";
    // A failed read leaves the buffer as it was; "keep" would reveal a partial write.
    EXPECT_FALSE(reg.ReadString("Num", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "keep");
    int size = 8;
    EXPECT_FALSE(reg.ReadBinary("Big", buffer, &size));   // larger than the buffer
    EXPECT_EQ(size, 8);
    // The buffer is now large enough for the three bytes of "Text", so the refusal comes from the
    // type and not from the size.
    size = sizeof buffer;
    EXPECT_FALSE(reg.ReadBinary("Text", buffer, &size));
    // The 13 stored bytes carry no zero, so the read itself has to terminate the text in the
    // 16-byte buffer.
    EXPECT_TRUE(reg.ReadString("Odd", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "no terminator");
    RVStrs list;
    EXPECT_FALSE(reg.ReadStrings("Text", list));
    // A plain string is not taken as a list with one entry.
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(RegistryTest, StringReadsEmptyZeroAndCutValues)
{
    RVRegistry2 reg("\\Software\\S");
    ASSERT_TRUE(reg.CreateKey("\\Software\\S"));
    reg.WriteString("Empty", "");
    reg.WriteString("Zero", "0");
    reg.WriteString("Long", "abcdefghij");

    // Starts with text in it, to tell an empty value that was read from a read that did nothing.
    char buffer[8] = "keep";
    EXPECT_TRUE(reg.ReadString("Empty", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
    RVStr text("old");
    EXPECT_TRUE(reg.ReadString("Empty", text));
    EXPECT_TRUE(text.IsEmpty());
    std::string vcl = "old";
    EXPECT_FALSE(reg.ReadString("Empty", vcl));   // this form wants a non-empty value
    EXPECT_EQ(vcl, "old");

    // A password "0" must survive a restart: "0" is a value like any other.
    EXPECT_TRUE(reg.ReadString("Zero", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "0");
    EXPECT_TRUE(reg.ReadString("Zero", text));
    EXPECT_STREQ(text.CStr(), "0");
    EXPECT_STREQ(reg.GetString("Zero").CStr(), "0");

    // A value that does not fit is cut and still counts as read: 8 bytes hold seven letters and
    // the terminator.
    EXPECT_TRUE(reg.ReadString("Long", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_FALSE(reg.ReadString("Missing", buffer, sizeof buffer));
    // GetString has no failure result: a missing value looks the same as an empty one.
    EXPECT_TRUE(reg.GetString("Missing").IsEmpty());

    reg.WriteString("Item7", "seven");
    // The name is built from the format first, so 7 reads the value "Item7".
    EXPECT_TRUE(reg.ReadStringFormat("Item%d", 7, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "seven");
}

TEST_F(RegistryTest, StringListsAreMultiStringsOnNt)
{
    RVRegistry2 reg;
    ASSERT_TRUE(reg.CreateKey("\\Software\\L"));
    RVStrs list;
    list.Add("one").Add("two").Add("three");
    ASSERT_TRUE(reg.WriteStrings("List", list));
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Raw(HKEY_CURRENT_USER, "Software\\L", "List", &type, &data));
    EXPECT_EQ(type, REG_MULTI_SZ);
    // Each entry ends with a zero and one more closes the list: 4 + 4 + 6 + 1 = 15 bytes.
    EXPECT_EQ(data, std::string("one\0two\0three\0\0", 15));

    ASSERT_TRUE(reg.WriteStrings("Empty", RVStrs()));
    ASSERT_TRUE(Raw(HKEY_CURRENT_USER, "Software\\L", "Empty", &type, &data));
    // An empty list is stored as the closing zero alone.
    EXPECT_EQ(data, std::string("\0", 1));

    // Starts with an entry, to show that reading replaces the list instead of adding to it.
    RVStrs back("stale");
    EXPECT_TRUE(reg.ReadStrings("List", back));
    ASSERT_EQ(back.Count(), 3);
    EXPECT_STREQ(back[2], "three");
    // A stored empty list reads as false, just like a missing one would, but it still clears the
    // caller's list.
    EXPECT_FALSE(reg.ReadStrings("Empty", back));
    EXPECT_EQ(back.Count(), 0);
}

TEST_F(RegistryTest, StringListsAreBinaryOn9x)
{
    // Declared first, so the platform goes back on every way out of the body, including an ASSERT
    // that returns early.
    On9x platform9x;
    RVRegistry2 reg;
    ASSERT_TRUE(reg.CreateKey("\\Software\\L9"));
    RVStrs list;
    list.Add("a").Add("bc");
    ASSERT_TRUE(reg.WriteStrings("List", list));
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Raw(HKEY_CURRENT_USER, "Software\\L9", "List", &type, &data));
    EXPECT_EQ(type, REG_BINARY);
    // The layout matches the multi-string form, 2 + 3 + 1 = 6 bytes; just the value type differs.
    EXPECT_EQ(data, std::string("a\0bc\0\0", 6));
    RVStrs back;
    EXPECT_TRUE(reg.ReadStrings("List", back));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_STREQ(back[1], "bc");
}

TEST_F(RegistryTest, MultiStringWriteFailureIsReported)
{
    RVRegistry2 reg;
    ASSERT_TRUE(reg.CreateKey("\\Software\\F"));
    // A value name longer than the registry takes makes the set fail.
    const std::string tooLong(17000, 'n');
    // The literal's own terminator follows the written zero, so "a\0" is a complete list with one
    // entry.
    EXPECT_FALSE(reg.WriteMultiString(tooLong.c_str(), "a\0"));
    EXPECT_NE(reg.LastError(), 0);
    // The key deleted under the object: reopening it fails too.
    {
        RVRegistry2 other;
        ASSERT_TRUE(other.OpenKey("\\Software\\F"));
        // A null name means the key that is open, not a subkey. The first object still points at
        // this key when it tries to write below.
        ASSERT_TRUE(other.DeleteKey(nullptr));
    }
    EXPECT_FALSE(reg.WriteMultiString("Gone", "a\0"));
}

TEST_F(RegistryTest, ReadStringsUnderAnotherRoot)
{
    RawSet(HKEY_LOCAL_MACHINE, "Software\\M", "List", REG_MULTI_SZ, std::string("x\0y\0\0", 5));
    // The root given here must be used for the read as well; under the current user no such key
    // was made.
    RVRegistry reg(HKEY_LOCAL_MACHINE, "Software\\M");
    RVStrs list;
    EXPECT_TRUE(reg.ReadStrings("List", list));
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(RegistryTest, ResolvePathTable)
{
    // One path, the expected result, the root key selected afterwards and the text put out.
    struct Case {
        const char* path;
        bool ok;
        HKEY root;
        const char* out;
    };
    // A root name at the front selects that root and is taken off the path; it must match exactly,
    // so mixed case fails. "~" stands for the object's own path, a leading backslash means the
    // path starts at the root, and other text goes below the own path: Sub\Key gives
    // \Software\Y\Sub\Key. "(kept)" marks rows where the output must stay untouched, which
    // includes the successful one that names a root and nothing below it.
    const Case cases[] = {
        {"\\HKEY_LOCAL_MACHINE\\Software\\X\\", true, HKEY_LOCAL_MACHINE, "\\Software\\X"},
        {"HKEY_CLASSES_ROOT\\.vd", true, HKEY_CLASSES_ROOT, "\\.vd"},
        {"HKEY_LOCAL_MACHINE", true, HKEY_LOCAL_MACHINE, "(kept)"},
        {"HKEY_Local_Machine\\Software", false, HKEY_CURRENT_USER, "(kept)"},
        {"HKEY_NOWHERE\\Software", false, HKEY_CURRENT_USER, "(kept)"},
        {"~\\Disc005", true, HKEY_CURRENT_USER, "\\Software\\Y\\Disc005"},
        {"~", true, HKEY_CURRENT_USER, "\\Software\\Y"},
        {"\\Other\\Key\\", true, HKEY_CURRENT_USER, "\\Other\\Key"},
        {"Sub\\Key", true, HKEY_CURRENT_USER, "\\Software\\Y\\Sub\\Key"},
    };
    for (const Case& c : cases) {
        // Resolving can change the object's root key, so each row starts with a new object.
        RVRegistry2 reg(HKEY_CURRENT_USER, "\\Software\\Y");
        RVStr out("(kept)");
        EXPECT_EQ(reg.ResolvePath(c.path, out), c.ok) << c.path;
        EXPECT_EQ(reg.RootKey(), c.root) << c.path;
        EXPECT_STREQ(out.CStr(), c.out) << c.path;
    }
}

TEST_F(RegistryTest, OpenKeyWithRootNamesTildeAndCreation)
{
    RVRegistry2 reg(HKEY_CURRENT_USER, "\\Software\\Y");
    EXPECT_FALSE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Z"));   // not created
    EXPECT_TRUE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Z", true));
    // Opening by root name also moves the object to that root, and the write below lands there.
    EXPECT_EQ(reg.RootKey(), HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg.WriteInt("InMachine", 1));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Z"));

    // Passing the root explicitly brings the object back to the current user, so "~" below means
    // \Software\Y again.
    EXPECT_TRUE(reg.OpenKey(HKEY_CURRENT_USER, "\\Software\\Y", true));
    // The new key is left open, which is why the following write goes into Disc005.
    EXPECT_TRUE(reg.CreateKeyFormat("~\\Disc%03d", 5));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Y\\Disc005");
    EXPECT_TRUE(reg.WriteString("Path", "C:\\d"));
    EXPECT_TRUE(reg.OpenKeyFormat("~\\Disc%03d", 5));
    EXPECT_STREQ(reg.GetString("Path").CStr(), "C:\\d");
    // Opening without the create argument fails for a missing key, with a formatted path too.
    EXPECT_FALSE(reg.OpenKeyFormat("~\\Disc%03d", 6));

    // The object's own key, and a subkey list of it.
    EXPECT_TRUE(reg.OpenKey(nullptr));
    RVStrs names;
    EXPECT_TRUE(reg.GetKeyNames(names));
    ASSERT_EQ(names.Count(), 1);
    EXPECT_STREQ(names[0], "Disc005");
}

TEST_F(RegistryTest, ProgramSettingsKeyWhenNoPathIsGiven)
{
    // The setting is shared by all objects, so it is emptied here and again at the end to keep
    // tests independent.
    RVSetProgramSettingsKey("");
    {
        RVRegistry2 none;   // no settings key yet: nothing is opened, nothing lands at the root
        EXPECT_FALSE(none.HasOpenKey());
        EXPECT_FALSE(none.WriteInt("X", 1));
    }
    RawSet(HKEY_CURRENT_USER, "Software\\Maker\\Prog", "Mode", REG_DWORD, std::string("\x03\0\0\0", 4));
    RVSetProgramSettingsKey("\\Software\\Maker\\Prog");
    // Built without a path, so it takes the settings key that is set at this moment; a new object
    // follows each change of the setting.
    RVRegistry2 settings;
    EXPECT_EQ(settings.ReadInt("Mode", 0), 3);
    RVSetProgramSettingsKey("HKEY_LOCAL_MACHINE\\Software\\Maker\\Prog");
    RVRegistry2 machine;
    EXPECT_EQ(machine.RootKey(), HKEY_LOCAL_MACHINE);
    // The root name has moved into RootKey, and the path keeps just the rest.
    EXPECT_STREQ(machine.KeyPath().CStr(), "\\Software\\Maker\\Prog");
    RVSetProgramSettingsKey("");
}

TEST_F(RegistryTest, FloatsAreEightBinaryBytes)
{
    RVRegistry2 reg;
    ASSERT_TRUE(reg.CreateKey("\\Software\\Fl"));
    // -2.75 has an exact binary form, so the round trip must return the same value.
    EXPECT_TRUE(reg.WriteFloat("Ratio", -2.75));
    EXPECT_EQ(reg.GetDataSize("Ratio"), 8);
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Ratio", 0), -2.75);
    reg.WriteInt("Whole", 7);
    // An integer value is accepted and converted. A missing value gives the default uncut, unlike
    // a value of the wrong type below.
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Whole", 1.5), 7.0);
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Missing", 1.5), 1.5);
    reg.WriteString("Text", "3");
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Text", 4.9), 4.0);   // the default cut to an integer
}

TEST_F(RegistryTest, DeleteKeysAndValues)
{
    RVRegistry2 reg;
    // Creating a deep key also creates the keys above it, here D and Drive1.
    ASSERT_TRUE(reg.CreateKey("\\Software\\D\\Drive1\\Deep"));
    ASSERT_TRUE(reg.CreateKey("\\Software\\D\\Drive2"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\D"));
    // A value with the same name as a subkey: deleting the key must leave this value, and the
    // other way round.
    reg.WriteInt("Drive1", 1);
    // An empty name addresses the key's default value; DeleteValue with null below removes that
    // same one.
    reg.WriteInt("", 2);
    EXPECT_TRUE(reg.DeleteKeyFormat("Drive%d", 1));   // with everything below it
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\D\\Drive1"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\D\\Drive2"));
    EXPECT_TRUE(reg.DeleteValueFormat("Drive%d", 1));
    // The value is already gone, so a second delete reports failure.
    EXPECT_FALSE(reg.DeleteValue("Drive1"));
    EXPECT_TRUE(reg.DeleteValue(nullptr));
    RVStrs names;
    // False here means that no value is left, so both deletes took effect.
    EXPECT_FALSE(reg.GetValueNames(names));
    // Drive2 still lies below D at this point, so the open key goes together with its content.
    EXPECT_TRUE(reg.DeleteKey(""));   // the open key itself
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\D"));
    EXPECT_FALSE(reg.DeleteKey("x"));
}

} // namespace
