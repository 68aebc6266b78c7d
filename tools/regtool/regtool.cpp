// regtool: looks at and changes the suite's registry from a shell.
//   regtool list KEY
//   regtool get KEY [NAME]
//   regtool set KEY NAME TYPE DATA...
// KEY begins with its root (HKEY_CURRENT_USER or HKCU, HKEY_LOCAL_MACHINE or HKLM,
// HKEY_CLASSES_ROOT or HKCR, HKEY_USERS or HKU, HKEY_CURRENT_CONFIG or HKCC);
// NAME "" is the default value. TYPE is sz, expand_sz, multi_sz (one DATA per
// text), dword (decimal or 0x...) or binary (hex digits).
#include "platform/hostfs.h"
#include "platform/registry.h"
#include "tools/support/cli.h"

#include "platform/byteorder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

using namespace platform;

namespace {

// Lists, reads and writes registry values from the words of the command line. main removes a "--",
// splits KEY into a root and a path, and opens the key for list and get or creates it for set.
// Reading goes through Query for the raw bytes and Show for their text; writing goes through
// Encode, which runs before the key is created, so DATA that do not fit change nothing. Failures
// end in Fail, which may ask StoreProblem about the root in commandRoot; that must therefore be
// set before the first registry call.
const char kUsage[] =
    "usage: regtool list KEY\n"
    "       regtool get KEY [NAME]\n"
    "       regtool set KEY NAME sz|expand_sz|multi_sz|dword|binary DATA...\n"
    "Looks at and changes the suite's registry. KEY begins with its root: HKEY_CURRENT_USER\n"
    "(HKCU), HKEY_LOCAL_MACHINE (HKLM), HKEY_CLASSES_ROOT (HKCR), HKEY_USERS (HKU) or\n"
    "HKEY_CURRENT_CONFIG (HKCC). NAME \"\" is the default value. multi_sz takes one DATA per\n"
    "text, dword a number (decimal or 0x...), binary hex digits.\n"
    "  -h, --help  shows this text\n";

// The root the command works in, for what its store may say.
HKEY commandRoot = nullptr;

// Why the root's store cannot be used: a file where a folder of its path should be,
// or else the store itself.
std::string StoreProblem()
{
    const std::string file = RegistryHiveFile(commandRoot);
    platform::hostfs::EntryInfo info;
    const std::string folder = file.substr(0, file.rfind('/'));
    // Climbs from the store's folder to the nearest entry that exists: for /a/b/c/file it tries
    // /a/b/c, /a/b, then /a. That entry alone decides, since the folders below it are still to be
    // made in it.
    for (std::string at = folder; !at.empty();) {
        if (platform::hostfs::GetInfo(at, info)) {
            if (!info.directory)
                return "the registry cannot be kept: " + at + " is a file where its folder " + folder + " should be";
            // The store keeps its journal beside it, and a missing folder is made here.
            if (!platform::hostfs::CheckAccess(at, platform::hostfs::kMayWrite | platform::hostfs::kMayRun))
                return "the registry cannot be kept: the folder " + at +
                       " cannot be written: " + ErrorText(platform::GetLastError());
            break;
        }
        const std::size_t slash = at.rfind('/');
        at = slash == std::string::npos ? std::string() : at.substr(0, slash);
    }
    // A store that does not exist yet is no access problem, so it falls through to the general
    // sentence.
    if (platform::hostfs::GetInfo(file, info) &&
        !platform::hostfs::CheckAccess(file, platform::hostfs::kMayRead | platform::hostfs::kMayWrite))
        return "the registry's store " + file + " cannot be used: " + ErrorText(platform::GetLastError());
    return "the registry's store " + file + " cannot be opened, read or written";
}

// A registry call that failed, on the key (and value) it concerned.
int Fail(const std::string& what, LONG err, bool value = false)
{
    // The same code stands for a missing key and a missing value; only the caller knows which it
    // asked for.
    if (err == ERROR_FILE_NOT_FOUND)
        return tool::Fail(what, value ? "no such value" : "no such key");
    // These codes do not say what is wrong with the store, so the files are examined after the
    // failure to find a reason.
    if (err == ERROR_REGISTRY_IO_FAILED || err == ERROR_REGISTRY_CORRUPT)
        return tool::Fail(what, StoreProblem());
    return tool::Fail(what, ErrorText(static_cast<DWORD>(err)));
}

// A key name the registry cannot hold: a part of more than 255 characters.
bool KeyNameFits(const std::string& path)
{
    // Steps from part to part. For "A\B" the parts end at 1 and 3, and at becomes 4, past the
    // size. The min turns "no more backslash" into the end of the path; an empty path is one part
    // of length 0 and passes.
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t end = std::min(path.find('\\', at), path.size());
        if (end - at > 255) {
            // The message shows only the first 20 bytes of the overlong part. It is printed here,
            // so the caller just returns the failure code.
            tool::Fail(path.substr(at, 20) + "...", "a key name has at most 255 characters, and this one has " +
                                                       std::to_string(end - at));
            return false;
        }
        at = end + 1;
    }
    return true;
}

