#pragma once
// The registry: hives of keys and typed values, each hive an SQLite database under
// the roots, with the open/create/query/set/delete/enumerate rules and result codes
// callers know from Windows. Every call is one transaction, so threads and processes
// share a hive safely; RegTransaction groups several calls into one.
//
// Hives: HKEY_CURRENT_USER    $HALVERD_HOME/registry/user.sqlite
//        HKEY_LOCAL_MACHINE   $HALVERD_MACHINE/registry/machine.sqlite
//        HKEY_CLASSES_ROOT    HKEY_LOCAL_MACHINE\Software\Classes
//        HKEY_USERS           $HALVERD_MACHINE/registry/users.sqlite
//        HKEY_CURRENT_CONFIG  $HALVERD_MACHINE/registry/config.sqlite
//        HKEY_DYN_DATA        $HALVERD_MACHINE/registry/dyndata.sqlite
// Any other handle value gives ERROR_INVALID_HANDLE.
//
// Names: key paths are components separated by "\"; a path may end in one "\" but
// not begin with one, nor hold an empty component (ERROR_BAD_PATHNAME). Key and
// value names compare ignoring ASCII case (the second byte of a double-byte
// character in the system code page excepted) and keep the case they were first
// written in. A key name component holds at most 255 bytes, a value name at most 16383, and
// keys nest at most 512 deep; longer gives ERROR_INVALID_PARAMETER. The empty (or
// null) value name is the key's default value.
//
// Order: RegEnumKeyEx lists subkeys alphabetically ignoring ASCII case (bytes above
// 0x7F by value); RegEnumValue lists values in the order they were first written
// (writing an existing value keeps its place).
//
// Store faults: a hive still locked by another writer after the busy time-out gives
// ERROR_BUSY; a damaged or foreign database file gives ERROR_REGISTRY_CORRUPT and is
// left exactly as it is; other file faults give ERROR_REGISTRY_IO_FAILED.
#include "platform/winerror.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using LONG = std::int32_t;
using BYTE = std::uint8_t;
using REGSAM = DWORD;

struct RegKeyHandle;           // never defined: a handle is only a number
using HKEY = RegKeyHandle*;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(std::uintptr_t{0x80000003});
inline HKEY const HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(std::uintptr_t{0x80000005});
inline HKEY const HKEY_DYN_DATA = reinterpret_cast<HKEY>(std::uintptr_t{0x80000006});

// Value types.
enum : DWORD {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
};

// Access rights a handle is opened with; calls check them.
enum : REGSAM {
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_CREATE_SUB_KEY = 0x0004,
    KEY_ENUMERATE_SUB_KEYS = 0x0008,
    KEY_NOTIFY = 0x0010,
    KEY_CREATE_LINK = 0x0020,
    DELETE = 0x00010000,
    READ_CONTROL = 0x00020000,
    KEY_READ = READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY,
    KEY_WRITE = READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY,
    KEY_EXECUTE = KEY_READ,
    KEY_ALL_ACCESS = 0x000F003F,
    MAXIMUM_ALLOWED = 0x02000000,
};

// What RegCreateKeyEx did.
enum : DWORD {
    REG_CREATED_NEW_KEY = 1,
    REG_OPENED_EXISTING_KEY = 2,
};

// Opens subKey below parent, creating every missing key on the way (which needs
// KEY_CREATE_SUB_KEY on parent). An empty subKey opens parent again.
LONG RegCreateKeyEx(HKEY parent, const char* subKey, REGSAM access, HKEY* result,
                    DWORD* disposition = nullptr);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it is missing.
LONG RegOpenKeyEx(HKEY parent, const char* subKey, REGSAM access, HKEY* result);
// Closing a predefined root is allowed and does nothing.
LONG RegCloseKey(HKEY key);

// size: in, the buffer's size; out, the value's size. A null data asks only for the
// size and type; a buffer that is too small gives ERROR_MORE_DATA with the size
// needed and leaves the buffer as it was.
LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* type, BYTE* data, DWORD* size);
// Stores the bytes as given (string values carry their terminating NUL(s)).
LONG RegSetValueEx(HKEY key, const char* valueName, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValue(HKEY key, const char* valueName);

// Deletes subKey, or the key itself when subKey is empty; a key that still has
// subkeys is refused with ERROR_ACCESS_DENIED, and so is a predefined root. The
// rights of parent do not matter. Other handles to a deleted key then give
// ERROR_KEY_DELETED.
LONG RegDeleteKey(HKEY parent, const char* subKey);
// Deletes subKey with everything below it; with an empty subKey, deletes the
// subkeys and values of parent and keeps parent. parent needs DELETE,
// KEY_ENUMERATE_SUB_KEYS and KEY_QUERY_VALUE.
LONG RegDeleteTree(HKEY parent, const char* subKey);

// nameSize: in, the buffer's size in bytes with the NUL; out, the name's length
// without it. ERROR_NO_MORE_ITEMS past the last entry; ERROR_MORE_DATA when the
// name (nameSize unchanged) or the data (dataSize set to the size needed) does not fit.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize);
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* type,
                  BYTE* data, DWORD* dataSize);

struct RegKeyInfo {
    DWORD subKeys = 0;
    DWORD maxSubKeyLen = 0;        // bytes, without the NUL
    DWORD values = 0;
    DWORD maxValueNameLen = 0;     // bytes, without the NUL
    DWORD maxValueLen = 0;         // bytes of data
    std::int64_t lastWriteMs = 0;  // wall clock, milliseconds since 1970
};
LONG RegQueryInfoKey(HKEY key, RegKeyInfo* info);

// The names of a key's subkeys, in enumeration order.
std::vector<std::string> RegSubkeyNames(HKEY key);

// Every call is durable when it returns; kept for callers that flush.
LONG RegFlushKey(HKEY key);

// Holds the write lock of key's hive for this thread from construction to Commit,
// so that a read-modify-write spanning several calls is atomic against every other
// thread and process. Calls of this thread on the hive join it; without Commit,
// everything they changed is undone. It belongs to the thread that made it.
class RegTransaction {
public:
    explicit RegTransaction(HKEY key);
    ~RegTransaction();
    RegTransaction(const RegTransaction&) = delete;
    RegTransaction& operator=(const RegTransaction&) = delete;
    LONG Status() const { return status_; }   // ERROR_SUCCESS once begun
    LONG Commit();

private:
    std::string file_;
    LONG status_;
    bool open_ = false;
};

// The database file behind a predefined root (empty for an unknown one).
std::string RegistryHiveFile(HKEY root);
// How long a call waits for another writer of the hive (10000 ms by default).
void SetRegistryBusyTimeout(int ms);

} // namespace platform
