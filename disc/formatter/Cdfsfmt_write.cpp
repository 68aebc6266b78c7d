// Writing the planned image front to back: descriptors, path tables, boot catalogue,
// directories and file data.
#include "disc/formatter/Cdfsfmt.h"

#include "disc/formatter/Cdfsfmt_internal.h"

#include <cstdio>
#include <cstring>

namespace {

// Text fields of a volume descriptor: offset and bytes.
struct TextField { int offset; int bytes; };
// Both descriptor builders fill the empty fields of this table with spaces. In the Joliet
// descriptor a 37-byte field holds 18 two-byte characters, and its last byte is left alone.
const TextField textFields[] = {
    {8, 32}, {40, 32}, {190, 128}, {318, 128}, {446, 128}, {574, 128}, {702, 37}, {739, 37}, {776, 37},
};

// Writes the 17-byte date of a volume descriptor: 16 digits and a zone byte. The years in date6
// count from 1900, so 101, 3, 9, 14, 5, 0 with a yearOffset of 10 gives 2011030914050000. The text
// is built in a separate buffer because snprintf adds a NUL, which does not belong in the field.
void DescriptorDate(std::uint8_t* p, const std::uint8_t* date6, int yearOffset, std::uint8_t zone)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d00", 1900 + date6[0] + yearOffset, date6[1], date6[2],
                  date6[3], date6[4], date6[5]);
    std::memcpy(p, text, 16);
    p[16] = zone;
}

} // namespace

// Builds one directory record in the caller's buffer and returns its length, which is even: a
// 7-byte name gives 40 and an 8-byte name 42. The length has to fit in one byte, so the encoded
// name may take 221 bytes at most.
int TThreadCdfsFormatter::BuildRecord(int kind, std::uint8_t* record, const std::string& name, bool folder,
                                      bool hidden, const std::uint8_t* date, std::uint32_t extent, std::uint32_t size)
{
    const std::string bytes = DiscRecordName(kind, name, folder);
    const int length = (33 + int(bytes.size()) + 1) & ~1;
    std::memset(record, 0, std::size_t(length));
    record[0] = std::uint8_t(length);
    platform::PutBoth32(record + 2, extent);
    platform::PutBoth32(record + 10, size);
    std::memcpy(record + 18, date, 6);
    // The zone on the disc has the opposite sign to TimeZone.
    record[24] = std::uint8_t(-std::int8_t(TimeZone));
    record[25] = std::uint8_t((hidden ? 0x01 : 0) | (folder ? 0x02 : 0));
    platform::PutBoth16(record + 28, 1);
    record[32] = std::uint8_t(bytes.size());
    std::memcpy(record + 33, bytes.data(), bytes.size());
    return length;
}

int TThreadCdfsFormatter::BuildDot(std::uint8_t* record, int which, std::uint32_t extent, std::uint32_t size)
{
    std::memset(record, 0, 34);
    record[0] = 34;
    platform::PutBoth32(record + 2, extent);
    platform::PutBoth32(record + 10, size);
    ResetDate(record + 18);
    record[25] = 0x02;
    platform::PutBoth16(record + 28, 1);
    record[32] = 1;
    record[33] = std::uint8_t(which);
    return 34;
}

// A record may not cross a block border. With 2030 bytes used, a 44-byte record moves to 2048 and
// leaves used at 2092; the skipped bytes stay zero, since callers pass zeroed buffers. On false,
// used may already have moved to the next block.
bool TThreadCdfsFormatter::PlaceRecord(std::vector<std::uint8_t>& dir, std::uint32_t& used, const std::uint8_t* record,
                                       int length)
{
    if (used % 2048 + std::uint32_t(length) > 2048) used = (used + 2047) / 2048 * 2048;
    if (used + std::uint32_t(length) > dir.size()) return false;
    std::memcpy(&dir[used], record, std::size_t(length));
    used += std::uint32_t(length);
    return true;
}

// Completes the root record inside a descriptor, which may come from a template or an earlier
// session; a date whose month is set is kept. The block and size are those of the primary tree, so
// BuildJolietDescriptor has to overwrite them afterwards.
void TThreadCdfsFormatter::FillRootRecord(std::uint8_t* r)
{
    r[0] = 34;
    platform::PutBoth32(r + 2, dirs_[0]->Extent);
    platform::PutBoth32(r + 10, dirs_[0]->Size);
    if (r[19] == 0) ResetDate(r + 18);
    r[25] = 0x02;
    r[26] = r[27] = 0;
    if (platform::GetLe16(r + 28) == 0) platform::PutBoth16(r + 28, 1);
    r[32] = 1;
}

