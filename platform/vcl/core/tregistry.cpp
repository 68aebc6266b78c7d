/*
 * Wraps the registry calls around one current key, held in current_ with its path in currentPath_.
 * BaseKey decides where a call works: at the current key, or at root_ when none is open or the key
 * starts with a backslash. OpenKey and CloseKey change the current key, and the value functions
 * act on it. Ok keeps the result code in lastError_, which tells a failed read from a stored value
 * equal to the default returned.
 */
#include "platform/vcl/core/tregistry.h"

#include "platform/byteorder.h"

#include <cstring>

namespace vcl {

using namespace platform;

namespace {
// A leading backslash means the path starts at the root key. An empty path is relative and so
// stands for the current key.
bool IsRelative(const std::string& key) { return key.empty() || key[0] != '\\'; }

std::string Trimmed(std::string key)
{
    if (!IsRelative(key)) key.erase(0, 1);
    while (!key.empty() && key.back() == '\\') key.pop_back();
    return key;
}
} // namespace

TRegistry::TRegistry(REGSAM access) : access_(access) {}

TRegistry::~TRegistry() { CloseKey(); }

bool TRegistry::Ok(LONG result)
{
    lastError_ = result;
    return result == ERROR_SUCCESS;
}

void TRegistry::SetRootKey(HKEY root)
{
    // The current key lies under the old root, so it is closed before the root changes.
    CloseKey();
    root_ = root;
}

HKEY TRegistry::BaseKey(bool relative) const { return (current_ && relative) ? current_ : root_; }

void TRegistry::CloseKey()
{
    if (current_) RegCloseKey(current_);
    current_ = nullptr;
    currentPath_.clear();
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    bool relative = IsRelative(key);
    std::string path = Trimmed(key);
    HKEY opened = nullptr;
    // An empty path has nothing to create, so it is opened even when canCreate is set.
    bool ok = (!canCreate || path.empty()) ? Ok(RegOpenKeyEx(BaseKey(relative), path.c_str(), access_, &opened))
                                           : Ok(RegCreateKeyEx(BaseKey(relative), path.c_str(), access_, &opened));
    // On failure the previous key stays open and current.
    if (!ok) return false;
    std::string full = path;
    // With Software current, opening App gives Software\App; an empty key keeps the current path.
    if (current_ && relative && !currentPath_.empty()) full = path.empty() ? currentPath_ : currentPath_ + "\\" + path;
    // Closed only now, because the new key may have been opened relative to it.
    CloseKey();
    current_ = opened;
    currentPath_ = full;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key)
{
    REGSAM saved = access_;
    // OpenKey takes its rights from access_, so the field is swapped for this one call and put
    // back whether or not it succeeds.
    access_ = KEY_READ;
    bool ok = OpenKey(key, false);
    access_ = saved;
    return ok;
}

bool TRegistry::CreateKey(const std::string& key)
{
    HKEY made = nullptr;
    if (!Ok(RegCreateKeyEx(BaseKey(IsRelative(key)), Trimmed(key).c_str(), access_, &made))) return false;
    // The current key doesn't change, so the new handle has no further use.
    RegCloseKey(made);
    return true;
}

bool TRegistry::DeleteKey(const std::string& key)
{
    std::string path = Trimmed(key);
    // A lone backslash also trims to an empty path and is refused.
    if (path.empty()) return Ok(ERROR_BAD_PATHNAME);   // never the current key's whole tree
    return Ok(RegDeleteTree(BaseKey(IsRelative(key)), path.c_str()));
}

bool TRegistry::KeyExists(const std::string& key)
{
    HKEY probe = nullptr;
    // Bypasses Ok, so that a mere probe leaves lastError_ alone; ValueExists does the same.
    if (RegOpenKeyEx(BaseKey(IsRelative(key)), Trimmed(key).c_str(), KEY_READ, &probe) != ERROR_SUCCESS) return false;
    RegCloseKey(probe);
    return true;
}

bool TRegistry::HasSubKeys()
{
    RegKeyInfo info;
    // False can also mean that the query failed, which lastError_ then shows.
    return Ok(RegQueryInfoKey(BaseKey(true), &info)) && info.subKeys > 0;
}

void TRegistry::GetKeyNames(TStrings& names)
{
    names.Clear();
    char name[256];
    for (DWORD i = 0;; ++i) {
        // The call overwrites size with the length of the name, so the full buffer size is set
        // again in each round.
        DWORD size = sizeof name;
        if (RegEnumKeyEx(BaseKey(true), i, name, &size) != ERROR_SUCCESS) break;
        names.Add(name);
    }
}

void TRegistry::GetValueNames(TStrings& names)
{
    names.Clear();
    std::vector<char> name(16384);
    for (DWORD i = 0;; ++i) {
        DWORD size = static_cast<DWORD>(name.size());
        // A failure of whatever kind ends the list, and lastError_ isn't touched.
        if (RegEnumValue(BaseKey(true), i, name.data(), &size, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.Add(name.data());
    }
}

bool TRegistry::Query(const std::string& name, DWORD& type, std::vector<std::uint8_t>& data)
{
    DWORD size = 0;
    // With no buffer, this first call yields just the type and the size, from which data gets its
    // length for the second call.
    if (!Ok(RegQueryValueEx(BaseKey(true), name.c_str(), &type, nullptr, &size))) return false;
    data.resize(size);
    if (size == 0) return true;
    return Ok(RegQueryValueEx(BaseKey(true), name.c_str(), &type, data.data(), &size));
}

bool TRegistry::ValueExists(const std::string& name)
{
    DWORD type = 0;
    DWORD size = 0;
    return RegQueryValueEx(BaseKey(true), name.c_str(), &type, nullptr, &size) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::string& name) { return Ok(RegDeleteValue(BaseKey(true), name.c_str())); }

TRegDataType TRegistry::GetDataType(const std::string& name)
{
    DWORD type = 0;
    DWORD size = 0;
    // A missing value and a type without a case below both give rdUnknown; lastError_ is
    // ERROR_SUCCESS for the second.
    if (!Ok(RegQueryValueEx(BaseKey(true), name.c_str(), &type, nullptr, &size))) return rdUnknown;
    switch (type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
    }
}

int TRegistry::GetDataSize(const std::string& name)
{
    DWORD type = 0;
    DWORD size = 0;
    if (!Ok(RegQueryValueEx(BaseKey(true), name.c_str(), &type, nullptr, &size))) return -1;
    // Strings written by this class are stored with their terminator, so "abc" gives 4.
    return static_cast<int>(size);
}

std::string TRegistry::ReadString(const std::string& name)
{
    DWORD type = 0;
    std::vector<std::uint8_t> data;
    if (!Query(name, type, data)) return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        lastError_ = ERROR_INVALID_DATA;
        return {};
    }
    std::string text(data.begin(), data.end());
    // The terminator is part of the stored bytes and must not end up in the string. Data without
    // one is taken whole.
    size_t nul = text.find('\0');
    return nul == std::string::npos ? text : text.substr(0, nul);
}

std::int32_t TRegistry::ReadInteger(const std::string& name)
{
    DWORD type = 0;
    std::vector<std::uint8_t> data;
    if (!Query(name, type, data)) return 0;
    // The size is checked too, because the number is decoded from exactly four bytes.
    if (type != REG_DWORD || data.size() != 4) {
        lastError_ = ERROR_INVALID_DATA;
        return 0;
    }
    return GetLeI32(data.data());
}

// A missing value or one of another type reads as false.
bool TRegistry::ReadBool(const std::string& name) { return ReadInteger(name) != 0; }

int TRegistry::ReadBinaryData(const std::string& name, void* buffer, int size)
{
    DWORD type = 0;
    std::vector<std::uint8_t> data;
    if (!Query(name, type, data)) return -1;
    // Data that doesn't fit is refused before copying, so the buffer is never partly filled. The
    // type isn't checked, so the bytes of a string can be read this way too.
    if (static_cast<int>(data.size()) > size) {
        lastError_ = ERROR_MORE_DATA;
        return -1;
    }
    if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
    return static_cast<int>(data.size());
}

bool TRegistry::Write(const std::string& name, DWORD type, const void* data, std::size_t size)
{
    return Ok(RegSetValueEx(BaseKey(true), name.c_str(), type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)));
}

bool TRegistry::WriteString(const std::string& name, const std::string& value)
{
    // The extra byte is the terminator that c_str() provides.
    return Write(name, REG_SZ, value.c_str(), value.size() + 1);
}

bool TRegistry::WriteExpandString(const std::string& name, const std::string& value)
{
    return Write(name, REG_EXPAND_SZ, value.c_str(), value.size() + 1);
}

bool TRegistry::WriteInteger(const std::string& name, std::int32_t value)
{
    std::uint8_t bytes[4];
    // Stored low byte first whatever the machine's own order: 258 becomes 02 01 00 00.
    PutLe32(bytes, static_cast<std::uint32_t>(value));
    return Write(name, REG_DWORD, bytes, sizeof bytes);
}

bool TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int size)
{
    // The buffer must hold size bytes, and size must be zero or more, since it is cast to an
    // unsigned type.
    return Write(name, REG_BINARY, buffer, static_cast<std::size_t>(size));
}

} // namespace vcl
