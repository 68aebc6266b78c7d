// An LHA archive from outside (an exported disc, a setup archive): the input is the
// archive, extracted whole into a fresh folder. Nothing may land outside that folder.
#include "fuzz_support.h"

#include "platform/lha_archive.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace halverd::fuzz;
    const std::string folder = Scratch() + "/Lha";
    Remove(folder);
    const std::string archive = WriteInput("Lha/input.lzh", data, size);
    const std::string dest = folder + "/out";
    std::filesystem::create_directories(dest);
    std::string log;
    platform::lha::ExtractArchive(archive, dest, log);
    // The folder holds the archive and the destination, and nothing else.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path() != archive && entry.path() != dest)
            std::abort();
    return 0;
}
