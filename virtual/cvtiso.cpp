/*
 * Exports the single data track of a disc as a plain image of 2048-byte blocks. CheckIsoExport
 * refuses unsuitable discs first, and IsoUserDataOffset tells where the user data starts in each
 * stored block. ExportIsoImage then reads runs of blocks, strips them to their user data and
 * writes them to a work file, which takes the image's name only after it has been flushed and
 * closed.
 */
#include "virtual/cvtiso.h"

#include "platform/hostfs.h"
#include "virtual/Vdcls.h"
#include "virtual/vd_paths.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace hostfs = platform::hostfs;

namespace {

// Blocks handled per read and write, and so also the interval between progress calls.
constexpr int kRun = 128;
constexpr int kUserBytes = 2048;

} // namespace

int IsoUserDataOffset(std::uint8_t mode, int blockSize)
{
    if (mode == TRACK_MODE1) {
        if (blockSize == BLOCK_SIZE_MODE1)
            return 0;
        if (blockSize == BLOCK_SIZE_RAW || blockSize == BLOCK_SIZE_RAW_SUB)
            return 16;   // after sync and header
    } else if (mode == TRACK_MODE2_FORM1) {
        if (blockSize == BLOCK_SIZE_MODE1)
            return 0;
        if (blockSize == BLOCK_SIZE_MODE2)
            return 8;    // after the subheader
        if (blockSize == BLOCK_SIZE_RAW || blockSize == BLOCK_SIZE_RAW_SUB)
            return 24;   // after sync, header and subheader
    }
    return -1;
}

// ISO_DONE means here that the disc may be exported. A negative offset from IsoUserDataOffset is
// what marks a mode and block size as unsupported.
IsoExportResult CheckIsoExport(const MirelHeader& header)
{
    if (header.TrackCount != 1)
        return ISO_NOT_ONE_TRACK;
    const MirelTrack& t = header.Tracks[0];
    if (IsoUserDataOffset(t.Mode, t.BlockSize) < 0 || t.Count <= 0)
        return ISO_NOT_PLAIN_DATA;
    if (t.Storage & STORAGE_ALT_FILE)
        return ISO_TRACK_IN_FILE;
    return ISO_DONE;
}

IsoExportResult ExportIsoImage(RVQuarn& disc, const std::string& imagePath, const IsoProgress& progress)
{
    if (IsoExportResult refused = CheckIsoExport(disc); refused != ISO_DONE)
        return refused;
    const MirelTrack& t = disc.Tracks[0];
    const int blockSize = t.BlockSize;
    const int offset = IsoUserDataOffset(t.Mode, blockSize);
    const std::uint64_t bytes = static_cast<std::uint64_t>(t.Count) * kUserBytes;
    const std::size_t slash = imagePath.rfind('/');
    std::uint64_t free = 0;
    // The slash is kept so that "/image.iso" asks about "/". If the free space cannot be found
    // out, the export goes ahead.
    if (hostfs::GetFreeBytes(slash == std::string::npos ? "." : imagePath.substr(0, slash + 1), free) && free < bytes)
        return ISO_NO_SPACE;

    // Made whole in a folder of its own beside the image before it takes its place.
    hostfs::FolderHold hold;
    vdpaths::ScratchFolder staging;
    if (!hostfs::CreateFolderBeside(imagePath, staging.path, hold))
        return ISO_WRITE_FAILED;
    const std::string work = staging.path + "/image";
    hostfs::File out;
    if (!out.Open(work, hostfs::kWrite | hostfs::kCreateNew))
        return ISO_WRITE_FAILED;
    // Sized by the disc's own block size, whatever it is.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kRun) * blockSize);
    std::vector<std::uint8_t> user(static_cast<std::size_t>(kRun) * kUserBytes);
    for (std::int64_t a = 0; a < t.Count; a += kRun) {
        const int n = static_cast<int>(std::min<std::int64_t>(kRun, t.Count - a));
        if (!disc.ReadBlocks(t.Start + a, n, buffer.data(), buffer.size()))
            return ISO_READ_FAILED;
        // In Mode 1 with 2352-byte blocks, block 2 of a run is taken from byte 2 * 2352 + 16 =
        // 4720 and lands at byte 4096.
        for (int k = 0; k < n; ++k)
            std::memcpy(user.data() + static_cast<std::size_t>(k) * kUserBytes,
                        buffer.data() + static_cast<std::size_t>(k) * blockSize + offset, kUserBytes);
        if (!out.WriteAt(static_cast<std::uint64_t>(a) * kUserBytes, user.data(),
                         static_cast<std::size_t>(n) * kUserBytes))
            return ISO_WRITE_FAILED;
        // For 300 blocks the calls get 42, 85 and 100. The 100 comes before the image is in place,
        // so returning false even then cancels the export.
        if (progress && !progress(static_cast<int>((a + n) * 100 / t.Count)))
            return ISO_CANCELLED;
    }
    // Flushed before the move, so that a write error reported late cannot replace an existing
    // image with an incomplete one.
    if (!out.Flush())
        return ISO_WRITE_FAILED;
    out.Close();
    return hostfs::MoveIntoPlace(work, imagePath) ? ISO_DONE : ISO_WRITE_FAILED;
}
