#pragma once
// TRegistry over the platform's registry store, with the VCL's rules: one current
// key; OpenKey with a leading "\" starts from RootKey (closing the current key),
// without it goes below the current key; key names are Windows-style paths.
// Reads of a missing value, or of a value of another type, give the empty value and
// leave the reason in LastError; nothing throws.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/vcl/core/object.h"
#include "platform/vcl/core/stringlist.h"

namespace vcl {

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry : public TObject {
public:
    explicit TRegistry(platform::REGSAM access = platform::KEY_ALL_ACCESS);
    ~TRegistry() override;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    platform::HKEY RootKey() const { return root_; }
    void SetRootKey(platform::HKEY root);   // closes the current key
    platform::REGSAM Access() const { return access_; }
    void SetAccess(platform::REGSAM access) { access_ = access; }
    platform::HKEY CurrentKey() const { return current_; }
    std::string CurrentPath() const { return currentPath_; }
    platform::LONG LastError() const { return lastError_; }

    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    bool CreateKey(const std::string& key);
    // Deletes the key with everything below it.
    bool DeleteKey(const std::string& key);
    bool KeyExists(const std::string& key);
    bool HasSubKeys();
    void GetKeyNames(TStrings& names);
    void GetValueNames(TStrings& names);

    bool ValueExists(const std::string& name);
    bool DeleteValue(const std::string& name);
    TRegDataType GetDataType(const std::string& name);
    int GetDataSize(const std::string& name);   // -1 when the value is missing

    std::string ReadString(const std::string& name);
    std::int32_t ReadInteger(const std::string& name);
    bool ReadBool(const std::string& name);
    // Copies up to size bytes; the count copied, or -1 (too small a buffer too).
    int ReadBinaryData(const std::string& name, void* buffer, int size);
    bool WriteString(const std::string& name, const std::string& value);
    bool WriteExpandString(const std::string& name, const std::string& value);
    bool WriteInteger(const std::string& name, std::int32_t value);
    bool WriteBool(const std::string& name, bool value) { return WriteInteger(name, value ? 1 : 0); }
    bool WriteBinaryData(const std::string& name, const void* buffer, int size);

private:
    platform::HKEY BaseKey(bool relative) const;
    bool Query(const std::string& name, platform::DWORD& type, std::vector<std::uint8_t>& data);
    bool Ok(platform::LONG result);
    bool Write(const std::string& name, platform::DWORD type, const void* data, std::size_t size);

    platform::HKEY root_ = platform::HKEY_CURRENT_USER;
    platform::HKEY current_ = nullptr;
    std::string currentPath_;
    platform::REGSAM access_;
    platform::LONG lastError_ = 0;
};

} // namespace vcl
