/*
 * Reads, writes, lists and deletes registry values and keys through an object that holds one root,
 * at most one open key and that key's path from the root. Values go through the open key, so a key
 * must be opened first; otherwise the calls fail with ERROR_INVALID_HANDLE. RVRegistry opens paths
 * relative to the open key, while RVRegistry2 resolves them against a remembered base path, and
 * may take the root from the path text, before opening from the root. Failed registry calls leave
 * their code in lastError_. The program's settings key is shared by the whole process and guarded
 * by a lock.
 */
#include "rvl/rvregistry.h"

#include "platform/byteorder.h"

#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

using namespace platform;

namespace {

// Guards settingsKey, which may be set and read from different threads.
std::mutex settingsKeyLock;
std::string settingsKey;

// The key path rules of a file path: no repeated backslash, no final one, at most
// 259 bytes (longer gives an empty path).
RVStr NormalizeKeyPath(const char* path)
{
    std::string normal;
    RVNormalizedPath(path, normal);
    return RVStr(normal);
}

// Joins a key path and a tail with exactly one backslash between them.
RVStr JoinKeyPath(const RVStr& base, const char* tail)
{
    // Backslashes are stripped from both sides before one is put back: "Software\A\" and "\B" give
    // "Software\A\B". An empty tail gives the base alone.
    std::string joined = base.Str();
    while (!joined.empty() && joined.back() == '\\')
        joined.pop_back();
    while (*tail == '\\')
        ++tail;
    if (*tail != '\0')
        joined += std::string("\\") + tail;
    // With neither base nor tail the result names the root, not an empty path.
    if (joined.empty())
        joined = "\\";
    return NormalizeKeyPath(joined.c_str());
}

struct RootName {
    const char* name;
    HKEY root;
};
// Names are matched exactly, including case, by ResolvePath.
const RootName rootNames[] = {
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKEY_USERS", HKEY_USERS},
    {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {"HKEY_DYN_DATA", HKEY_DYN_DATA},
};

// The caller keeps charge of va_start and va_end; the text is returned as a copy that outlives the
// RVStr.
std::string Formatted(const char* format, va_list args)
{
    RVStr text;
    text.FormatV(format, args);
    return text.Str();
}

// The texts of a multi-string block of size bytes; a block without its final NULs
// ends at its size.
void AddMultiStrings(RVStrs& list, const std::string& block)
{
    std::size_t i = 0;
    // An empty text ends the list. In "ab\0c\0\0" the texts start at 0 and 3, and the NUL at 5
    // stops the loop.
    while (i < block.size() && block[i] != '\0') {
        std::size_t end = block.find('\0', i);
        if (end == std::string::npos)
            end = block.size();
        list.Add(block.substr(i, end - i));
        // When no NUL was found this is size + 1, which also ends the loop.
        i = end + 1;
    }
}

} // namespace

void RVSetProgramSettingsKey(const char* path)
{
    std::lock_guard<std::mutex> guard(settingsKeyLock);
    // A null path clears the key, and RVRegistry2 objects built without a path then open nothing.
    settingsKey = path != nullptr ? path : "";
}

RVStr RVProgramSettingsKey()
{
    // The result is built while the lock is held, so a concurrent change cannot be seen half done.
    std::lock_guard<std::mutex> guard(settingsKeyLock);
    return RVStr(settingsKey);
}

// ---- RVRegistry -------------------------------------------------------------------

struct RVRegistry::Key {
    // Root that absolute paths start from; it stays set when the key is closed.
    HKEY root = HKEY_CURRENT_USER;
    HKEY current = nullptr;
    // Path of current below root, without a leading backslash. It is empty when no key is open and
    // also when the root itself is open, so it cannot tell the two apart; HasOpenKey tests the
    // handle.
    std::string currentPath;

