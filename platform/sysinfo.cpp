/*
 * Answers Windows-style questions about the system from the environment, the C library and hooks
 * installed at run time. The hooks, the version override and the kept cursor code share one mutex,
 * which is not re-entrant: a hook is copied under the lock and run after its release, so it may
 * itself call back in here. The functions that read, set and expand environment variables for
 * callers convert the values between UTF-8 and the ANSI code page.
 */
#include "platform/sysinfo.h"

#include "platform/codepage.h"
#include "platform/clock.h"
#include "platform/fs.h"

#include <dlfcn.h>
#include <unistd.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>

namespace platform {

namespace {

std::mutex hookLock;
// Three states: outer empty asks the environment, an inner value is the answer itself, and outer
// set with inner empty makes GetVersionEx fail.
std::optional<std::optional<OsVersionInfo>> versionOverride;   // set: {} means fail
KeyStateHook keyStateHook;
ForegroundHook foregroundHook;
CursorGetHook cursorGet;
CursorSetHook cursorSet;
// The last code given to SetScreenCursor, updated even while hooks are installed; GetScreenCursor
// returns it only when there is no get hook.
std::int16_t keptCursor = 0;

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Both "1041" and "0x411" give 0x0411. Zero, values above 0xFFFF and trailing characters are
// refused, leaving *id as it was. A lone "0x" is too short to count as hexadecimal, so decimal
// parsing stops at the x and refuses it.
bool ParseLanguage(const std::string& text, std::uint16_t* id)
{
    if (text == "ja" || text == "JA") {
        *id = 0x0411;
        return true;
    }
    if (text == "en" || text == "EN") {
        *id = 0x0409;
        return true;
    }
    if (text.empty())
        return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    if (end == nullptr || *end != '\0' || v == 0 || v > 0xFFFF)
        return false;
    *id = static_cast<std::uint16_t>(v);
    return true;
}

} // namespace

bool GetVersionEx(OsVersionInfo* info)
{
    if (info == nullptr)
        return false;
    {
        std::lock_guard<std::mutex> guard(hookLock);
        if (versionOverride) {
            if (!*versionOverride)
                return false;
            *info = **versionOverride;
            return true;
        }
    }
    OsVersionInfo v;
    if (Env("HALVERD_PLATFORM") == "9x") {
        v.platformId = VER_PLATFORM_WIN32_WINDOWS;
        v.majorVersion = 4;
        v.minorVersion = 10;
        v.buildNumber = 1998;
    } else {
        v.platformId = VER_PLATFORM_WIN32_NT;
        v.majorVersion = 5;
        v.minorVersion = 0;
        v.buildNumber = 2195;
    }
    *info = v;
    return true;
}

bool IsWin9xPlatform()
{
    OsVersionInfo info;
    return GetVersionEx(&info) && info.platformId == VER_PLATFORM_WIN32_WINDOWS;
}

void SetVersionOverride(const OsVersionInfo* info)
{
    std::lock_guard<std::mutex> guard(hookLock);
    // The null case needs emplace: assigning nullopt would empty the outer optional, which means
    // no override instead of a failing one.
    if (info)
        versionOverride.emplace(*info);
    else
        versionOverride.emplace(std::nullopt);
}

void ClearVersionOverride()
{
    std::lock_guard<std::mutex> guard(hookLock);
    versionOverride.reset();
}

std::uint16_t GetSystemDefaultLangID()
{
    std::uint16_t id = 0;
    // An unset or unparsable value falls through to the locale variables.
    if (ParseLanguage(Env("HALVERD_LANGUAGE"), &id))
        return id;
    std::string locale = Env("LC_ALL");
    if (locale.empty())
        locale = Env("LANG");
    // The character after "ja" is checked so that "ja" and "ja_JP.UTF-8" match but a longer word
    // starting with "ja" does not.
    if (locale.rfind("ja", 0) == 0 && (locale.size() == 2 || locale[2] == '_' || locale[2] == '.'))
        return 0x0411;
    return 0x0409;
}

std::string GetSystemLanguageText()
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", GetSystemDefaultLangID());
    return text;
}

void SetKeyStateHook(KeyStateHook hook)
{
    std::lock_guard<std::mutex> guard(hookLock);
    keyStateHook = std::move(hook);
}

std::int16_t GetKeyState(int virtualKey)
{
    KeyStateHook hook;
    {
        std::lock_guard<std::mutex> guard(hookLock);
        hook = keyStateHook;
    }
    return hook ? hook(virtualKey) : 0;
}

void SetForegroundHook(ForegroundHook hook)
{
    std::lock_guard<std::mutex> guard(hookLock);
    foregroundHook = std::move(hook);
}

