/*
 * Keeps an object in step with one virtual disc: a folder with a header file and, for some tracks,
 * separate files. Loading a disc folder or creating one leads to a forced re-read, which locates
 * the folder, checks the header, finds each track's file and then derives type, icon and sizes.
 * The folder, host folder and header path carry the location between methods, and the track file
 * list runs parallel to the track array. A magazine takes its own branch in loading, availability
 * and sizes.
 */
#include "virtual/Vdcls.h"

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/hostfs.h"
#include "platform/roots.h"
#include "platform/winerror.h"
#include "rvl/rvpath.h"
#include "rvl/rvpathtext.h"
#include "rvl/rvnetwork.h"
#include "virtual/quarns.h"
#include "virtual/vd_paths.h"
#include "virtual/format/header_file.h"
#include "virtual/format/vd_alt_record.h"

#include <cstdio>
#include <cstring>

using namespace vdpaths;
namespace hostfs = platform::hostfs;

namespace {

// A folder accepts new files when it is not on a CD-ROM drive, its disk reports free
// space and a probe file can be made in it.
bool IsWritableFolder(const std::string& folder)
{
    const std::string win = WinForm(folder);
    return !win.empty() && RVIsWritableFolder(win.c_str());
}

// Names that DeleteFiles may remove from a disc folder. Eleven characters means TRACK, two more
// and .WAV (5 + 2 + 4): TRACK01.WAV matches, TRACK1.WAV does not.
bool IsOwnDeletableName(const std::string& name)
{
    if (SameIgnoringCase(name, DISCINFO_QMR) || SameIgnoringCase(name, DISCINFO_QMS) ||
        SameIgnoringCase(name, DISCINFO_ICO) || DiscNameStartsWith(name, DISCDATA))
        return true;
    return name.size() == 11 && DiscNameStartsWith(name, "TRACK") && DiscNameEndsWith(name, ".WAV");
}

} // namespace

RVQuarn::RVQuarn() { Clear(); }

RVQuarn::RVQuarn(const std::string& path)
{
    Clear();
    Load(path);
}

RVQuarn::~RVQuarn() = default;

void RVQuarn::Clear()
{
    accessTable_.reset();
    MirelHeader::Clear();
    splitExponent_ = 0;
    splitMask_ = 0;
    writable_ = false;
    trackFiles_.clear();
    folder_.clear();
    headerPath_.clear();
    owner_.clear();
    id_.clear();
    deadTime_ = 0;
    stamp_ = 0;
    totalBytes_ = 0;
    realBytes_ = 0;
    lastError_ = 0;
    lastErrorFile_.clear();
    accessLimit_ = 0x7fffffff;
    cdType_ = 0;
    hostFolder_.clear();
    alternatePath_.clear();
    password_.clear();
    passwordHash_.clear();
    shareName_.clear();
    mediaInfo_.clear();
    accessCount_ = 0;
    removalCountdown_ = 0;
    icon_ = DiscIcon();
    members_.reset();
}

// Returns false in every case, so a caller can record the error and leave in one statement. The
// last call wins: code that makes further calls after a failure must save the pair and set it
// again, as Rename does.
bool RVQuarn::Fail(std::uint32_t code, const std::string& file)
{
    lastError_ = code;
    lastErrorFile_ = file;
    return false;
}

// Keeps the time of the first failure through repeated ones, until a success sets deadTime_ back
// to 0. IsAvailable measures its pause for network folders from it.
void RVQuarn::MarkDead()
{
    if (deadTime_ == 0)
        deadTime_ = platform::WallClockSeconds();
}

// With a path, moves the object to that place; without one, works out hostFolder_ again and
// searches for a header path not yet known. The result tells whether a header file is there, not
// whether the path was accepted: Create calls this while there is none.
bool RVQuarn::SetFolder(const std::string& path)
{
    if (!path.empty()) {
        headerPath_.clear();
        alternatePath_.clear();
        std::string host;
        const bool windowsForm = RVHasDriveLetter(path.c_str()) || path[0] == '\\';
        if (!windowsForm) {
            // A host path, as a command line gives it; a relative one starts at the working folder.
            std::string cwd;
            host = IsHostForm(path) || !hostfs::GetWorkingFolder(cwd) ? path : cwd + "/" + path;
            folder_ = DiscFolderOf(host);
        } else if (RVIsLocalDrivePath(path.c_str())) {
            folder_ = HostForm(path, host) ? DiscFolderOf(host) : path;
        } else {
            // A network form: the folder is local when the path is a share of this computer.
            std::string win = path;
            while (win.size() > 3 && win.back() == '\\')
                win.pop_back();
            // A path that names a file is cut back to its folder: \\PC\share\disc\file becomes
            // \\PC\share\disc. A cut at 2 or below would land in the leading backslashes.
            const std::size_t cut = win.rfind('\\');
            if (cut != std::string::npos && cut > 2 && HostForm(win, host) && IsRegularFile(host))
                win.resize(cut);
            char other[DISC_MAX_PATH + 1];
            if (RVGetAlternatePath(win.c_str(), other) && RVIsLocalDrivePath(other) && HostForm(other, host)) {
                folder_ = DiscFolderOf(host);
                alternatePath_ = win;
            } else {
                folder_ = win;
            }
        }
        char network[DISC_MAX_PATH + 1];
        const std::string win = IsHostForm(folder_) ? WinForm(folder_) : std::string();
        if (!win.empty() && RVGetNetworkPath(win.c_str(), network))
            alternatePath_ = network;
    }
    ReachHost();
    // A header path already known is kept. Code that needs a new search has to empty headerPath_
    // first, as IsAvailable does.
    if (!hostFolder_.empty() && headerPath_.empty() && !IsMagazine())
        headerPath_ = GetHeaderPath(hostFolder_);
    return IsRegularFile(headerPath_);
}

