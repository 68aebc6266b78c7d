/*
 * Gives the fuzz targets a private folder, turns their input bytes into files there and clears
 * what earlier runs left. Each path handed out or written hangs on one scratch path, set on first
 * use and returned by reference afterwards.
 */
#include "fuzz_support.h"

#include "platform/fs.h"
#include "support/test_roots.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace halverd::fuzz {

const std::string& Scratch()
{
    // The roots live as long as the process and are removed at its exit.
    static test::TestRoots roots("FUZZPC");
    static const std::string scratch = [] {
        std::filesystem::create_directories(roots.scratch());
        return roots.scratch();
    }();
    return scratch;
}

std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    std::string path = Scratch() + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // One process runs many inputs under the same name, so a shorter input must not keep the tail
    // of a longer one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

std::string Win(const std::string& host)
{
    std::string win;
    if (!platform::HostToWinPath(host, win))
        std::abort();
    return win;
}

void Remove(const std::string& host)
{
    // Owner rights come first, since a folder left without them could stop the removal. Errors
    // land in ec, so a missing path is no failure.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(host, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(host, ec);
}

} // namespace halverd::fuzz
