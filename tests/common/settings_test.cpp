/*
 * Checks how settings travel between the program-wide variables, the registry and the list of
 * drives. The lower tests write and read single values, and look at the store directly where the
 * stored type matters. The middle ones run LoadSettings and SaveSettings on the global variables,
 * so the values set before each call are part of the test. The last ones cover drive records:
 * their byte layout, their matching to drives on loading, and a save and load in sequence. A drive
 * list installs itself as the global one while it lives, so it has to exist before either call.
 */
#include "common/support/settings_fixture.h"

#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/regvalues.h"
#include "common/signal.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "platform/vcl/core/tregistry.h"

#include <cstring>

using namespace halverd::test;

namespace {

// Reads the registry past the settings functions, so that a mistake shared by their writing and
// reading sides would still show.
class Settings_ : public SettingsTest {
protected:
    // The raw value as the registry store holds it.
    bool RawValue(const char* name, platform::DWORD& type, std::string& data, const char* key = kSettingsKey)
    {
        platform::HKEY h = nullptr;
        if (platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, key, platform::KEY_READ, &h) != 0) return false;
        platform::DWORD size = 0;
        // The first query has no buffer and just fetches the size; the second fills a string of
        // that size. For texts the size can include the closing zero, so callers compare through
        // c_str().
        bool ok = platform::RegQueryValueEx(h, name, &type, nullptr, &size) == 0;
        if (ok) {
            data.assign(size, '\0');
            ok = platform::RegQueryValueEx(h, name, &type, reinterpret_cast<platform::BYTE*>(data.data()), &size) == 0;
        }
        platform::RegCloseKey(h);
        return ok;
    }
    // Also false when the settings key itself is missing, so a test for a removed value should
    // show that the key still exists.
    bool HasValue(const char* name)
    {
        platform::DWORD type = 0;
        std::string data;
        return RawValue(name, type, data);
    }
};

TEST_F(Settings_, TypedValuesThroughTheRegistryStore)
{
    EXPECT_TRUE(WriteSettingString("Name", "Alpha"));
    EXPECT_TRUE(WriteSettingInt("Count", -7));
    const unsigned char blob[] = {1, 2, 3};
    EXPECT_TRUE(WriteSettingBinary("Blob", blob, 3));
    // With three texts the first names a subkey: the value lands in Ostrel\Copy, as the raw read
    // below confirms.
    EXPECT_TRUE(WriteSettingString("Copy", "OnTheFly", "yes"));

    platform::DWORD type = 0;
    std::string data;
    ASSERT_TRUE(RawValue("Name", type, data));
    EXPECT_EQ(type, platform::REG_SZ);
    ASSERT_TRUE(RawValue("Count", type, data));
    EXPECT_EQ(type, platform::REG_DWORD);
    ASSERT_TRUE(RawValue("Blob", type, data));
    EXPECT_EQ(type, platform::REG_BINARY);
    ASSERT_TRUE(RawValue("OnTheFly", type, data, "Software\\KAVRIN\\Ostrel\\Copy"));
    EXPECT_EQ(data.c_str(), std::string("yes"));

    char buffer[16];
    EXPECT_TRUE(ReadSettingString("Name", buffer, sizeof buffer, "def"));
    EXPECT_STREQ(buffer, "Alpha");
    // A size of 4 leaves room for three characters and the closing zero. The cut text still counts
    // as read.
    EXPECT_TRUE(ReadSettingString("Name", buffer, 4, "def"));   // cut to size - 1
    EXPECT_STREQ(buffer, "Alp");
    RVStr text;
    EXPECT_TRUE(ReadSettingString("Copy", "OnTheFly", text));
    EXPECT_STREQ(text.CStr(), "yes");
    EXPECT_EQ(ReadSettingInt("Count", 5), -7);
    unsigned char got[8] = {};
    // The result is the number of bytes stored, not the size of the buffer.
    EXPECT_EQ(ReadSettingBinary("Blob", got, sizeof got), 3);
    EXPECT_EQ(got[2], 3);
}