bool RVQuarn::ReachHost()
{
    if (folder_.empty() || !HostForm(folder_, hostFolder_))
        hostFolder_.clear();
    return !hostFolder_.empty();
}

// Replaces what the object held. writable_ is measured here, before the header is read, and
// Refresh leaves it alone. A folder holding the DISCINFO_MNG file is refused without reading a
// header.
bool RVQuarn::Load(const std::string& path)
{
    if (IsMagazineFile(path))
        return LoadMagazine(path);
    Clear();
    if (path.empty())
        return false;
    SetFolder(path);
    writable_ = IsAvailable() && IsWritableFolder(hostFolder_);
    std::string marker = hostFolder_.empty() ? std::string() : FindDiscFile(hostFolder_, DISCINFO_MNG);
    bool ok = marker.empty() ? Refresh(true) : Fail(VDERR_NOT_A_DISC, marker);
    // Just the paths are emptied: a full Clear would also wipe the error the caller wants to read.
    if (!ok) {
        folder_.clear();
        hostFolder_.clear();
        alternatePath_.clear();
        headerPath_.clear();
    }
    return ok;
}

// Reads the header and rebuilds what is derived from it. Without force, a header file whose write
// time still equals stamp_ is taken as unchanged and not read. stamp_ is set near the end, after
// the steps that can fail.
bool RVQuarn::Refresh(bool force)
{
    // A magazine has no header file of its own: reading one would wipe its name.
    if (IsMagazine())
        return IsAvailable();
    if (!force && stamp_ > 0 && LastWriteSeconds(headerPath_) == stamp_)
        return true;
    SetFolder();
    std::uint8_t image[MIREL_HEADER_SIZE];
    if (!ReadFile(0, image, sizeof image))
        return false;
    Assign(image);
    accessTable_.reset();
    // A header this program cannot read whole is refused, not half used.
    if (!IsMountable() || !CheckOptionalBlocks(*this, static_cast<std::uint64_t>(FileSize(headerPath_))))
        return Fail(VDERR_NOT_A_DISC, headerPath_);
    if (IsAvailable())
        deadTime_ = 0;
    splitExponent_ = SplitShift;
    // The mask covers the low SplitShift bits: 20 gives 0xFFFFF (1048575). From 31 up the largest
    // positive value is used, since shifting a 32-bit value by 32 or more is undefined.
    splitMask_ = SplitShift < 31 ? static_cast<std::int32_t>((1u << SplitShift) - 1) : 0x7fffffff;

    trackFiles_.clear();
    HeaderFile file;
    DiscError error;
    if (!file.Open(headerPath_, error))
        return Fail(error.Code, error.File);
    // Each track adds one entry, an empty one when it names no file, so trackFiles_[i] belongs to
    // Tracks[i]. GetRealBytes and GetFileKind depend on that match.
    for (int i = 0; i < TrackCount; ++i) {
        const MirelTrack& t = Tracks[i];
        std::string trackFile;
        if (t.Storage & STORAGE_ALT_FILE) {
            VDAltRecord record;
            if (!ReadAltRecord(file, t.Offset, record, error))
                return Fail(error.Code, error.File);
            // The record holds the suite's path form; a host path is taken as it stands.
            const std::string& named = record.Path();
            if (!named.empty() && named[0] == '/') {
                trackFile = named;
            } else if (!named.empty() && !platform::WinToHostPath(named, trackFile)) {
                // The error is noted but the load goes on, with an empty entry for this track.
                Fail(VDERR_NO_NETWORK_FORM, named);
                trackFile.clear();
            }
            if (!trackFile.empty() && !IsRegularFile(trackFile)) {
                std::string resolved = ResolveFile(trackFile);
                if (!resolved.empty())
                    trackFile = resolved;
            }
        } else if (t.Storage & STORAGE_WAVE_FILE) {
            JoinDiscPath(hostFolder_, TrackWaveName(i + 1), trackFile);
        }
        trackFiles_.push_back(trackFile);
    }
    // The order matters. GetCdType returns a nonzero cdType_ as it stands, so the 0 forces a new
    // look at the tracks; GetRealBytes needs trackFiles_, filled above.
    cdType_ = 0;
    GetCdType(0);
    LoadIcon();
    GetTotalBytes(0);
    GetRealBytes(0);
    Validate();
    stamp_ = LastWriteSeconds(headerPath_);
    deadTime_ = 0;
    return stamp_ != 0;
}

