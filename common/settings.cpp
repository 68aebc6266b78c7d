/*
 * Keeps settings as registry values under HKEY_CURRENT_USER, in a key named by a language text,
 * and the program-wide ones also in globals. Each helper call opens the key anew through
 * OpenSettingsKey, which creates it for writers but not for readers; the returned pointer closes
 * it. Overloads without a subkey pass null to those that have one. LoadSettings and SaveSettings
 * move the globals from and to the registry. FindStartupTempDirectory belongs before LoadSettings,
 * since it overwrites TempDirectory.
 */
#include "common/settings.h"
#include "common/utility.h"

#include "common/driverecord.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/rvlog2.h"
#include "common/modes.h"
#include "common/signal.h"
#include "platform/fs.h"
#include "platform/sysinfo.h"
#include "platform/vcl/core/tregistry.h"
#include "rvl/rvpath.h"
#include "rvl/rvstr.h"

#include <cstdio>
#include <cstring>
#include <vector>

int SettingsKeyText = 21;

char ProjectExt[4] = "QMP";
char TempDirectory[kSettingsPathSize] = "C:";
int SilentLevel = 64;
char ProjectFile[kSettingsPathSize] = {};
char IsoImageFile[kSettingsPathSize] = {};

namespace {

std::string SettingsPath(const char* subkey)
{
    std::string path = LangText(SettingsKeyText);
    if (subkey && *subkey) path += std::string("\\") + subkey;
    return path;
}

// The type decides how data is read: a string must end in a zero byte and ignores size, an integer
// must point to 32 bits, and everything else is stored as size raw bytes.
bool WriteValue(const char* subkey, const char* name, vcl::TRegDataType type, const void* data, int size)
{
    auto key = OpenSettingsKey(true, subkey);
    if (!key || !name) return false;
    switch (type) {
    case vcl::rdString: return key->WriteString(name, static_cast<const char*>(data));
    case vcl::rdInteger: return key->WriteInteger(name, *static_cast<const std::int32_t*>(data));
    default: return key->WriteBinaryData(name, data, size);
    }
}

// The text of a string value, or false when the key, the value or its type is missing.
enum class TextRead { NoKey, Missing, NotText, Read };
// The results are kept apart because ReadSettingString treats a missing value differently from a
// missing key or a wrong type.
TextRead ReadText(const char* subkey, const char* name, std::string& text)
{
    auto key = OpenSettingsKey(false, subkey);
    if (!key || !name) return TextRead::NoKey;
    if (!key->ValueExists(name)) return TextRead::Missing;
    vcl::TRegDataType type = key->GetDataType(name);
    if (type != vcl::rdString && type != vcl::rdExpandString) return TextRead::NotText;
    text = key->ReadString(name);
    return TextRead::Read;
}

} // namespace

std::unique_ptr<vcl::TRegistry> OpenSettingsKey(bool create, const char* subkey)
{
    if (!*LangText(SettingsKeyText)) return nullptr;
    auto key = std::make_unique<vcl::TRegistry>();
    key->SetRootKey(platform::HKEY_CURRENT_USER);
    std::string path = SettingsPath(subkey);
    // TRegistry takes a path with a leading backslash from the root key and not from the current
    // key. front() needs a character to look at, which the test of the language text above
    // ensures.
    if (path.front() != '\\') path.insert(path.begin(), '\\');
    if (!key->OpenKey(path, create)) return nullptr;
    return key;
}

bool WriteSettingString(const char* name, const char* value) { return WriteSettingString(nullptr, name, value); }

bool WriteSettingString(const char* name, const std::string& value)
{
    return WriteSettingString(nullptr, name, value.c_str());
}

bool WriteSettingString(const char* subkey, const char* name, const char* value)
{
    // A null value is stored as an empty string.
    return WriteValue(subkey, name, vcl::rdString, value ? value : "", 0);
}

bool WriteSettingInt(const char* name, int value) { return WriteSettingInt(nullptr, name, value); }

bool WriteSettingInt(const char* subkey, const char* name, int value)
{
    std::int32_t v = value;
    return WriteValue(subkey, name, vcl::rdInteger, &v, sizeof v);
}

bool WriteSettingBinary(const char* name, const void* data, int size)
{
    return WriteSettingBinary(nullptr, name, data, size);
}

bool WriteSettingBinary(const char* subkey, const char* name, const void* data, int size)
{
    if (!data || size < 0) return false;
    return WriteValue(subkey, name, vcl::rdBinary, data, size);
}

bool ReadSettingString(const char* name, char* buffer, int size, const char* defaultValue)
{
    return ReadSettingString(nullptr, name, buffer, size, defaultValue);
}

