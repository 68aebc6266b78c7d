/*
 * Keeps a current INI file and section and carries out typed reads and writes on them through the
 * platform's profile calls. A file has to be selected before a section or any value can be used;
 * selecting another file closes the old one and empties the section. Numbers, times and lists
 * travel as text through WriteString and GetStr. Wildcard deletes and numbered lists first copy
 * the key or section names out and then work on that copy.
 */
#include "rvl/rvini.h"

#include "platform/codepage.h"
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A letter and a colon are enough, so a section name such as "C:x" counts as a file. The cast is
// needed because isalpha is undefined for negative values.
bool HasDriveLetter(const char* name)
{
    return std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

bool IsUncPath(const char* name)
{
    return name[0] == '\\' && name[1] == '\\';
}

// An empty prefix matches every name, which is how the pattern "*" deletes everything.
bool StartsWithNoCase(const char* text, const std::string& prefix)
{
    return strncasecmp(text, prefix.c_str(), prefix.size()) == 0;
}

// Deletes every name that begins (no case) with the pattern's text before its "*".
template <class Remove>
bool DeleteByPrefix(const RVStrs& names, const char* pattern, Remove remove)
{
    // Callers have made sure a "*" is there. Text after the first one is ignored: "Win*Pos" works
    // as "Win*".
    const std::string prefix(pattern, std::strchr(pattern, '*'));
    for (int i = 0; i < names.Count(); ++i)
        if (StartsWithNoCase(names[i], prefix))
            remove(names[i]);
    return true;
}

// The names of a double-NUL list as the profile call returns it.
bool AppendList(const std::vector<char>& block, RVStrs& list)
{
    for (const char* p = block.data(); *p != '\0'; p += std::strlen(p) + 1)
        list.Add(p);
    return list.Count() > 0;
}

// Splits at blanks, "-" and ":" into up to six numbers.
int SplitTimeFields(const char* text, long fields[6])
{
    int count = 0;
    const char* p = text;
    while (*p != '\0' && count < 6) {
        while (*p == ' ' || *p == '\t' || *p == '-' || *p == ':')
            ++p;
        if (*p == '\0')
            break;
        char* end = nullptr;
        // Text that is no number still uses up a field with the value 0, so later fields keep
        // their places: "2024-Mar-15" gives 2024, 0, 15.
        fields[count++] = std::strtol(p, &end, 10);
        if (end == p)   // not a number: skip to the next separator
            while (*end != '\0' && *end != ' ' && *end != '\t' && *end != '-' && *end != ':')
                ++end;
        p = end;
    }
    return count;
}

} // namespace

RVIniCtrl::RVIniCtrl(const char* name)
{
    if (name != nullptr)
        Select(name);
}

RVIniCtrl::RVIniCtrl(const RVStr& name) : RVIniCtrl(name.CStr()) {}

RVIniCtrl::~RVIniCtrl()
{
    Close();
}

bool RVIniCtrl::Select(const char* name)
{
    if (name == nullptr)
        return false;
    if (HasDriveLetter(name) || IsUncPath(name)) {
        std::string path;
        if (!RVNormalizedPath(name, path))
            return false;
        // Comes after the path is accepted, so a refused name leaves the old file selected, and
        // before file_ changes, because Close flushes under the old name.
        Close();
        RVReplaceExeExtension(path, "ini");
        file_.Assign(path);
        section_.Clear();
        return true;
    }
    if (!HasFile())
        return false;
    section_.Assign(name);
    return true;
}

bool RVIniCtrl::SelectFormat(const char* format, ...)
{
    char name[260];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(name, sizeof name, format, args);
    va_end(args);
    if (n < 0 || n >= static_cast<int>(sizeof name))
        return false;   // a cut name would select another file
    return Select(name);
}

bool RVIniCtrl::Close()
{
    if (!HasFile())
        return false;
    // With the first three arguments null this is the profile interface's flush request; it needs
    // the file name, so file_ is cleared afterwards.
    platform::WritePrivateProfileString(nullptr, nullptr, nullptr, file_.CStr());
    file_.Clear();
    return true;
}

bool RVIniCtrl::WriteString(const char* section, const char* key, const char* value)
{
    // A null key would make the profile call delete the whole section, so missing names stop here;
    // a null value goes through.
    if (!HasFile() || section == nullptr || *section == '\0' || key == nullptr || *key == '\0')
        return false;
    return platform::WritePrivateProfileString(section, key, value, file_.CStr());
}