// Fills in a missing name, owner and alternate path. The owner becomes the server of a UNC folder,
// so \\PC\share\disc belongs to PC; any other folder belongs to this computer. An owner already
// set stays.
bool RVQuarn::Validate()
{
    if (!IsValid())
        return false;
    SetName();
    if (owner_.empty()) {
        const rvpathtext::NetParts parts = rvpathtext::NetworkParts(folder_);
        const bool network = RVIsUncPath(folder_.c_str()) && !parts.server.empty() && !parts.share.empty();
        SetOwner(network ? parts.server : platform::ComputerName());
    }
    if (alternatePath_.empty() && !folder_.empty()) {
        char other[DISC_MAX_PATH + 1];
        const std::string win = WinForm(folder_);
        if (!win.empty() && RVGetAlternatePath(win.c_str(), other))
            alternatePath_ = other;
    }
    // Limits from 1 to 99 stand; 0, negative values and 100 up become 0x7fffffff, the value Clear
    // sets.
    if (accessLimit_ < 1 || accessLimit_ > 99)
        accessLimit_ = 0x7fffffff;
    return true;
}

bool RVQuarn::IsAvailable()
{
    if (IsMagazine())
        return IsMagazineFile(folder_);
    // The result is kept in deadTime_: 0 when the header file is found, the first failure's time
    // when not. On a network folder, access denied and a bad network path end the check at once
    // with their own error, while other failures still get the new search below.
    SetFolder();
    if (IsNetworkFolder()) {
        // A share found missing is not asked again for 4 seconds.
        if (deadTime_ != 0 && platform::WallClockSeconds() - deadTime_ <= 4)
            return Fail(VDERR_UNREACHABLE, folder_);
        if (IsRegularFile(headerPath_)) {
            deadTime_ = 0;
            return true;
        }
        std::string host;
        DWORD error = platform::ERROR_SUCCESS;
        hostfs::EntryInfo info;
        if (!HostForm(folder_, host))
            error = platform::GetLastError();
        else if (!hostfs::GetInfo(host, info) && platform::GetLastError() == platform::ERROR_ACCESS_DENIED)
            error = platform::ERROR_ACCESS_DENIED;
        if (error == platform::ERROR_ACCESS_DENIED || error == platform::ERROR_BAD_NETPATH) {
            MarkDead();
            return Fail(error == platform::ERROR_ACCESS_DENIED ? VDERR_ACCESS_DENIED : VDERR_NAME_MISMATCH, folder_);
        }
    }
    // The remembered header path may no longer fit, so it is emptied to make SetFolder search
    // again. If that finds none, the old folder and header path come back for a later try.
    if (!IsRegularFile(headerPath_)) {
        std::string folder = folder_, header = headerPath_;
        headerPath_.clear();
        if (folder.empty() || !SetFolder(folder)) {
            folder_ = folder;
            headerPath_ = header;
        }
    }
    if (IsRegularFile(headerPath_)) {
        deadTime_ = 0;
        return true;
    }
    MarkDead();
    if (lastError_ == 0)
        Fail(VDERR_UNREACHABLE, headerPath_.empty() ? folder_ : headerPath_);
    return false;
}

// Reads the whole request or fails. When SplitShift is not 0, offset 0 alone is accepted. A
// failure also clears the header fields in memory, so the object does not go on with the tracks of
// a disc it cannot read; SetName then gives an empty disc name the folder's name.
bool RVQuarn::ReadFile(std::int64_t offset, void* buffer, std::size_t count)
{
    bool ok = false;
    if (offset < 0 || (SplitShift != 0 && offset > 0)) {
        Fail(VDERR_NOT_A_DISC, headerPath_);
    } else if (!IsRegularFile(headerPath_) || !IsAvailable()) {
        Fail(VDERR_UNREACHABLE, headerPath_.empty() ? folder_ : headerPath_);
    } else {
        HeaderFile file;
        DiscError error;
        if (!file.Open(headerPath_, error))
            Fail(error.Code, error.File);
        else if (!file.ReadExact(static_cast<std::uint64_t>(offset), buffer, count))
            Fail(VDERR_NOT_A_DISC, headerPath_);
        else
            ok = true;
    }
    if (ok && offset == 0 && count >= MIREL_HEADER_SIZE)
        deadTime_ = 0;
    if (!ok) {
        MirelHeader::Clear();
        MarkDead();
    }
    SetName();
    return ok;
}

