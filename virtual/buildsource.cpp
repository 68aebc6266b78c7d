/*
 * Decides whether the files of a host folder can make one disc, and estimates its size.
 * ValidateBuildSource sorts the names, walks them from last to first and stops at the first
 * obstacle, leaving its reason in the result. Size and file count are judged only after the walk,
 * once the totals are known. The accepted names are gathered backwards and turned round at the
 * end.
 */
#include "virtual/buildsource.h"

#include "platform/fs.h"
#include "platform/hostfs.h"
#include "rvl/rvpathtext.h"
#include "virtual/vd_paths.h"

#include <algorithm>
#include <cstring>

namespace hostfs = platform::hostfs;

namespace {

constexpr std::uint64_t kFourGiB = 0x100000000ull;
constexpr std::uint64_t kEightGiB = 8ull * 1024 * 1024 * 1024;
constexpr std::uint64_t kPerFile = 307200;
constexpr std::uint64_t kPerDisc = 614400;

bool IsListed(const std::string& list, const std::string& extension)
{
    std::size_t start = 0;
    // Empty entries are skipped, so an empty extension matches nothing, even in a list such as
    // "iso;;img". After the last entry start becomes size + 1, which ends the loop.
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start && rvpathtext::EqualNoCase(list.substr(start, end - start), extension))
            return true;
        start = end + 1;
    }
    return false;
}

bool BeginsWithRiff(const std::string& path)
{
    hostfs::File file;
    char head[4] = {};
    return file.Open(path, hostfs::kRead) && file.ReadExact(0, head, sizeof head) && std::memcmp(head, "RIFF", 4) == 0;
}

} // namespace

bool ValidateBuildSource(const std::string& folder, const std::string& discName, bool custom,
                         const std::string& accepted, BuildSource& out)
{
    out = BuildSource{};
    std::vector<std::string> names;
    if (!hostfs::ListFolder(folder, names))
        return false;
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return rvpathtext::CompareNoCase(a, b) < 0; });

    std::string kind;   // the extension that decides the disc's kind
    bool decided = false;
    std::vector<std::string> files;
    // From the last name to the first, as the listing is walked.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const std::string& name = *it;
        const std::string path = folder + "/" + name;
        hostfs::EntryInfo info;
        // An entry whose details cannot be read is passed over, not refused.
        if (!hostfs::GetInfo(path, info))
            continue;
        if (info.directory) {
            if (name[0] != '.' && !rvpathtext::EqualNoCase(name, discName)) {
                out.Reason = BUILD_SUBFOLDER;
                return false;
            }
            continue;
        }
        if (info.size >= kFourGiB) {
            out.Reason = BUILD_FILE_TOO_LARGE;
            return false;
        }
        const std::string extension = vdpaths::Extension(name);
        if (!custom) {
            if (rvpathtext::EqualNoCase(extension, "INI") || rvpathtext::EqualNoCase(extension, "INF"))
                continue;
            if (extension.empty()) {
                out.Reason = BUILD_UNKNOWN_KIND;
                return false;
            }
            // The last file by name sets the kind, and only it is tested against the list or for
            // RIFF; the rest need just the same extension. With a.iso and b.img, b.img decides and
            // a.iso is refused as mixed.
            if (!decided) {
                if (!IsListed(accepted, extension) && !BeginsWithRiff(path)) {
                    out.Reason = BUILD_UNKNOWN_KIND;
                    return false;
                }
                kind = extension;
                decided = true;
            } else if (!rvpathtext::EqualNoCase(extension, kind)) {
                out.Reason = BUILD_MIXED_EXTENSIONS;
                return false;
            }
        }
        // The disc is built from the files' Windows forms: one without would be missing.
        std::string win;
        if (!platform::HostToWinPath(path, win)) {
            out.Reason = BUILD_PATH_NOT_TAKEN;
            out.Path = path;
            out.PathError = platform::GetLastError();
            return false;
        }
        out.HasWave = out.HasWave || rvpathtext::EqualNoCase(extension, "WAV");
        // Sizes are rounded up to whole 2048-byte blocks: 5000 bytes count as 6144, and with the
        // allowance per file as 313344.
        out.Estimate += (info.size + 2047) / 2048 * 2048 + kPerFile;
        files.push_back(name);
    }
    out.Estimate += kPerDisc;
    if (out.Estimate >= kEightGiB) {
        out.Reason = BUILD_DISC_TOO_LARGE;
        return false;
    }
    // With a WAV file among them 99 files pass; without one the limit is 98.
    if ((!out.HasWave && files.size() > 98) || files.size() >= 100) {
        out.Reason = BUILD_TOO_MANY_FILES;
        return false;
    }
    out.Files.assign(files.rbegin(), files.rend());
    return !out.Files.empty();
}
