// Kept apart from the registry side: the file layer's handles and the kernel objects'
// handles share a name.
#include "common/settings.h"

#include "platform/fs.h"
#include "platform/sysinfo.h"
#include "rvl/rvstr.h"

#include <cstdio>
#include <cstring>

void FindStartupTempDirectory()
{
    std::string path;
    if (!platform::GetTempPath(path) || path.empty()) {
        if ((!platform::GetEnvironmentVariable("TMP", path) || path.empty()) &&
            (!platform::GetEnvironmentVariable("TEMP", path) || path.empty()))
            path = "C:";
    }
    std::snprintf(TempDirectory, sizeof TempDirectory, "%s", path.c_str());
    RVNormalizePath(TempDirectory);
}

