/*
 * Builds a tree of what a disc holds: the files of the last data session, or one generated ".cda"
 * file per audio track when no file system can be used. ReadCdTree creates the root as node 0,
 * tries the file system and then falls back to the tracks. All nodes sit in one vector and name
 * their children by index. File nodes carry only their first block and size, while track nodes
 * carry their bytes.
 */
#include "disc/cdfstree.h"

#include "disc/disckind.h"
#include "disc/isodir.h"
#include "platform/byteorder.h"
#include "platform/codepage.h"

#include <cstring>
#include <ctime>
#include <set>
#include <vector>

namespace {

using platform::cdfs::Node;
using platform::cdfs::Tree;

// ISO 9660 leaves the first 16 blocks of a session's volume free, so the descriptors begin at
// block 16 after its start.
constexpr int kDescriptorStart = 16;
// Bounds the search on a disc whose descriptor list has no end mark.
constexpr int kMaxDescriptors = 32;

bool IsAudioTrack(DiscDrive* drive, int track)
{
    const int mode = drive->TrackBlockMode(track);
    return mode == BLOCK_AUDIO || mode == BLOCK_AUDIO_PREEMPHASIS;
}

// A recording time of a directory record (bytes 18-24) in seconds since 1970, UTC.
std::int64_t RecordTime(const std::uint8_t* record)
{
    const std::uint8_t* t = record + 18;
    // An impossible month or day gives 0 instead of a made-up date.
    if (t[1] < 1 || t[1] > 12 || t[2] < 1 || t[2] > 31)
        return 0;
    std::tm tm{};
    // Both the record and tm_year count from 1900, so the year goes over as it is; only the month
    // is shifted to start at 0.
    tm.tm_year = t[0];
    tm.tm_mon = t[1] - 1;
    tm.tm_mday = t[2];
    tm.tm_hour = t[3];
    tm.tm_min = t[4];
    tm.tm_sec = t[5];
    // The zone is a signed number of quarter hours from GMT. A value of 36 is nine hours ahead, so
    // 32400 seconds are taken off.
    const int quarters = static_cast<std::int8_t>(t[6]);
    return static_cast<std::int64_t>(timegm(&tm)) - static_cast<std::int64_t>(quarters) * 15 * 60;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

// The volume label: the Joliet one where there is one, else the primary's.
std::string VolumeLabel(const std::uint8_t* descriptor, bool joliet)
{
    // The label field is 32 bytes long: plain characters in the primary descriptor, 16 big-endian
    // UTF-16 units in a Joliet one.
    const std::uint8_t* id = descriptor + 40;
    if (!joliet)
        return Trimmed(std::string(reinterpret_cast<const char*>(id), 32));
    std::u16string wide;
    for (int i = 0; i + 1 < 32; i += 2)
        wide.push_back(static_cast<char16_t>(platform::GetBe16(id + i)));
    return Trimmed(platform::Utf16ToAnsi(wide));
}

// Walks the directories and appends nodes to the tree. The set of visited extents covers the whole
// walk, so each walk needs its own reader.
class TreeReader {
public:
    TreeReader(DiscDrive* drive, Tree& tree, std::uint8_t nameKind) : drive_(drive), tree_(tree), kind_(nameKind) {}

    // Fills the folder at index from its directory record; false when a directory
    // could not be read at all.
    bool Folder(std::uint32_t index, const std::uint8_t* record, int depth)
    {
        // A directory extent seen before is not entered again, which ends loops where a folder
        // points back to one above it. Such a folder, or one too deep, simply stays empty and is
        // no failure.
        if (depth > ISO_MAX_DEPTH || !visited_.insert(IsoRecordExtent(record)).second)
            return true;
        CDDIRS dirs(kind_);
        if (!dirs.ReadDirectory(drive_, record))
            return false;
        std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> folders;
        bool continues = false;   // the last file has more extents to come
        for (int i = 0; i < dirs.Count(); ++i) {
            const std::uint8_t* r = dirs.Record(i);
            if (IsoRecordIsSelfOrParent(r))
                continue;
            std::string name = dirs.Name(i);
            // These names could not stand as a single part of a path, so their entries are left
            // out.
            if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
                continue;
            const bool folder = IsoRecordIsFolder(r);
            Node& parent = tree_.nodes[index];
            if (continues && !folder && !parent.children.empty()) {
                // An extent joins the file before it only if the name matches and its block
                // follows on. A part of 4096 bytes at block 1000 fills two blocks of 2048, so the
                // next must start at 1002.
                Node& last = tree_.nodes[parent.children.back()];
                // A file's next extent counts where it follows the previous one.
                if (last.name == name &&
                    IsoRecordExtent(r) == last.extentBlock + (last.size + ISO_BLOCK - 1) / ISO_BLOCK) {
                    last.size += IsoRecordSize(r);
                    continues = (r[25] & 0x80) != 0;
                    continue;
                }
            }
            // Bit 0x80 says that more extents of this file follow. Each new entry sets the state
            // afresh, and a folder ends it.
            continues = !folder && (r[25] & 0x80) != 0;
            Node node;
            node.name = name;
            node.folder = folder;
            node.hidden = (r[25] & 0x01) != 0;
            node.mtime = RecordTime(r);
            node.extentBlock = IsoRecordExtent(r);
            node.size = folder ? 0 : IsoRecordSize(r);
            const auto child = static_cast<std::uint32_t>(tree_.nodes.size());
            tree_.nodes.push_back(std::move(node));
            // The parent is looked up again by index because push_back may have moved the nodes,
            // which leaves the earlier reference invalid.
            tree_.nodes[index].children.push_back(child);
            if (folder)
                folders.emplace_back(child, std::vector<std::uint8_t>(r, r + r[0]));
        }
        for (auto& [child, copy] : folders)
            Folder(child, copy.data(), depth + 1);   // a damaged subfolder shows empty
        return true;
    }

private:
    DiscDrive* drive_;
    Tree& tree_;
    std::uint8_t kind_;
    std::set<std::uint32_t> visited_;
};

// The first block of the last session that holds data; -1 without one.
int LastDataSessionStart(DiscDrive* drive)
{
    int start = -1, session = -1;
    for (int t = 1; t <= drive->TrackCount(); ++t) {
        if (IsAudioTrack(drive, t))
            continue;
        const int s = drive->TrackSession(t);
        // Only a higher session replaces the result, so the first data track of that session wins,
        // not a later one in it.
        if (s > session) {
            session = s;
            start = drive->TrackStart(t);
        }
    }
    return start;
}

// Fills the tree below an existing root node. On failure it gives the reason in why, and it sets
// unreadable only when a descriptor block could not be read.
bool ReadFileSystem(DiscDrive* drive, Tree& tree, std::string& why, bool& unreadable)
{
    const int start = LastDataSessionStart(drive);
    if (start < 0) {
        why = "the disc has no data track";
        return false;
    }
    if (!drive->SetBlockMode(BLOCK_MODE1, ISO_BLOCK)) {
        why = "the drive does not read 2048-byte blocks";
        return false;
    }
    std::vector<std::uint8_t> primary, joliet, block(ISO_BLOCK);
    for (int i = 0; i < kMaxDescriptors; ++i) {
        if (!drive->Read(start + kDescriptorStart + i, 1, block.data())) {
            why = "the volume descriptors cannot be read";
            unreadable = true;
            return false;
        }
        // Each descriptor carries "CD001" at bytes 1-5, and type 255 closes the list.
        if (std::memcmp(block.data() + 1, "CD001", 5) != 0 || block[0] == 255)
            break;
        if (block[0] == 1 && primary.empty())
            primary = block;
        else if (IsJolietDescriptor(block.data()) && joliet.empty())
            joliet = block;
    }
    if (primary.empty()) {
        why = "no ISO 9660 file system in the last session (block " + std::to_string(start + kDescriptorStart) + ")";
        return false;
    }
    // Joliet is preferred for its names, but a primary descriptor must exist as well.
    const bool useJoliet = !joliet.empty();
    const std::vector<std::uint8_t>& d = useJoliet ? joliet : primary;
    const std::uint8_t* root = d.data() + 156;
    // The root's record sits at byte 156 of the descriptor and is 34 bytes long, so a shorter one
    // cannot be right.
    if (root[0] < 34 || !IsoRecordIsFolder(root)) {
        why = "the root directory record is damaged";
        return false;
    }
    tree.label = VolumeLabel(d.data(), useJoliet);
    tree.nodes[0].mtime = RecordTime(root);
    TreeReader reader(drive, tree, useJoliet ? FS_JOLIET : FS_DETECT);
    if (!reader.Folder(0, root, 0)) {
        // Keeps the root bare for ReadTracks, which ReadCdTree tries next.
        tree.nodes.resize(1);
        tree.nodes[0].children.clear();
        why = "the root directory cannot be read";
        return false;
    }
    return true;
}

bool ReadTracks(DiscDrive* drive, Tree& tree)
{
    // The serial depends on the start and number of every track, data tracks included, so the same
    // layout gives the same value. Starts 0 and 1000 give 1, then 1 * 31 + 1000 + 2 = 1033.
    // Overflow just wraps, as the type is unsigned.
    std::uint32_t serial = 0;
    for (int t = 1; t <= drive->TrackCount(); ++t)
        serial = serial * 31 + static_cast<std::uint32_t>(drive->TrackStart(t)) + static_cast<std::uint32_t>(t);
    for (int t = 1; t <= drive->TrackCount(); ++t) {
        if (!IsAudioTrack(drive, t))
            continue;
        char name[24];   // room for any int, as the compiler counts it
        std::snprintf(name, sizeof name, "Track%02d.cda", t);
        Node node;
        node.name = name;
        node.contents = CdaFileBytes(t, drive->TrackStart(t), drive->TrackLength(t), serial);
        node.size = node.contents.size();
        // The size before push_back is the index the new node will get, so this line has to come
        // first.
        tree.nodes[0].children.push_back(static_cast<std::uint32_t>(tree.nodes.size()));
        tree.nodes.push_back(std::move(node));
    }
    if (tree.label.empty() && !tree.nodes[0].children.empty())
        tree.label = "Audio CD";
    return !tree.nodes[0].children.empty();
}

// Writes frames, seconds and minutes in that order, at 75 blocks a second: 1150 blocks become 25,
// 15, 0.
void PutMsfField(std::uint8_t* at, std::int32_t blocks)
{
    at[0] = static_cast<std::uint8_t>(blocks % 75);
    at[1] = static_cast<std::uint8_t>(blocks / 75 % 60);
    at[2] = static_cast<std::uint8_t>(blocks / 75 / 60);
    at[3] = 0;
}

} // namespace

std::string CdaFileBytes(int track, std::int32_t start, std::int32_t length, std::uint32_t serial)
{
    std::uint8_t b[44] = {};
    std::memcpy(b, "RIFF", 4);
    // RIFF sizes leave out what comes before them: 36 is the 44 bytes less the first 8, and the 24
    // below is the rest after byte 20.
    platform::PutLe32(b + 4, 36);
    std::memcpy(b + 8, "CDDA", 4);
    std::memcpy(b + 12, "fmt ", 4);
    platform::PutLe32(b + 16, 24);
    platform::PutLe16(b + 20, 1);
    platform::PutLe16(b + 22, static_cast<std::uint16_t>(track));
    platform::PutLe32(b + 24, serial);
    platform::PutLe32(b + 28, static_cast<std::uint32_t>(start));
    platform::PutLe32(b + 32, static_cast<std::uint32_t>(length));
    // The start time includes the 150 blocks that precede block 0 on a disc; the length is a plain
    // duration and gets no such offset.
    PutMsfField(b + 36, start + 150);
    PutMsfField(b + 40, length);
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

// Replaces whatever the tree held. The drive must not be null, and when unreadable is given it is
// always set, to true only if both ways failed and a descriptor read was the cause.
bool ReadCdTree(DiscDrive* drive, std::shared_ptr<platform::cdfs::BlockReader> reader, Tree& tree, std::string& why,
                bool* unreadable)
{
    bool failedRead = false;
    if (unreadable)
        *unreadable = false;
    tree = Tree();
    Node root;
    root.folder = true;
    tree.nodes.push_back(root);
    tree.reader = std::move(reader);
    if (drive->TrackCount() <= 0) {
        why = "the disc has no tracks";
        return false;
    }
    // A disc with a file system shows its files, as a mixed disc did; only a disc
    // without one shows its tracks.
    std::string fsWhy;
    if (ReadFileSystem(drive, tree, fsWhy, failedRead))
        return true;
    if (ReadTracks(drive, tree))
        return true;
    // When both ways fail, the file system's reason is the one reported, since ReadTracks gives
    // none.
    why = fsWhy;
    if (unreadable)
        *unreadable = failedRead;
    return false;
}