const MirelTrack* RVQuarn::GetTrack(std::int64_t address) const
{
    int index = MirelHeader::GetTrack(address);
    return index < 0 ? nullptr : &Tracks[index];
}

bool RVQuarn::ReadBlocks(std::int64_t address, int count, std::uint8_t* buffer, std::size_t size)
{
    const MirelTrack* t = GetTrack(address);
    // Only blocks the header file itself holds, never past the end of their track, and
    // never more than the buffer holds: the track's block size is the header's word.
    if (!t || count <= 0 || (t->Storage & (STORAGE_ALT_FILE | STORAGE_WAVE_FILE)) ||
        t->BlockSize <= 0 || address + count > t->End() ||
        static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(t->BlockSize) > size)
        return Fail(VDERR_COMMAND_FAILED, headerPath_);
    HeaderFile file;
    DiscError error;
    if (!file.Open(headerPath_, error))
        return Fail(error.Code, error.File);
    const int blockSize = t->BlockSize;
    if (IsCompressed()) {
        // Read on the first compressed access and kept; Refresh drops it after taking in a header,
        // because it belongs to that header.
        if (!accessTable_) {
            auto table = std::make_unique<AccessTable>();
            if (!ReadAccessTable(file, *this, *table, error))
                return Fail(error.Code, error.File);
            accessTable_ = std::move(table);
        }
        for (int k = 0; k < count; ++k)
            if (!ReadCompressedBlock(file, *accessTable_, address + k, blockSize,
                                     buffer + static_cast<std::size_t>(k) * blockSize, error))
                return Fail(error.Code, error.File);
        return true;
    }
    // Uncompressed blocks lie in a row from the track's Offset. With Start 150 and block size
    // 2048, address 152 is read at Offset + 2 * 2048 = Offset + 4096.
    std::uint64_t at = t->Offset + static_cast<std::uint64_t>(address - t->Start) * blockSize;
    if (!file.ReadExact(at, buffer, static_cast<std::size_t>(count) * blockSize))
        return Fail(VDERR_NOT_A_DISC, headerPath_);
    return true;
}

// Makes the folder and its header file, then reads them back through Refresh. The name is checked
// and both paths are built before anything is made, so a bad or too long name leaves nothing on
// disk. An existing folder is an error and is not taken over.
bool RVQuarn::Create(const std::string& parent, const std::string& name, std::int32_t capacity)
{
    std::string path, header;
    if (!IsPlainName(name))
        return Fail(name.empty() ? VDERR_NAME_EMPTY : VDERR_COMMAND_FAILED, name);
    std::string parentHost;
    if (!HostForm(parent, parentHost))
        return Fail(VDERR_UNREACHABLE, parent);
    if (!JoinDiscPath(parentHost, name, path) || !JoinDiscPath(path, DISCINFO_QMR, header))
        return Fail(VDERR_NAME_TOO_LONG, name);
    if (!hostfs::CreateFolder(path)) {
        const DWORD error = platform::GetLastError();
        return Fail(error == platform::ERROR_ALREADY_EXISTS    ? VDERR_ALREADY_EXISTS
                    : error == platform::ERROR_ACCESS_DENIED ? VDERR_READ_ONLY
                                                             : VDERR_UNREACHABLE,
                    path);
    }
    Clear();
    SetFolder(path);
    writable_ = IsWritableFolder(hostFolder_);
    headerPath_ = header;
    SetDiscName(name);
    SetNewCapacity(capacity);
    hostfs::File file;
    std::vector<std::uint8_t> image = Bytes();
    bool written = file.Open(header, hostfs::kWrite | hostfs::kCreateNew | hostfs::kNoFollow) &&
                   file.WriteAt(0, image.data(), image.size());
    file.Close();
    if (!written) {
        folder_.clear();
        hostFolder_.clear();
        alternatePath_.clear();
        headerPath_.clear();
        return Fail(VDERR_HEADER_WRITE, header);
    }
    GetCdType(0);
    MarkHidden(header);
    SetOwner(platform::ComputerName());
    return Refresh(true);
}

bool RVQuarn::WriteHeader()
{
    // Another program holding the header (a drive that mounted it) keeps it as it is.
    if (IsInUse())
        return Fail(VDERR_IN_USE, headerPath_);
    // The header file must be the folder's own file, never a link to one elsewhere.
    hostfs::File file;
    if (!file.Open(headerPath_, hostfs::kWrite | hostfs::kNoFollow))
        return Fail(VDERR_HEADER_WRITE, headerPath_);
    std::vector<std::uint8_t> image = Bytes();
    return file.WriteAt(0, image.data(), image.size()) ? true : Fail(VDERR_HEADER_WRITE, headerPath_);
}

