#pragma once
// Reading back the list files the way an outside reader would: lines and "|" fields.
#include "pellix/server/strings.h"
#include "support/test_roots.h"

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>

namespace pellixtest {

inline std::vector<std::string> FileLines(const std::string& path)
{
    STRINGS lines;
    lines.SetText(halverd::test::ReadFile(path).c_str());
    std::vector<std::string> out;
    for (std::size_t i = 0; i < lines.Count(); ++i)
        out.push_back(lines[i]);
    return out;
}

inline std::size_t FieldCount(const std::string& line)
{
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), '|')) + 1;
}

// Entries of a folder, "." names left out.
inline int FilesIn(const std::string& folder)
{
    int n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
    }
    return n;
}

} // namespace pellixtest
