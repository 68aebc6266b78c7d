// vdisc: looks into and makes virtual disc folders from the command line.
//   vdisc info FOLDER                        prints the header, one Field=Value per line,
//                                            then one line per track
//   vdisc blank FOLDER [BLOCKS]              makes FOLDER a blank disc of BLOCKS blocks
//   vdisc read FOLDER BLOCK COUNT OUTFILE    writes COUNT blocks from BLOCK to OUTFILE
//   vdisc image FOLDER IMAGE                 makes FOLDER a closed disc holding a 2048-byte
//                                            block image (an ISO image) as its one data track
#include "platform/hostfs.h"
#include "virtual/Vdcls.h"
#include "virtual/format/header_file.h"
#include "virtual/format/image_disc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: vdisc info FOLDER\n"
                         "       vdisc blank FOLDER [BLOCKS]\n"
                         "       vdisc read FOLDER BLOCK COUNT OUTFILE\n"
                         "       vdisc image FOLDER IMAGE\n");
    return 2;
}

int ReportError(std::uint32_t code, const std::string& file)
{
    std::fprintf(stderr, "Error=0x%08X File=%s (%s)\n", code, file.c_str(), DiscErrorText(code));
    return 1;
}

// A whole decimal number within [low, high].
bool ParseNumber(const char* text, long long low, long long high, long long& value)
{
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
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

int Info(const char* folder)
{
    DiscInfo info;
    DiscError error;
    if (!ReadDiscInfo(folder, info, error))
        return ReportError(error.Code, error.File);
    PrintInfo(info);
    return 0;
}

int Blank(const std::string& folder, const char* blocksText)
{
    long long blocks = 0;
    if (blocksText && !ParseNumber(blocksText, 0, 0x7fffffff, blocks))
        return Usage();
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::size_t slash = path.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    RVQuarn disc;
    if (!disc.Create(parent, name, static_cast<std::int32_t>(blocks)))
        return ReportError(disc.LastError(), disc.LastErrorFile());
    std::printf("Folder=%s\nCapacity=%d\n", disc.Folder().c_str(), disc.Capacity);
    return 0;
}

int Read(const char* folder, const char* blockText, const char* countText, const char* outFile)
{
    long long block = 0, count = 0;
    if (!ParseNumber(blockText, 0, 0x7fffffff, block) || !ParseNumber(countText, 1, 0x7fffffff, count))
        return Usage();
    RVQuarn disc;
    if (!disc.Load(folder))
        return ReportError(disc.LastError(), disc.LastErrorFile());
    const MirelTrack* track = disc.GetTrack(block);
    if (!track)
        return ReportError(VDERR_COMMAND_FAILED, disc.HeaderPath());
    platform::hostfs::File out;
    if (!out.Open(outFile, platform::hostfs::kWrite | platform::hostfs::kCreateAlways)) {
        std::fprintf(stderr, "cannot write %s (error %u)\n", outFile, platform::GetLastError());
        return 1;
    }
    // In runs, so that a long read needs no buffer of its size.
    const int blockSize = track->BlockSize;
    const long long run = 256;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(run) * (blockSize > 0 ? blockSize : 1));
    for (long long done = 0; done < count;) {
        int n = static_cast<int>(count - done < run ? count - done : run);
        if (!disc.ReadBlocks(block + done, n, buffer.data()))
            return ReportError(disc.LastError(), disc.LastErrorFile());
        const std::size_t bytes = static_cast<std::size_t>(n) * blockSize;
        if (!out.WriteAt(static_cast<std::uint64_t>(done) * blockSize, buffer.data(), bytes)) {
            std::fprintf(stderr, "cannot write %s (error %u)\n", outFile, platform::GetLastError());
            return 1;
        }
        done += n;
    }
    return 0;
}

int Image(const std::string& folder, const char* imageFile)
{
    DiscError error;
    DiscInfo info;
    if (!MakeImageDisc(folder, imageFile, error) || !ReadDiscInfo(folder, info, error))
        return ReportError(error.Code, error.File);
    std::printf("Folder=%s\nBlocks=%d\n", DiscFolderOf(folder).c_str(), info.Header.Tracks[0].Count);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "info" && argc == 3)
        return Info(argv[2]);
    if (command == "blank" && (argc == 3 || argc == 4))
        return Blank(argv[2], argc == 4 ? argv[3] : nullptr);
    if (command == "read" && argc == 6)
        return Read(argv[2], argv[3], argv[4], argv[5]);
    if (command == "image" && argc == 4)
        return Image(argv[2], argv[3]);
    return Usage();
}
