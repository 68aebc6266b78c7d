#pragma once
// The folders directly below a folder, for the search of a tree for disc folders.
#include <string>
#include <vector>

// Full paths in name order ignoring case, without "." and ".."; links are not folders.
std::vector<std::string> SubFolders(const std::string& folder);