bool RVIniCtrl::WriteInt(const char* section, const char* key, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WriteString(section, key, text);
}

bool RVIniCtrl::WriteStrings(const char* key, const RVStrs& list)
{
    if (key == nullptr)
        return false;
    const std::string base = key;
    // Old entries go first, or a list shortened from five to two would leave "\2" to "\4" behind.
    DeleteKey((base + "\\*").c_str());
    bool ok = WriteInt((base + "\\Count").c_str(), list.Count());
    // The write stands left of && so that it still runs after an earlier one has failed.
    for (int n = 0; n < list.Count(); ++n)
        ok = WriteString((base + "\\" + std::to_string(n)).c_str(), list[n]) && ok;
    return ok;
}

// The key must not be null here, since that would delete the whole section; DeleteKey sees to it.
bool RVIniCtrl::DeleteOneKey(const char* key)
{
    return platform::WritePrivateProfileString(section_.CStr(), key, nullptr, file_.CStr());
}

bool RVIniCtrl::DeleteKey(const char* key)
{
    if (!HasFile() || section_.IsEmpty())
        return false;
    if (key != nullptr && std::strchr(key, '*') != nullptr) {
        RVStrs keys;
        return ReadKeys(keys) && DeleteByPrefix(keys, key, [this](const char* name) { DeleteOneKey(name); });
    }
    if (key == nullptr) {
        if (keyName_.IsEmpty())
            return false;
        key = keyName_.CStr();
    }
    return DeleteOneKey(key);
}

bool RVIniCtrl::DeleteSection(const char* section)
{
    if (!HasFile())
        return false;
    if (section != nullptr && std::strchr(section, '*') != nullptr) {
        RVStrs sections;
        return ReadSections(sections) && DeleteByPrefix(sections, section, [this](const char* name) {
                   platform::WritePrivateProfileString(name, nullptr, nullptr, file_.CStr());
               });
    }
    if (section == nullptr) {
        if (section_.IsEmpty())
            return false;
        section = section_.CStr();
    }
    return platform::WritePrivateProfileString(section, nullptr, nullptr, file_.CStr());
}

bool RVIniCtrl::GetStr(const char* section, const char* key, char* buffer, int size)
{
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
    if (!HasFile() || section == nullptr || *section == '\0' || key == nullptr || *key == '\0')
        return false;
    // Read through a buffer that holds the whole default, so that a small caller
    // buffer cannot turn a missing key into a present one.
    const std::size_t room = std::max<std::size_t>(size > 0 ? size : 0, std::strlen(MissingText) + 2);
    std::vector<char> value(room, '\0');
    platform::GetPrivateProfileString(section, key, MissingText, value.data(), static_cast<platform::DWORD>(room),
                                      file_.CStr());
    if (std::strcmp(value.data(), MissingText) == 0)
        return false;
    if (buffer != nullptr && size > 0) {
        const std::size_t n = platform::MbcsCutLength(value.data(), static_cast<std::size_t>(size) - 1);
        std::memcpy(buffer, value.data(), n);
        buffer[n] = '\0';
    }
    return true;
}

// Values are cut at 4095 bytes, and value stays as it was when the key is missing.
bool RVIniCtrl::GetStr(const char* key, RVStr& value)
{
    std::vector<char> buffer(StrBufferSize);
    if (!GetStr(key, buffer.data(), StrBufferSize))
        return false;
    value.Assign(buffer.data());
    return true;
}