// Structural fields are overwritten, while dates already present in the template or the earlier
// descriptor survive. The type byte is left at 1, so the Joliet builder has to change it after
// this call. TotalBlocks must already be planned, as the descriptors go out before the data.
void TThreadCdfsFormatter::FillDescriptor(std::uint8_t* d)
{
    d[0] = 1;
    std::memcpy(d + 1, "CD001", 5);
    d[6] = 1;
    platform::PutBoth16(d + 120, 1);
    platform::PutBoth16(d + 124, 1);
    platform::PutBoth16(d + 128, 2048);
    const std::uint8_t zone = std::uint8_t(-std::int8_t(TimeZone));
    // These bytes are the date within the root record at 156: 174 is 156 + 18, and 175 holds its
    // month.
    if (d[175] == 0) {
        std::memcpy(d + 174, resetDate_, 6);
        d[180] = zone;
    }
    platform::PutBoth32(d + 80, std::uint32_t(TotalBlocks.load()));
    for (int at : {813, 830, 864})
        if (d[at] == 0) DescriptorDate(d + at, resetDate_, 0, zone);
    if (d[847] == 0) DescriptorDate(d + 847, resetDate_, 10, zone);
    d[881] = 1;
    // CdfsFileSystemOfDescriptors needs this mark to recognise Romeo when the image is continued
    // later.
    if (FileSystem == FS_ROMEO) std::memcpy(d + 883, "RR", 3);
    if (XaMode) std::memcpy(d + 1024, "CD-XA001", 9);
}

// Size and blocks of a tree's path tables: type L at the block, type M after it.
void TThreadCdfsFormatter::PutPathTableFields(std::uint8_t* d, std::uint32_t size, std::uint32_t block)
{
    // The size is stored in both byte orders, but the block of a table only in the order of that
    // table. The zeros at 144 and 152 say that there are no optional second copies.
    platform::PutLe32(d + 132, size);
    platform::PutBe32(d + 136, size);
    platform::PutLe32(d + 140, block);
    platform::PutLe32(d + 144, 0);
    platform::PutBe32(d + 148, block + PathTableBlocks(size));
    platform::PutBe32(d + 152, 0);
}

bool TThreadCdfsFormatter::BuildPrimaryDescriptor(std::uint8_t* d)
{
    Report("Build PVD for ISO 9660");
    // Without a template, primary_ supplies the block; after GetSessionInfo has read an earlier
    // session, its volume name and other text pass on to the new one this way.
    std::memcpy(d, PrimaryTemplate ? PrimaryTemplate : primary_, 2048);
    FillDescriptor(d);
    d[0] = 1;
    // Escape sequences belong to a supplementary descriptor alone: a primary one that
    // carries the Joliet escape is read as the Joliet tree by other systems. An earlier
    // session of that old form brings one along here, so the field is cleared.
    std::memset(d + 88, 0, 32);
    for (const auto& f : textFields)
        if (d[f.offset] == 0) std::memset(d + f.offset, ' ', std::size_t(f.bytes));
    // The descriptors fill blocks 16 to 19 of the image, so the first path table lies at 20.
    PutPathTableFields(d, pathTableSize_, std::uint32_t(imageStart_) + 20);
    // The mark by which this system's drives recognise its long-name images.
    if (FileSystem == FS_JOLIET || FileSystem == FS_ROMEO) std::memcpy(d + 1383, "QZK322.1 (137)", 15);
    FillRootRecord(d + 156);
    return true;
}

bool TThreadCdfsFormatter::BuildJolietDescriptor(std::uint8_t* d)
{
    Report("Build PVD for Joliet");
    std::memcpy(d, JolietTemplate ? JolietTemplate : joliet_, 2048);
    FillDescriptor(d);
    d[0] = 2;
    std::memcpy(d + 88, "%/@", 3);
    // A field is empty when its first character is NUL; a first byte of 0 alone is the
    // high byte of every character below U+0100.
    for (const auto& f : textFields)
        if (d[f.offset] == 0 && d[f.offset + 1] == 0)
            for (int k = 0; k + 1 < f.bytes; k += 2) {
                d[f.offset + k] = 0;
                d[f.offset + k + 1] = ' ';
            }
    // The Joliet tables follow the two primary ones. With imageStart_ 0 and one block per table,
    // this gives 20 + 2 = 22.
    PutPathTableFields(d, jolietPathTableSize_, std::uint32_t(imageStart_) + 20 + 2 * PathTableBlocks(pathTableSize_));
    // This puts in the primary root, so the two lines after it must stay behind it; otherwise the
    // Joliet descriptor would open the primary tree.
    FillRootRecord(d + 156);
    platform::PutBoth32(d + 156 + 2, jolietDirs_[0]->Extent);
    platform::PutBoth32(d + 156 + 10, jolietDirs_[0]->Size);
    return true;
}

