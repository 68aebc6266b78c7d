#pragma once
// The names of a registry key's subkeys, as the drive layer walks the device keys.
#include <string>
#include <vector>

#include "platform/registry.h"

inline std::vector<std::string> RegSubkeyNames(platform::HKEY key)
{
    std::vector<std::string> names;
    for (platform::DWORD i = 0;; ++i) {
        char name[256];
        platform::DWORD size = sizeof name;
        if (platform::RegEnumKeyEx(key, i, name, &size) != 0)
            break;
        names.emplace_back(name, size);
    }
    return names;
}
