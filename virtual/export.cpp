/*
 * Turns a disc folder into one archive file and back. On export, ExportCommand chooses what to
 * pack, the archiver runs, and the trailer is appended last, because ReadExportTrailer looks for
 * it at the very end of the file. On import, the trailer is read first for the name and size, then
 * the archive is unpacked into a scratch folder beside the destination. There the layout is
 * normalised, the track records are pointed at the final path and the name is written, before a
 * rename that refuses to replace puts the folder in place. Both public import functions run
 * through ImportInto and differ in how they treat a name already taken.
 */
#include "virtual/export.h"

#include "platform/byteorder.h"
#include "platform/fs.h"
#include "platform/hostfs.h"
#include "platform/unlha.h"
#include "rvl/rvpathtext.h"
#include "virtual/Vdcls.h"
#include "virtual/format/header_file.h"
#include "virtual/quarns.h"
#include "virtual/vd_paths.h"

#include <cstring>

namespace hostfs = platform::hostfs;
using namespace vdpaths;

namespace {

// Four bytes are written and compared; the literal's closing NUL is not part of the record.
constexpr char kMagic[] = "QMU0";
// The trailer holds the magic at 0, the size as 8 little-endian bytes at 16 and the name at 32 to
// 111. The other bytes up to 128 are written as zero.
constexpr std::size_t kRealBytesAt = 16;
constexpr std::size_t kNameAt = 32;
constexpr std::size_t kNameBytes = 80;
constexpr std::size_t kHeaderNameAt = 16;   // the name field of the disc header
constexpr std::size_t kOutputSize = 0x40000;
constexpr char kDataStaging[] = "DISCDATA.$$$";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

int RunArchiver(const std::string& command, ArchiverRun& run, const std::function<bool()>& stop = {})
{
    // Zero-filled, so an archiver that writes no message leaves Output empty. Output is taken up
    // to the first NUL.
    std::vector<char> output(kOutputSize, '\0');
    run.Result =
        platform::Unlha(nullptr, command.c_str(), output.data(), static_cast<platform::DWORD>(output.size()), stop);
    run.Output = output.data();
    return run.Result;
}

// A name that can name a folder here and on the computer it came from.
bool IsFolderName(const std::string& name)
{
    return IsPlainName(name) && name.find_first_of(":*?\"<>|") == std::string::npos && name.size() <= DISC_MAX_PATH;
}

// Records may carry Windows paths from another computer, so both separators count:
// "C:\Discs\a.wav" gives "a.wav". A path that ends in a separator gives an empty string, which
// ConfineAltRecords refuses.
std::string LastOfEitherForm(const std::string& path)
{
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The folder an archive without DISCDATA unpacks to: the disc's own files in a
// subfolder, its track files beside it. Brought into the disc's layout: the track
// files into DISCDATA, the disc's files up into the folder.
bool BringIntoLayout(const std::string& folder)
{
    // A header file directly in the folder means the layout is already right, and nothing is
    // moved.
    if (!FindDiscFile(folder, DISCINFO_QMS).empty() || !FindDiscFile(folder, DISCINFO_QMR).empty())
        return true;
    // The track files gather under a temporary name that the loop below skips; the folder becomes
    // DISCDATA only when all of them have been moved.
    const std::string data = folder + "/" + kDataStaging;
    if (!hostfs::CreateFolder(data))
        return false;
    std::string sub;
    for (const std::string& name : ListNames(folder)) {
        hostfs::EntryInfo info;
        const std::string path = folder + "/" + name;
        if (name == kDataStaging || !hostfs::GetLinkInfo(path, info))
            continue;
        if (info.directory) {
            // Folders with a leading dot or a DISCDATA name stay where they are and do not count
            // as the disc's folder.
            if (name[0] == '.' || DiscNameStartsWith(name, DISCDATA))
                continue;
            // One disc folder only: more would leave it open which one is the disc.
            if (!sub.empty())
                return false;
            sub = path;
        } else if (!hostfs::RenameNoReplace(path, data + "/" + name)) {
            return false;
        }
    }
    // DISCDATA takes its place before the subfolder's files come up. If the subfolder has an entry
    // of the same name, the later rename fails instead of overwriting the tracks.
    if (sub.empty() || !hostfs::RenameNoReplace(data, folder + "/" + DISCDATA))
        return false;
    for (const std::string& name : ListNames(sub))
        if (!hostfs::RenameNoReplace(sub + "/" + name, folder + "/" + name))
            return false;
    return hostfs::RemoveFolder(sub);
}

// Points every VDAltRecord at the file of its name that the archive brought (in
// DISCDATA or in the folder), as it will lie in final; false when a record names a
// file the disc did not bring.
bool ConfineAltRecords(const std::string& folder, const std::string& final)
{
    // Works on the unpacked folder but writes paths under final, where the folder will lie after
    // its rename. It can run again with another final, since only the last part of each stored
    // path is used to find the file.
    DiscInfo info;
    DiscError error;
    if (!ReadDiscInfo(folder, info, error))
        return false;
    hostfs::File header;
    if (!header.Open(info.HeaderPath, hostfs::kRead | hostfs::kWrite))
        return false;
    for (int i = 0; i < info.Header.TrackCount; ++i) {
        if (!(info.Header.Tracks[i].Storage & STORAGE_ALT_FILE))
            continue;
        // The directory the record named is dropped here; only the bare file name decides which
        // file is meant.
        const std::string base = LastOfEitherForm(info.AltPaths[static_cast<std::size_t>(i)]);
        std::string relative;
        const std::string data = FindDiscFile(folder, DISCDATA);
        if (!base.empty() && IsPlainName(base)) {
            // DISCDATA is searched before the folder itself, so a file there wins when both hold
            // the name. The path is built from the names as they are on disk, which may differ in
            // case from the record.
            if (const std::string inData = data.empty() ? "" : FindDiscFile(data, base); IsRegularFile(inData))
                relative = LastComponent(data) + "/" + LastComponent(inData);
            else if (const std::string inFolder = FindDiscFile(folder, base); IsRegularFile(inFolder))
                relative = LastComponent(inFolder);
        }
        if (relative.empty())
            return false;
        VDAltRecord record;
        std::vector<std::uint8_t> bytes(VDAltRecord::Size);
        const std::string named = WinForm(final + "/" + relative);
        if (named.empty() || !record.SetPath(named))
            return false;
        record.Write(bytes.data());
        // The record is overwritten in place at the track's own offset. A failure at a later track
        // leaves earlier records already changed, which is why this runs on the scratch folder.
        if (!header.WriteAt(info.Header.Tracks[i].Offset, bytes.data(), bytes.size()))
            return false;
    }
    return header.Flush();
}

// Writes the whole 80-byte field, so no tail of a longer old name survives: "Jazz" becomes 4 bytes
// and 76 zeros. At most 79 bytes of the name are copied, which keeps the closing NUL.
bool WriteDiscName(const std::string& folder, const std::string& name)
{
    hostfs::File header;
    std::uint8_t field[kNameBytes] = {};
    std::memcpy(field, name.data(), std::min(name.size(), kNameBytes - 1));
    return header.Open(GetHeaderPath(folder), hostfs::kRead | hostfs::kWrite) &&
           header.WriteAt(kHeaderNameAt, field, sizeof field) && header.Flush();
}

} // namespace

std::vector<std::uint8_t> ExportTrailer::Bytes() const
{
    std::vector<std::uint8_t> b(EXPORT_TRAILER_SIZE, 0);
    std::memcpy(b.data(), kMagic, 4);
    platform::PutLe64(b.data() + kRealBytesAt, static_cast<std::uint64_t>(RealBytes));
    // A name longer than 79 bytes is cut, so the field keeps a NUL and Read accepts the record.
    std::memcpy(b.data() + kNameAt, Name.data(), std::min(Name.size(), kNameBytes - 1));
    return b;
}

// The record must have all 128 bytes readable. The magic and the NUL are checked before any member
// is set, so a refused record leaves the object as it was.
bool ExportTrailer::Read(const std::uint8_t* record)
{
    if (std::memcmp(record, kMagic, 4) != 0)
        return false;
    const void* end = std::memchr(record + kNameAt, 0, kNameBytes);
    if (!end)
        return false;
    // Any 64-bit value is accepted, negative ones too; ImportInto raises those to 0 before
    // comparing with the free space.
    RealBytes = static_cast<std::int64_t>(platform::GetLe64(record + kRealBytesAt));
    Name.assign(reinterpret_cast<const char*>(record + kNameAt), static_cast<const std::uint8_t*>(end) - (record + kNameAt));
    return true;
}

bool ReadExportTrailer(const std::string& path, ExportTrailer* trailer)
{
    if (!SameIgnoringCase(Extension(LastComponent(path)), EXPORT_EXTENSION))
        return false;
    hostfs::File file;
    // The size check also keeps the subtraction below from wrapping on a file shorter than a
    // trailer.
    hostfs::EntryInfo info;
    // The whole 64-bit size: a disc of 4 GiB or more makes an archive that large.
    if (!file.Open(path, hostfs::kRead) || !file.GetInfo(info) || !info.regular || info.size < EXPORT_TRAILER_SIZE)
        return false;
    std::uint8_t record[EXPORT_TRAILER_SIZE];
    ExportTrailer read;
    // For a file of 1000 bytes the trailer is read from offset 872. The caller's trailer is filled
    // only after the record has been accepted.
    if (!file.ReadExact(info.size - EXPORT_TRAILER_SIZE, record, sizeof record) || !read.Read(record))
        return false;
    if (trailer)
        *trailer = read;
    return true;
}

std::string ExportCommand(RVQuarn& disc, const std::string& archive, bool storeOnly)
{
    std::string host;
    HostForm(disc.Folder(), host);
    std::vector<std::pair<std::string, std::string>> entries;
    // Track files outside the disc folder need entries of their own, each with its own base
    // folder. The disc folder is then packed as a subfolder: for "/discs/Jazz" the base is its
    // parent and the name "Jazz\*.*". BringIntoLayout undoes this arrangement on import.
    if ((disc.HasFileTracks() || disc.IsImageFile()) && !IsRealDirectory(FindDiscFile(host, DISCDATA))) {
        entries.emplace_back(WinForm(ParentOf(host)) + "\\", LastComponent(host) + "\\*.*");
        for (const std::string& file : disc.ListFiles()) {
            const std::string folder = ParentOf(file);
            const std::string ext = Extension(LastComponent(file));
            // Files of the disc folder itself travel with it already.
            if (folder == host || SameIgnoringCase(ext, "QMR") || SameIgnoringCase(ext, "QMS") ||
                SameIgnoringCase(ext, "ICO"))
                continue;
            entries.emplace_back(WinForm(folder) + "\\", LastComponent(file));
        }
    } else {
        // The folder's contents go in at the top level, so after unpacking the header file lies
        // directly in the new folder.
        entries.emplace_back(WinForm(host) + "\\", "*.*");
    }
    std::string command = disc.HasFileTracks() || storeOnly ? "a /raxz " : "a /rax ";
    command += Quoted(WinForm(archive));
    for (const auto& [base, name] : entries)
        command += " " + Quoted(base) + " " + Quoted(name);
    return command;
}

ExportStatus ExportDisc(RVQuarn& disc, const std::string& archive, bool storeOnly, ArchiverRun& run,
                        const std::function<bool()>& stop)
{
    std::uint64_t free = 0;
    // When the free space cannot be found out, the export goes ahead. A negative size is raised to
    // 0 first, since as an unsigned number it would look enormous.
    if (hostfs::GetFreeBytes(ParentOf(archive), free) &&
        free < static_cast<std::uint64_t>(std::max<std::int64_t>(disc.GetRealBytes(0), 0)))
        return EXPORT_NO_SPACE;
    if (RunArchiver(ExportCommand(disc, archive, storeOnly), run, stop) != 0)
        return EXPORT_ARCHIVER_FAILED;
    ExportTrailer trailer;
    trailer.RealBytes = disc.GetRealBytes(0);
    trailer.Name = disc.DiscName();
    const std::vector<std::uint8_t> bytes = trailer.Bytes();
    hostfs::File file;
    // Opened for appending, so the trailer lands behind whatever the archiver wrote.
    if (!file.Open(archive, hostfs::kWrite | hostfs::kAppend) || !file.Append(bytes.data(), bytes.size()) ||
        !file.Flush())
        return EXPORT_NO_TRAILER;
    return EXPORT_DONE;
}

ExportStatus ExportDiscWhole(RVQuarn& disc, const std::string& archive, bool storeOnly, ArchiverRun& run)
{
    // Declared before staging and therefore destroyed after it, so the hold lasts until the
    // scratch folder object is gone.
    hostfs::FolderHold hold;
    ScratchFolder staging;
    if (!hostfs::CreateFolderBeside(archive, staging.path, hold))
        return EXPORT_NOT_PLACED;
    const std::string work = staging.path + "/" + LastComponent(archive);
    // Any failure returns here, before the file at archive has been touched.
    if (const ExportStatus status = ExportDisc(disc, work, storeOnly, run); status != EXPORT_DONE)
        return status;
    return hostfs::MoveIntoPlace(work, archive) ? EXPORT_DONE : EXPORT_NOT_PLACED;
}

std::string FreeImportName(const std::string& parent, const std::string& name, const RVQuarns* known)
{
    auto taken = [&](const std::string& n) {
        hostfs::EntryInfo info;
        return hostfs::GetLinkInfo(parent + "/" + n, info) || (known && known->FindByPath(n, ""));
    };
    std::string candidate = name;
    // The number is added to the original name each time, giving "Jazz-2" and then "Jazz-3", not
    // "Jazz-2-3". The answer holds only for the moment of asking; ImportInto relies on its rename
    // to claim the name.
    for (int n = 2; taken(candidate); ++n)
        candidate = name + "-" + std::to_string(n);
    return candidate;
}

namespace {

// Unpacks the archive beside parent/name and puts it there only once it is a whole
// disc; with nextFree, a name another run took meanwhile gives way to the next free
// one, chosen at the moment the disc takes its place.
ExportStatus ImportInto(const std::string& archive, const std::string& parent, const std::string& name,
                        bool nextFree, std::string& folder, ArchiverRun& run, const std::function<bool()>& stop)
{
    // Set again only on success, so after a failure the caller finds an empty folder name.
    folder.clear();
    ExportTrailer trailer;
    if (!ReadExportTrailer(archive, &trailer))
        return IMPORT_NOT_AN_ARCHIVE;
    std::string target = nextFree ? FreeImportName(parent, trailer.Name, nullptr) : name.empty() ? trailer.Name : name;
    // The name and its NUL must fit the 80-byte header field, so 79 bytes is the longest. A suffix
    // counts too: a taken name of 78 bytes becomes 80 with "-2" and is refused.
    if (!IsFolderName(target) || target.size() >= kNameBytes)
        return IMPORT_BAD_NAME;
    std::uint64_t free = 0;
    if (hostfs::GetFreeBytes(parent, free) && free <= static_cast<std::uint64_t>(std::max<std::int64_t>(trailer.RealBytes, 0)))
        return IMPORT_NO_SPACE;
    std::string dest = parent + "/" + target;
    hostfs::EntryInfo info;
    // Saves unpacking for nothing; the rename further down is what finally decides whether the
    // place is free.
    if (hostfs::GetLinkInfo(dest, info))
        return IMPORT_EXISTS;

    // Unpacked beside its place and put there only once it is a whole disc.
    hostfs::FolderHold hold;
    ScratchFolder staging;
    if (!hostfs::CreateFolderBeside(dest, staging.path, hold))
        return IMPORT_FAILED;
    if (RunArchiver("x /ax " + Quoted(WinForm(archive)) + " " + Quoted(WinForm(staging.path) + "\\"), run, stop) != 0)
        return EXPORT_ARCHIVER_FAILED;
    // The layout comes first, because IsHalverd looks for the header directly in the folder.
    if (!BringIntoLayout(staging.path) || !IsHalverd(staging.path))
        return IMPORT_NOT_A_DISC;
    if (!hostfs::GiveUsualFolderMode(staging.path))
        return IMPORT_FAILED;
    // Each round writes the records and the name anew, as both depend on the destination, which
    // changes when another run has taken it.
    for (;;) {
        if (!ConfineAltRecords(staging.path, dest))
            return IMPORT_FOREIGN_FILE;
        if (!WriteDiscName(staging.path, target))
            return IMPORT_FAILED;
        if (hostfs::RenameNoReplace(staging.path, dest))
            break;
        // Only a taken name is worth another round. The error is read straight after the rename,
        // before another call can change it.
        if (!nextFree || platform::GetLastError() != platform::ERROR_ALREADY_EXISTS)
            return IMPORT_FAILED;
        target = FreeImportName(parent, trailer.Name, nullptr);
        if (!IsFolderName(target) || target.size() >= kNameBytes)
            return IMPORT_BAD_NAME;
        dest = parent + "/" + target;
    }
    // Reached only after the rename has succeeded; the failure returns above leave staging without
    // this call.
    staging.Keep();
    // In its place the folder is the user's disc, which no later run may clear.
    hostfs::DropMadeMark(dest);
    folder = dest;
    return EXPORT_DONE;
}

} // namespace

ExportStatus ImportArchive(const std::string& archive, const std::string& parent, const std::string& name,
                           std::string& folder, ArchiverRun& run, const std::function<bool()>& stop)
{
    return ImportInto(archive, parent, name, false, folder, run, stop);
}

ExportStatus ImportArchiveUnderFreeName(const std::string& archive, const std::string& parent, std::string& folder,
                                        ArchiverRun& run, const std::function<bool()>& stop)
{
    return ImportInto(archive, parent, "", true, folder, run, stop);
}

bool IsReceivedTemporaryArchive(const std::string& archive)
{
    const std::string name = LastComponent(archive);
    const bool temporaryName = (!name.empty() && name[0] == '$') || DiscNameStartsWith(name, "@TEMP");
    std::string tempWin, tempHost, here, there;
    // Both folders are compared in canonical form, so different spellings of one folder match. The
    // archive must lie directly in the temporary folder, not below it, and a failed lookup counts
    // as no.
    return temporaryName && platform::GetTempPath(tempWin) && HostForm(tempWin, tempHost) &&
           hostfs::CanonicalPath(tempHost, there) && hostfs::CanonicalPath(ParentOf(archive), here) && here == there;
}
