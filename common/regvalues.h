#pragma once
// Small registry reads and writes of the application services, by key path as the
// language texts give them ("\Software\..."; a leading "\" means from the root).
#include "platform/registry.h"

#include <string>

namespace common {
// The key path as the registry calls take it (without the leading "\").
std::string KeyPath(const char* path);
// The string value; false when the key or value is missing or not text.
bool ReadRegString(platform::HKEY root, const char* key, const char* name, std::string& value);
bool WriteRegString(platform::HKEY root, const char* key, const char* name, const std::string& value);
// The DWORD value; false when missing or of another type.
bool ReadRegDword(platform::HKEY root, const char* key, const char* name, platform::DWORD& value);
// Writes into an existing key only (the key is not created).
bool WriteRegDwordExisting(platform::HKEY root, const char* key, const char* name, platform::DWORD value);
} // namespace common
