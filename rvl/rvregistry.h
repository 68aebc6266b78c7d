#pragma once
// Registry and INI access of the class library (RVIniCtrl is in rvl/rvini.h): one
// registry key with typed reads and writes that never throw. RVRegistry2 adds key paths that name their root or that start with
// "~" (relative to the object's own key), and opens the program's settings key when
// it is given no path.
#include "platform/registry.h"
#include "rvl/rvini.h"
#include "rvl/rvstr.h"

#include <memory>
#include <string>

// The program's settings key path (below HKEY_CURRENT_USER unless it names its own
// root). The language texts set it at start-up; empty until then.
void RVSetProgramSettingsKey(const char* path);
RVStr RVProgramSettingsKey();

class RVRegistry {
public:
    enum : int { StringsBufferSize = 16384 };

    // Opens the key without creating it; a missing key leaves no key open, so reads
    // give their defaults and writes fail.
    RVRegistry(platform::HKEY root, const char* path);
    explicit RVRegistry(const char* path);   // under HKEY_CURRENT_USER
    explicit RVRegistry(platform::HKEY root); // no key open
    virtual ~RVRegistry();
    RVRegistry(const RVRegistry&) = delete;
    RVRegistry& operator=(const RVRegistry&) = delete;

    bool CloseKey();
    bool SetRootKey(platform::HKEY root);
    platform::HKEY RootKey() const;
    // The object's own key path (normalised: no repeated or final backslash).
    const RVStr& KeyPath() const { return keyPath_; }
    // The path of the key open at the moment, relative to the root; empty when none.
    std::string CurrentPath() const;
    bool HasOpenKey() const;

    // Bytes of the value's data; -1 when it is missing.
    int GetDataSize(const char* name);
    int ReadInt(const char* name, int defaultValue);
    bool WriteInt(const char* name, int value);
    // A string (or expandable string) value into the buffer, cut to size - 1 bytes;
    // false when missing or of another type. A stored "0" is a value like any other.
    bool ReadString(const char* name, char* buffer, int size);
    // The same rules; an empty value gives true and an empty string.
    bool ReadString(const char* name, RVStr& value);
    // True only for an existing, non-empty string value.
    bool ReadString(const char* name, std::string& value);
    bool ReadStringFormat(const char* nameFormat, int number, char* buffer, int size)
        __attribute__((format(printf, 2, 0)));
    // The value's text; empty when missing, empty or not a string.
    RVStr GetString(const char* name);
    bool WriteString(const char* name, const char* value);
    // size: in, the buffer's size; out, the bytes read. Binary values only, and only
    // when they fit.
    bool ReadBinary(const char* name, void* buffer, int* size);
    int WriteBinary(const char* name, const void* buffer, int size);
    // A list as one multi-string value: REG_MULTI_SZ on NT, binary data on 9x.
    bool WriteStrings(const char* name, const RVStrs& list);
    bool WriteMultiString(const char* name, const char* block);
    bool ReadStrings(const char* name, RVStrs& list);
    // The eight bytes of the double as binary data.
    bool WriteFloat(const char* name, double value);

    // Subkey and value names of the open key (the list's entries replaced).
    bool GetKeyNames(RVStrs& list);
    bool GetValueNames(RVStrs& list);
    // A subkey of the open key with everything below it; a null or empty name
    // deletes the open key itself.
    bool DeleteKey(const char* name);
    bool DeleteKeyFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A null or empty name deletes the key's default value.
    bool DeleteValue(const char* name);
    bool DeleteValueFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The Win32 error of the last registry call that failed.
    platform::LONG LastError() const { return lastError_; }

protected:
    struct Key;   // root, open key and its path: the state of the underlying registry object
    // Opens path ("\..." from the root, else below the open key), closing the key
    // open before on success.
    bool OpenKeyRaw(const char* path, bool canCreate);
    bool QueryValue(const char* name, platform::DWORD* type, std::string* data);
    // A string or expandable string value up to its first NUL.
    bool ReadText(const char* name, std::string& text);
    bool SetValue(const char* name, platform::DWORD type, const void* data, std::size_t size);
    bool Fail(platform::LONG error);

    RVStr keyPath_;
    std::unique_ptr<Key> key_;
    platform::LONG lastError_ = 0;
};

class RVRegistry2 : public RVRegistry {
public:
    // A null path opens the program's settings key.
    explicit RVRegistry2(const char* path = nullptr);
    RVRegistry2(platform::HKEY root, const char* path);

    // Works out the root and the key path a path names: "HKEY_...\rest" sets the
    // root, "~\rest" and plain names are joined to the object's key path, "\rest" is
    // from the root. False for an unknown root name (nothing changed).
    bool ResolvePath(const char* path, RVStr& out);
    bool OpenKey(platform::HKEY root, const char* path, bool canCreate);
    bool OpenKey(platform::HKEY root, const char* path) { return OpenKey(root, path, false); }
    bool OpenKey(const char* path, bool canCreate);
    bool OpenKey(const char* path) { return OpenKey(path, false); }
    bool CreateKey(const char* path) { return OpenKey(path, true); }
    bool OpenKeyFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool CreateKeyFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // 8 bytes of binary data are a double; any other value is read as an integer.
    double ReadFloat(const char* name, double defaultValue);

private:
    bool OpenFromRoot(const RVStr& path, bool canCreate);
};
