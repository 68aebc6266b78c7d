// The plan of an image: directory sizes, path tables and the block of every structure.
#include "disc/formatter/Cdfsfmt.h"

#include "disc/formatter/Cdfsfmt_internal.h"
#include "platform/codepage.h"

#include <cstring>

namespace {

// A record that would cross a block boundary starts the next block.
void Pack(std::uint32_t& position, int length)
{
    // At position 2000 a record of 60 bytes would end at 2060, so it moves to 2048; at 1988 it
    // ends exactly at 2048 and stays. The caller adds the length itself.
    if (position % 2048 + std::uint32_t(length) > 2048) position = (position + 2047) / 2048 * 2048;
}

} // namespace

std::string TThreadCdfsFormatter::DiscRecordName(int kind, const std::string& name, bool folder)
{
    if (kind == FS_JOLIET) return cdfs::ToUcs2Be(name, cdfs::MAX_UCS2_NAME_CHARS);
    // A record holds at most 222 name bytes; longer names would wrap its length byte.
    std::string bytes = name.substr(0, platform::MbcsCutLength(name, strictIso_ && !folder ? 219 : 222));
    // "README.TXT" becomes "README.TXT;1" and "README" becomes "README.;1".
    if (strictIso_ && !folder) bytes += bytes.find('.') != std::string::npos ? ";1" : ".;1";
    return bytes;
}

// A record has 33 fixed bytes and the name, rounded up to an even length: "README.TXT;1" gives 33
// + 12 = 45, so 46. Directory sizes are planned from this, so the records written later must have
// the same lengths.
int TThreadCdfsFormatter::RecordLength(int kind, const std::string& name, bool folder)
{
    const int length = 33 + int(DiscRecordName(kind, name, folder).size());
    return (length + 1) & ~1;
}

bool TThreadCdfsFormatter::CalcRootDirSize(int kind)
{
    auto& list = Entries(kind);
    Entry& root = *list[0];
    // Room for the "." and ".." records, 34 bytes each: 33 fixed bytes and a one-byte name.
    std::uint32_t position = 68;
    if (root.IsEarlier()) {
        // The records of an earlier root stay, and new ones are counted behind them. A result of 0
        // means that not one valid record was found.
        position = DirectoryDataSize(root.Records);
        if (position == 0) {
            SetStatus(CDFS_BAD_DIRECTORY);
            return false;
        }
    }
    Found found;
    for (std::size_t i = 1; i < list.size(); ++i) {
        Entry& e = *list[i];
        // Deeper folders are counted in the directory of their own parent, and an item flagged
        // DITEM_REPLACE adds no new record here.
        if (!(e.Flags & ITEM_ROOT_FOLDER) || (e.Flags & DITEM_REPLACE) || !e.Item) continue;
        if (!FindOne(e.SourcePath, found, true) || !found.IsFolder()) continue;
        const int length = RecordLength(kind, RootItemDirName(kind, e.Item), true);
        Log("    Append \"%s\", %d + %d\n", RootItemDirName(kind, e.Item).c_str(), int(position), length);
        // The gaps left at block ends depend on the order of the records, so the size holds for
        // folders first and files after them.
        Pack(position, length);
        position += std::uint32_t(length);
    }
    for (auto& f : files_) {
        DITEM* item = ItemOfEntry(*f);
        if (!item || (item->Flags & DITEM_REPLACE)) continue;
        if (!FindOne(f->SourcePath, found, false)) continue;
        const int length = RecordLength(kind, ItemName(kind, item), false);
        Pack(position, length);
        position += std::uint32_t(length);
    }
    // The limit is exactly 100 blocks, so a position that passes cannot be rounded up beyond it.
    if (position > cdfs::ROOT_BUFFER) {
        ReportF("Error: the root directory needs %u bytes.", unsigned(position));
        SetStatus(CDFS_TABLE_TOO_LARGE);
        return false;
    }
    root.Size = (position + 2047) / 2048 * 2048;
    Log("New root directory size = %d(%d)\n", int(root.Size), int(position));
    return true;
}