// Changes the name in the header and the name of the folder, which must agree. The header goes
// first: if it cannot be written, the folder has not moved; if the folder then cannot be renamed,
// the old name is written back.
bool RVQuarn::Rename(const std::string& newName)
{
    if (newName.empty())
        return Fail(VDERR_NAME_EMPTY, newName);
    // With folder_ 200 characters long, a new name of 28 gives 200 + 28 + 32 = 260 and passes; 29
    // is refused.
    if (newName.size() > 78 || newName.size() + folder_.size() + 32 > 260)
        return Fail(VDERR_NAME_TOO_LONG, newName);
    if (!IsPlainName(newName))
        return Fail(VDERR_COMMAND_FAILED, newName);
    if (LastComponent(folder_) != DiscName())
        return Fail(VDERR_NAME_MISMATCH, folder_);
    std::string newFolder;
    if (!ReachHost() || !JoinDiscPath(ParentOf(hostFolder_), newName, newFolder) || newFolder.size() > 228)
        return Fail(VDERR_NAME_TOO_LONG, newName);
    // A disc on another computer keeps its network form under the new name.
    const std::string newPlace = IsHostForm(folder_) ? newFolder
                                                     : folder_.substr(0, folder_.rfind('\\') + 1) + newName;
    const std::string oldName = DiscName();
    SetDiscName(newName);
    if (!WriteHeader()) {
        SetDiscName(oldName);
        return false;
    }
    // Never replace a folder that is already there, even an empty one.
    if (!hostfs::RenameNoReplace(hostFolder_, newFolder)) {
        const DWORD err = platform::GetLastError();
        if (err == platform::ERROR_FILE_NOT_FOUND)
            Fail(VDERR_NAME_EMPTY, newFolder);
        else if (err == platform::ERROR_ACCESS_DENIED)
            Fail(VDERR_ACCESS_DENIED, folder_);
        else if (err == platform::ERROR_ALREADY_EXISTS || err == platform::ERROR_DIR_NOT_EMPTY)
            Fail(VDERR_ALREADY_EXISTS, newFolder);
        else
            Fail(VDERR_COMMAND_FAILED, newFolder);
        SetDiscName(oldName);
        // WriteHeader may fail in turn and record its own error, so the reason for the failed
        // rename is saved and set again.
        std::uint32_t code = lastError_;
        std::string file = lastErrorFile_;
        WriteHeader();
        Fail(code, file);
        return false;
    }
    SetFolder(newPlace);
    // The owner is the same, but id_ may contain the disc name and has to be built again after the
    // change.
    SetOwner(owner_);
    stamp_ = LastWriteSeconds(headerPath_);
    return true;
}

bool RVQuarn::DeleteOwnFile(const std::string& path, bool clearReadOnly)
{
    hostfs::EntryInfo info;
    if (!hostfs::GetLinkInfo(path, info))
        return false;
    // A read-only file stays unless asked to clear it; a link is removed as a link.
    if (info.regular && !info.ownerWritable) {
        if (!clearReadOnly || !hostfs::AllowOwnerWrite(path))
            return false;
    }
    return hostfs::RemoveFile(path);
}

// Removes the disc and leaves what is not its own. No folder or no header counts as success. The
// header goes first: if it is in use or cannot be removed, the call stops with the other files
// still in place.
bool RVQuarn::DeleteFiles(bool clearReadOnly)
{
    if (!ReachHost() || !IsRealDirectory(hostFolder_) || !IsRegularFile(headerPath_))
        return true;
    if (IsInUse())
        return Fail(VDERR_IN_USE, headerPath_);
    if (!DeleteOwnFile(headerPath_, clearReadOnly))
        return Fail(VDERR_DELETE_FILE, headerPath_);
    if (!shareName_.empty()) {
        RvNetShareDel(shareName_.c_str());
        shareName_.clear();
    }
    // Subfolders and names that IsOwnDeletableName does not know stay. In the data folder below,
    // files go whatever their names.
    for (const std::string& name : ListNames(hostFolder_)) {
        std::string path;
        if (!IsOwnDeletableName(name) || !JoinDiscPath(hostFolder_, name, path) || IsRealDirectory(path))
            continue;
        if (!DeleteOwnFile(path, clearReadOnly))
            return Fail(VDERR_DELETE_FILE, path);
    }
    // The data folder is emptied only when it is a real folder inside the disc folder.
    std::string data;
    if (JoinDiscPath(hostFolder_, DISCDATA, data) && IsRealDirectory(data)) {
        for (const std::string& name : ListNames(data)) {
            std::string path;
            if (!JoinDiscPath(data, name, path) || IsRealDirectory(path))
                continue;
            if (!DeleteOwnFile(path, clearReadOnly))
                return Fail(VDERR_DELETE_FILE, path);
        }
        hostfs::RemoveFolder(data);
    }
    // If the working folder is the disc folder itself, the process moves to the parent first, so
    // it is not left standing in a removed folder.
    std::string cwd;
    if (hostfs::GetWorkingFolder(cwd) && hostFolder_ == cwd && !hostfs::SetWorkingFolder(ParentOf(hostFolder_)))
        return Fail(VDERR_REMOVE_FOLDER, hostFolder_);
    // A folder that still holds the user's own files stays for them: the disc is gone.
    if (!hostfs::RemoveFolder(hostFolder_) && ListNames(hostFolder_).empty())
        return Fail(VDERR_REMOVE_FOLDER, hostFolder_);
    return true;
}