// The default stands in for a missing key only: "12abc" gives 12, and an empty or wordy value
// gives 0.
int RVIniCtrl::ReadInt(const char* key, int defaultValue)
{
    char text[IntBufferSize];
    if (!GetStr(key, text, sizeof text))
        return defaultValue;
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

bool RVIniCtrl::ReadStrings(const char* key, RVStrs& list)
{
    list.Clear();
    if (key == nullptr)
        return false;
    const std::string base = std::string(key) + "\\";
    const long count = ReadInt((base + "Count").c_str(), 0);
    // Only the numbers that exist are read, so that a huge count costs nothing.
    RVStrs keys;
    ReadKeys(keys);
    std::vector<long> numbers;
    for (int i = 0; i < keys.Count(); ++i) {
        const char* name = keys[i];
        if (!StartsWithNoCase(name, base))
            continue;
        const char* digits = name + base.size();
        // Accepts numbers only as WriteStrings spells them: "07" is refused because it would be
        // looked up as "7", and nine digits at most keep the value within a 32-bit long. "Count"
        // drops out here too.
        if (*digits == '\0' || std::strspn(digits, "0123456789") != std::strlen(digits) ||
            (digits[0] == '0' && digits[1] != '\0') || std::strlen(digits) > 9)
            continue;
        const long n = std::strtol(digits, nullptr, 10);
        if (n < count)
            numbers.push_back(n);
    }
    // Numeric order puts 10 after 2, where the names as text would not; a number that occurs twice
    // is read once.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (long n : numbers) {
        RVStr value;
        // Gaps close up: with a count of 3 and only 0 and 2 present, the list gets two strings.
        if (GetStr((base + std::to_string(n)).c_str(), value))
            list.Add(value.CStr());
    }
    return list.Count() > 0;
}

bool RVIniCtrl::ReadKeys(const char* section, RVStrs& list)
{
    if (!HasFile() || section == nullptr || *section == '\0')
        return list.Count() > 0;
    std::vector<char> block(ListBufferSize, '\0');
    platform::GetPrivateProfileString(section, nullptr, "", block.data(), ListBufferSize, file_.CStr());
    return AppendList(block, list);
}

bool RVIniCtrl::ReadSections(RVStrs& list)
{
    if (!HasFile())
        return list.Count() > 0;
    std::vector<char> block(ListBufferSize, '\0');
    platform::GetPrivateProfileString(nullptr, nullptr, "", block.data(), ListBufferSize, file_.CStr());
    return AppendList(block, list);
}

std::time_t RVIniCtrl::ReadTime(const char* section, const char* key)
{
    char text[100];
    if (!GetStr(section, key, text, sizeof text))
        return 0;
    long fields[6] = {};
    const int count = SplitTimeFields(text, fields);
    // Years up to 2037 as written before; later ones (from 2038 on) too when the text
    // is more than one number, so that a plain stored time_t still reads as itself.
    const bool isDate = (fields[0] >= 1 && fields[0] <= 2037) || (fields[0] >= 2038 && fields[0] <= 9999 && count > 1);
    if (!isDate)
        return static_cast<std::time_t>(std::strtoll(text, nullptr, 10));
    std::tm tm = {};
    // Fields the text lacks are still 0, so "2024-03-15" means midnight; year and month are
    // shifted to tm's counting from 1900 and 0.
    tm.tm_year = static_cast<int>(fields[0]) - 1900;
    tm.tm_mon = static_cast<int>(fields[1]) - 1;
    tm.tm_mday = static_cast<int>(fields[2]);
    tm.tm_hour = static_cast<int>(fields[3]);
    tm.tm_min = static_cast<int>(fields[4]);
    tm.tm_sec = static_cast<int>(fields[5]);
    // The value -1 leaves it to mktime to find out whether daylight saving time applies on that
    // date.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

bool RVIniCtrl::WriteTime(const char* section, const char* key, std::time_t time)
{
    char text[64] = "0";
    // Time 0 is written as "0" and not as a date, so it reads back as 0 in any time zone.
    if (time != 0) {
        std::tm tm = {};
        if (localtime_r(&time, &tm) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm) == 0)
            return false;
    }
    return WriteString(section, key, text);
}

bool RVIniCtrl::WriteFloat(const char* key, double value)
{
    // The largest double takes 309 digits before the point; with sign, point, six decimals and
    // terminator that is 318 bytes.
    char text[400];
    std::snprintf(text, sizeof text, "%f", value);
    return WriteString(key, text);
}

double RVIniCtrl::ReadFloat(const char* key, double defaultValue)
{
    char text[128];
    if (!GetStr(key, text, sizeof text))
        return defaultValue;
    // A sign is allowed, so that a negative value written here reads back.
    const char* digits = text[0] == '-' ? text + 1 : text;
    // Unlike in ReadInt, text without a digit at this place gives the default, including forms
    // strtod would take, such as ".5" or "inf".
    if (*digits < '0' || *digits > '9')
        return defaultValue;
    return std::strtod(text, nullptr);
}
