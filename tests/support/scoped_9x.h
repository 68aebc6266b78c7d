#pragma once
// Makes the platform report Windows 98 (the 9x branches, whose share library can add
// shares) for the life of the object; the class library's cached answers are
// forgotten on the way in and out.
#include "platform/sysinfo.h"
#include "rvl/rvsys.h"

namespace halverd::test {

class Scoped9x {
public:
    Scoped9x()
    {
        platform::OsVersionInfo info;
        info.majorVersion = 4;
        info.minorVersion = 10;
        info.buildNumber = 1998;
        info.platformId = platform::VER_PLATFORM_WIN32_WINDOWS;
        platform::SetVersionOverride(&info);
        RVResetSystemCaches();
    }
    ~Scoped9x()
    {
        platform::ClearVersionOverride();
        RVResetSystemCaches();
    }
    Scoped9x(const Scoped9x&) = delete;
    Scoped9x& operator=(const Scoped9x&) = delete;
};

} // namespace halverd::test