void RVQuarn::SetName(const std::string& name)
{
    if (!name.empty())
        SetDiscName(name);
    else if (!folder_.empty() && DiscName().empty())
        SetDiscName(LastComponent(folder_));
    SetOwner(owner_);
}

// id_ stays empty for a disc of this computer; otherwise it joins the two names, so disc MUSIC on
// PC2 gives MUSIC@PC2. It is stored text: a later change of name needs another call.
void RVQuarn::SetOwner(const std::string& computer)
{
    owner_ = computer.substr(0, DISC_MAX_PATH);
    id_.clear();
    if (!IsLocal())
        id_ = (DiscName() + "@" + owner_).substr(0, DISC_MAX_PATH);
}

// The base class changes the header in memory and WriteHeader puts it in the file. The copy taken
// first restores memory if the write fails.
bool RVQuarn::OpenDisc()
{
    MirelHeader kept = *this;
    if (!MirelHeader::OpenDisc())
        return false;
    if (!WriteHeader()) {
        MirelHeader::operator=(kept);
        return false;
    }
    return true;
}

// Changes, writes and restores in the same order as OpenDisc, and refuses unless the header counts
// exactly one session.
bool RVQuarn::OpenSession()
{
    MirelHeader kept = *this;
    if (SessionCount != 1 || !MirelHeader::OpenSession())
        return false;
    if (!WriteHeader()) {
        MirelHeader::operator=(kept);
        return false;
    }
    return true;
}

std::int64_t RVQuarn::FileSize(const std::string& path) const { return vdpaths::FileSize(path); }

// A kind other than 0 is stored and returned; 0 asks for the stored kind, or works it out if there
// is none. The track list decides where it can, and blocks are read only when it does not.
std::int32_t RVQuarn::GetCdType(std::int32_t kind)
{
    if (kind != 0)
        return cdType_ = kind;
    if (cdType_ != 0)
        return cdType_;
    const int tracks = TrackCount < MIREL_MAX_TRACKS ? TrackCount : MIREL_MAX_TRACKS;
    int audio = 0;
    for (int i = 0; i < tracks; ++i)
        audio += Tracks[i].IsAudio() ? 1 : 0;
    if (tracks == 0)
        return cdType_ = DISC_KIND_BLANK;
    if (audio == tracks)
        return cdType_ = DISC_KIND_AUDIO;
    // With audio present, a block size other than BLOCK_SIZE_RAW marks a data track. In front it
    // makes the disc mixed, at the end a CD Extra; if both ends are data, the first test wins.
    if (audio > 0 && Tracks[0].BlockSize != BLOCK_SIZE_RAW)
        return cdType_ = DISC_KIND_MIXED;
    if (audio > 0 && Tracks[tracks - 1].BlockSize != BLOCK_SIZE_RAW)
        return cdType_ = DISC_KIND_CDEXTRA;
    if (Tracks[0].Mode & TRACK_MODE1)
        return cdType_ = DISC_KIND_DATA;

    // Probes of the first blocks; a later match overrides an earlier one.
    const MirelTrack* first = GetTrack(16);
    const int blockSize = first ? first->BlockSize : 0;
    if (blockSize <= 0 || blockSize > BLOCK_SIZE_RAW_SUB)
        return cdType_ = DISC_KIND_DATA;
    // Where user data starts in a block: 2048 bytes have no framing and give 0, 2336 begin with an
    // 8-byte subheader, and a 2352-byte mode 2 block has 12 sync, 4 header and 8 subheader bytes,
    // 24 in all.
    const std::size_t user = blockSize <= 2048 ? 0 : blockSize < 2352 ? 8 : (Tracks[0].Mode & TRACK_MODE1) ? 16 : 24;
    const std::size_t size = static_cast<std::size_t>(blockSize);
    std::vector<std::uint8_t> b16(size), b0(size), b150(2 * size);
    // A failed probe can overwrite the error fields through Fail, so the earlier values are kept
    // for the end.
    const std::uint32_t error = lastError_;
    const std::string errorFile = lastErrorFile_;
    // The probes read at block 16's layout: a block whose track has another block size,
    // or too few bytes for a probe, is a miss.
    auto holds = [&](std::size_t bytes) { return user + bytes <= size; };
    auto probe = [&](std::int64_t address, int count, std::vector<std::uint8_t>& into) {
        const MirelTrack* t = GetTrack(address);
        return t && t->BlockSize == blockSize && ReadBlocks(address, count, into.data(), into.size());
    };
    std::int32_t found = 0;
    bool have16 = probe(16, 1, b16);
    if (have16 && holds(7) && std::memcmp(b16.data() + user, "\x01" "CD001" "\x01", 7) == 0)
        found = DISC_KIND_DATA;
    // sizeof takes in the closing NUL, so 33 bytes are compared. The check for 574 + 18 = 592
    // bytes also covers the 64 + 33 = 97 needed from block 0.
    static const char photo[] = "PPPPHHHHOOOOTTTTOOOO____CCCCDDDD";
    if (have16 && holds(574 + 18) && probe(0, 1, b0) &&
        std::memcmp(b0.data() + user + 64, photo, sizeof photo) == 0 &&
        std::memcmp(b16.data() + user + 574, "CDI/CDI_APPL.PCD;1", 18) == 0)
        found = DISC_KIND_PHOTOCD;
    if (holds(10) && probe(150, 2, b150)) {
        // Both blocks came in one read: block 150 is at the front of the buffer, block 151 one
        // block size further. The version, 1.1 or 2.0, must agree in both.
        const std::uint8_t* info = b150.data() + user;
        const std::uint8_t* entries = b150.data() + size + user;
        bool version = (info[8] == 1 && info[9] == 1) || (info[8] == 2 && info[9] == 0);
        if (std::memcmp(info, "VIDEO_CD", 8) == 0 && version && std::memcmp(entries, "ENTRYVCD", 8) == 0 &&
            info[8] == entries[8] && info[9] == entries[9])
            found = DISC_KIND_VIDEOCD;
    }
    // The probes may miss; that is no error of the disc.
    lastError_ = error;
    lastErrorFile_ = errorFile;
    return cdType_ = found ? found : DISC_KIND_DATA;
}

