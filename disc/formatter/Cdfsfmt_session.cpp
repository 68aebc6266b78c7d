// A new session that carries an earlier one forward: the earlier folders are read from
// the disc, written again at new blocks and linked to the new content; the earlier
// files keep their blocks.
#include "disc/formatter/Cdfsfmt.h"

#include "disc/formatter/Cdfsfmt_internal.h"
#include "disc/isodir.h"
#include "platform/codepage.h"

#include <cstring>
#include <set>


// Serves the blocks of a session image kept in a file, and turns a recorded session into folder
// trees that a new image can carry on. GetSessionInfo settles the target session and start block
// and loads the descriptors; LoadSession then walks the folders through MakeFlist, MakeDirs and
// MakeFiles, keeping the directory data in Entry objects. Once blocks have been planned for those
// entries, WriteEarlierRoot and WriteEarlierDir patch the kept records and write them. The steps
// share sessionFileSystem_, sessionEnd_ and the two Entry lists, so they depend on running in that
// order.
CdfsImageSession::CdfsImageSession(const std::string& imagePath, int sessionStart, int next)
    : start_(sessionStart), next_(next), path_(imagePath)
{
    file_ = platform::CreateFile(imagePath, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
    if (file_ == platform::INVALID_HANDLE_VALUE) error_ = "cannot open " + imagePath;
}

CdfsImageSession::~CdfsImageSession()
{
    if (file_ != platform::INVALID_HANDLE_VALUE) platform::CloseHandle(file_);
}

std::unique_ptr<CdfsImageSession> CdfsImageSession::Blank()
{
    std::unique_ptr<CdfsImageSession> blank(new CdfsImageSession());
    blank->blank_ = true;
    return blank;
}

bool CdfsImageSession::IsReady(int)
{
    return blank_ || file_ != platform::INVALID_HANDLE_VALUE;
}

// Block numbers count from the start of the disc, while the file begins at block start_. With
// start_ 1000, block 1016 lies at byte 16 * 2048 = 32768; a block before start_ is not in the file
// and is refused.
bool CdfsImageSession::Read(int block, int count, void* buffer)
{
    if (file_ == platform::INVALID_HANDLE_VALUE || block < start_ || count < 0) {
        error_ = "block out of range";
        return false;
    }
    const std::uint32_t bytes = std::uint32_t(count) * 2048;
    platform::DWORD got = 0;
    // The offset is widened to 64 bits before it is multiplied, so blocks beyond 2 GB can be
    // reached. A short read is an error too, because at the end of a file ReadFile can succeed
    // with fewer bytes than asked.
    if (!platform::SetFilePointer(file_, std::int64_t(block - start_) * 2048, platform::FILE_BEGIN) ||
        !platform::ReadFile(file_, buffer, bytes, &got) || got != bytes) {
        error_ = "read error";
        return false;
    }
    return true;
}

// A descriptor that cannot be read gives FS_ISO9660 rather than an error, so a caller that must
// know about read failures has to read the block itself, as GetSessionInfo does beforehand.
std::uint8_t CdfsImageSession::FileSystemType(int session)
{
    std::uint8_t d[4][2048] = {};
    for (int k = 0; k < 3; ++k)
        if (!Read(SessionStart(session) + 16 + k, 1, d[k])) return FS_ISO9660;
    return CdfsFileSystemOfDescriptors(d[0], d[1], d[2]);
}

std::uint8_t CdfsFileSystemOfDescriptors(const std::uint8_t* primary, const std::uint8_t* second,
                                         const std::uint8_t* third)
{
    // Joliet is tested first, because BuildPrimaryDescriptor writes the mark at 1383 for Joliet
    // images as well as for Romeo ones. Both blocks are searched, since a boot record can take the
    // second and move the Joliet descriptor to the third.
    for (const std::uint8_t* d : {second, third})
        if (IsJolietDescriptor(d)) return FS_JOLIET;
    if (std::memcmp(primary + 1383, "QZK322.1 (137)", 14) == 0 && std::memcmp(primary + 883, "RR", 2) == 0)
        return FS_ROMEO;
    // Images of the older form marked DOS names with the Joliet escape in the primary
    // descriptor; newer ones keep that field zero and read as ISO 9660 here.
    if (std::memcmp(primary + 88, "%/@", 3) == 0) return FS_DOS;
    return FS_ISO9660;
}

bool TThreadCdfsFormatter::ReadBlocks(int block, int count, void* buffer)
{
    if (AppendDrive && AppendDrive->Read(block, count, buffer)) return true;
    SetStatus(CDFS_READ_FAILED);
    return false;
}

// Works in stages: find the start block, resolve the target session, check its primary descriptor,
// then check that the wanted file system can continue the recorded one. With TargetSession 0 it
// stops early, as there is nothing to carry forward.
bool TThreadCdfsFormatter::GetSessionInfo()
{
    Log("GetSessionInfo();[Target=%d]\n", int(TargetSession));
    lastSessionStart_ = -1;
    std::int32_t start = -1;
    Report(LangText(324));
    if (!AppendDrive || !AppendDrive->IsReady(3)) {
        Report(LangText(325));
        SetStatus(CDFS_NOT_READY);
        return false;
    }
    start = StartBlock != -1 ? StartBlock.load() : AppendDrive->NextWritableAddress();
    if (start == -1) {
        SetStatus(CDFS_NO_NEXT_ADDRESS);
        Log("Error: No next write address.\n");
        Report(LangText(326));
        return false;
    }
    // Block 0 means an empty disc. A wish to continue the last session then turns into a first
    // session, but a session asked for by number is an error, because it cannot exist.
    if (start == 0) {
        if (lastSession_) {
            TargetSession = 0;
        } else if (TargetSession != 0) {
            SetStatus(CDFS_BLANK_DISC);
            Log("Error: BlankDisc, No target session.\n");
            Report(LangText(327));
            return false;
        }
    }
    if (lastSession_ && TargetSession != 0) TargetSession = AppendDrive->LastSession();
    if (TargetSession != 0) {
        lastSessionStart_ = TargetSession > 0 ? AppendDrive->SessionStart(TargetSession) : -1;
        if (TargetSession <= 0 || lastSessionStart_ < 0) {
            Log("Error: No target session.\n");
            Report(LangText(328));
            SetStatus(CDFS_NO_SESSION);
            return false;
        }
    }
    // CutUnwrittenFiles measures the recorded extents against this block; a value of zero or less
    // switches that check off.
    if (TargetSession != 0) sessionEnd_ = AppendDrive->SessionEnd(TargetSession);
    Log("Append target session %d(Block %d)\n", int(TargetSession), int(lastSessionStart_));
    if (TargetSession == 0) {
        Log("Last session start Block = %ld\n", long(lastSessionStart_));
        Log("Next session start Block = %ld\n", long(start));
        StartBlock = start;
        return !Terminated();
    }
    Report(LangText(329));
    Report(LangText(330));
    Log("PVD Block = %ld Block\n", long(lastSessionStart_ + 16));
    Report(LangText(331));
    if (!ReadBlocks(lastSessionStart_ + 16, 1, primary_) || !ReadBlocks(lastSessionStart_ + 16, 1, primary_)) {
        Report(LangText(332));
        return false;
    }
    if (primary_[0] != 1 || std::memcmp(primary_ + 1, "CD001", 5) != 0 || primary_[6] != 1) {
        Report(LangText(333));
        SetStatus(CDFS_INCOMPATIBLE_SESSION);
        return false;
    }
    sessionFileSystem_ = AppendDrive->FileSystemType(TargetSession);
    // Zero allows the pair; another value is the number of the message to show. A Romeo session
    // continues only as Romeo, and a Joliet one neither as Romeo nor as ISO 9660. An ISO 9660
    // session refuses nothing, so a Joliet image may follow a session that has no Joliet tree.
    int refusal = 0;
    if (sessionFileSystem_ == FS_ROMEO && FileSystem != FS_ROMEO) refusal = 334;
    else if (sessionFileSystem_ == FS_DOS && FileSystem == FS_ISO9660) refusal = 335;
    else if (sessionFileSystem_ == FS_JOLIET && FileSystem == FS_ROMEO) refusal = 336;
    else if (sessionFileSystem_ == FS_JOLIET && FileSystem == FS_ISO9660) refusal = 337;
    if (refusal) {
        Report(LangText(refusal));
        SetStatus(CDFS_INCOMPATIBLE_SESSION);
        return false;
    }
    if (FileSystem == FS_JOLIET) {
        if (sessionFileSystem_ == FS_JOLIET) {
            bool found = false;
            // The loop stops at the first match, so that joliet_ keeps the descriptor found. With
            // a boot record in block 17, for example, the Joliet one lies in block 18.
            for (int k = 17; k <= 19 && !found; ++k) {
                if (!ReadBlocks(lastSessionStart_ + k, 1, joliet_)) return false;
                found = IsJolietDescriptor(joliet_) && joliet_[6] == 1;
            }
            if (!found) {
                Report(LangText(338));
                SetStatus(CDFS_INCOMPATIBLE_SESSION);
                return false;
            }
        } else {
            // The converted copy keeps the primary root record at 156, so the Joliet tree is later
            // built from the same folders on the disc as the primary tree.
            ConvertToJolietDescriptor(primary_, joliet_);
        }
    }
    Report(LangText(339));
    Log("Success: Read last session PVD.\n");
    const std::uint32_t tableSize = platform::GetLe32(primary_ + 132);
    if (tableSize == 0) {
        Report(LangTextF(340, static_cast<unsigned long>(tableSize)));
        Log("Path table size = %lu\n", static_cast<unsigned long>(tableSize));
        SetStatus(CDFS_BAD_DIRECTORY);
        return false;
    }
    Log("Last session start Block = %ld\n", long(lastSessionStart_));
    Log("Next session start Block = %ld\n", long(start));
    // Stored only once the session has been accepted, so a refusal leaves the caller's value as it
    // was.
    StartBlock = start;
    return !Terminated();
}

void TThreadCdfsFormatter::ConvertToJolietDescriptor(const std::uint8_t* primary, std::uint8_t* out)
{
    std::memcpy(out, primary, 2048);
    out[0] = 2;
    // Pairs of offset and bytes. A character takes two bytes afterwards, so a 32-byte field keeps
    // 16 characters and a 37-byte field 18, its last byte staying zero.
    static const int fields[][2] = {{40, 32}, {190, 128}, {318, 128}, {446, 128}, {574, 128}, {702, 37}, {739, 37}, {776, 37}};
    for (const auto& f : fields) {
        std::string text(reinterpret_cast<const char*>(primary + f[0]), std::size_t(f[1]));
        const auto end = text.find('\0');
        if (end != std::string::npos) text.resize(end);
        const std::string wide = cdfs::ToUcs2Be(text, std::size_t(f[1] / 2));
        std::memset(out + f[0], 0, std::size_t(f[1]));
        std::memcpy(out + f[0], wide.data(), wide.size());
    }
}

// For a Joliet image the Joliet tree has to be read first: CutUnwrittenFiles notes the folders
// dropped there in droppedTwins_ and removes their twins while the primary tree is read. Both
// lists must come out equally long, because WriteData and WriteEarlierRoot use one index for the
// same folder in both.
bool TThreadCdfsFormatter::LoadSession()
{
    bool ok;
    if (FileSystem == FS_JOLIET) {
        ok = MakeFlist(FS_JOLIET, joliet_ + 156) && !Terminated() && MakeFlist(FS_DOS, primary_ + 156);
        if (ok && dirs_.size() != jolietDirs_.size()) ok = false;
    } else {
        ok = MakeFlist(FileSystem, primary_ + 156);
    }
    if (!ok) SetStatus(CDFS_READ_FAILED);
    return ok;
}

// Gives names in the form used for comparing: decoded from UCS-2 only when the session itself is
// Joliet, and without the version. README.;1 becomes README and A.TXT;1 becomes A.TXT, while a
// closing dot without a version stays. The one-byte names 0 and 1 come back as . and .., which
// callers recognise by the first character.
std::string TThreadCdfsFormatter::RecordName(int kind, const std::uint8_t* record)
{
    const int length = record[32];
    if (length == 1 && record[33] == 0) return ".";
    if (length == 1 && record[33] == 1) return "..";
    std::string name;
    if (kind == FS_JOLIET && sessionFileSystem_ == FS_JOLIET) {
        std::u16string wide;
        for (int i = 0; i + 1 < length; i += 2) wide.push_back(char16_t(platform::GetBe16(record + 33 + i)));
        name = platform::Utf16ToAnsi(wide);
    } else {
        name.assign(reinterpret_cast<const char*>(record + 33), std::size_t(length));
    }
    const auto semicolon = name.find(';');
    if (semicolon != std::string::npos) {
        name.resize(semicolon);
        if (!name.empty() && name.back() == '.') name.pop_back();
    }
    return name;
}

DITEM* TThreadCdfsFormatter::FindReplacingItem(const std::string& name)
{
    for (DITEM* item : items_) {
        if (!(item->Flags & DITEM_REPLACE)) continue;
        if (cdfs::SameNoCase(DiscNameOf(*item), name)) return item;
    }
    return nullptr;
}

TThreadCdfsFormatter::Entry* TThreadCdfsFormatter::FindReplacedEntry(std::vector<std::unique_ptr<Entry>>& list,
                                                                      const std::string& name)
{
    DITEM* item = FindReplacingItem(name);
    if (!item) return nullptr;
    // Parent 0 marks the children of the root; the address test keeps the root itself from being
    // returned.
    for (auto& e : list)
        if (e->Parent == 0 && (e->Flags & DITEM_REPLACE) && e->Item == item && e.get() != list[0].get()) return e.get();
    return nullptr;
}

// Turns a folder's block in the earlier session into the block planned for its rewritten copy. The
// answer has a meaning only after the layout has filled in Extent; -1 says that no entry came from
// that block.
std::int32_t TThreadCdfsFormatter::FindOriginalExtent(int kind, std::uint32_t extent)
{
    // The tree being written first: a converted Joliet tree shares its earlier extents
    // with the primary tree, and must link to its own folders.
    auto& own = Entries(kind);
    auto& other = kind == FS_JOLIET ? dirs_ : jolietDirs_;
    for (auto* list : {&own, &other})
        for (auto& e : *list)
            if (e->OrgExtent == extent) return std::int32_t(e->Extent);
    return -1;
}

// The root goes in first, since index 0 stands for it: MakeDirs starts there, and the folders
// directly below it carry Parent 0.
bool TThreadCdfsFormatter::MakeFlist(int kind, const std::uint8_t* rootRecord)
{
    Log("MakeFlist(%s, %d, %ld, %ld);\n", FileSystemName(kind), kind, long(platform::GetLe32(rootRecord + 2)),
        long(platform::GetLe32(rootRecord + 10)));
    Report(LangText(310));
    auto root = std::make_unique<Entry>();
    // The @ in place of a drive letter marks what comes from the disc; WriteData skips files whose
    // path starts with it, as their data is already recorded.
    root->SourcePath = "@:\\";
    root->OrgExtent = platform::GetLe32(rootRecord + 2);
    root->RecordsSize = platform::GetLe32(rootRecord + 10);
    root->Size = root->RecordsSize;
    root->FileFlags = 2;
    ResetDate(root->Date);
    Log("Original directory 0: @:\\ Block=%ld, size=%ld\n", long(root->OrgExtent), long(root->RecordsSize));
    Entries(kind).push_back(std::move(root));
    dirsRead_ = 0;
    if (!MakeDirs(kind, 0, 0)) return false;
    Log(kind == FS_JOLIET ? "===== Joliet Original disc directorys =====\n" : "===== Original disc directorys =====\n");
    const auto& list = Entries(kind);
    for (std::size_t i = 0; i < list.size(); ++i)
        Log("Directory-%d: %s, Parent=%d, Block=%d, Size=%d\n", int(i), list[i]->SourcePath.c_str(), list[i]->Parent,
            int(list[i]->OrgExtent), int(list[i]->RecordsSize));
    return MakeFiles(kind);
}

// Rebuilds the kept records without version suffixes, and in UCS-2 when a session without a Joliet
// tree is carried into a Joliet image; a plain ISO 9660 tree stays as it is. Only the 33 fixed
// bytes and the name are taken over, so anything stored behind the name is dropped.
bool TThreadCdfsFormatter::RewriteRecords(int kind, Entry& e)
{
    const bool strip = kind != FS_ISO9660;
    const bool toJoliet = kind == FS_JOLIET && sessionFileSystem_ != FS_JOLIET;
    if (!strip && !toJoliet) return true;
    std::vector<std::uint8_t> out(e.Records.size() * 2 + 2048, 0);
    std::uint32_t used = 0;
    for (std::uint32_t at : cdfs::RecordOffsets(e.Records)) {
        const std::uint8_t* r = &e.Records[at];
        std::string name(reinterpret_cast<const char*>(r + 33), r[32]);
        const bool dot = r[32] == 1 && (r[33] == 0 || r[33] == 1);
        // The one-byte names 0 and 1 stay raw, because they are codes for the folder itself and
        // its parent, not text.
        if (!dot) {
            if (toJoliet) {
                name = RecordName(FS_ISO9660, r);
                name = cdfs::ToUcs2Be(name, cdfs::MAX_UCS2_NAME_CHARS);
            } else if (strip) {
                name = RecordName(kind, r);
                if (kind == FS_JOLIET) name = cdfs::ToUcs2Be(name, cdfs::MAX_UCS2_NAME_CHARS);
            }
        }
        std::uint8_t record[256] = {};
        // Records have an even length. README.TXT;1 takes 33 + 12 bytes and a pad byte, 46 in all;
        // as the 20 UCS-2 bytes of README.TXT it takes 54.
        const int length = (33 + int(name.size()) + 1) & ~1;
        std::memcpy(record, r, 33);
        record[0] = std::uint8_t(length);
        record[32] = std::uint8_t(name.size());
        std::memcpy(record + 33, name.data(), name.size());
        if (!PlaceRecord(out, used, record, length)) return false;
    }
    out.resize((used + 2047) / 2048 * 2048);
    e.Records = std::move(out);
    return true;
}

// Reads one folder, appends its subfolders to the list and then descends into them, so the
// children of one folder stand next to each other. Folders are passed by index because the list
// grows during the walk.
bool TThreadCdfsFormatter::MakeDirs(int kind, int index, int depth)
{
    if (Terminated()) return false;
    // The limit also ends the walk when damaged records link a folder back to one of its own
    // parents.
    if (depth > MaxDepth) {
        SetStatus(CDFS_TOO_DEEP);
        return false;
    }
    auto& list = Entries(kind);
    const std::uint32_t blocks = cdfs::Blocks(list[std::size_t(index)]->RecordsSize);
    // 1500 blocks are 3072000 bytes. The test comes before the buffer is allocated, so a damaged
    // size field cannot ask for a huge one.
    if (blocks == 0 || blocks > 1500) {
        SetStatus(CDFS_BAD_DIRECTORY);
        Report(LangText(311));
        Log("Directory %d: %s\n", index, list[std::size_t(index)]->SourcePath.c_str());
        Log("Error: Path table size=%d, Block=%d, Blocks=%d\n", int(list[std::size_t(index)]->RecordsSize),
            int(list[std::size_t(index)]->OrgExtent), int(blocks));
        return false;
    }
    Report(LangTextF(312, dirsRead_++));
    std::vector<std::uint8_t> data(std::size_t(blocks) * 2048);
    if (!ReadBlocks(int(list[std::size_t(index)]->OrgExtent), int(blocks), data.data())) {
        Log("Error: %s\n", AppendDrive->ErrorText());
        Report(LangText(313));
        return false;
    }
    // The cut has to come before the records are kept and scanned; otherwise a folder that was
    // never written would be followed and read.
    CutUnwrittenFiles(kind, index, data);
    list[std::size_t(index)]->Records = data;
    const std::size_t firstChild = list.size();
    for (std::uint32_t at : cdfs::RecordOffsets(data)) {
        const std::uint8_t* r = &data[at];
        const std::string name = RecordName(kind, r);
        if (name.empty() || name[0] == '.' || !(r[25] & 0x02)) continue;
        // A folder replaced by a new item is not walked, since its old content is not carried
        // over. Its record stays in Records, where WriteEarlierRoot points it to the new folder.
        if (index == 0 && FindReplacingItem(name)) continue;
        if (platform::GetLe32(r + 10) == 0) {
            SetStatus(CDFS_EMPTY_RECORD);
            Report(LangText(314));
            return false;
        }
        auto e = std::make_unique<Entry>();
        const std::string& parentPath = list[std::size_t(index)]->SourcePath;
        e->SourcePath = index == 0 ? "@:\\" + name : parentPath + "\\" + name;
        e->Name = name;
        e->Parent = index;
        e->Depth = depth + 1;
        e->OrgExtent = platform::GetLe32(r + 2);
        e->RecordsSize = platform::GetLe32(r + 10);
        e->Size = e->RecordsSize;
        e->FileFlags = 2;
        ResetDate(e->Date);
        ReportF("Directory: %s", name.c_str());
        Log("Original directory %d: %s Block=%ld, size=%ld\n", int(list.size()), e->SourcePath.c_str(),
            long(e->OrgExtent), long(e->RecordsSize));
        list.push_back(std::move(e));
    }
    // Fixed before the recursion, because the calls below append grandchildren to the same list
    // and the loop must not take them for children of this folder.
    const std::size_t lastChild = list.size();
    if (!RewriteRecords(kind, *list[std::size_t(index)])) {
        SetStatus(CDFS_BAD_DIRECTORY);
        return false;
    }
    for (std::size_t i = firstChild; i < lastChild; ++i)
        if (!MakeDirs(kind, int(i), depth + 1)) return false;
    return true;
}

// A recording cut short leaves files, and folders written after them, whose blocks
// end past the session's last written block: what lies there is a lead-out or a later
// session, never their content. A file keeps the part that was written, or goes when
// none of it was; a folder whose records were never written goes with what it held.
void TThreadCdfsFormatter::CutUnwrittenFiles(int kind, int index, std::vector<std::uint8_t>& data)
{
    if (sessionEnd_ <= 0) return;
    const std::uint32_t end = std::uint32_t(sessionEnd_);
    std::vector<std::uint8_t> kept(data.size(), 0);
    std::uint32_t used = 0;
    bool changed = false;
    // The Joliet tree is read first. Its folder records lie just after their primary
    // twins, so a stop between the two leaves the primary one written: it goes too,
    // found at the same place among its directory's records.
    std::set<std::size_t>& twins = droppedTwins_[index];
    const bool followTwins = kind == FS_DOS && FileSystem == FS_JOLIET;
    std::size_t k = 0;
    for (std::uint32_t at : cdfs::RecordOffsets(data)) {
        std::uint8_t* r = &data[at];
        const std::size_t position = k++;
        const std::uint32_t extent = platform::GetLe32(r + 2), size = platform::GetLe32(r + 10);
        const std::string name = RecordName(kind, r);
        const bool folder = (r[25] & 0x02) != 0;
        if (folder && followTwins && twins.count(position)) {
            changed = true;
            continue;
        }
        // The sum is made in 64 bits, so an extent near the top of the range cannot wrap round and
        // pass. With end 5000, a file of 10000 bytes at block 4998 needs 5 blocks and ends at
        // 5003; 2 blocks were written, so its size becomes 4096.
        if (!name.empty() && name[0] != '.' && size > 0 && std::uint64_t(extent) + cdfs::Blocks(size) > end) {
            const std::uint32_t room = extent < end && !folder ? (end - extent) * 2048 : 0;
            const std::string& parent = Entries(kind)[std::size_t(index)]->SourcePath;
            const std::string path = parent.substr(2) + (index == 0 ? "" : "\\") + name;
            Log("Unwritten %s: %s Block=%lu, Size=%lu, Kept=%lu\n", folder ? "folder" : "file", path.c_str(),
                static_cast<unsigned long>(extent), static_cast<unsigned long>(size), static_cast<unsigned long>(room));
            // The image's own tree names them; both trees are cut alike.
            if (kind == FileSystem) UnwrittenFiles.push_back({path, size, room, folder});
            // The position counts dropped records and the . and .. ones too, so that both trees
            // number their records alike.
            if (folder && kind == FS_JOLIET) twins.insert(position);
            changed = true;
            if (room == 0) continue;
            platform::PutBoth32(r + 10, room);
        }
        PlaceRecord(kept, used, r, r[0]);
    }
    if (changed) data = std::move(kept);
}

// Reads the root directory once more for its files; files in lower folders need no entries, since
// their folder's records already point at their blocks. In the primary pass of a Joliet image it
// gathers the short names instead, folders included, so files_ is filled once, from the Joliet
// tree.
bool TThreadCdfsFormatter::MakeFiles(int kind)
{
    Log("MakeFiles(%s)\n", FileSystemName(kind));
    Entry& root = *Entries(kind)[0];
    const std::uint32_t blocks = cdfs::Blocks(root.RecordsSize);
    if (blocks == 0 || blocks > 1500) {
        SetStatus(CDFS_BAD_DIRECTORY);
        Report(LangText(315));
        Log("Error: Root directory size = %d, Block=%d, Blocks=%d\n", int(root.RecordsSize), int(root.OrgExtent),
            int(blocks));
        return false;
    }
    Report(LangText(316));
    std::vector<std::uint8_t> data(std::size_t(blocks) * 2048);
    if (!ReadBlocks(int(root.OrgExtent), int(blocks), data.data())) return false;
    for (std::uint32_t at : cdfs::RecordOffsets(data)) {
        const std::uint8_t* r = &data[at];
        const std::string name = RecordName(kind, r);
        if (name.empty() || name[0] == '.' || FindReplacingItem(name)) continue;
        if (kind == FS_DOS && FileSystem == FS_JOLIET) {
            usedShortNames_.Add(name);
        } else if (kind == FileSystem && !(r[25] & 0x02)) {
            ReportF("File: @:\\%s", name.c_str());
            auto e = std::make_unique<Entry>();
            e->SourcePath = "@:\\" + name;
            e->Name = name;
            e->Extent = platform::GetLe32(r + 2);
            e->Size = platform::GetLe32(r + 10);
            std::memcpy(e->Date, r + 18, 7);
            Log("Original file %d: %s\n", int(files_.size()), e->SourcePath.c_str());
            files_.push_back(std::move(e));
        }
    }
    return true;
}

// Starts from a copy of the earlier records, patches them in place and appends the new root items
// behind them. The patching leaves the number and length of the records alone, so offsets taken
// from the unpatched copy stay valid.
bool TThreadCdfsFormatter::WriteEarlierRoot(int kind)
{
    auto& list = Entries(kind);
    Entry& root = *list[0];
    std::vector<std::uint8_t> dir(root.Size, 0);
    const std::uint32_t copied = std::min<std::uint32_t>(std::uint32_t(root.Records.size()), root.Size);
    std::memcpy(dir.data(), root.Records.data(), copied);
    std::vector<std::uint8_t> own(root.Records.begin(), root.Records.end());
    const std::vector<std::uint32_t> offsets = cdfs::RecordOffsets(own);
    // In the primary tree of a Joliet image, records are matched by their Joliet twins' names.
    std::vector<std::uint32_t> twinOffsets;
    const bool byTwin = kind == FS_DOS && jolietKind_;
    if (byTwin) twinOffsets = cdfs::RecordOffsets(jolietDirs_[0]->Records);
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        std::uint8_t* r = &dir[offsets[k]];
        const bool folder = (r[25] & 0x02) != 0;
        std::string name = RecordName(kind, r);
        if (byTwin && k < twinOffsets.size()) name = RecordName(FS_JOLIET, &jolietDirs_[0]->Records[twinOffsets[k]]);
        if (!name.empty() && name[0] == '.') {
            platform::PutBoth32(r + 2, root.Extent);
            platform::PutBoth32(r + 10, root.Size);
            continue;
        }
        Entry* replacing = nullptr;
        if (folder) {
            if (byTwin) {
                // The replacement is found by its long name in the Joliet tree and then taken from
                // the primary list at the same index, so the record gets the block of the primary
                // folder and not of its Joliet twin.
                Entry* twin = FindReplacedEntry(jolietDirs_, name);
                if (twin)
                    for (std::size_t i = 0; i < jolietDirs_.size(); ++i)
                        if (jolietDirs_[i].get() == twin) replacing = dirs_[i].get();
            } else {
                replacing = FindReplacedEntry(list, name);
            }
        } else {
            DITEM* item = FindReplacingItem(name);
            for (auto& f : files_)
                if (item && f->Item == item) replacing = f.get();
        }
        if (replacing) {
            // The record keeps its place and name, while block, size, flags and date come from the
            // new entry.
            platform::PutBoth32(r + 2, replacing->Extent);
            platform::PutBoth32(r + 10, replacing->Size);
            r[25] = replacing->FileFlags;
            std::memcpy(r + 18, replacing->Date, 7);
            continue;
        }
        // A block below imageStart_ was recorded by an earlier session, so the link has to be
        // moved to the copy in this image.
        if (folder && platform::GetLe32(r + 2) < std::uint32_t(imageStart_)) {
            const std::int32_t moved = FindOriginalExtent(kind, platform::GetLe32(r + 2));
            if (moved >= 0) {
                // The folder's records may have been rewritten; its record follows.
                for (auto& e : list)
                    if (e->Extent == std::uint32_t(moved)) platform::PutBoth32(r + 10, e->Size);
                platform::PutBoth32(r + 2, std::uint32_t(moved));
            }
        }
    }
    std::uint32_t used = DirectoryDataSize(own);
    return AppendRootItems(kind, dir, used) && FinishDirectory(root, dir, used);
}

