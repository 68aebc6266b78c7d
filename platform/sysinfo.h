#pragma once
// What the suite asks of the running system: platform and version, the system
// language, the keyboard, the foreground window and the screen cursor. Linux has no
// such answers of its own, so they come from the environment or from hooks that the
// forms layer (and tests) install.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

enum : std::uint32_t { VER_PLATFORM_WIN32_WINDOWS = 1, VER_PLATFORM_WIN32_NT = 2 };

struct OsVersionInfo {
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 0;
    std::uint32_t platformId = 0;
    std::string csdVersion;
};

// GetVersionEx: NT 5.0 (build 2195) by default; HALVERD_PLATFORM=9x reports
// Windows 98 (4.10, build 1998) on the 9x platform. False when no answer is given.
bool GetVersionEx(OsVersionInfo* info);
// Replaces the answer of GetVersionEx (tests); a null answer makes it fail;
// ClearVersionOverride goes back to the environment.
void SetVersionOverride(const OsVersionInfo* info);
void ClearVersionOverride();
// Whether GetVersionEx reports the 9x platform.
bool IsWin9xPlatform();

// The total physical memory in bytes, as the system's memory status reports it.
std::uint64_t GetTotalPhysicalMemory();

// The language id of the system default locale: $HALVERD_LANGUAGE as a number
// (decimal, or hexadecimal after "0x") or "ja"/"en"; else from LC_ALL or LANG
// (ja_* gives 1041, anything else 1033).
std::uint16_t GetSystemDefaultLangID();
// The same as GetLocaleInfo(LOCALE_SYSTEM_DEFAULT, LOCALE_ILANGUAGE) gives it:
// four hexadecimal digits ("0411").
std::string GetSystemLanguageText();

// GetKeyState: the high bit (negative result) while the key is down. Without a
// hook no key is down.
using KeyStateHook = std::function<std::int16_t(int virtualKey)>;
void SetKeyStateHook(KeyStateHook hook);
std::int16_t GetKeyState(int virtualKey);

// Bringing a window to the foreground; the forms layer installs the hook. Without
// one nothing happens and the result is false.
using ForegroundHook = std::function<bool(void* window)>;
void SetForegroundHook(ForegroundHook hook);
bool ForceForegroundWindow(void* window);

// The screen cursor (the VCL screen's cursor code). Without hooks the code is only
// kept, so that saving and restoring it still works.
using CursorGetHook = std::function<std::int16_t()>;
using CursorSetHook = std::function<void(std::int16_t)>;
void SetScreenCursorHooks(CursorGetHook get, CursorSetHook set);
std::int16_t GetScreenCursor();
void SetScreenCursor(std::int16_t cursor);

// GetEnvironmentVariable: the value of a variable (its name in any letter case; an
// exact match first) in the ANSI code page; false with ERROR_ENVVAR_NOT_FOUND when
// it is not set.
bool GetEnvironmentVariable(const char* name, std::string& value);

// SetEnvironmentVariable: sets the variable (its value in the ANSI code page) for
// this process and the programs it starts afterwards; a null value removes it.
bool SetEnvironmentVariable(const char* name, const char* value);

// ExpandEnvironmentStrings: each "%NAME%" whose name is set in the environment (any
// letter case) becomes its value in the ANSI code page; other text stays as it is.
// Writes at most size bytes, terminated, only when the whole result fits; returns
// the size the result needs, its terminator included (0 for a null source).
std::uint32_t ExpandEnvironmentStrings(const char* source, char* buffer, std::uint32_t size);

// GetTimeZoneInformation's bias: minutes to add to local time for UTC (west of
// Greenwich positive), daylight saving of the moment included, from the C library's
// zone (TZ, else the system's zone file, else UTC). False when it cannot tell.
bool GetTimeZoneBias(int* biasMinutes);

// Whether a shared library loads: the file (a Windows-form path, or a bare name for
// the system's search) is loaded and released again at once.
bool IsLibraryLoadable(const char* file);

} // namespace platform
