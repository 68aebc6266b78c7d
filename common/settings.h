#pragma once
// The settings store: typed values under the program's settings key in
// HKEY_CURRENT_USER (language text 21 for ostrel, 22 mirel, 23 lurven), with optional
// subkeys "key\subkey". Every call opens the key, does its one read or write and
// closes it again; nothing is cached and nothing is shown on failure.
//
// Also the program-wide values that ostrel loads at start and saves at exit.
#include <cstdint>
#include <memory>
#include <string>

#include "rvl/rvstr.h"

namespace vcl {
class TRegistry;
}

// The language text that names the settings key.
extern int SettingsKeyText;

// The settings key (or its subkey) open in a registry object; null when it cannot be
// opened or created, or when the key's text is empty (settings never land at the
// root of the hive).
std::unique_ptr<vcl::TRegistry> OpenSettingsKey(bool create, const char* subkey = nullptr);

// Writers create the key; true when the value was written.
bool WriteSettingString(const char* name, const char* value);
bool WriteSettingString(const char* name, const std::string& value);
bool WriteSettingString(const char* subkey, const char* name, const char* value);
bool WriteSettingInt(const char* name, int value);
bool WriteSettingInt(const char* subkey, const char* name, int value);
bool WriteSettingBinary(const char* name, const void* data, int size);
bool WriteSettingBinary(const char* subkey, const char* name, const void* data, int size);

// With the key open: the value's text (empty when the value is missing); without the
// key, or for a value that is not text: the default (empty for null). Cut to size - 1
// bytes. True when the value was read.
bool ReadSettingString(const char* name, char* buffer, int size, const char* defaultValue);
bool ReadSettingString(const char* subkey, const char* name, char* buffer, int size, const char* defaultValue);
bool ReadSettingString(const char* name, RVStr& value);
bool ReadSettingString(const char* subkey, const char* name, RVStr& value);
// The DWORD, or the default when the key or value is missing or not a DWORD.
int ReadSettingInt(const char* name, int defaultValue);
int ReadSettingInt(const char* subkey, const char* name, int defaultValue);
// Bytes read; 0 when the value is missing; -1 when the key does not open or the value
// is not binary or larger than the buffer.
int ReadSettingBinary(const char* name, void* buffer, int size);
int ReadSettingBinary(const char* subkey, const char* name, void* buffer, int size);

// The name under which the program log's path is kept; the start-up opens the log
// there and the development window stores it there.
constexpr const char* kLogPathSetting = "LogFile";

// ---- ostrel's program-wide values ---------------------------------------------------

enum : int { kSettingsPathSize = 260 };

extern char ProjectExt[4];                        // default project extension
extern char TempDirectory[kSettingsPathSize];     // temporary folder
extern int SilentLevel;
extern char ProjectFile[kSettingsPathSize];       // the current project file
extern char IsoImageFile[kSettingsPathSize];      // image path of the development settings

// The temporary folder of a fresh start: the system's temporary path, else the
// environment's TMP or TEMP, else "C:".
void FindStartupTempDirectory();

// At ostrel's start, after the drive list exists.
void LoadSettings();
// At ostrel's exit; only instance 0 saves.
void SaveSettings();
