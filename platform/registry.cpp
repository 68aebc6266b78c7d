/*
 * Keeps registry keys and values as rows of SQLite hive files and reaches them through handles. A
 * data call first turns its handle into a KeyRef, checks rights and names, and then runs its
 * statements as one body through Call, where BaseKey finds the row to start from. Expected results
 * are returned from the body, while broken states are thrown as Fault. A handle holds a file and a
 * row id but no open row, so the key's existence is tested again on each use. The handle table is
 * the state threads share; its lock covers only the table, not the database work.
 */
#include "platform/registry.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/registry_store.h"
#include "platform/roots.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

using regstore::Fault;
using regstore::Statement;

// Counted in bytes without the closing NUL; RegSubkeyNames sizes its buffer by this limit.
constexpr std::size_t kMaxKeyNameLen = 255;
constexpr std::size_t kMaxValueNameLen = 16383;
// Counted from the hive's root, not from the handle a path starts at.
constexpr int kMaxDepth = 512;

// The row id of the top key in each hive file, which DeleteKey refuses to remove.
constexpr std::int64_t kRootKey = 1;
// HKEY_CLASSES_ROOT is looked up in the machine hive on every call, because the
// classes key may be created or deleted like any other.
constexpr std::int64_t kClassesKey = -1;
constexpr std::int64_t kNoKey = 0;

// What a handle names.
struct KeyRef {
    std::string file;
    // A row id, or kClassesKey, which BaseKey turns into a row id during the call.
    std::int64_t id = kNoKey;
    int depth = 0;
    REGSAM access = 0;
    // True only for the built-in handles. Opening one with an empty path gives an ordinary handle
    // with this false.
    bool predefined = false;
};

std::string HiveFile(const std::string& root, const char* name)
{
    return root + "/registry/" + name;
}

// Built-in handles are worked out from their number alone, without the table or its lock.
// HKEY_CLASSES_ROOT shares the machine file with HKEY_LOCAL_MACHINE and starts at depth 2, because
// its key is Software\Classes.
bool Predefined(HKEY key, KeyRef& ref)
{
    const std::string machine = MachineRoot();
    switch (reinterpret_cast<std::uintptr_t>(key)) {
    case 0x80000000: ref = {HiveFile(machine, "machine.sqlite"), kClassesKey, 2, KEY_ALL_ACCESS, true}; return true;
    case 0x80000001: ref = {HiveFile(HomeRoot(), "user.sqlite"), kRootKey, 0, KEY_ALL_ACCESS, true}; return true;
    case 0x80000002: ref = {HiveFile(machine, "machine.sqlite"), kRootKey, 0, KEY_ALL_ACCESS, true}; return true;
    case 0x80000003: ref = {HiveFile(machine, "users.sqlite"), kRootKey, 0, KEY_ALL_ACCESS, true}; return true;
    case 0x80000005: ref = {HiveFile(machine, "config.sqlite"), kRootKey, 0, KEY_ALL_ACCESS, true}; return true;
    case 0x80000006: ref = {HiveFile(machine, "dyndata.sqlite"), kRootKey, 0, KEY_ALL_ACCESS, true}; return true;
    default: return false;
    }
}

// Open handles of the process, shared by its threads. Handle numbers are never
// reused, so a stale handle cannot reach another key.
struct HandleTable {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, KeyRef> open;
    std::uintptr_t next = 0x1000;
};

HandleTable& Handles()
{
    static HandleTable table;
    return table;
}

// The KeyRef is copied out under the lock, so the caller can go on without holding it even if
// another thread closes the handle meanwhile.
LONG Resolve(HKEY key, KeyRef& ref)
{
    if (Predefined(key, ref))
        return ERROR_SUCCESS;
    auto& table = Handles();
    std::lock_guard guard(table.lock);
    auto it = table.open.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == table.open.end())
        return ERROR_INVALID_HANDLE;
    ref = it->second;
    return ERROR_SUCCESS;
}

HKEY AddHandle(KeyRef ref)
{
    auto& table = Handles();
    std::lock_guard guard(table.lock);
    std::uintptr_t value = table.next;
    // Numbers go up in steps of 4 and jump over the block where the built-in handles lie: after
    // 0x7FFFFFFC comes 0x80001000 instead of 0x80000000. Without the jump a new handle would be
    // taken for a built-in root.
    table.next += 4;
    if (table.next >= 0x80000000 && table.next < 0x80001000)
        table.next = 0x80001000;
    table.open.emplace(value, std::move(ref));
    return reinterpret_cast<HKEY>(value);
}

