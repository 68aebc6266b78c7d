/*
 * Reads and writes single registry values, opening and closing the key within each call. Each
 * function normalises the path first and refuses an empty one, and each reports failure as false
 * without giving the error code. The read functions change the caller's value only on success.
 */
#include "common/regvalues.h"

using namespace platform;

namespace common {

std::string KeyPath(const char* path)
{
    // Null counts as empty, and all leading backslashes go, not just one.
    std::string p = path ? path : "";
    while (!p.empty() && p.front() == '\\') p.erase(0, 1);
    return p;
}

bool ReadRegString(HKEY root, const char* key, const char* name, std::string& value)
{
    std::string path = KeyPath(key);
    if (path.empty()) return false;
    HKEY h = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), KEY_READ, &h) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = 0;
    // The first query passes no buffer: it only fetches the type and the size in bytes.
    bool ok = RegQueryValueEx(h, name, &type, nullptr, &size) == ERROR_SUCCESS &&
              (type == REG_SZ || type == REG_EXPAND_SZ);
    if (ok) {
        // The extra zero byte ends the string even if the stored data has no NUL of its own.
        std::string buffer(size + 1, '\0');
        ok = RegQueryValueEx(h, name, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) == ERROR_SUCCESS;
        // Copies up to the first NUL, so the terminator counted in size is not kept; REG_EXPAND_SZ
        // variables stay unexpanded.
        if (ok) value.assign(buffer.c_str());
    }
    RegCloseKey(h);
    return ok;
}

bool WriteRegString(HKEY root, const char* key, const char* name, const std::string& value)
{
    std::string path = KeyPath(key);
    if (path.empty()) return false;
    HKEY h = nullptr;
    if (RegCreateKeyEx(root, path.c_str(), KEY_WRITE, &h) != ERROR_SUCCESS) return false;
    // The size written includes the terminating NUL.
    bool ok = RegSetValueEx(h, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(h);
    return ok;
}

bool ReadRegDword(HKEY root, const char* key, const char* name, DWORD& value)
{
    std::string path = KeyPath(key);
    if (path.empty()) return false;
    HKEY h = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), KEY_READ, &h) != ERROR_SUCCESS) return false;
    DWORD type = 0, data = 0, size = sizeof data;
    bool ok = RegQueryValueEx(h, name, &type, reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS &&
              type == REG_DWORD && size == sizeof data;
    RegCloseKey(h);
    if (ok) value = data;
    return ok;
}

bool WriteRegDwordExisting(HKEY root, const char* key, const char* name, DWORD value)
{
    std::string path = KeyPath(key);
    if (path.empty()) return false;
    HKEY h = nullptr;
    // Opens rather than creates, so a missing key makes the call fail.
    if (RegOpenKeyEx(root, path.c_str(), KEY_SET_VALUE, &h) != ERROR_SUCCESS) return false;
    bool ok = RegSetValueEx(h, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
    RegCloseKey(h);
    return ok;
}

} // namespace common
