#include "platform/sysinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

namespace platform {

namespace {

std::mutex hookLock;
std::optional<std::optional<OsVersionInfo>> versionOverride;   // set: {} means fail
KeyStateHook keyStateHook;
ForegroundHook foregroundHook;
CursorGetHook cursorGet;
CursorSetHook cursorSet;
std::int16_t keptCursor = 0;

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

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

void SetVersionOverride(const OsVersionInfo* info)
{
    std::lock_guard<std::mutex> guard(hookLock);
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
    if (ParseLanguage(Env("HALVERD_LANGUAGE"), &id))
        return id;
    std::string locale = Env("LC_ALL");
    if (locale.empty())
        locale = Env("LANG");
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

} // namespace platform
