/*
 * Turns an image of 2048-byte blocks into a disc folder with a single header file: the 4096-byte
 * header, then the image bytes unchanged. MakeImageDisc checks the image before it creates
 * anything, takes the disc name from the folder, writes the header and then copies the image in
 * runs.
 */
#include "virtual/format/image_disc.h"

#include "platform/hostfs.h"
#include "platform/roots.h"
#include "virtual/format/header_file.h"

#include <vector>

namespace hostfs = platform::hostfs;

// Tests IsValid and not IsMountable, so a header of a version above 255 counts too. A file that
// cannot be opened or is under 4096 bytes gives false.
bool IsDiscHeaderFile(const std::string& path)
{
    HeaderFile file;
    DiscError error;
    std::vector<std::uint8_t> image(MIREL_HEADER_SIZE);
    if (!file.Open(path, error) || !file.ReadExact(0, image.data(), image.size()))
        return false;
    MirelHeader header;
    header.Assign(image.data());
    return header.IsValid();
}

MirelHeader ImageDiscHeader(const std::string& name, std::int32_t blocks)
{
    MirelHeader h;
    h.SetDiscName(name);
    h.SessionCount = 1;
    h.TrackCount = 1;
    h.Status = DISC_CLOSED | DISC_AT_ONCE;
    h.NextWritableAddress = -1;
    MirelTrack& t = h.Tracks[0];
    t.Mode = TRACK_MODE1;
    t.Session = 1;
    t.Number = 1;
    // Block n of the image lies at 4096 + n * 2048 in the header file, so block 16 is at 36864.
    // MakeImageDisc copies to the same place.
    t.Offset = MIREL_HEADER_SIZE;
    t.BlockSize = BLOCK_SIZE_MODE1;
    t.Count = blocks;
    return h;
}

bool MakeImageDisc(const std::string& folder, const std::string& imageFile, DiscError& error,
                   const ImageCopyProgress& progress)
{
    hostfs::File in;
    hostfs::EntryInfo info;
    if (!in.Open(imageFile, hostfs::kRead) || !in.GetInfo(info) || !info.regular)
        return error.Set(VDERR_UNREACHABLE, imageFile);
    // The block count must fit the signed 32-bit Count of the track. The header test is needed
    // because sizes alone do not tell: a header file made here from 10 blocks has 24576 bytes,
    // exactly 12 blocks.
    if (info.size == 0 || info.size % BLOCK_SIZE_MODE1 != 0 || info.size / BLOCK_SIZE_MODE1 > 0x7fffffff ||
        IsDiscHeaderFile(imageFile))
        return error.Set(VDERR_NOT_A_DISC, imageFile);
    std::string path = folder;
    // Trailing separators go before the name is taken and the header path is joined; a lone "/"
    // stays.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!platform::EnsureDirectory(path, 0777))
        return error.Set(VDERR_ACCESS_DENIED, path);
    const std::string headerPath = path + "/" + DISCINFO_QMR;
    hostfs::File out;
    if (!out.Open(headerPath, hostfs::kWrite | hostfs::kCreateAlways))
        return error.Set(VDERR_HEADER_WRITE, headerPath);
    const std::string name = DiscFolderName(path);
    const auto blocks = static_cast<std::int32_t>(info.size / BLOCK_SIZE_MODE1);
    std::vector<std::uint8_t> bytes = ImageDiscHeader(name, blocks).Bytes();
    if (!out.WriteAt(0, bytes.data(), bytes.size()))
        return error.Set(VDERR_HEADER_WRITE, headerPath);
    // In runs, so that a large image needs no buffer of its size.
    std::vector<std::uint8_t> buffer(1 << 20);
    for (std::uint64_t done = 0; done < info.size;) {
        std::size_t got = 0;
        // A short read only shortens the run. Reading nothing before info.size is reached means
        // that the image has shrunk, and without this test the loop would not end.
        if (!in.ReadAt(done, buffer.data(), buffer.size(), got) || got == 0)
            return error.Set(VDERR_UNREACHABLE, imageFile);
        if (!out.WriteAt(MIREL_HEADER_SIZE + done, buffer.data(), got))
            return error.Set(VDERR_HEADER_WRITE, headerPath);
        done += got;
        if (progress)
            progress(done, info.size);
    }
    return true;
}