// The size the tracks claim, whether or not their files exist. The 64-bit cast comes before the
// product: 2,000,000 blocks of 2352 make 4,704,000,000, too much for 32 bits. With a nonzero mask
// a disc folder's totalBytes_ stays as it was.
std::int64_t RVQuarn::GetTotalBytes(std::uint8_t mask)
{
    if (IsMagazine())
        return totalBytes_ = SumOfMembers(false);
    std::int64_t total = 0;
    for (int i = 0; i < TrackCount && i < MIREL_MAX_TRACKS; ++i)
        if (mask == 0 || (Tracks[i].Mode & mask))
            total += static_cast<std::int64_t>(Tracks[i].BlockSize) * Tracks[i].Count;
    if (mask == 0)
        totalBytes_ = total;
    return total;
}

// Measures the files on disk: the header file less its fixed header and its alternate-file
// records, plus the files the tracks name. A header file with just one such record comes to 0, and
// a track file of 700,000,000 bytes then makes the sum 700,000,000. trackFiles_ must be filled
// first.
std::int64_t RVQuarn::GetRealBytes(std::uint8_t mask)
{
    if (IsMagazine())
        return realBytes_ = SumOfMembers(true);
    const bool whole = mask == 0 || (mask & TRACK_DATA_BITS);
    std::int64_t sum = whole ? FileSize(headerPath_) - MIREL_HEADER_SIZE : 0;
    for (int i = 0; i < TrackCount && i < MIREL_MAX_TRACKS; ++i) {
        const MirelTrack& t = Tracks[i];
        if ((t.Storage & STORAGE_ALT_FILE) && sum >= static_cast<std::int64_t>(ALT_RECORD_SIZE))
            sum -= ALT_RECORD_SIZE;
        if (mask != 0 && !(t.Mode & mask))
            continue;
        std::string wave;
        if (t.Storage & STORAGE_ALT_FILE)
            sum += i < static_cast<int>(trackFiles_.size()) ? FileSize(trackFiles_[i]) : 0;
        else if (t.IsAudio() && (t.Storage & STORAGE_WAVE_FILE) &&
                 JoinDiscPath(hostFolder_, TrackWaveName(t.Number), wave))
            sum += FileSize(wave);
    }
    // Parts are counted from 0 and the first gap ends the search: with parts 0, 1 and 3 present, 0
    // and 1 are added.
    if (whole && SplitShift != 0) {
        for (int part = 0; part < 1000; ++part) {
            std::string path;
            if (!JoinDiscPath(hostFolder_, DiscDataPartName(part), path) || !IsRegularFile(path))
                break;
            sum += FileSize(path);
        }
    }
    if (TrackCount == 0 || sum < 0)
        sum = 0;
    if (mask == 0)
        realBytes_ = sum;
    return sum;
}