// Separates three cases that readers answer differently: no key, a key without the value, and a
// value of the wrong type or size. The order matters, because the first write creates the key and
// ends the first case.
TEST_F(Settings_, DefaultsForMissingKeysValuesAndWrongTypes)
{
    char buffer[16];
    // No key at all: the default.
    EXPECT_FALSE(ReadSettingString("Name", buffer, sizeof buffer, "def"));
    EXPECT_STREQ(buffer, "def");
    EXPECT_FALSE(ReadSettingString("Name", buffer, sizeof buffer, nullptr));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(ReadSettingInt("Count", 5), 5);
    unsigned char got[4];
    EXPECT_EQ(ReadSettingBinary("Blob", got, sizeof got), -1);

    // The key exists: a missing text is empty, the other kinds keep their defaults.
    ASSERT_TRUE(WriteSettingInt("Count", 3));
    EXPECT_FALSE(ReadSettingString("Name", buffer, sizeof buffer, "def"));
    EXPECT_STREQ(buffer, "");
    // Zero means the value is missing from an existing key; -1 means no key, a wrong type or a
    // value too large for the buffer. Callers can thus tell an absent value from an unusable one.
    EXPECT_EQ(ReadSettingBinary("Blob", got, sizeof got), 0);
    EXPECT_EQ(ReadSettingInt("Other", 5), 5);

    // Values of another type.
    EXPECT_FALSE(ReadSettingString("Count", buffer, sizeof buffer, "def"));
    EXPECT_STREQ(buffer, "def");
    ASSERT_TRUE(WriteSettingString("Text", "12"));
    EXPECT_EQ(ReadSettingInt("Text", 5), 5);
    EXPECT_EQ(ReadSettingBinary("Text", got, sizeof got), -1);
    const unsigned char big[8] = {};
    ASSERT_TRUE(WriteSettingBinary("Big", big, 8));
    EXPECT_EQ(ReadSettingBinary("Big", got, sizeof got), -1);   // larger than the buffer

    // A subkey that does not exist is not created by readers.
    EXPECT_EQ(ReadSettingInt("Nowhere", "Count", 9), 9);
    EXPECT_EQ(OpenSettingsKey(false, "Nowhere"), nullptr);
}

// Opening an empty path in the registry gives the hive's root itself. The settings functions must
// refuse it, or values would be written straight under HKEY_CURRENT_USER.
TEST_F(Settings_, EmptyKeyTextOpensNothing)
{
    SettingsKeyText = 4000;   // a text the language file does not have
    EXPECT_EQ(OpenSettingsKey(true), nullptr);
    EXPECT_FALSE(WriteSettingInt("Count", 1));
    EXPECT_EQ(ReadSettingInt("Count", 2), 2);
    platform::HKEY h = nullptr;
    ASSERT_EQ(platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, "", platform::KEY_READ, &h), 0);
    platform::DWORD type = 0, size = 0;
    EXPECT_NE(platform::RegQueryValueEx(h, "Count", &type, nullptr, &size), 0);   // nothing at the hive's root
    platform::RegCloseKey(h);
}

// The fallbacks differ: a missing extension or level is replaced by its default, whatever the
// variable held, while a folder that does not exist leaves the current TempDirectory in place. An
// extension is cut to three characters, and an empty one counts as missing.
TEST_F(Settings_, LoadSettingsFallbacks)
{
    ASSERT_TRUE(MakeFolder("C:\\StartTemp"));
    std::strcpy(TempDirectory, "C:\\StartTemp");
    std::strcpy(ProjectExt, "XYZ");
    SilentLevel = 3;
    // Key present, "ProjectExt" missing; "TempDirectory" names a folder that is gone.
    ASSERT_TRUE(WriteSettingString("TempDirectory", "C:\\Gone"));
    LoadSettings();
    EXPECT_STREQ(ProjectExt, "QMP");
    EXPECT_STREQ(TempDirectory, "C:\\StartTemp");
    EXPECT_EQ(SilentLevel, 64);

    ASSERT_TRUE(MakeFolder("C:\\Kept"));
    ASSERT_TRUE(WriteSettingString("TempDirectory", "C:\\Kept"));
    ASSERT_TRUE(WriteSettingString("ProjectExt", "ABCDE"));
    ASSERT_TRUE(WriteSettingInt("SilentLevel", 200));
    LoadSettings();
    EXPECT_STREQ(ProjectExt, "ABC");
    EXPECT_STREQ(TempDirectory, "C:\\Kept");
    EXPECT_EQ(SilentLevel, 200);

    ASSERT_TRUE(WriteSettingString("ProjectExt", ""));
    LoadSettings();
    EXPECT_STREQ(ProjectExt, "QMP");
}

