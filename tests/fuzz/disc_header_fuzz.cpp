// A virtual disc folder whose header file is the input: the header read through the
// disc information reader and the disc object, the disc's kind worked out from its
// first blocks, and the first and last blocks of every track the file holds read,
// compressed ones through the block table.
#include "fuzz_support.h"

#include "virtual/Vdcls.h"
#include "virtual/format/header_file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

void ReadTrackEnds(RVQuarn& disc)
{
    for (int i = 0; i < std::min<int>(disc.TrackCount, MIREL_MAX_TRACKS); ++i) {
        const MirelTrack& t = disc.Tracks[i];
        if (t.Count <= 0 || t.BlockSize <= 0)
            continue;
        const int count = std::min(t.Count, 2);
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count) * t.BlockSize);
        disc.ReadBlocks(t.Start, count, buffer.data(), buffer.size());
        disc.ReadBlocks(t.End() - count, count, buffer.data(), buffer.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace halverd::fuzz;
    const std::string folder = Scratch() + "/Disc";
    Remove(folder);
    WriteInput("Disc/" + std::string(DISCINFO_QMR), data, size);

    DiscInfo info;
    DiscError error;
    ReadDiscInfo(folder, info, error);

    RVQuarn disc;
    if (disc.Load(folder)) {
        disc.Validate();
        disc.GetCdType();
        disc.GetTotalBytes(0);
        disc.RecordedEnd();
        disc.IsMountable();
        ReadTrackEnds(disc);
    }
    return 0;
}
