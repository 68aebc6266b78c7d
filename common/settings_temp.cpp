// Kept apart from the registry side: the file layer's handles and the kernel objects'
// handles share a name.
#include "common/settings.h"

#include "platform/fs.h"
#include "rvl/rvstr.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>

void FindStartupTempDirectory()
{
    std::string path;
    if (!platform::GetTempPath(path) || path.empty()) {
        const char* env = std::getenv("TMP");
        if (!env || !*env) env = std::getenv("TEMP");
        path = env && *env ? env : "C:";
    }
    std::snprintf(TempDirectory, sizeof TempDirectory, "%s", path.c_str());
    RVNormalizePath(TempDirectory);
}