TEST_F(Settings_, SaveSettingsWritesTheProgramValues)
{
    // The first two parts share one number, 2 * 256 + 1 = 0x0201, and the fourth part is stored
    // separately as the build.
    SetProgramFileVersion("2.1.0.57");
    std::strcpy(TempDirectory, "C:\\T");
    std::strcpy(ProjectFile, "C:\\P\\one.qmp");
    std::strcpy(ProjectExt, "QMX");
    SilentLevel = 99;
    std::strcpy(IsoImageFile, "C:\\image.iso");
    // Both switches are stored beforehand so that their removal by SaveSettings can be seen;
    // otherwise their absence would prove nothing.
    ASSERT_TRUE(WriteSettingInt("DevelopmentMode", 1));
    ASSERT_TRUE(WriteSettingInt("DebugMode", 1));

    SaveSettings();
    EXPECT_EQ(ReadSettingInt("Version", 0), 0x0201);
    EXPECT_EQ(ReadSettingInt("Build", 0), 57);
    RVStr text;
    ReadSettingString("TempDirectory", text);
    EXPECT_STREQ(text.CStr(), "C:\\T");
    ReadSettingString("ProjectFile", text);
    EXPECT_STREQ(text.CStr(), "C:\\P\\one.qmp");
    ReadSettingString("ProjectExt", text);
    EXPECT_STREQ(text.CStr(), "QMX");
    EXPECT_EQ(ReadSettingInt("SilentLevel", 0), 99);
    // Outside development mode the switches are removed and nothing else is added.
    EXPECT_FALSE(HasValue("DevelopmentMode"));
    EXPECT_FALSE(HasValue("DebugMode"));
    EXPECT_FALSE(HasValue("IsoImageFile"));

    DevelopmentMode = true;
    SpecialMode = true;
    ProgramLog log("C:\\x.LOG");
    log.log.enabled = true;
    SaveSettings();
    EXPECT_EQ(ReadSettingInt("DevelopmentMode", 0), 1);
    // The default of 7 differs from the expected 0, so a value that was not written would show up
    // as 7.
    EXPECT_EQ(ReadSettingInt("DebugMode", 7), 0);
    EXPECT_EQ(ReadSettingInt("SpecialMode", 0), 1);
    EXPECT_EQ(ReadSettingInt("LogEnabled", 0), 1);
    EXPECT_EQ(ReadSettingInt("CipherProjectFileMode", 7), 0);
    ReadSettingString("IsoImageFile", text);
    EXPECT_STREQ(text.CStr(), "C:\\image.iso");
}

// The key does not exist at the start, so finding none afterwards proves that another instance
// wrote nothing at all. Opening with false does not create it.
TEST_F(Settings_, OnlyInstanceZeroSaves)
{
    InstanceNumber = 2;
    SaveSettings();
    EXPECT_EQ(OpenSettingsKey(false), nullptr);
}

// ---- Drive records ----------------------------------------------------------------

TEST(DriveRecordBytes, FieldsAtTheirOffsets)
{
    // Offsets: id at 0, letter at 4, text at 8 to 39, the two speeds at 40 and 42, zeros up to
    // 128. Numbers are low byte first, so 1764 = 0x06E4 is stored as E4 06.
    DriveRecord record;
    record.DeviceId = 0x6010;
    record.Letter = 'E';
    // 28 + 10 = 38 characters, more than the 31 that fit before the closing zero at byte 39.
    record.SetIdent(std::string("PLEXTOR CD-R   PX-W1210A1.04") + std::string(10, 'x'));
    record.WriteSpeed = 1764;
    record.ReadSpeed = 0x1234;
    auto bytes = record.Encode();
    ASSERT_EQ(bytes.size(), 128u);
    const unsigned char head[] = {0x10, 0x60, 0, 0, 'E', 0, 0, 0, 'P', 'L'};
    EXPECT_EQ(0, std::memcmp(bytes.data(), head, sizeof head));
    EXPECT_EQ(bytes[39], 0);                          // the text ends inside its 32 bytes
    EXPECT_EQ(bytes[40], 0xE4);
    EXPECT_EQ(bytes[41], 0x06);
    EXPECT_EQ(bytes[42], 0x34);
    EXPECT_EQ(bytes[43], 0x12);
    for (std::size_t i = 44; i < 128; ++i) EXPECT_EQ(bytes[i], 0) << i;

    DriveRecord back;
    ASSERT_TRUE(back.Decode(bytes.data(), 128));
    EXPECT_EQ(back.DeviceId, 0x6010u);
    EXPECT_EQ(back.Letter, static_cast<std::uint32_t>('E'));
    EXPECT_EQ(std::string(back.Ident), std::string(record.Ident));
    EXPECT_EQ(back.WriteSpeed, 1764);
    // One byte short of a whole record is refused.
    EXPECT_FALSE(back.Decode(bytes.data(), 127));
}

