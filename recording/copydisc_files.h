#pragma once
// The file steps the copier's two routes share: the suite's Windows-form paths.
#include "platform/fs.h"

#include <string>

namespace copyfiles {

inline bool Exists(const std::string& path)
{
    return platform::GetFileAttributes(path) != platform::INVALID_FILE_ATTRIBUTES;
}

// Every file written into a disc folder is hidden.
inline void Hide(const std::string& path)
{
    const platform::DWORD a = platform::GetFileAttributes(path);
    if (a != platform::INVALID_FILE_ATTRIBUTES)
        platform::SetFileAttributes(path, a | platform::FILE_ATTRIBUTE_HIDDEN);
}

// The folder and its parents.
inline bool MakeFolders(const std::string& folder)
{
    if (folder.empty() || Exists(folder))
        return true;
    const std::size_t cut = folder.find_last_of('\\');
    if (cut != std::string::npos && cut > 2)
        MakeFolders(folder.substr(0, cut));
    return platform::CreateDirectory(folder) || Exists(folder);
}

inline std::string LastComponent(const std::string& folder)
{
    const std::size_t cut = folder.find_last_of('\\');
    return cut == std::string::npos ? folder : folder.substr(cut + 1);
}

} // namespace copyfiles
