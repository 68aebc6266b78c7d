#pragma once
// Small helpers the catalogue's files share: paths in their network and local forms,
// the computer a path names, and values of the catalogue file.
#include "platform/clock.h"
#include "platform/fs.h"
#include "rvl/rvini.h"
#include "rvl/rvnetwork.h"

#include <cstdlib>
#include <ctime>
#include <string>

namespace mediainfo_text {

inline std::time_t Now() { return static_cast<std::time_t>(platform::WallClockSeconds()); }

inline std::string Join(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

// The network form of a path; empty when it has none.
inline std::string NetworkFormOnly(const std::string& path)
{
    char network[260] = {};
    return RVGetNetworkPath(path.c_str(), network) ? std::string(network) : std::string();
}

// The network form of a path, else the path as given.
inline std::string NetworkForm(const std::string& path)
{
    const std::string network = NetworkFormOnly(path);
    return network.empty() ? path : network;
}

inline std::string LocalForm(const std::string& path)
{
    char local[260] = {};
    return RVGetLocalPath(path.c_str(), local) ? std::string(local) : std::string();
}

// The computer a network path names; empty for a path with a drive letter.
inline std::string ComputerOf(const std::string& path)
{
    if (path.rfind("\\\\", 0) != 0)
        return {};
    const std::size_t end = path.find('\\', 2);
    return path.substr(2, end == std::string::npos ? std::string::npos : end - 2);
}

inline bool IsFolder(const std::string& path)
{
    const DWORD attributes = platform::GetFileAttributes(path);
    return attributes != platform::INVALID_FILE_ATTRIBUTES && (attributes & platform::FILE_ATTRIBUTE_DIRECTORY);
}

inline bool IsFile(const std::string& path)
{
    const DWORD attributes = platform::GetFileAttributes(path);
    return attributes != platform::INVALID_FILE_ATTRIBUTES && !(attributes & platform::FILE_ATTRIBUTE_DIRECTORY);
}

// A path naming an existing file stands for its folder.
inline std::string FolderOf(const std::string& path)
{
    const std::size_t cut = path.rfind('\\');
    return IsFile(path) && cut != std::string::npos && cut > 2 ? path.substr(0, cut) : path;
}

inline std::string Read(RVIniCtrl& ini, const std::string& section, const char* key, const std::string& fallback = {})
{
    char value[RVIniCtrl::StrBufferSize];
    return ini.GetStr(section.c_str(), key, value, sizeof value) ? std::string(value) : fallback;
}

inline int ReadNumber(RVIniCtrl& ini, const std::string& section, const char* key, int fallback)
{
    const std::string text = Read(ini, section, key);
    return text.empty() ? fallback : std::atoi(text.c_str());
}

inline void WriteNumber(RVIniCtrl& ini, const std::string& section, const char* key, long long value)
{
    ini.WriteString(section.c_str(), key, std::to_string(value).c_str());
}

} // namespace mediainfo_text