// MAXIMUM_ALLOWED is turned into full rights here, since ResolveFor compares plain bits. Other
// masks are kept as asked.
REGSAM Granted(REGSAM asked)
{
    return (asked & MAXIMUM_ALLOWED) ? KEY_ALL_ACCESS : asked;
}

// Null and "" are the same name: the unnamed value of a key or, in a path, the key itself.
std::string_view NameOf(const char* name)
{
    return name ? std::string_view(name) : std::string_view();
}

// The handle's key, when the handle holds every right asked for.
LONG ResolveFor(HKEY key, REGSAM needed, KeyRef& ref)
{
    if (LONG err = Resolve(key, ref))
        return err;
    // All needed bits must be present; one of several is not enough.
    if ((ref.access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// The same for a call on one value of the key.
LONG ResolveValue(HKEY key, REGSAM needed, const char* valueName, KeyRef& ref, std::string_view& name)
{
    if (LONG err = ResolveFor(key, needed, ref))
        return err;
    name = NameOf(valueName);
    if (name.size() > kMaxValueNameLen)
        return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

// Names compare ignoring ASCII case; the folded form is what the store indexes and
// sorts. The second byte of a double-byte character is not a letter, however it
// looks, so folding steps over it.
std::string Fold(std::string_view name)
{
    std::string folded(name);
    const unsigned codePage = SystemCodePage();
    for (std::size_t i = 0; i < folded.size();) {
        char& c = folded[i];
        int length = CharLength(folded.c_str() + i, codePage);
        if (length == 1 && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        // A length of 0 or less still moves on by one byte, or the loop would not end.
        i += length > 0 ? static_cast<std::size_t>(length) : 1;
    }
    return folded;
}

// The parts are views into subKey, so they are valid only while the caller's string is. "A\B\"
// gives "A" and "B", while null, "" and "\" give no parts and mean the handle's own key. A leading
// separator or two in a row leave an empty part and are refused.
LONG SplitPath(const char* subKey, std::vector<std::string_view>& parts)
{
    std::string_view path = NameOf(subKey);
    if (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    if (path.empty())
        return ERROR_SUCCESS;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find('\\', start);
        std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty())
            return ERROR_BAD_PATHNAME;
        if (part.size() > kMaxKeyNameLen)
            return ERROR_INVALID_PARAMETER;
        parts.push_back(part);
        if (end == std::string_view::npos)
            return ERROR_SUCCESS;
        start = end + 1;
    }
}

// --- Keys inside a call's transaction ---

bool KeyExists(sqlite3* db, std::int64_t id)
{
    Statement find(db, "SELECT 1 FROM keys WHERE id = ?");
    return find.Bind(1, id).Step();
}

// The search goes by the folded name, so "software" finds "Software"; the row's name column keeps
// the spelling used at creation.
std::int64_t FindChild(sqlite3* db, std::int64_t parent, std::string_view name)
{
    Statement find(db, "SELECT id FROM keys WHERE parent = ? AND fold = ?");
    find.Bind(1, parent).BindBytes(2, Fold(name));
    return find.Step() ? find.Int(0) : kNoKey;
}

void Touch(sqlite3* db, std::int64_t id)
{
    Statement touch(db, "UPDATE keys SET written = ? WHERE id = ?");
    touch.Bind(1, WallClockMs()).Bind(2, id).Run();
}

std::int64_t AddChild(sqlite3* db, std::int64_t parent, std::string_view name)
{
    Statement add(db, "INSERT INTO keys(parent, name, fold, written) VALUES(?, ?, ?, ?)");
    add.Bind(1, parent).BindBytes(2, name).BindBytes(3, Fold(name)).Bind(4, WallClockMs()).Run();
    // The parent's list of subkeys has changed, so its write time moves too.
    Touch(db, parent);
    // The id is read back through the same lookup that later calls use. A row that cannot be found
    // again is a fault of the store.
    std::int64_t id = FindChild(db, parent, name);
    if (id == kNoKey)
        throw Fault{ERROR_REGISTRY_IO_FAILED};
    return id;
}

// The key a handle names, in this transaction: kNoKey when HKEY_CLASSES_ROOT's key
// is missing and may not be made; ERROR_KEY_DELETED when the handle's key is gone.
std::int64_t BaseKey(sqlite3* db, const KeyRef& ref, bool create)
{
    // A handle can outlive its key when another handle or process deletes it, so the row is
    // checked before it is used.
    if (ref.id != kClassesKey) {
        if (!KeyExists(db, ref.id))
            throw Fault{ERROR_KEY_DELETED};
        return ref.id;
    }
    std::int64_t id = kRootKey;
    // Walks from the root to Software and then Classes, adding what is missing only when create is
    // set.
    for (std::string_view part : {std::string_view("Software"), std::string_view("Classes")}) {
        std::int64_t child = FindChild(db, id, part);
        if (child == kNoKey) {
            if (!create)
                return kNoKey;
            child = AddChild(db, id, part);
        }
        id = child;
    }
    return id;
}

// Stops at the first missing part. A start of kNoKey comes back unchanged, so the result of
// BaseKey can be passed in directly.
std::int64_t FindPath(sqlite3* db, std::int64_t id, const std::vector<std::string_view>& parts)
{
    for (std::string_view part : parts) {
        if (id == kNoKey)
            break;
        id = FindChild(db, id, part);
    }
    return id;
}

// Runs one call; allocation failures become a result code like any other fault.
LONG Call(const std::string& file, bool write, const std::function<LONG(sqlite3*)>& body)
{
    try {
        return regstore::Run(file, write, body);
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

// The size counts the closing NUL on the way in but not on the way out: "abc" needs 4 and gives
// back 3. When the room is too small, both buffer and size stay as they were.
LONG CopyName(const std::string& name, char* buffer, DWORD* size)
{
    if (name.size() + 1 > *size)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

LONG CopyData(const std::string& data, BYTE* buffer, DWORD* size)
{
    if (!size)
        return ERROR_SUCCESS;
    // The room has to be read before size is overwritten with the length needed. With 10 bytes
    // stored and room for 4, size becomes 10, nothing is copied and the result is ERROR_MORE_DATA;
    // a null buffer asks for the length alone.
    DWORD room = *size;
    *size = static_cast<DWORD>(data.size());
    if (!buffer)
        return ERROR_SUCCESS;
    if (data.size() > room)
        return ERROR_MORE_DATA;
    if (!data.empty())
        std::memcpy(buffer, data.data(), data.size());
    return ERROR_SUCCESS;
}

LONG OpenOrCreate(HKEY parent, const char* subKey, REGSAM access, HKEY* result, DWORD* disposition, bool create)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    KeyRef ref;
    if (LONG err = Resolve(parent, ref))
        return err;
    std::vector<std::string_view> parts;
    if (LONG err = SplitPath(subKey, parts))
        return err;
    // HKEY_CLASSES_ROOT starts at 2, so a path of 510 parts below it just fits and one of 511 is
    // refused.
    if (ref.depth + static_cast<int>(parts.size()) > kMaxDepth)
        return ERROR_INVALID_PARAMETER;
    std::int64_t id = kNoKey;
    bool created = false;
    // Each pass starts again from the handle's key, because another process may have added or
    // removed keys between the reading pass and the writing one. id and created live outside so
    // that they outlast the call.
    auto walk = [&](bool write) {
        return Call(ref.file, write, [&](sqlite3* db) -> LONG {
            id = BaseKey(db, ref, write);
            // With no parts the handle's own key is opened again. A deleted one has already raised
            // a fault in BaseKey, but HKEY_CLASSES_ROOT opens even while its key is missing.
            if (parts.empty())
                return ERROR_SUCCESS;
            if (id == kNoKey)
                return ERROR_FILE_NOT_FOUND;
            for (std::string_view part : parts) {
                std::int64_t child = FindChild(db, id, part);
                if (child == kNoKey) {
                    if (!write)
                        return ERROR_FILE_NOT_FOUND;
                    // The right is asked for only when a key is really missing, so creating a path
                    // that exists works through a handle without it.
                    if (!(ref.access & KEY_CREATE_SUB_KEY))
                        return ERROR_ACCESS_DENIED;
                    child = AddChild(db, id, part);
                    // Whatever lies below a new key is new as well, so one added part means that
                    // the last key was created.
                    created = true;
                }
                id = child;
            }
            return ERROR_SUCCESS;
        });
    };
    // Most creates find the key already there; only a missing one takes the
    // hive's write lock, so programs polling their keys do not queue behind writers.
    LONG err = walk(false);
    // Only a missing key leads to the second pass; other errors are returned at once.
    if (err == ERROR_FILE_NOT_FOUND && create)
        err = walk(true);
    if (err)
        return err;
    // With no parts the original id is kept, so a handle opened on HKEY_CLASSES_ROOT keeps
    // kClassesKey and finds the key again after it was deleted and remade. A row id would go
    // stale.
    KeyRef opened{ref.file, parts.empty() ? ref.id : id, ref.depth + static_cast<int>(parts.size()),
                  Granted(access), false};
    *result = AddHandle(std::move(opened));
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

} // namespace

LONG RegCreateKeyEx(HKEY parent, const char* subKey, REGSAM access, HKEY* result, DWORD* disposition)
{
    return OpenOrCreate(parent, subKey, access, result, disposition, true);
}

LONG RegOpenKeyEx(HKEY parent, const char* subKey, REGSAM access, HKEY* result)
{
    return OpenOrCreate(parent, subKey, access, result, nullptr, false);
}

// Closing a built-in handle succeeds and changes nothing. Closing another handle a second time
// gives ERROR_INVALID_HANDLE, as its entry is gone.
LONG RegCloseKey(HKEY key)
{
    KeyRef ref;
    if (Predefined(key, ref))
        return ERROR_SUCCESS;
    auto& table = Handles();
    std::lock_guard guard(table.lock);
    return table.open.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* type, BYTE* data, DWORD* size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    KeyRef ref;
    std::string_view name;
    if (LONG err = ResolveValue(key, KEY_QUERY_VALUE, valueName, ref, name))
        return err;
    return Call(ref.file, false, [&](sqlite3* db) -> LONG {
        std::int64_t id = BaseKey(db, ref, false);
        Statement find(db, "SELECT type, data FROM vals WHERE key = ? AND fold = ?");
        find.Bind(1, id).BindBytes(2, Fold(name));
        if (!find.Step())
            return ERROR_FILE_NOT_FOUND;
        // Set before the data is copied, so a caller whose buffer is too small still learns the
        // type along with the length.
        if (type)
            *type = static_cast<DWORD>(find.Int(0));
        return CopyData(find.Bytes(1), data, size);
    });
}

LONG RegSetValueEx(HKEY key, const char* valueName, DWORD type, const BYTE* data, DWORD size)
{
    // A null pointer is accepted with a size of 0, which stores an empty value.
    if (!data && size)
        return ERROR_NOACCESS;
    KeyRef ref;
    std::string_view name;
    if (LONG err = ResolveValue(key, KEY_SET_VALUE, valueName, ref, name))
        return err;
    std::string_view bytes(reinterpret_cast<const char*>(data), data ? size : 0);
    return Call(ref.file, true, [&](sqlite3* db) -> LONG {
        // Setting a value through HKEY_CLASSES_ROOT makes Software\Classes if it is missing,
        // unlike reading or deleting.
        std::int64_t id = BaseKey(db, ref, true);
        std::string folded = Fold(name);
        // Updating first keeps an existing value's place in the order and its first spelling; a
        // row is inserted only when the update changed none.
        Statement update(db, "UPDATE vals SET type = ?, data = ? WHERE key = ? AND fold = ?");
        update.Bind(1, type).BindBytes(2, bytes).Bind(3, id).BindBytes(4, folded).Run();
        if (regstore::Changes(db) == 0) {
            // The new value goes behind the key's others: with seq 1 and 3 present it gets 4, and
            // in a key without values it gets 1. RegEnumValue lists by this number.
            Statement insert(db,
                             "INSERT INTO vals(key, fold, name, seq, type, data) VALUES(?1, ?2, ?3,"
                             " (SELECT COALESCE(MAX(seq), 0) + 1 FROM vals WHERE key = ?1), ?4, ?5)");
            insert.Bind(1, id).BindBytes(2, folded).BindBytes(3, name).Bind(4, type).BindBytes(5, bytes).Run();
        }
        Touch(db, id);
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValue(HKEY key, const char* valueName)
{
    KeyRef ref;
    std::string_view name;
    if (LONG err = ResolveValue(key, KEY_SET_VALUE, valueName, ref, name))
        return err;
    return Call(ref.file, true, [&](sqlite3* db) -> LONG {
        std::int64_t id = BaseKey(db, ref, false);
        Statement erase(db, "DELETE FROM vals WHERE key = ? AND fold = ?");
        erase.Bind(1, id).BindBytes(2, Fold(name)).Run();
        // No row deleted means no such value, and the key's write time is then left alone.
        if (regstore::Changes(db) == 0)
            return ERROR_FILE_NOT_FOUND;
        Touch(db, id);
        return ERROR_SUCCESS;
    });
}

namespace {

// Deletes the key at parts below the handle's key (the handle's key itself when
// parts is empty); a key with subkeys only when the whole tree is meant.
LONG DeleteKey(const KeyRef& ref, const std::vector<std::string_view>& parts, bool tree)
{
    // A built-in handle cannot have its own key deleted, not even HKEY_CLASSES_ROOT, whose row is
    // not a hive root and would pass the test on the id below.
    if (parts.empty() && ref.predefined)
        return ERROR_ACCESS_DENIED;
    return Call(ref.file, true, [&](sqlite3* db) -> LONG {
        std::int64_t id = FindPath(db, BaseKey(db, ref, false), parts);
        if (id == kNoKey)
            return ERROR_FILE_NOT_FOUND;
        // Catches a hive's root reached through an opened handle, which is not marked predefined.
        if (id == kRootKey)
            return ERROR_ACCESS_DENIED;
        if (!tree) {
            Statement child(db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
            if (child.Bind(1, id).Step())
                return ERROR_ACCESS_DENIED;
        }
        // The parent is read before the delete, since the row that names it is gone afterwards.
        Statement parent(db, "SELECT parent FROM keys WHERE id = ?");
        if (!parent.Bind(1, id).Step())
            return ERROR_FILE_NOT_FOUND;
        std::int64_t parentId = parent.Int(0);
        // Values and subkeys go with the key (ON DELETE CASCADE).
        Statement erase(db, "DELETE FROM keys WHERE id = ?");
        erase.Bind(1, id).Run();
        Touch(db, parentId);
        return ERROR_SUCCESS;
    });
}

} // namespace

// With a null or empty subKey the handle's own key is deleted. The handle stays in the table until
// it is closed, and data calls through one with a fixed row id then fail with ERROR_KEY_DELETED.
LONG RegDeleteKey(HKEY parent, const char* subKey)
{
    KeyRef ref;
    if (LONG err = Resolve(parent, ref))
        return err;
    std::vector<std::string_view> parts;
    if (LONG err = SplitPath(subKey, parts))
        return err;
    return DeleteKey(ref, parts, false);
}

LONG RegDeleteTree(HKEY parent, const char* subKey)
{
    KeyRef ref;
    if (LONG err = ResolveFor(parent, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, ref))
        return err;
    std::vector<std::string_view> parts;
    if (LONG err = SplitPath(subKey, parts))
        return err;
    if (!parts.empty())
        return DeleteKey(ref, parts, true);
    // Without a subKey the key is emptied but stays, so this also works on a hive's root, where
    // DeleteKey would refuse.
    return Call(ref.file, true, [&](sqlite3* db) -> LONG {
        std::int64_t id = BaseKey(db, ref, false);
        if (id == kNoKey)
            return ERROR_SUCCESS;
        // The cascade takes whatever lies below the deleted subkeys. The key's own values need a
        // delete of their own, because its row remains.
        Statement keys(db, "DELETE FROM keys WHERE parent = ?");
        keys.Bind(1, id).Run();
        Statement vals(db, "DELETE FROM vals WHERE key = ?");
        vals.Bind(1, id).Run();
        Touch(db, id);
        return ERROR_SUCCESS;
    });
}

// index counts from 0 through the names in folded order at the time of the call. Deleting while
// counting up skips keys: with A, B and C, deleting A at 0 makes index 1 give C. Callers that
// delete should stay at index 0 or count down.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize)
{
    if (!name || !nameSize)
        return ERROR_INVALID_PARAMETER;
    KeyRef ref;
    if (LONG err = ResolveFor(key, KEY_ENUMERATE_SUB_KEYS, ref))
        return err;
    return Call(ref.file, false, [&](sqlite3* db) -> LONG {
        std::int64_t id = BaseKey(db, ref, false);
        Statement list(db, "SELECT name FROM keys WHERE parent = ? ORDER BY fold LIMIT 1 OFFSET ?");
        if (!list.Bind(1, id).Bind(2, index).Step())
            return ERROR_NO_MORE_ITEMS;
        return CopyName(list.Bytes(0), name, nameSize);
    });
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* type, BYTE* data, DWORD* dataSize)
{
    if (!name || !nameSize || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    KeyRef ref;
    if (LONG err = ResolveFor(key, KEY_QUERY_VALUE, ref))
        return err;
    return Call(ref.file, false, [&](sqlite3* db) -> LONG {
        std::int64_t id = BaseKey(db, ref, false);
        // Ordered by seq, so changing a value's data does not move it in the list.
        Statement list(db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY seq LIMIT 1 OFFSET ?");
        if (!list.Bind(1, id).Bind(2, index).Step())
            return ERROR_NO_MORE_ITEMS;
        // The name comes first: if it does not fit, type and data are left untouched. If only the
        // data does not fit, name and type are already filled in and dataSize holds the length
        // needed.
        if (LONG err = CopyName(list.Bytes(0), name, nameSize))
            return err;
        if (type)
            *type = static_cast<DWORD>(list.Int(1));
        return CopyData(list.Bytes(2), data, dataSize);
    });
}

LONG RegQueryInfoKey(HKEY key, RegKeyInfo* info)
{
    if (!info)
        return ERROR_INVALID_PARAMETER;
    KeyRef ref;
    if (LONG err = ResolveFor(key, KEY_QUERY_VALUE, ref))
        return err;
    return Call(ref.file, false, [&](sqlite3* db) -> LONG {
        // Filled here and copied to the caller at the end, so a fault in one of the queries leaves
        // info unchanged.
        RegKeyInfo found;
        std::int64_t id = BaseKey(db, ref, false);
        // MAX over no rows is NULL, which COALESCE turns into 0 for a key without subkeys.
        Statement keys(db, "SELECT count(*), COALESCE(MAX(length(name)), 0) FROM keys WHERE parent = ?");
        if (keys.Bind(1, id).Step()) {
            found.subKeys = static_cast<DWORD>(keys.Int(0));
            found.maxSubKeyLen = static_cast<DWORD>(keys.Int(1));
        }
        Statement vals(db,
                       "SELECT count(*), COALESCE(MAX(length(name)), 0), COALESCE(MAX(length(data)), 0)"
                       " FROM vals WHERE key = ?");
        if (vals.Bind(1, id).Step()) {
            found.values = static_cast<DWORD>(vals.Int(0));
            found.maxValueNameLen = static_cast<DWORD>(vals.Int(1));
            found.maxValueLen = static_cast<DWORD>(vals.Int(2));
        }
        Statement written(db, "SELECT written FROM keys WHERE id = ?");
        if (written.Bind(1, id).Step())
            found.lastWriteMs = written.Int(0);
        *info = found;
        return ERROR_SUCCESS;
    });
}

// Checks the handle and opens no hive, so a handle whose key has been deleted still succeeds.
LONG RegFlushKey(HKEY key)
{
    KeyRef ref;
    return Resolve(key, ref);
}

// A constructor cannot return a code, so a failure is kept in status_. The transaction covers the
// key's whole hive file, and since only the file name is kept, the handle may be closed before
// Commit.
RegTransaction::RegTransaction(HKEY key)
{
    KeyRef ref;
    status_ = Resolve(key, ref);
    if (status_)
        return;
    file_ = ref.file;
    status_ = regstore::BeginHeld(file_);
    open_ = status_ == ERROR_SUCCESS;
}

RegTransaction::~RegTransaction()
{
    // Still open here means that Commit was not called, so the transaction ends with false where
    // Commit passes true.
    if (open_)
        regstore::EndHeld(file_, false);
}

LONG RegTransaction::Commit()
{
    // If the start failed, its error is returned again; a second Commit after a good start gives
    // ERROR_INVALID_FUNCTION.
    if (!open_)
        return status_ ? status_ : static_cast<LONG>(ERROR_INVALID_FUNCTION);
    // Cleared before the end is tried, so the destructor does not end the same transaction again
    // when committing fails.
    open_ = false;
    return regstore::EndHeld(file_, true);
}

std::vector<std::string> RegSubkeyNames(HKEY key)
{
    std::vector<std::string> names;
    // Each name is fetched by a call of its own, so keys added or removed meanwhile can be missed
    // or listed twice. An error ends the list just as its natural end does.
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Set anew in each round, because the call before replaced it with the length of a name.
        DWORD size = sizeof name;
        if (RegEnumKeyEx(key, i, name, &size) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    return names;
}

std::string RegistryHiveFile(HKEY root)
{
    KeyRef ref;
    // An opened handle gives an empty string, even one opened on a root. HKEY_CLASSES_ROOT gives
    // the machine hive's file.
    return Predefined(root, ref) ? ref.file : std::string();
}

void SetRegistryBusyTimeout(int ms)
{
    regstore::SetBusyTimeoutMs(ms);
}

} // namespace platform
