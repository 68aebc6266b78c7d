#pragma once
// Small path and file helpers of the disc record and its list. Host paths begin with
// "/"; any other path is a Windows-form name that the file boundary maps.
#include <cstdint>
#include <string>
#include <vector>

namespace vdpaths {

bool IsHostForm(const std::string& path);
// The host path of either form; false when the name cannot be mapped (the network
// does not reach it, or it is too long).
bool HostForm(const std::string& path, std::string& host);
// The Windows form of either form; empty when it cannot be made.
std::string WinForm(const std::string& path);

bool IsRegularFile(const std::string& hostPath);
// A folder itself, never a link to one.
bool IsRealDirectory(const std::string& hostPath);
std::int64_t LastWriteSeconds(const std::string& hostPath);
std::int64_t FileSize(const std::string& hostPath);
std::string ParentOf(const std::string& hostFolder);
// The last component of a path in either form.
std::string LastComponent(const std::string& path);
std::string Extension(const std::string& name);
bool SameIgnoringCase(const std::string& a, const std::string& b);
// Names of a host folder in the order the folder lists them.
std::vector<std::string> ListNames(const std::string& hostFolder);
// Marks a file hidden, as every file the programs write into a disc folder is.
bool MarkHidden(const std::string& path);
// A name fit to become a folder beside others: no separators, no "." or "..".
bool IsPlainName(const std::string& name);

// A folder of work that goes with everything in it when the object ends, unless
// the work was put in its place first (Keep).
struct ScratchFolder {
    std::string path;
    ScratchFolder() = default;
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();
    void Keep() { path.clear(); }
};

} // namespace vdpaths