// Names the block of the boot catalogue before the catalogue is written, by adding up the path
// tables in front of it. WriteBootImage puts the catalogue at currentBlock_, so the order of
// writing has to agree with this sum. With imageStart_ 0 and four one-block tables it is block 24.
bool TThreadCdfsFormatter::WriteBootRecord()
{
    std::uint8_t block[2048] = {};
    block[0] = 0;
    std::memcpy(block + 1, "CD001", 5);
    block[6] = 1;
    std::memcpy(block + 7, "EL TORITO SPECIFICATION", 23);
    std::uint32_t catalogue = std::uint32_t(imageStart_) + 20 + 2 * PathTableBlocks(pathTableSize_);
    if (jolietKind_) catalogue += 2 * PathTableBlocks(jolietPathTableSize_);
    platform::PutLe32(block + 71, catalogue);
    return Write(block, sizeof block);
}

// Fills four blocks whatever the image holds: a slot without a boot record or Joliet descriptor
// gets the primary one again. That keeps the path tables at block 20 of the image, the place
// written into the descriptors.
bool TThreadCdfsFormatter::WriteVolumeDescriptors()
{
    ReportF("Write volume discripter into sector %d", int(currentBlock_));
    std::uint8_t pvd[2048], second[2048];
    bool ok = Announce(4 * 2048) && BuildPrimaryDescriptor(pvd) && Write(pvd, 2048);
    if (ok) ok = BootImage ? WriteBootRecord() : Write(pvd, 2048);
    if (ok) ok = jolietKind_ ? BuildJolietDescriptor(second) && Write(second, 2048) : Write(pvd, 2048);
    if (ok) {
        std::uint8_t terminator[2048] = {};
        terminator[0] = 255;
        std::memcpy(terminator + 1, "CD001", 5);
        terminator[6] = 1;
        ok = Write(terminator, 2048);
    }
    if (!ok) return DiskFull(), false;
    currentBlock_ += 4;
    return true;
}

// Takes the little-endian type L table and derives type M by swapping the block and parent
// numbers. The table must be padded to whole blocks, because that many bytes are copied and
// written.
bool TThreadCdfsFormatter::WritePathTables(std::vector<std::uint8_t>& table, std::uint32_t size)
{
    if (size == 0) {
        if (OnTheFly && !WriteStreamData(0)) return DiskFull(), false;
        return true;
    }
    ReportF("Write path table into sector %ld", long(currentBlock_));
    const std::uint32_t bytes = std::uint32_t(PathTableBlocks(size)) * 2048;
    std::vector<std::uint8_t> typeM(table.begin(), table.begin() + bytes);
    for (std::uint32_t p = 0; p < size;) {
        const std::uint32_t length = typeM[p];
        const std::uint32_t extent = platform::GetLe32(&typeM[p + 2]);
        const std::uint32_t parent = platform::GetLe16(&typeM[p + 6]);
        platform::PutBe32(&typeM[p + 2], extent);
        platform::PutBe16(&typeM[p + 6], parent);
        // An entry is 8 bytes plus the name, padded to even: a one-byte name gives 10 and a 5-byte
        // name 14.
        p += 8 + length + (length & 1);
    }
    if (!Announce(2ull * bytes) || !Write(table.data(), bytes) || !Write(typeM.data(), bytes)) return DiskFull(), false;
    currentBlock_ += 2 * PathTableBlocks(size);
    return true;
}