// Splits "HKCU\Software\X" into the root HKEY_CURRENT_USER and the rest "Software\X". A root alone
// gives an empty rest, which means the root key itself. The root's name matches in either case of
// letters.
bool SplitKey(const std::string& path, HKEY& root, std::string& rest)
{
    static const struct { const char* longName; const char* shortName; HKEY root; } roots[] = {
        {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
        {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
        {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
        {"HKEY_USERS", "HKU", HKEY_USERS},
        {"HKEY_CURRENT_CONFIG", "HKCC", HKEY_CURRENT_CONFIG},
        {"HKEY_DYN_DATA", "HKDD", HKEY_DYN_DATA},
    };
    std::string first = path.substr(0, path.find('\\'));
    // When first is shorter than path a backslash follows it, so the substr stays in range even
    // for "HKCU\", where it yields an empty rest.
    rest = first.size() < path.size() ? path.substr(first.size() + 1) : std::string();
    for (const auto& r : roots) {
        if (strcasecmp(first.c_str(), r.longName) == 0 || strcasecmp(first.c_str(), r.shortName) == 0) {
            root = r.root;
            return true;
        }
    }
    return false;
}

const char* TypeName(DWORD type)
{
    switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    default: return "REG_OTHER";
    }
}

std::string Hex(const std::string& data)
{
    std::string text;
    // Room for a space, two digits and the closing null.
    char byte[4];
    // As a signed char, a byte of 0x80 or more would widen to a negative int and print as more
    // than two digits.
    for (unsigned char c : data) {
        std::snprintf(byte, sizeof byte, "%s%02x", text.empty() ? "" : " ", c);
        text += byte;
    }
    return text;
}

// The data as a person reads it; texts of a multi-string one per line after the first.
std::string Show(DWORD type, const std::string& data)
{
    std::string text = data;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        // Text ends at its first null, as a C reader would see it; data stored without a null is
        // shown whole.
        return text.substr(0, text.find('\0'));
    case REG_MULTI_SZ:
        // Removes the last text's null and the one that ends the list, so "a", "b" stored as
        // a\0b\0\0 shows as two lines with no blank one after them.
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        for (char& c : text) {
            if (c == '\0')
                c = '\n';
        }
        return text;
    case REG_DWORD:
        // GetLe32 reads four bytes, so a dword value of another length is shown as hex instead.
        if (data.size() == 4) {
            return std::to_string(platform::GetLe32(reinterpret_cast<const std::uint8_t*>(data.data())));
        }
        return Hex(data);
    default:
        return Hex(data);
    }
}

// Asks twice: without a buffer the first call gives only the type and size, and the second fills a
// buffer of that size. The bytes come back raw, closing nulls included.
LONG Query(HKEY key, const char* name, DWORD& type, std::string& data)
{
    DWORD size = 0;
    if (LONG err = RegQueryValueEx(key, name, &type, nullptr, &size))
        return err;
    data.assign(size, '\0');
    LONG err = RegQueryValueEx(key, name, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    data.resize(size);
    return err;
}

int List(HKEY key, const std::string& path)
{
    RegKeyInfo info;
    if (LONG err = RegQueryInfoKey(key, &info))
        return Fail(path, err);
    // One buffer serves both loops, so it takes the longer of the two maxima, plus one for the
    // closing null.
    std::vector<char> name(std::max(info.maxSubKeyLen, info.maxValueNameLen) + 1);
    for (DWORD i = 0;; ++i) {
        // The call takes the buffer's size in this variable and puts the name's length back into
        // it, so it must be set afresh each round.
        DWORD size = static_cast<DWORD>(name.size());
        LONG err = RegEnumKeyEx(key, i, name.data(), &size);
        if (err == ERROR_NO_MORE_ITEMS)
            break;
        if (err)
            return Fail(path, err);
        // The trailing backslash tells subkeys from the values listed after them.
        std::printf("%s\\\n", name.data());
    }
    for (DWORD i = 0;; ++i) {
        DWORD size = static_cast<DWORD>(name.size()), type = REG_NONE;
        LONG err = RegEnumValue(key, i, name.data(), &size, nullptr, nullptr, nullptr);
        if (err == ERROR_NO_MORE_ITEMS)
            break;
        std::string data;
        // The enumeration gives only the name; type and data come from Query, which runs only if
        // the enumeration succeeded.
        if (err || (err = Query(key, name.data(), type, data)))
            return Fail(path, err);
        std::string shown = Show(type, data);
        // Keeps each value on one line: the texts "a" and "b" of a multi-string print as a;b. The
        // get command leaves the line breaks in.
        for (char& c : shown) {
            if (c == '\n')
                c = ';';
        }
        // After the enumeration size holds the name's length, and the default value is the one
        // with an empty name.
        std::printf("%s = %s %s\n", size ? name.data() : "(default)", TypeName(type), shown.c_str());
    }
    return 0;
}

// Turns the DATA words into the bytes to store, or returns false if their number or form does not
// fit the type. data must come in empty, since several types append to it, and after false both
// type and data may be half filled.
bool Encode(const std::string& typeName, const std::vector<std::string>& items, DWORD& type, std::string& data)
{
    if (typeName == "sz" || typeName == "expand_sz") {
        if (items.size() != 1)
            return false;
        type = typeName == "sz" ? REG_SZ : REG_EXPAND_SZ;
        // The closing null is part of the stored data and counts in its size.
        data = items[0] + '\0';
        return true;
    }
    if (typeName == "multi_sz") {
        type = REG_MULTI_SZ;
        // Each text gets its own null and the list one more: "a" and "b" become a\0b\0\0. With no
        // DATA the result is a single null, the empty list.
        for (const std::string& item : items)
            data += item + '\0';
        data += '\0';
        return true;
    }
    if (typeName == "dword") {
        char* end = nullptr;
        // An empty word has to be refused here, because strtoul would read it as 0 and leave end
        // at the closing null, just as for a good number.
        if (items.size() != 1 || items[0].empty())
            return false;
        // Base 0 lets the prefix choose: 0x10 is 16, and a leading zero means octal, so 010 is 8.
        unsigned long value = std::strtoul(items[0].c_str(), &end, 0);
        // A leftover character, as in "12x", refuses the word. Where unsigned long has 64 bits,
        // the second test refuses 4294967296, which the cast below would cut to 0.
        if (*end || value > 0xFFFFFFFFul)
            return false;
        type = REG_DWORD;
        std::uint8_t bytes[4];
        // The bytes are stored lowest first on any machine: 258 becomes 02 01 00 00. Show reads
        // them back the same way.
        platform::PutLe32(bytes, static_cast<std::uint32_t>(value));
        data.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
        return true;
    }
    if (typeName == "binary") {
        type = REG_BINARY;
        // The words are joined before they are paired, so "de ad" in two words and "dead" in one
        // give the same two bytes, and the output of get can be typed back in.
        std::string digits;
        for (const std::string& item : items)
            digits += item;
        if (digits.size() % 2)
            return false;
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            // Both digits are checked first because stoi throws on text that is no number and
            // would take a sign, reading "+1" as 1.
            if (!std::isxdigit(static_cast<unsigned char>(digits[i])) ||
                !std::isxdigit(static_cast<unsigned char>(digits[i + 1])))
                return false;
            data += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
        }
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    tool::SetProgram("regtool", kUsage);
    // Comes before the loop below, which would otherwise get to judge the help options as well.
    if (tool::AsksForHelp(argc, argv))
        return tool::Help();
    // A word that begins with a dash is a mistyped option, unless a "--" came before it
    // (names and data may begin with one); the "--" itself is no word.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--") {
            // Closes the gap, so the later code finds its words at fixed places whether or not
            // "--" was given. Only the first one goes; a later "--" stays as data. The null after
            // the last word is not moved along, so from here on argc marks the end.
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
        if (tool::IsOption(argv[i]))
            return tool::WrongUsage(std::string("unknown option ") + argv[i]);
    }
    if (argc < 3)
        return tool::WrongUsage(argc < 2 ? "no command given" : "no KEY given");
    const std::string command = argv[1];
    if (command != "list" && command != "get" && command != "set")
        return tool::WrongUsage("unknown command " + command);
    HKEY root = nullptr;
    std::string path;
    if (!SplitKey(argv[2], root, path))
        return tool::WrongUsage(std::string("unknown root in ") + argv[2]);
    commandRoot = root;
    if (!KeyNameFits(path))
        return tool::kFailure;
    HKEY key = nullptr;
    if (command == "list" || command == "get") {
        if (argc > (command == "get" ? 4 : 3))
            return tool::WrongUsage(command == "get" ? "get takes KEY and, if you like, NAME" : "list takes KEY");
        if (LONG err = RegOpenKeyEx(root, path.c_str(), KEY_READ, &key))
            return Fail(argv[2], err);
        // Kept in a variable so that list and get, failed or not, both reach the RegCloseKey
        // below.
        int result = 0;
        if (command == "list") {
            result = List(key, argv[2]);
        } else {
            DWORD type = REG_NONE;
            std::string data;
            // Without NAME, get reads the default value, whose name is empty.
            const char* name = argc > 3 ? argv[3] : "";
            if (LONG err = Query(key, name, type, data))
                result = Fail(std::string(argv[2]) + "\\" + name, err, true);
            else
                std::printf("%s\n", Show(type, data).c_str());
        }
        RegCloseKey(key);
        return result;
    }
    // Five words are the program, set, KEY, NAME and TYPE. DATA may be missing here, and Encode
    // decides: multi_sz and binary accept none, the other types refuse it.
    if (argc < 5)
        return tool::WrongUsage("set takes KEY, NAME, TYPE and DATA");
    DWORD type = REG_NONE;
    std::string data;
    static const char* const kTypes[] = {"sz", "expand_sz", "multi_sz", "dword", "binary"};
    // Encode returns false for an unknown type too, so the type is checked first to give it a
    // message of its own.
    if (std::none_of(std::begin(kTypes), std::end(kTypes), [&](const char* t) { return std::string(argv[4]) == t; }))
        return tool::WrongUsage(std::string("unknown type ") + argv[4] + " (sz, expand_sz, multi_sz, dword or binary)");
    if (!Encode(argv[4], std::vector<std::string>(argv + 5, argv + argc), type, data))
        return tool::WrongUsage(std::string("the DATA do not fit the type ") + argv[4]);
    if (LONG err = RegCreateKeyEx(root, path.c_str(), KEY_WRITE, &key))
        return Fail(argv[2], err);
    // The result is held until the key is closed, and only then reported.
    LONG err = RegSetValueEx(key, argv[3], type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return err ? Fail(std::string(argv[2]) + "\\" + argv[3], err, true) : 0;
}
