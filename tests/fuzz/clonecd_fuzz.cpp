// A CloneCD image handed to the converter: the input's first two bytes (little-endian)
// are the length of the control file that follows, the rest is the image. The control
// file is parsed and laid out as a disc, the converter window's probes look at the
// pair, and the image is converted into a disc folder.
#include "fuzz_support.h"

#include "trenco/probes.h"
#include "virtual/ccd_control.h"
#include "virtual/clonecd_disc.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace halverd::fuzz;
    if (size < 2)
        return 0;
    const std::size_t controlSize = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
    const std::uint8_t* controlBytes = data + 2;
    const std::uint8_t* image = controlBytes + controlSize;
    const std::size_t imageSize = size - 2 - controlSize;

    CcdControl control;
    if (ParseCcdControl(std::string(controlBytes, controlBytes + controlSize), control) == CloneCdFault::None) {
        MirelHeader header;
        LayOutCloneCdDisc(control, static_cast<std::int32_t>(imageSize / 2352), "Disc", header);
    }

    const std::string folder = Scratch() + "/CloneCd";
    Remove(folder);
    WriteInput("CloneCd/image.ccd", controlBytes, controlSize);
    const std::string imagePath = WriteInput("CloneCd/image.img", image, imageSize);
    IsCloneCdImage(Win(imagePath));
    IsFcdImage(Win(imagePath));
    ProposedDiscName(Win(imagePath));

    std::filesystem::create_directories(folder + "/Disc");
    CloneCdProgress progress;
    ConvertCloneCdImage(imagePath, folder + "/Disc", "Disc", progress);
    return 0;
}