bool RVQuarn::IsWritable() const { return IsRegularFile(headerPath_) && writable_; }

// True means something read-only was found, and the error then names it; a missing folder gives
// false. Links are examined themselves, not their targets.
bool RVQuarn::HasReadOnlyFiles()
{
    if (!IsRealDirectory(hostFolder_))
        return false;
    if (!IsWritableFolder(hostFolder_)) {
        Fail(VDERR_READ_ONLY, hostFolder_);
        return true;
    }
    for (const std::string& name : ListNames(hostFolder_)) {
        std::string path;
        hostfs::EntryInfo info;
        if (IsDiscFile(name) && JoinDiscPath(hostFolder_, name, path) && hostfs::GetLinkInfo(path, info) &&
            info.regular && !info.ownerWritable) {
            Fail(VDERR_READ_ONLY, name);
            return true;
        }
    }
    return false;
}

// The folder's name must equal the disc name, case included, and a single entry that is not a disc
// file fails the check, with its name as the error file.
bool RVQuarn::CheckFolder()
{
    if (!IsRegularFile(headerPath_))
        return Fail(VDERR_NOT_A_DISC, headerPath_);
    std::string own = LastComponent(folder_);
    if (own != DiscName())
        return Fail(VDERR_NOT_A_DISC, own);
    for (const std::string& name : ListNames(hostFolder_))
        if (!IsDiscFile(name))
            return Fail(VDERR_NOT_A_DISC, name);
    return true;
}

bool RVQuarn::IsDiscFile(const std::string& name) const { return IsDiscFileName(name, TrackCount); }

bool RVQuarn::IsLocal() const { return SameIgnoringCase(owner_, platform::ComputerName()); }

bool RVQuarn::IsImageFile() const
{
    if (trackFiles_.size() != 1)
        return false;
    std::string ext = Extension(LastComponent(trackFiles_[0]));
    return SameIgnoringCase(ext, "ISO") || SameIgnoringCase(ext, "IMG") || SameIgnoringCase(ext, "CIF");
}

// A single-track ISO, IMG or CIF disc answers false although its track is in a separate file,
// because IsImageFile claims it first.
bool RVQuarn::HasFileTracks() const
{
    if (IsImageFile())
        return false;
    for (int i = 0; i < TrackCount && i < MIREL_MAX_TRACKS; ++i)
        if (Tracks[i].Storage & STORAGE_ALT_FILE)
            return true;
    return false;
}

// The first track kept in an alternate file decides. 0 means there is none; the global function
// gives at least 1, even for an unknown extension.
int RVQuarn::GetFileKind() const
{
    for (int i = 0; i < TrackCount && i < static_cast<int>(trackFiles_.size()); ++i)
        if (Tracks[i].Storage & STORAGE_ALT_FILE)
            return ::GetFileKind(trackFiles_[i]);
    return 0;
}

std::string RVQuarn::ResolveFile(const std::string& path) const
{
    if (IsRegularFile(path))
        return path;
    std::string name = LastComponent(path);
    if (!IsPlainName(name) || hostFolder_.empty())
        return {};
    std::string data, candidate;
    const std::string places[] = {JoinDiscPath(hostFolder_, DISCDATA, data) ? data : std::string(),
                                  hostFolder_, ParentOf(hostFolder_)};
    for (const std::string& place : places)
        if (!place.empty() && JoinDiscPath(place, name, candidate) && IsRegularFile(candidate))
            return candidate;
    return {};
}

// The extension alone decides, without regard to case and without opening the file: a.Iso gives 3.
// Anything outside the table, no extension included, gives 1.
int GetFileKind(const std::string& fileName)
{
    std::string ext = Extension(LastComponent(fileName));
    struct Kind { const char* ext; int kind; };
    static const Kind kinds[] = {{"ISO", 3}, {"IMG", 3}, {"CIF", 3}, {"MP1", 4}, {"M1V", 4},
                                 {"MP2", 5}, {"MPV2", 5}, {"M2V", 5}, {"MP3", 7}, {"WMA", 8},
                                 {"WAV", 2}};
    for (const Kind& k : kinds)
        if (SameIgnoringCase(ext, k.ext))
            return k.kind;
    return 1;
}

// Adds the sizes the members already hold and does not measure them again; without a member list
// the sum is 0.
std::int64_t RVQuarn::SumOfMembers(bool real) const
{
    std::int64_t sum = 0;
    for (int i = 0; members_ && i < members_->Count(); ++i)
        sum += real ? members_->Get(i)->realBytes_ : members_->Get(i)->totalBytes_;
    return sum;
}