class DriveRecords_ : public Settings_ {
protected:
    void SetUp() override
    {
        Settings_::SetUp();
        // Letters are given to drives just when the system knows them as CD-ROM drives, so the
        // letters used in the records are registered first.
        for (char l : {'E', 'F', 'G', 'H', 'I'}) ASSERT_TRUE(platform::SetDrive(l, platform::DRIVE_CDROM, ""));
    }
    void Store(int index, std::uint16_t id, char letter, const char* ident)
    {
        DriveRecord r;
        r.DeviceId = id;
        // Goes through unsigned char so that a letter above 127 would not fill the upper bytes of
        // the 32-bit field with its sign.
        r.Letter = static_cast<unsigned char>(letter);
        r.SetIdent(ident);
        auto bytes = r.Encode();
        ASSERT_TRUE(WriteSettingBinary(("Drive" + std::to_string(index)).c_str(), bytes.data(), 128));
    }
};

// Walks Drive0 upward: a record for another model or of the wrong size is passed over and the walk
// goes on, but the missing Drive5 ends it, so Drive6 has no effect. letterSets counts the calls,
// which shows that a drive was left alone and not merely given the same letter.
TEST_F(DriveRecords_, LoopEndsAtTheFirstMissingRecordAndSkipsWrongOnes)
{
    TestDriveList list;
    TestDrive& d0 = list.Add(0x5000, "ALPHA");
    TestDrive& d1 = list.Add(0x5010, "BRAVO");
    TestDrive& d2 = list.Add(0x5020, "CHARLIE");
    TestDrive& d4 = list.Add(0x5040, "ECHO");
    TestDrive& d5 = list.Add(0x5050, "FOXTROT");
    Store(0, 0x5000, 'E', "ALPHA");
    Store(1, 0x5010, 'F', "BRAVO");
    Store(2, 0x5020, 'G', "OTHER MODEL");    // another model at that address: untouched
    const unsigned char shortRecord[20] = {};
    ASSERT_TRUE(WriteSettingBinary("Drive3", shortRecord, 20));   // wrong size: skipped
    Store(4, 0x5040, 'H', "ECHO");
    Store(6, 0x5050, 'I', "FOXTROT");        // after the gap at 5: never read

    LoadSettings();
    EXPECT_EQ(d0.letter, 'E');
    EXPECT_EQ(d1.letter, 'F');
    EXPECT_EQ(d2.letterSets, 0);
    EXPECT_EQ(d4.letter, 'H');
    EXPECT_EQ(d5.letterSets, 0);
}

// Address and model match in both records, so the letter is the one reason left for refusing them.
TEST_F(DriveRecords_, OnlyCdromLettersAreGiven)
{
    TestDriveList list;
    TestDrive& d0 = list.Add(0x5000, "ALPHA");
    TestDrive& d1 = list.Add(0x5010, "BRAVO");
    Store(0, 0x5000, 'C', "ALPHA");          // the fixed system disk
    Store(1, 0x5010, 'Q', "BRAVO");          // no such drive
    LoadSettings();
    EXPECT_EQ(d0.letterSets, 0);
    EXPECT_EQ(d1.letterSets, 0);
}

// The first list ends with its block because its destructor clears the global pointer; if it
// outlived the creation of the second list, it would remove that one. The new drives start with
// the letter '?', so E and F can come from the stored records alone.
TEST_F(DriveRecords_, SavedRecordsReadBack)
{
    {
        TestDriveList list;
        TestDrive& a = list.Add(0x6000, "TEAC CD-R55S");
        a.letter = 'E';
        a.writeSpeed = 706;
        a.readSpeed = 2822;
        list.Add(0x6010, "KAVRIN QORDV").letter = 'F';
        SaveSettings();
    }
    unsigned char data[128];
    ASSERT_EQ(ReadSettingBinary("Drive0", data, sizeof data), 128);
    DriveRecord r;
    ASSERT_TRUE(r.Decode(data, 128));
    EXPECT_EQ(r.DeviceId, 0x6000u);
    EXPECT_STREQ(r.Ident, "TEAC CD-R55S");
    EXPECT_EQ(r.WriteSpeed, 706);
    EXPECT_EQ(r.ReadSpeed, 2822);
    EXPECT_EQ(ReadSettingBinary("Drive1", data, sizeof data), 128);
    // Two drives give records 0 and 1; the missing third is what ends the loop on loading.
    EXPECT_EQ(ReadSettingBinary("Drive2", data, sizeof data), 0);

    TestDriveList again;
    TestDrive& a = again.Add(0x6000, "TEAC CD-R55S");
    TestDrive& b = again.Add(0x6010, "KAVRIN QORDV");
    LoadSettings();
    EXPECT_EQ(a.letter, 'E');
    EXPECT_EQ(b.letter, 'F');
}

} // namespace
