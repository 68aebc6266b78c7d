// The ISO 9660 readers on a disc whose blocks from 16 on are the input (the system
// area before them reads as zeros): the root of every volume descriptor read under
// each naming scheme with its folders one level down, the path table, the size of the
// whole tree, and the first file found opened and read to its end.
#include "disc/discdrive.h"
#include "disc/disckind.h"
#include "disc/isodir.h"
#include "platform/byteorder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kFirstBlock = 16;

// A disc with one data track in one session, served from memory. It keeps the caller's pointer and
// no copy, so the input must outlive the drive.
class InputDrive : public DiscDrive {
public:
    InputDrive(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    char Letter() const override { return 'Q'; }
    const char* DisplayName() const override { return "FUZZ"; }
    int TrackCount() override { return 1; }
    int TrackStart(int t) override { return t == 1 ? 0 : -1; }
    int TrackLength(int t) override { return t == 1 ? Blocks() : -1; }
    int TrackSession(int) override { return 1; }
    int TrackBlockMode(int t) override { return t == 1 ? BLOCK_MODE1 : 0; }
    bool SetBlockMode(int mode, int size) override { return mode == BLOCK_MODE1 && size == ISO_BLOCK; }
    int BlockMode() const override { return BLOCK_MODE1; }
    int BlockSize() const override { return ISO_BLOCK; }
    bool Read(int address, int count, void* buffer) override
    {
        // The sum is taken in 64 bits because an address and count from a damaged disc can pass
        // the range of int. A request that leaves the disc at either end is refused whole, with
        // the buffer untouched.
        if (address < 0 || count <= 0 || address + static_cast<std::int64_t>(count) > Blocks())
            return false;
        auto* out = static_cast<std::uint8_t*>(buffer);
        for (int i = 0; i < count; ++i)
            Block(address + i, out + static_cast<std::size_t>(i) * ISO_BLOCK);
        return true;
    }
    bool ReadToc(int format, int, void* buffer, int size) override
    {
        if (format != 1 || size < 12)
            return false;
        // Format 1 is the session information of a TOC: the leading 10 counts the bytes after the
        // length field (12 - 2), then come first and last session 1 and the data track 1 starting
        // at block 0.
        const std::uint8_t reply[12] = {0, 10, 1, 1, 0, 0x14, 1, 0, 0, 0, 0, 0};
        std::memcpy(buffer, reply, sizeof reply);
        return true;
    }
    bool ReadSubChannel(int, int, void*, int) override { return false; }
    int GetTrackAt(int) override { return 1; }
    int GetTrackStartFromSubcode(int) override { return 0; }
    int GetTrackLengthFromSubcode(int) override { return Blocks(); }
    bool IsReadableAfterTrack(int) override { return false; }
    bool HasAudioAfterTrack(int) override { return false; }
    bool IsMixedSessionToc() override { return false; }

    // The block as the disc holds it: zeros before the input and past its end.
    void Block(int address, std::uint8_t* out) const
    {
        std::memset(out, 0, ISO_BLOCK);
        if (address < kFirstBlock)
            return;
        const std::size_t from = static_cast<std::size_t>(address - kFirstBlock) * ISO_BLOCK;
        // The last block may be partly filled. With 2048-byte blocks and 3000 bytes of input,
        // block 17 gets the remaining 952 bytes and keeps its zeros after them.
        if (from < size_)
            std::memcpy(out, data_ + from, std::min<std::size_t>(ISO_BLOCK, size_ - from));
    }

private:
    // Rounds up, so 3000 bytes give 16 + 2 = 18 blocks; an empty input leaves the 16 blocks of the
    // system area.
    int Blocks() const { return kFirstBlock + static_cast<int>((size_ + ISO_BLOCK - 1) / ISO_BLOCK); }

    const std::uint8_t* data_;
    std::size_t size_;
};

void ReadPathTable(InputDrive& drive, const std::uint8_t* descriptor)
{
    // The size and place of the little-endian path table come from the input, so both are bounded:
    // the size to 64 blocks, which limits the allocation, and the place before it is cast to int.
    const std::uint32_t bytes = std::min<std::uint32_t>(platform::GetLe32(descriptor + 132), 64 * ISO_BLOCK);
    const std::uint32_t at = platform::GetLe32(descriptor + 140);
    if (bytes == 0 || at > 0x100000)
        return;
    // Read fills whole blocks, so the buffer is rounded up, while Attach is told just the byte
    // count the descriptor gave.
    const int blocks = static_cast<int>((bytes + ISO_BLOCK - 1) / ISO_BLOCK);
    std::vector<std::uint8_t> table(static_cast<std::size_t>(blocks) * ISO_BLOCK);
    if (!drive.Read(static_cast<int>(at), blocks, table.data()))
        return;
    CDPATHS paths(FS_DETECT);
    if (paths.Attach(table.data(), static_cast<int>(bytes)))
        while (paths.Next() != nullptr) {
        }
}

// Lists the folder of a record and the folders in it; the path of the first file met.
void ReadTree(InputDrive& drive, const std::uint8_t* root, std::uint8_t kind, std::string& firstFile)
{
    CDDIRS dirs(kind);
    if (!dirs.ReadDirectory(&drive, root))
        return;
    char name[260];
    for (const std::uint8_t* r = dirs.Next(0, name); r != nullptr; r = dirs.Next(-1, name)) {
        if (IsoRecordIsSelfOrParent(r))
            continue;
        std::uint8_t copy[ISO_RECORD_COPY];
        CopyDirRecord(copy, r);
        if (IsoRecordIsFolder(copy)) {
            // The subfolder is read under the scheme held by the parent, which need not be the
            // kind asked for when that was FS_DETECT. A failed read is not checked, so Next is
            // also tried on a folder that could not be read.
            CDDIRS sub(dirs.NameKind);
            sub.ReadDirectory(&drive, copy);
            for (const std::uint8_t* s = sub.Next(0); s != nullptr; s = sub.Next()) {
            }
        } else if (firstFile.empty()) {
            // Only files in a root get here. The string is shared by all schemes and descriptors,
            // so the first file met wins.
            firstFile = std::string("\\") + name;
        }
    }
    dirs.Find("A");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InputDrive drive(data, size);
    std::string firstFile;
    std::uint8_t descriptor[ISO_BLOCK];
    for (int block = kFirstBlock; block < kFirstBlock + 4; ++block) {
        drive.Block(block, descriptor);
        // A volume descriptor has its type in byte 0 and "CD001" after it; 1 is the primary and 2
        // a supplementary one. Other blocks are skipped without ending the search.
        if (std::memcmp(descriptor + 1, "CD001", 5) != 0 || (descriptor[0] != 1 && descriptor[0] != 2))
            continue;
        for (std::uint8_t kind : {FS_DETECT, FS_ISO9660, FS_JOLIET, FS_ROMEO})
            ReadTree(drive, descriptor + 156, kind, firstFile);
        ReadPathTable(drive, descriptor);
        bool damaged = false;
        DirectoryTreeSize(&drive, descriptor + 156, &damaged);
    }
    if (!firstFile.empty()) {
        CDFILE file;
        if (file.Open(&drive, firstFile.c_str())) {
            std::vector<std::uint8_t> buffer(3000);
            int total = 0;
            // A damaged record can claim a huge file, so reading stops once 1 MiB is reached: at
            // most 350 full reads of 3000 bytes. That buffer is no multiple of a block, so reads
            // also start inside blocks.
            while (total < 1 << 20) {
                const int n = file.Read(buffer.data(), static_cast<int>(buffer.size()));
                if (n <= 0)
                    break;
                total += n;
            }
        }
    }
    return 0;
}
