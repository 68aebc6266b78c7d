#pragma once
// Shared set-up of the file boundary tests: fresh roots and a few host helpers.
#include "platform/fs.h"
#include "support/test_roots.h"

#include <string>
#include <sys/stat.h>

namespace fstest {

inline bool HostExists(const std::string& host)
{
    struct stat st {};
    return lstat(host.c_str(), &st) == 0;
}

// Creates (or replaces) a file through the Windows-form calls.
inline bool PutFile(const std::string& win, const std::string& bytes)
{
    platform::HANDLE h = platform::CreateFile(win, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
    if (h == platform::INVALID_HANDLE_VALUE)
        return false;
    bool ok = platform::WriteFile(h, bytes.data(), static_cast<platform::DWORD>(bytes.size()));
    return platform::CloseHandle(h) && ok;
}

} // namespace fstest