bool TThreadCdfsFormatter::CalcDirSize(int kind)
{
    if (!CalcRootDirSize(kind)) return false;
    auto& list = Entries(kind);
    std::vector<Found> listing;
    for (std::size_t i = 1; i < list.size(); ++i) {
        Percent = int(i * 100 / list.size());
        Report(LangTextF(322, int(i)));
        Entry& e = *list[i];
        // An earlier directory has no source folder to list, so its size comes from the records
        // kept in memory.
        if (e.IsEarlier()) {
            const std::uint32_t used = DirectoryDataSize(e.Records);
            if (used == 0) {
                SetStatus(CDFS_BAD_DIRECTORY);
                return false;
            }
            e.Size = (used + 2047) / 2048 * 2048;
            continue;
        }
        std::uint32_t position = 68;
        List(e.SourcePath, listing);
        for (const Found& f : listing) {
            // Folders whose name begins with "." are never in the tree; such files are.
            if (IsExcluded(e.SourcePath, f) || (f.IsFolder() && f.Name[0] == '.')) continue;
            const int length = RecordLength(kind, ChildName(kind, e.SourcePath, f), f.IsFolder());
            Pack(position, length);
            position += std::uint32_t(length);
        }
        e.Size = (position + 2047) / 2048 * 2048;
        if (Terminated()) return false;
    }
    return !Terminated();
}

// Directories are numbered by their place in the list, so the list must not be reordered
// afterwards. The extent in each record stays zero until CalcPathTableLocation fills it in.
bool TThreadCdfsFormatter::MakePathTable(int kind)
{
    auto& list = Entries(kind);
    std::vector<std::uint8_t> table;
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::string name = i == 0 ? std::string(1, '\0') : DirectoryName(kind, *list[i]);
        if (i != 0) name = kind == FS_JOLIET ? cdfs::ToUcs2Be(name, cdfs::MAX_UCS2_NAME_CHARS) : name.substr(0, 222);
        // DirectoryName returns nothing but a string, so a failure inside it can be seen only
        // through Status.
        if (Status > 3) return false;
        const std::size_t at = table.size();
        if (at + 8 + name.size() + 1 > cdfs::PATH_TABLE_BUFFER) {
            ReportF("Error: the path table is larger than %u bytes.", unsigned(cdfs::PATH_TABLE_BUFFER));
            SetStatus(CDFS_TABLE_TOO_LARGE);
            return false;
        }
        list[i]->PathRecordOffset = int(at);
        // A name of 5 bytes takes 8 + 5 + 1 = 14, and one of 6 also takes 14. The new bytes are
        // zero, which covers the pad byte and the fields not set here.
        table.resize(at + 8 + name.size() + (name.size() & 1));
        table[at] = std::uint8_t(name.size());
        // Parent is an index from 0, while the table counts from 1; the root, with parent 0, thus
        // names itself as number 1.
        platform::PutLe16(&table[at + 6], std::uint32_t(list[i]->Parent + 1));
        std::memcpy(&table[at + 8], name.data(), name.size());
    }
    // The size is taken before padding: a table of 3000 bytes is kept as 3000 while its vector
    // grows to 4096 for writing in whole blocks.
    const std::uint32_t size = std::uint32_t(table.size());
    table.resize((size + 2047) / 2048 * 2048);
    if (kind == FS_JOLIET) {
        jolietPathTable_ = std::move(table);
        jolietPathTableSize_ = size;
    } else {
        pathTable_ = std::move(table);
        pathTableSize_ = size;
    }
    return !Terminated();
}

