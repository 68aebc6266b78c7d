// vdisc: looks into virtual disc folders from the command line.
//   vdisc info FOLDER   prints the header, one Field=Value per line, then one line per track
#include "virtual/format/header_file.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: vdisc info FOLDER\n");
    return 2;
}

void PrintInfo(const DiscInfo& info)
{
    const MirelHeader& h = info.Header;
    std::printf("HeaderSize=%d\n", h.HeaderSize);
    std::printf("Magic=%s\n", h.MagicText().c_str());
    std::printf("Version=%u\n", h.Version);
    std::printf("Name=%s\n", h.DiscName().c_str());
    std::printf("Flags=0x%04X\n", h.Status);
    std::printf("Sessions=%u\n", h.SessionCount);
    std::printf("Tracks=%u\n", h.TrackCount);
    std::printf("NextWritable=%d\n", h.NextWritableAddress);
    std::printf("Compression=%u\n", h.OldCompressed);
    std::printf("SplitExponent=%u\n", h.SplitShift);
    std::printf("Capacity=%d\n", h.Capacity);
    std::printf("BlockTableOffset=%u\n", h.AccessTableOffset);
    std::printf("CdTextOffset=%u\n", h.CdTextOffset);
    std::printf("ErrorMapOffset=%u\n", h.ErrMapOffset);
    std::printf("CodesOffset=%u\n", h.TitlesOffset);
    for (int i = 0; i < h.TrackCount; ++i) {
        const MirelTrack& t = h.Tracks[i];
        std::printf("Track=%d Mode=0x%02X Session=%u Number=%u Offset=%u BlockSize=%d Storage=%u "
                    "Start=%d Length=%d\n",
                    i, t.Mode, t.Session, t.Number, t.Offset, t.BlockSize, t.Storage, t.Start,
                    t.Count);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "info") != 0)
        return Usage();
    DiscInfo info;
    DiscError error;
    if (!ReadDiscInfo(argv[2], info, error)) {
        std::fprintf(stderr, "Error=0x%08X File=%s (%s)\n", error.Code, error.File.c_str(),
                     DiscErrorText(error.Code));
        return 1;
    }
    PrintInfo(info);
    return 0;
}