// Writes the boot catalogue in one block and the image right behind it. The size is checked
// against the planned one before image data goes out, because another length would shift the later
// blocks away from the numbers already written.
bool TThreadCdfsFormatter::WriteBootImage()
{
    std::uint8_t catalogue[2048] = {};
    catalogue[0] = 1;      // validation entry, x86
    catalogue[30] = 0x55;
    catalogue[31] = 0xAA;
    // The 16 words of the validation entry must add up to 0 modulo 65536. Here 0x0001 + 0xAA55 =
    // 0xAA56, so the checksum is 0x55AA.
    std::uint32_t sum = 0;
    for (int i = 0; i < 32; i += 2) sum += platform::GetLe16(catalogue + i);
    platform::PutLe16(catalogue + 28, (0x10000u - (sum & 0xFFFF)) & 0xFFFF);
    catalogue[32] = 0x88;  // bootable, 1.44 MB floppy emulation
    catalogue[33] = 2;
    platform::PutLe16(catalogue + 34, 0x07C0);
    platform::PutLe16(catalogue + 38, 1);
    platform::PutLe32(catalogue + 40, std::uint32_t(currentBlock_) + 1);
    if (!Announce(2048) || !Write(catalogue, 2048)) return DiskFull(), false;
    ++currentBlock_;
    bootImageBlock_ = currentBlock_;
    const std::uint64_t size = FileSize(BootImage);
    if (size != bootImageSize_) {
        ReportFile("Error: File \"%s\" changed while the image was made.", BootImage);
        SetStatus(CDFS_FILE_CHANGED);
        return false;
    }
    if (OnTheFly) {
        if (!WriteStreamFile(BootImage, size)) return DiskFull(), false;
    } else if (!CopyFile(BootImage, bootImageSize_)) {
        return false;
    }
    currentBlock_ += std::int32_t(cdfs::Blocks(size));
    return true;
}

// Writes each directory followed by its files, the order on which the planned blocks rest; in a
// Joliet image the primary folder comes first, then its Joliet twin, then the files shared by
// both. Folders are listed again and compared with plannedFiles_, as a file added, renamed or
// resized since the planning would no longer match the records.
bool TThreadCdfsFormatter::WriteData()
{
    std::vector<Found> listing;
    filesDone_ = 0;
    for (std::size_t i = 0; i < dirs_.size(); ++i) {
        Log("Directory: %s (%ld)\n", dirs_[i]->SourcePath.c_str(), long(i));
        if (jolietKind_) {
            if (!WriteDir(FS_DOS, int(i)) || !WriteDir(FS_JOLIET, int(i))) return false;
        } else if (!WriteDir(FileSystem, int(i))) {
            return false;
        }
        if (i == 0) {
            for (auto& f : files_) {
                if (f->SourcePath[0] == '@') continue;
                Log("File %u/%ld: %s (%ld)\n", unsigned(filesDone_ + 1), long(fileCount_), f->SourcePath.c_str(),
                    long(f->Size));
                Report(f->SourcePath.c_str());
                if (!WriteFile(f->SourcePath, f->Size)) return false;
                ++filesDone_;
                if (Terminated()) return false;
            }
            continue;
        }
        if (dirs_[i]->IsEarlier()) continue;
        const std::string& folder = dirs_[i]->SourcePath;
        List(folder, listing);
        std::size_t k = 0;
        for (const Found& f : listing) {
            if (f.IsFolder() || IsExcluded(folder, f)) continue;
            const auto& planned = plannedFiles_[i];
            if (k >= planned.size() || planned[k].first != f.Name || planned[k].second != f.Size) {
                ReportFile("Error: File \"%s\" changed while the image was made.", folder + "\\" + f.Name);
                SetStatus(CDFS_FILE_CHANGED);
                return false;
            }
            if (fileCount_ > 0) Percent = int(std::int64_t(filesDone_) * 100 / fileCount_);
            Log("File %u/%ld: %s\\%s (%ld)\n", unsigned(filesDone_ + 1), long(fileCount_), folder.c_str(),
                f.Name.c_str(), long(f.Size));
            ReportFile("%s", folder + "\\" + f.Name);
            if (!WriteFile(folder + "\\" + f.Name, planned[k].second)) return false;
            ++k;
            ++filesDone_;
            if (Terminated()) return false;
        }
        // The loop notices a missing file when the next name fails to match; files missing at the
        // end of the listing show up only in this count.
        if (k != plannedFiles_[i].size()) {
            ReportFile("Error: Files of \"%s\" vanished while the image was made.", folder);
            SetStatus(CDFS_FILE_CHANGED);
            return false;
        }
    }
    Log("%u Files %ld Blocks write\n", unsigned(filesDone_), long(currentBlock_ - imageStart_));
    const std::uint8_t zero[2048] = {};
    for (int k = 0; k < cdfs::TRAILING_BLOCKS; ++k)
        if (!Announce(2048) || !Write(zero, 2048)) return DiskFull(), false;
    // TotalBlocks counts from the start of the disc, so imageStart_ is taken off first. With 250
    // blocks used and MinimumBlocks 300, 50 * 2048 = 102400 zero bytes follow.
    const std::int32_t used = TotalBlocks - imageStart_;
    if (used < MinimumBlocks) {
        const std::uint64_t bytes = std::uint64_t(MinimumBlocks - used) * 2048;
        if (!Announce(bytes) || !WriteZeros(bytes)) return DiskFull(), false;
    }
    return true;
}