    ~Key() { Close(); }
    void Close()
    {
        if (current != nullptr)
            RegCloseKey(current);
        current = nullptr;
        currentPath.clear();
    }
};

RVRegistry::RVRegistry(HKEY root, const char* path) : RVRegistry(root)
{
    // The path is kept even if the key cannot be opened, so RVRegistry2 can resolve against it
    // later.
    keyPath_ = NormalizeKeyPath(path);
    // A path too long to keep must not open the root in its place.
    if (key_ && (path == nullptr || *path == '\0' || !keyPath_.IsEmpty()))
        OpenKeyRaw(keyPath_.CStr(), false);
}

RVRegistry::RVRegistry(const char* path) : RVRegistry(HKEY_CURRENT_USER, path) {}

// The allocation does not throw; key_ stays null when memory runs out, which is why the methods
// test it before use.
RVRegistry::RVRegistry(HKEY root) : key_(new (std::nothrow) Key)
{
    if (key_)
        key_->root = root;
}

RVRegistry::~RVRegistry() = default;

bool RVRegistry::Fail(LONG error)
{
    // Returning false lets callers record and report an error in one expression, as in "result ==
    // ERROR_SUCCESS || Fail(result)".
    lastError_ = error;
    return false;
}

bool RVRegistry::CloseKey()
{
    if (!key_)
        return false;
    key_->Close();
    return true;
}

bool RVRegistry::SetRootKey(HKEY root)
{
    if (!key_)
        return false;
    // An open key belongs to the old root, so it is closed on a change. Setting the same root
    // again keeps it open.
    if (root != key_->root) {
        key_->Close();
        key_->root = root;
    }
    return true;
}

HKEY RVRegistry::RootKey() const
{
    return key_ ? key_->root : nullptr;
}

std::string RVRegistry::CurrentPath() const
{
    return key_ ? key_->currentPath : std::string();
}

bool RVRegistry::HasOpenKey() const
{
    return key_ && key_->current != nullptr;
}

// Opens or creates a key and makes it the current one. A leading backslash means from the root;
// any other path starts at the open key, or at the root when none is open. On failure the previous
// key stays open and current.
bool RVRegistry::OpenKeyRaw(const char* path, bool canCreate)
{
    if (!key_)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (path == nullptr)
        path = "";
    const bool relative = path[0] != '\\';
    std::string sub = relative ? path : path + 1;
    while (!sub.empty() && sub.back() == '\\')
        sub.pop_back();
    const HKEY base = relative && key_->current != nullptr ? key_->current : key_->root;
    HKEY opened = nullptr;
    const LONG result = canCreate ? RegCreateKeyEx(base, sub.c_str(), KEY_ALL_ACCESS, &opened)
                                  : RegOpenKeyEx(base, sub.c_str(), KEY_ALL_ACCESS, &opened);
    if (result != ERROR_SUCCESS)
        return Fail(result);
    // With "Software\A" open, "B" gives "Software\A\B". An empty relative path reopens the same
    // key and keeps its path; an absolute path replaces it.
    std::string newPath = relative && !key_->currentPath.empty() && !sub.empty()
                              ? key_->currentPath + "\\" + sub
                              : (relative && sub.empty() ? key_->currentPath : sub);
    // The old handle is closed only now, since it may have been the base of the open above.
    key_->Close();
    key_->current = opened;
    key_->currentPath = newPath;
    return true;
}

// Reads a value of any type in two steps: ask for the size, then fetch the data. With a null data
// pointer only existence and type are reported.
bool RVRegistry::QueryValue(const char* name, DWORD* type, std::string* data)
{
    if (!HasOpenKey())
        return Fail(ERROR_INVALID_HANDLE);
    for (;;) {
        DWORD size = 0;
        LONG result = RegQueryValueEx(key_->current, name, type, nullptr, &size);
        if (result != ERROR_SUCCESS)
            return Fail(result);
        if (data == nullptr)
            return true;
        data->assign(size, '\0');
        result = RegQueryValueEx(key_->current, name, type,
                                 reinterpret_cast<BYTE*>(data->data()), &size);
        if (result == ERROR_MORE_DATA)
            continue;   // grew in between
        if (result != ERROR_SUCCESS)
            return Fail(result);
        // The value may have shrunk between the two calls, so the second size counts.
        data->resize(size);
        return true;
    }
}

bool RVRegistry::SetValue(const char* name, DWORD type, const void* data, std::size_t size)
{
    if (!HasOpenKey())
        return Fail(ERROR_INVALID_HANDLE);
    const LONG result = RegSetValueEx(key_->current, name, type, static_cast<const BYTE*>(data),
                                      static_cast<DWORD>(size));
    return result == ERROR_SUCCESS || Fail(result);
}

int RVRegistry::GetDataSize(const char* name)
{
    std::string data;
    DWORD type = 0;
    if (!QueryValue(name, &type, &data))
        return -1;
    // An empty value gives 0, a missing one -1. The data is fetched in full to learn its length.
    return static_cast<int>(data.size());
}

int RVRegistry::ReadInt(const char* name, int defaultValue)
{
    std::string data;
    DWORD type = 0;
    // A value of another type or length counts as absent, and the default is returned.
    if (!QueryValue(name, &type, &data) || type != REG_DWORD || data.size() != 4)
        return defaultValue;
    return GetLeI32(reinterpret_cast<const std::uint8_t*>(data.data()));
}

bool RVRegistry::WriteInt(const char* name, int value)
{
    std::uint8_t bytes[4];
    // The bytes are laid out low byte first, the order of REG_DWORD, whatever the machine's own
    // order.
    PutLe32(bytes, static_cast<std::uint32_t>(value));
    return SetValue(name, REG_DWORD, bytes, sizeof bytes);
}

// A stored "0" is a value like any other: reading it as missing would lose, for
// example, a disc password "0".
bool RVRegistry::ReadText(const char* name, std::string& text)
{
    DWORD type = 0;
    std::string data;
    if (!QueryValue(name, &type, &data))
        return false;
    // Numbers and binary data are not converted to text. Expandable strings are returned with
    // their variables left as written.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return Fail(ERROR_INVALID_DATA);
    // Stops at the first NUL: "abc" is stored as 4 bytes and read back as 3. Data stored without a
    // NUL is taken whole.
    text.assign(data.c_str(), strnlen(data.data(), data.size()));
    return true;
}

bool RVRegistry::ReadString(const char* name, char* buffer, int size)
{
    std::string text;
    if (!ReadText(name, text))
        return false;
    // A null buffer or a size of 0 makes this a test for a text value.
    if (buffer != nullptr && size > 0) {
        // Strictly less, to leave room for the NUL: 7 bytes fit a buffer of 8, while 8 bytes go to
        // RVStrCopyN.
        if (text.size() < static_cast<std::size_t>(size))
            std::memcpy(buffer, text.c_str(), text.size() + 1);
        else
            RVStrCopyN(buffer, text.c_str(), size);
    }
    return true;
}

bool RVRegistry::ReadString(const char* name, RVStr& value)
{
    std::string text;
    if (!ReadText(name, text))
        return false;
    value.Assign(text);
    return true;
}

bool RVRegistry::ReadString(const char* name, std::string& value)
{
    std::string text;
    // Unlike the other two overloads, this one reports an empty text as false and leaves value
    // untouched, so a caller's preset default survives.
    if (!ReadText(name, text) || text.empty())
        return false;
    value = text;
    return true;
}

bool RVRegistry::ReadStringFormat(const char* nameFormat, int number, char* buffer, int size)
{
    RVStr name;
    name.Format(nameFormat, number);
    return ReadString(name.CStr(), buffer, size);
}

RVStr RVRegistry::GetString(const char* name)
{
    std::string text;
    // The result is deliberately ignored: on failure text is still empty, and that is what is
    // returned.
    ReadText(name, text);
    return RVStr(text);
}

bool RVRegistry::WriteString(const char* name, const char* value)
{
    const std::string text = value != nullptr ? value : "";
    // The final NUL is stored too, so an empty or null value takes 1 byte.
    return SetValue(name, REG_SZ, text.c_str(), text.size() + 1);
}

// On entry *size is the room in buffer, on success the bytes read. Data that does not fit is
// refused with ERROR_MORE_DATA rather than cut, and *size is then unchanged.
bool RVRegistry::ReadBinary(const char* name, void* buffer, int* size)
{
    std::string data;
    DWORD type = 0;
    if (size == nullptr || !QueryValue(name, &type, &data))
        return false;
    if (type != REG_BINARY || *size < 0 || data.size() > static_cast<std::size_t>(*size))
        return Fail(type != REG_BINARY ? ERROR_INVALID_DATA : ERROR_MORE_DATA);
    if (!data.empty())
        std::memcpy(buffer, data.data(), data.size());
    *size = static_cast<int>(data.size());
    return true;
}

int RVRegistry::WriteBinary(const char* name, const void* buffer, int size)
{
    // A null buffer is accepted only with size 0, which stores an empty value.
    if (size < 0 || (buffer == nullptr && size > 0)) {
        Fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return SetValue(name, REG_BINARY, buffer, static_cast<std::size_t>(size)) ? 1 : 0;
}

bool RVRegistry::WriteStrings(const char* name, const RVStrs& list)
{
    // One NUL for each text and one more to end the block.
    int size = static_cast<int>(list.TotalLength()) + list.Count() + 1;
    // The block starts zeroed with a spare byte, so the scan in WriteMultiString finds an end.
    std::vector<char> block(static_cast<std::size_t>(size) + 1, '\0');
    list.GetMultiString(block.data(), &size);
    return WriteMultiString(name, block.data());
}

bool RVRegistry::WriteMultiString(const char* name, const char* block)
{
    if (block == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    // Counts the texts with their NULs plus the closing one: "ab\0c\0\0" gives 1 + 3 + 2 = 6. The
    // block must end in an empty text, or the scan runs past it.
    std::size_t size = 1;
    for (const char* p = block; *p != '\0'; p += std::strlen(p) + 1)
        size += std::strlen(p) + 1;
    // On Windows 9x the list is stored as REG_BINARY; ReadStrings makes the same choice, so the
    // two must change together.
    if (RVIsWin9x())
        return WriteBinary(name, block, static_cast<int>(size)) == 1;
    // Without an open key the path would be the root's own.
    if (!HasOpenKey())
        return Fail(ERROR_INVALID_HANDLE);
    // A second handle to the current key is opened from the root with just the rights this write
    // needs; key_->current is not touched.
    HKEY key = nullptr;
    LONG result = RegOpenKeyEx(key_->root, key_->currentPath.c_str(),
                               KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &key);
    if (result != ERROR_SUCCESS)
        return Fail(result);
    result = RegSetValueEx(key, name, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(block),
                           static_cast<DWORD>(size));
    RegCloseKey(key);
    return result == ERROR_SUCCESS || Fail(result);
}

bool RVRegistry::ReadStrings(const char* name, RVStrs& list)
{
    // Cleared before any check, so a failure never leaves the entries of an earlier call.
    list.Clear();
    if (!HasOpenKey())
        return Fail(ERROR_INVALID_HANDLE);
    if (RVIsWin9x()) {
        const int size = GetDataSize(name);
        if (size <= 0)
            return false;
        std::string data(static_cast<std::size_t>(size), '\0');
        int read = size;
        if (!ReadBinary(name, data.data(), &read))
            return false;
        // Only the bytes actually read are split into texts.
        data.resize(static_cast<std::size_t>(read));
        AddMultiStrings(list, data);
        return list.Count() > 0;
    }
    // Reading needs no more than the right to query.
    HKEY key = nullptr;
    LONG result = RegOpenKeyEx(key_->root, key_->currentPath.c_str(), KEY_READ, &key);
    if (result != ERROR_SUCCESS)
        return Fail(result);
    // A fixed buffer is used here, with no retry: a value larger than StringsBufferSize fails with
    // the error of the query.
    std::string data(StringsBufferSize, '\0');
    DWORD size = StringsBufferSize;
    DWORD type = 0;
    result = RegQueryValueEx(key, name, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return Fail(result);
    if (type != REG_MULTI_SZ)
        return Fail(ERROR_INVALID_DATA);
    data.resize(size);
    AddMultiStrings(list, data);
    // A list without entries also returns false, though no error is recorded for it.
    return list.Count() > 0;
}

bool RVRegistry::WriteFloat(const char* name, double value)
{
    unsigned char bytes[8];
    // Stored as the 8 bytes of the double, low byte first, under REG_BINARY; ReadFloat recognises
    // it by that type and length.
    PutLe64(bytes, std::bit_cast<std::uint64_t>(value));
    return WriteBinary(name, bytes, 8) == 1;
}

bool RVRegistry::GetKeyNames(RVStrs& list)
{
    list.Clear();
    if (!HasOpenKey())
        return Fail(ERROR_INVALID_HANDLE);
    // Key names have at most 255 characters, so 256 bytes hold one and its NUL.
    char name[256];
    for (DWORD i = 0;; ++i) {
        // The call replaces size with the length of the name, so the full room must be given again
        // each round.
        DWORD size = sizeof name;
        const LONG result = RegEnumKeyEx(key_->current, i, name, &size);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS)
            return Fail(result);
        list.Add(name);
    }
    return list.Count() > 0;
}

bool RVRegistry::GetValueNames(RVStrs& list)
{
    list.Clear();
    if (!HasOpenKey())
        return Fail(ERROR_INVALID_HANDLE);
    // Value names may reach 16383 characters, far longer than key names, hence the heap buffer.
    std::vector<char> name(16384);
    for (DWORD i = 0;; ++i) {
        DWORD size = static_cast<DWORD>(name.size());
        const LONG result = RegEnumValue(key_->current, i, name.data(), &size, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS)
            return Fail(result);
        list.Add(name.data());
    }
    return list.Count() > 0;
}

// Deletes a key with everything below it. An empty or null name means the open key itself, a
// leading backslash a path from the root, anything else a subkey of the open key.
bool RVRegistry::DeleteKey(const char* name)
{
    if (!HasOpenKey())
        return Fail(ERROR_INVALID_HANDLE);
    LONG result;
    if (name == nullptr || *name == '\0') {
        // Copied first, because Close clears currentPath. The object has no open key afterwards,
        // even if the deletion fails.
        const std::string path = key_->currentPath;
        if (path.empty())
            return Fail(ERROR_ACCESS_DENIED);   // the root itself
        key_->Close();
        result = RegDeleteTree(key_->root, path.c_str());
    } else if (name[0] == '\\') {
        result = RegDeleteTree(key_->root, name + 1);
    } else {
        result = RegDeleteTree(key_->current, name);
    }
    return result == ERROR_SUCCESS || Fail(result);
}

bool RVRegistry::DeleteKeyFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // An empty result addresses the open key itself, as in DeleteKey.
    const std::string name = Formatted(format, args);
    va_end(args);
    return DeleteKey(name.c_str());
}

bool RVRegistry::DeleteValue(const char* name)
{
    if (!HasOpenKey())
        return Fail(ERROR_INVALID_HANDLE);
    // A null name stands for the key's unnamed default value.
    const LONG result = RegDeleteValue(key_->current, name != nullptr ? name : "");
    return result == ERROR_SUCCESS || Fail(result);
}

bool RVRegistry::DeleteValueFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string name = Formatted(format, args);
    va_end(args);
    return DeleteValue(name.c_str());
}

// ---- RVRegistry2 ------------------------------------------------------------------

RVRegistry2::RVRegistry2(const char* path) : RVRegistry2(HKEY_CURRENT_USER, path) {}

// Only the root is passed to the base, so nothing is opened before the path is resolved. A root
// named in the path text takes precedence over the argument.
RVRegistry2::RVRegistry2(HKEY root, const char* path) : RVRegistry(root)
{
    // Without a settings key (no language texts yet) nothing is opened, so that
    // settings never land at the root of the hive.
    const RVStr wanted = path != nullptr ? RVStr(path) : RVProgramSettingsKey();
    if (wanted.IsEmpty())
        return;
    RVStr resolved;
    // A path that is only a root name resolves to empty, so here the root is selected but no key
    // is opened.
    if (!ResolvePath(wanted.CStr(), resolved) || resolved.IsEmpty())
        return;
    keyPath_ = resolved;
    OpenFromRoot(resolved, false);
}

// Turns a path text into a key path from the root. "HKEY_USERS\A" selects that root, "\A" starts
// at the root, and "~\A" or "A" is joined to keyPath_. It can change the root, and so close the
// open key, even though it opens nothing.
bool RVRegistry2::ResolvePath(const char* path, RVStr& out)
{
    if (!key_ || path == nullptr)
        return false;
    std::string text = path;
    if (text.rfind("\\HKEY_", 0) == 0)
        text.erase(0, 1);
    if (text.rfind("HKEY_", 0) == 0) {
        const std::size_t slash = text.find('\\');
        const std::string rootName = text.substr(0, slash);
        const RootName* found = nullptr;
        for (const RootName& candidate : rootNames)
            if (rootName == candidate.name)
                found = &candidate;
        // An unknown root name fails before the root or out has been changed.
        if (found == nullptr)
            return false;
        SetRootKey(found->root);
        // Only a root was named: out is left as the caller passed it, and an empty one makes
        // OpenKey open the root itself.
        if (slash == std::string::npos || slash + 1 == text.size())
            return true;
        // The backslash is kept, so "HKEY_USERS\A\B" continues as "\A\B" and is taken from the
        // root rather than joined to keyPath_.
        text.erase(0, slash);
    }
    // A lone backslash is kept, as it stands for the root.
    while (text.size() > 1 && text.back() == '\\')
        text.pop_back();
    if (!text.empty() && text[0] == '~')
        out = JoinKeyPath(keyPath_, text.c_str() + 1);
    else if (!text.empty() && text[0] == '\\')
        out = NormalizeKeyPath(text.c_str());
    else
        out = JoinKeyPath(keyPath_, text.c_str());
    return true;
}

bool RVRegistry2::OpenKey(HKEY root, const char* path, bool canCreate)
{
    if (!key_)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    // Must come before the path is opened. A root named in the path still replaces this one.
    SetRootKey(root);
    return OpenKey(path, canCreate);
}

// An empty path opens keyPath_ again. A path from the root becomes the new keyPath_, even if
// opening it then fails; relative, "~" and "HKEY_" paths leave keyPath_ alone. Relative paths
// therefore start at keyPath_, not at the key opened last.
bool RVRegistry2::OpenKey(const char* path, bool canCreate)
{
    if (!key_)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    RVStr target;
    if (path == nullptr || *path == '\0') {
        target = keyPath_;
    } else if (path[0] == '\\' && std::strncmp(path, "\\HKEY_", 6) != 0) {
        keyPath_ = NormalizeKeyPath(path);
        target = keyPath_;
    } else if (!ResolvePath(path, target)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    return OpenFromRoot(target, canCreate);
}

bool RVRegistry2::OpenFromRoot(const RVStr& path, bool canCreate)
{
    // The object's key paths are from the root, whatever their first character.
    const std::string fromRoot = path.IsEmpty() || path.CStr()[0] != '\\' ? "\\" + path.Str() : path.Str();
    // Without the added backslash OpenKeyRaw would look below the key that is open now:
    // "Software\A" is passed as "\Software\A".
    return OpenKeyRaw(fromRoot.c_str(), canCreate);
}

bool RVRegistry2::OpenKeyFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string path = Formatted(format, args);
    va_end(args);
    // The formatted text follows the path rules of OpenKey; a missing key is an error here, while
    // CreateKeyFormat creates it.
    return OpenKey(path.c_str(), false);
}

bool RVRegistry2::CreateKeyFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string path = Formatted(format, args);
    va_end(args);
    return OpenKey(path.c_str(), true);
}

double RVRegistry2::ReadFloat(const char* name, double defaultValue)
{
    std::string data;
    DWORD type = 0;
    if (!QueryValue(name, &type, &data))
        return defaultValue;
    // This is the form WriteFloat stores. Other values go on to ReadInt, so a setting saved as a
    // REG_DWORD is still read: 3 gives 3.0.
    if (type == REG_BINARY && data.size() == 8) {
        return std::bit_cast<double>(GetLe64(reinterpret_cast<const std::uint8_t*>(data.data())));
    }
    return ReadInt(name, static_cast<int>(defaultValue));
}