bool ForceForegroundWindow(void* window)
{
    ForegroundHook hook;
    {
        std::lock_guard<std::mutex> guard(hookLock);
        hook = foregroundHook;
    }
    return hook && window != nullptr ? hook(window) : false;
}

void SetScreenCursorHooks(CursorGetHook get, CursorSetHook set)
{
    std::lock_guard<std::mutex> guard(hookLock);
    cursorGet = std::move(get);
    cursorSet = std::move(set);
}

std::int16_t GetScreenCursor()
{
    CursorGetHook get;
    {
        std::lock_guard<std::mutex> guard(hookLock);
        if (!cursorGet)
            return keptCursor;
        get = cursorGet;
    }
    return get();
}

void SetScreenCursor(std::int16_t cursor)
{
    CursorSetHook set;
    {
        std::lock_guard<std::mutex> guard(hookLock);
        keptCursor = cursor;
        set = cursorSet;
    }
    if (set)
        set(cursor);
}

namespace {

// The value of an environment variable; Windows names ignore case.
bool LookupEnvironment(const std::string& name, std::string& value)
{
    if (const char* exact = std::getenv(name.c_str())) {
        value = exact;
        return true;
    }
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* eq = std::strchr(*entry, '=');
        // The lengths must agree before the letters are compared, or PATH would match the start of
        // PATHEXT. Among several spellings the first in environ wins.
        if (eq != nullptr && static_cast<std::size_t>(eq - *entry) == name.size() &&
            strncasecmp(*entry, name.c_str(), name.size()) == 0) {
            value = eq + 1;
            return true;
        }
    }
    return false;
}

} // namespace

// tm_gmtoff counts seconds east of UTC, so the sign is turned: 3600 gives -60 and -18000 gives
// 300. On failure *biasMinutes is left untouched.
bool GetTimeZoneBias(int* biasMinutes)
{
    std::time_t now = static_cast<std::time_t>(WallClockSeconds());
    std::tm local{};
    if (!::localtime_r(&now, &local))
        return false;
    *biasMinutes = -static_cast<int>(local.tm_gmtoff / 60);
    return true;
}

bool GetEnvironmentVariable(const char* name, std::string& value)
{
    value.clear();
    // A variable that is set but empty still succeeds, with an empty value.
    if (name == nullptr || *name == '\0' || !LookupEnvironment(name, value)) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return false;
    }
    value = Utf8ToAnsi(value);
    return true;
}

bool SetEnvironmentVariable(const char* name, const char* value)
{
    if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if ((value ? ::setenv(name, AnsiToUtf8(value).c_str(), 1) : ::unsetenv(name)) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

// Values go straight to the output and are not scanned again, so a "%" inside one stays literal.
// In "50%%HOME%" the first pair encloses an empty name: one "%" is copied, the scan resumes at the
// second, and that one opens HOME, giving "50%" and its value.
std::uint32_t ExpandEnvironmentStrings(const char* source, char* buffer, std::uint32_t size)
{
    if (source == nullptr)
        return 0;
    const std::string text(source);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('%', i);
        if (open == std::string::npos) {
            out.append(text, i, std::string::npos);
            break;
        }
        out.append(text, i, open - i);
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string::npos) {
            out.append(text, open, std::string::npos);
            break;
        }
        std::string value;
        const std::string name = text.substr(open + 1, close - open - 1);
        if (!name.empty() && LookupEnvironment(name, value)) {
            out += Utf8ToAnsi(value);
            i = close + 1;
        } else {
            // Not a variable: its first "%" stays and the second may open the next one.
            out.append(text, open, close - open);
            i = close;
        }
    }
    // "abc" needs 4; with a size of 3 the buffer is left untouched and 4 is still returned.
    const std::uint32_t needed = static_cast<std::uint32_t>(out.size() + 1);
    if (buffer != nullptr && size >= needed)
        std::memcpy(buffer, out.c_str(), needed);
    return needed;
}

bool IsLibraryLoadable(const char* file)
{
    if (file == nullptr || *file == '\0')
        return false;
    std::string host = file;
    const bool bare = std::strpbrk(file, "\\/:") == nullptr;
    if (!bare && !WinToHostPath(file, host))
        return false;
    // Loading runs the library's initialisers. dlclose drops only this reference, so a library
    // already in use stays loaded.
    void* library = dlopen(host.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    dlclose(library);
    return true;
}

} // namespace platform

namespace platform {

std::uint64_t GetTotalPhysicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 when it cannot tell, which becomes 0 here. Both factors are widened first,
    // so the product is not limited to the range of long.
    return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) : 0;
}

} // namespace platform