// The directory has to begin at its planned block, since other records already name that block. A
// new folder is built from a fresh listing, and its files get consecutive blocks in the order in
// which WriteData writes them afterwards.
bool TThreadCdfsFormatter::WriteDir(int kind, int index)
{
    auto& list = Entries(kind);
    Entry& e = *list[std::size_t(index)];
    Log("Writing directory %s into %d Block\n", e.SourcePath.c_str(), int(currentBlock_));
    if (e.Extent != std::uint32_t(currentBlock_)) {
        ReportF("AsyncSector: Target=%d, Current=%d", int(e.Extent), int(currentBlock_));
        SetStatus(CDFS_ASYNC_SECTOR);
        return false;
    }
    if (index == 0) return e.IsEarlier() ? WriteEarlierRoot(kind) : WriteRootDir(kind);
    if (e.IsEarlier()) return WriteEarlierDir(kind, index);

    std::vector<std::uint8_t> dir(e.Size, 0);
    std::uint32_t used = 0;
    std::uint8_t record[256];
    const Entry& parent = *list[std::size_t(e.Parent)];
    PlaceRecord(dir, used, record, BuildDot(record, 0, e.Extent, e.Size));
    PlaceRecord(dir, used, record, BuildDot(record, 1, parent.Extent, parent.Size));
    // Both trees must arrive at the same file blocks. A primary folder of 2 blocks at 100 with a
    // 1-block Joliet twin starts its files at 103, and the twin at 102 reaches 103 as well.
    std::uint32_t fileBlock = e.Extent + e.Size / 2048;
    if (kind == FS_DOS && jolietKind_) fileBlock += jolietDirs_[std::size_t(index)]->Size / 2048;

    std::vector<Found> listing;
    List(e.SourcePath, listing);
    const auto& planned = plannedFiles_[std::size_t(index)];
    std::size_t k = 0;
    for (const Found& f : listing) {
        if (IsExcluded(e.SourcePath, f)) continue;
        int length;
        if (f.IsFolder()) {
            if (f.Name[0] == '.') continue;
            Entry* child = GetDirPtr(kind, index, f.Name);
            if (!child) {
                SetStatus(CDFS_NO_DIR_ENTRY);
                return false;
            }
            length = BuildRecord(kind, record, ChildName(kind, e.SourcePath, f), true, f.IsHidden(), f.Date,
                                 child->Extent, child->Size);
        } else {
            if (k >= planned.size() || planned[k].first != f.Name || planned[k].second != f.Size) {
                ReportFile("Error: File \"%s\" changed while the image was made.", e.SourcePath + "\\" + f.Name);
                SetStatus(CDFS_FILE_CHANGED);
                return false;
            }
            ++k;
            length = BuildRecord(kind, record, ChildName(kind, e.SourcePath, f), false, f.IsHidden(), f.Date,
                                 fileBlock, std::uint32_t(f.Size));
            fileBlock += cdfs::Blocks(f.Size);
        }
        if (!PlaceRecord(dir, used, record, length)) {
            ReportF("AsyncSector: Target=%d, Current=%d", int(e.Extent), int(currentBlock_));
            SetStatus(CDFS_ASYNC_SECTOR);
            return false;
        }
    }
    return FinishDirectory(e, dir, used);
}