bool ReadSettingString(const char* subkey, const char* name, char* buffer, int size, const char* defaultValue)
{
    std::string text;
    TextRead result = ReadText(subkey, name, text);
    // The default stands in for a missing key or a value of another type. A value missing from an
    // existing key gives an empty text instead, which is why LoadSettings checks ext for emptiness
    // itself. The return value is true only for text that was really read.
    if (result == TextRead::NoKey || result == TextRead::NotText) text = defaultValue ? defaultValue : "";
    if (buffer) RVStrCopyN(buffer, text.c_str(), size);
    return result == TextRead::Read;
}

bool ReadSettingString(const char* name, RVStr& value) { return ReadSettingString(nullptr, name, value); }

bool ReadSettingString(const char* subkey, const char* name, RVStr& value)
{
    std::string text;
    bool read = ReadText(subkey, name, text) == TextRead::Read;
    // On failure text is still empty, so value is cleared and does not keep its earlier content.
    value = text.c_str();
    return read;
}

int ReadSettingInt(const char* name, int defaultValue) { return ReadSettingInt(nullptr, name, defaultValue); }

int ReadSettingInt(const char* subkey, const char* name, int defaultValue)
{
    auto key = OpenSettingsKey(false, subkey);
    // A value of another type counts as missing, so ReadInteger runs on integers only.
    if (!key || !name || key->GetDataType(name) != vcl::rdInteger) return defaultValue;
    return key->ReadInteger(name);
}

int ReadSettingBinary(const char* name, void* buffer, int size) { return ReadSettingBinary(nullptr, name, buffer, size); }

int ReadSettingBinary(const char* subkey, const char* name, void* buffer, int size)
{
    // A result of 0 means that the value does not exist, and -1 that the key is missing, the type
    // differs or the value does not fit. Nothing is cut to size: a 40-byte value read into 32
    // bytes gives -1.
    auto key = OpenSettingsKey(false, subkey);
    if (!key || !name) return -1;
    if (!key->ValueExists(name)) return 0;
    if (key->GetDataType(name) != vcl::rdBinary) return -1;
    if (key->GetDataSize(name) > size) return -1;
    return key->ReadBinaryData(name, buffer, size);
}

// ---- Program-wide values ------------------------------------------------------------

void LoadSettings()
{
    // As large as ProjectExt, so a text that fits here also fits the copy back.
    char ext[sizeof ProjectExt] = {};
    ReadSettingString("ProjectExt", ext, sizeof ext, "QMP");
    std::strcpy(ProjectExt, ext[0] ? ext : "QMP");

    char temp[kSettingsPathSize] = {};
    ReadSettingString("TempDirectory", temp, sizeof temp, TempDirectory);
    // A stored folder that no longer exists is passed over, and TempDirectory keeps the value it
    // had before loading.
    if (IsExistingFolder(temp)) std::strcpy(TempDirectory, temp);

    SilentLevel = ReadSettingInt("SilentLevel", 64);
    LoadDriveRecords();
}

void SaveSettings()
{
    // Only the program with InstanceNumber 0 saves, so that others do not overwrite its values.
    if (InstanceNumber != 0) return;
    auto key = OpenSettingsKey(true);
    if (!key) return;
    int major = 0, minor = 0, build = 0;
    GetProgramVersion(&major, &minor, &build);
    // Version 2.5 is stored as 0x205, which is 517; the minor number has to stay below 256 to keep
    // out of the major part.
    key->WriteInteger("Version", major << 8 | minor);
    key->WriteInteger("Build", build);
    key->WriteString("TempDirectory", TempDirectory);
    key->WriteString("ProjectFile", ProjectFile);
    key->WriteString("ProjectExt", ProjectExt);
    key->WriteInteger("SilentLevel", SilentLevel);
    // Closes the key before the calls below open their own; the variable is used again in the else
    // branch.
    key.reset();
    SaveDriveRecords();
    if (DevelopmentMode) {
        WriteSettingInt("DevelopmentMode", DevelopmentMode);
        WriteSettingInt("DebugMode", DebugMode);
        WriteSettingInt("SpecialMode", SpecialMode);
        WriteSettingInt("LogEnabled", TheLog && TheLog->enabled);
        WriteSettingInt("CipherProjectFileMode", CipherProjectFileMode);
        WriteSettingString("IsoImageFile", IsoImageFile);
    } else if ((key = OpenSettingsKey(true))) {
        // Removes what an earlier development run may have stored.
        key->DeleteValue("DevelopmentMode");
        key->DeleteValue("DebugMode");
    }
}

void FindStartupTempDirectory()
{
    std::string path;
    // A source counts only if it yields a non-empty text; the order is the system's temporary
    // path, TMP, TEMP and then C:.
    if (!platform::GetTempPath(path) || path.empty()) {
        if ((!platform::GetEnvironmentVariable("TMP", path) || path.empty()) &&
            (!platform::GetEnvironmentVariable("TEMP", path) || path.empty()))
            path = "C:";
    }
    // Cuts a path that is too long to the buffer and ends it with a zero byte, before
    // RVNormalizePath works on it in place.
    std::snprintf(TempDirectory, sizeof TempDirectory, "%s", path.c_str());
    RVNormalizePath(TempDirectory);
}