bool TThreadCdfsFormatter::CalcPathTableLocation()
{
    Report(LangText(323));
    // 16 blocks of system area, 4 of descriptors and two copies of the path table. Starting at 0
    // with one-block tables, data begins at 22, or at 24 with Joliet.
    std::uint32_t next = std::uint32_t(imageStart_) + 16 + 4 + 2 * PathTableBlocks(pathTableSize_);
    if (jolietKind_) next += 2 * PathTableBlocks(jolietPathTableSize_);
    // One block for the boot catalogue, then the image: 1474560 bytes are 720 blocks, so 721 are
    // added.
    if (BootImage) next += 1 + cdfs::Blocks(bootImageSize_);
    Log("Begin data Block = %d\n", int(next));
    plannedFiles_.assign(dirs_.size(), {});
    std::vector<Found> listing;
    for (std::size_t i = 0; i < dirs_.size(); ++i) {
        auto place = [&](Entry& e, std::vector<std::uint8_t>& table) {
            Log("Directory-%d: Pnum=%d Sec=%d Size=%d %s\n", int(i), e.Parent + 1, int(next), int(e.Size),
                e.SourcePath.c_str());
            e.Extent = next;
            // The extent field lies 2 bytes into the path table record, at the offset
            // MakePathTable noted, so that method must have run for this tree.
            platform::PutLe32(&table[std::size_t(e.PathRecordOffset) + 2], next);
            next += e.Size / 2048;
        };
        place(*dirs_[i], pathTable_);
        // Both lists are walked with one index and so must describe the same directories in the
        // same order. File data is placed once, for both trees.
        if (jolietKind_) place(*jolietDirs_[i], jolietPathTable_);
        if (i == 0) {
            for (auto& f : files_) {
                // Files of the earlier session are on the disc already; they keep their extent and
                // take no new blocks.
                if (f->SourcePath[0] == '@') continue;
                f->Extent = next;
                Log("    File%d=%s  Size=%ld  Block=%ld\n", int(&f - &files_[0]), f->SourcePath.c_str(), long(f->Size),
                    long(next));
                // A file of 2049 bytes takes 2 blocks. An empty one takes none, so whatever
                // follows it gets the same block number.
                next += cdfs::Blocks(f->Size);
            }
        } else if (!dirs_[i]->IsEarlier()) {
            List(dirs_[i]->SourcePath, listing);
            for (const Found& f : listing) {
                if (f.IsFolder() || IsExcluded(dirs_[i]->SourcePath, f)) continue;
                // Sizes are kept in 32 bits: 4294967295 still fits, one more does not. This check
                // is also what lets the cast below keep the full value.
                if (f.Size >= 0x100000000ull) {
                    ReportFile("Error: File \"%s\" is 4 GB or larger.", dirs_[i]->SourcePath + "\\" + f.Name);
                    SetStatus(CDFS_FILE_TOO_LARGE);
                    return false;
                }
                plannedFiles_[i].emplace_back(f.Name, std::uint32_t(f.Size));
                next += cdfs::Blocks(f.Size);
            }
        }
    }
    // This is the first block after the data, counted from the start of the disc and not from
    // imageStart_.
    TotalBlocks = std::int32_t(next);
    Log("End CalcPathTableLocation();\n");
    return !Terminated();
}

std::uint32_t TThreadCdfsFormatter::DirectoryDataSize(const std::vector<std::uint8_t>& records)
{
    const std::vector<std::uint32_t> offsets = cdfs::RecordOffsets(records);
    // The end of the last record is used and not the sum of lengths, so gaps at block ends count:
    // a last record of 40 bytes at 2048 gives 2088.
    return offsets.empty() ? 0 : offsets.back() + records[offsets.back()];
}

namespace cdfs {

std::vector<std::uint32_t> RecordOffsets(const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint32_t> offsets;
    std::uint32_t position = 0;
    const std::uint32_t size = std::uint32_t(data.size());
    while (position < size) {
        const std::uint8_t length = data[position];
        if (length == 0) {
            // Records never cross a block: a zero byte inside one skips to the next.
            if (position % 2048 == 0) break;
            const std::uint32_t next = (position / 2048 + 1) * 2048;
            // The walk goes on only into a whole further block; a shorter rest is not read.
            if (next + 2048 > size) break;
            position = next;
            continue;
        }
        // The shortest record is 34 bytes. Byte 32, the length of the name, may be read only after
        // the first two tests have shown that it lies inside the data.
        if (length < 34 || position + length > size || 33u + data[position + 32] > length) break;
        offsets.push_back(position);
        position += length;
    }
    return offsets;
}

} // namespace cdfs