// Used when the root does not come from an earlier session. The root has no parent, so both dot
// records point to the root itself.
bool TThreadCdfsFormatter::WriteRootDir(int kind)
{
    auto& list = Entries(kind);
    Entry& root = *list[0];
    Log("WriteRootDir(%s);\n", FileSystemName(kind));
    Log("Writing %s root directory into %ld Block\n", FileSystemName(kind), long(currentBlock_));
    std::vector<std::uint8_t> dir(root.Size, 0);
    std::uint32_t used = 0;
    std::uint8_t record[256];
    PlaceRecord(dir, used, record, BuildDot(record, 0, root.Extent, root.Size));
    PlaceRecord(dir, used, record, BuildDot(record, 1, root.Extent, root.Size));
    return AppendRootItems(kind, dir, used) && FinishDirectory(root, dir, used);
}

// The new root folders, then the new root files, after the records already placed.
bool TThreadCdfsFormatter::AppendRootItems(int kind, std::vector<std::uint8_t>& dir, std::uint32_t& used)
{
    auto& list = Entries(kind);
    Found found;
    std::uint8_t record[256];
    bool fits = true;
    // Replacing folders are passed over, as WriteEarlierRoot has already turned the earlier record
    // into theirs; a second record would show the name twice.
    for (std::size_t i = 1; i < list.size() && fits; ++i) {
        Entry& e = *list[i];
        if (!(e.Flags & ITEM_ROOT_FOLDER) || (e.Flags & DITEM_REPLACE) || !e.Item) continue;
        if (!FindOne(e.SourcePath, found, true) || !found.IsFolder()) {
            ReportFile("Error: File \"%s\" changed while the image was made.", e.SourcePath);
            SetStatus(CDFS_FILE_CHANGED);
            return false;
        }
        const int length = BuildRecord(kind, record, RootItemDirName(kind, e.Item), true, found.IsHidden(), found.Date,
                                       e.Extent, e.Size);
        fits = PlaceRecord(dir, used, record, length);
    }
    for (auto& f : files_) {
        if (!fits) break;
        DITEM* item = ItemOfEntry(*f);
        if (!item || !item->IsFile() || (item->Flags & DITEM_REPLACE)) continue;
        if (!FindOne(f->SourcePath, found, false)) {
            FileNotFound(f->SourcePath);
            return false;
        }
        // The size is fixed in the block plan, so even a file that shrank is refused.
        if (found.Size != f->Size) {
            ReportFile("Error: File \"%s\" changed while the image was made.", f->SourcePath);
            SetStatus(CDFS_FILE_CHANGED);
            return false;
        }
        const int length = BuildRecord(kind, record, ItemName(kind, item), false, found.IsHidden(), found.Date,
                                       f->Extent, f->Size);
        fits = PlaceRecord(dir, used, record, length);
    }
    if (!fits) {
        ReportF("AsyncSector: Target=%d Current=%d", int(list[0]->Extent), int(currentBlock_));
        SetStatus(CDFS_ASYNC_SECTOR);
        return false;
    }
    return true;
}

// A directory ends where its plan said; anything else would move every later block.
bool TThreadCdfsFormatter::FinishDirectory(Entry& e, std::vector<std::uint8_t>& dir, std::uint32_t used)
{
    const std::uint32_t bytes = (used + 2047) / 2048 * 2048;
    // For example, 2100 used bytes fill 4096, which must equal e.Size exactly; a smaller directory
    // is refused like a larger one.
    if (bytes != e.Size || bytes > dir.size()) {
        ReportF("AsyncSector: Target=%d Current=%d", int(e.Extent + e.Size / 2048), int(e.Extent + bytes / 2048));
        SetStatus(CDFS_ASYNC_SECTOR);
        return false;
    }
    if (!Announce(bytes) || !Write(dir.data(), bytes)) return DiskFull(), false;
    Log("\t\t%d entrys %u bytes %u Blocks into %d\n", int(cdfs::RecordOffsets(dir).size()), unsigned(used),
        unsigned(bytes / 2048), int(currentBlock_));
    currentBlock_ += std::int32_t(bytes / 2048);
    return true;
}

// Searches below one parent, because folders in different places can share a name. The comparison
// is exact, on the last part of the source path. An empty name or a single backslash means the
// root; null means that no entry was planned for the folder.
TThreadCdfsFormatter::Entry* TThreadCdfsFormatter::GetDirPtr(int kind, int parent, const std::string& name)
{
    auto& list = Entries(kind);
    if (name.empty() || name == "\\") return list[0].get();
    for (auto& e : list)
        if (e->Parent == parent && LastComponent(e->SourcePath) == name && e.get() != list[0].get()) return e.get();
    Log("GetDirPtrError: \"%s\"\n", name.c_str());
    return nullptr;
}