// Handles a carried-over folder below the root, where nothing new is added: file records stay as
// they are, while the dot records and subfolder links get blocks of this image. A subfolder
// without a new place stops the write, because its link would still lead to the old copy.
bool TThreadCdfsFormatter::WriteEarlierDir(int kind, int index)
{
    auto& list = Entries(kind);
    Entry& e = *list[std::size_t(index)];
    std::vector<std::uint8_t> dir(std::size_t(e.Size) + 2048, 0);
    std::memcpy(dir.data(), e.Records.data(), std::min<std::size_t>(e.Records.size(), dir.size()));
    dir.resize(e.Records.size() < dir.size() ? e.Records.size() : dir.size());
    const Entry& parent = *list[std::size_t(e.Parent)];
    for (std::uint32_t at : cdfs::RecordOffsets(dir)) {
        std::uint8_t* r = &dir[at];
        const std::string name = RecordName(kind, r);
        if (!name.empty() && name[0] == '.') {
            const Entry& target = r[33] == 0 && r[32] == 1 ? e : parent;
            platform::PutBoth32(r + 2, target.Extent);
            platform::PutBoth32(r + 10, target.Size);
            continue;
        }
        if (!(r[25] & 0x02) || platform::GetLe32(r + 2) >= std::uint32_t(imageStart_)) continue;
        const std::int32_t moved = FindOriginalExtent(kind, platform::GetLe32(r + 2));
        if (moved < 0) {
            ReportF("Error: Can't allocate %s", name.c_str());
            SetStatus(CDFS_NO_NEW_PLACE);
            return false;
        }
        // The size is updated along with the block, as RewriteRecords may have changed how many
        // blocks the subfolder fills.
        for (auto& other : list)
            if (other->Extent == std::uint32_t(moved)) platform::PutBoth32(r + 10, other->Size);
        platform::PutBoth32(r + 2, std::uint32_t(moved));
    }
    const std::uint32_t used = DirectoryDataSize(dir);
    dir.resize(std::max<std::size_t>(dir.size(), (used + 2047) / 2048 * 2048), 0);
    return FinishDirectory(e, dir, used);
}
