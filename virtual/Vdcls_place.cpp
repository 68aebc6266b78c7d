// RVQuarn: where a disc lives (its local and network forms), whether two records are
// one disc, the files it publishes, its icon, and copying a record.
#include "virtual/Vdcls.h"

#include "platform/fs.h"
#include "platform/hostfs.h"
#include "platform/roots.h"
#include "rvl/rvnetwork.h"
#include "rvl/rvpasshash.h"
#include "rvl/rvpath.h"
#include "rvl/rvpathtext.h"
#include "virtual/format/header_file.h"
#include "virtual/format/vd_alt_record.h"
#include "virtual/quarns.h"
#include "virtual/vd_paths.h"

#include <algorithm>
#include <array>

using namespace vdpaths;

namespace {

// Room for a path of DISC_MAX_PATH characters and the zero that ends it.
constexpr std::size_t kPathBuffer = DISC_MAX_PATH + 1;

// Both paths go through Windows form first, so a host form and a Windows form of one folder can
// match. An empty path matches nothing: two discs that both lack an alternate path would otherwise
// pass as one disc.
bool SamePlace(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    const std::string winA = WinForm(a), winB = WinForm(b);
    return !winA.empty() && RVPath(winA).Equals(winB);
}

// The folder a path stands for: a path naming a file is taken as its folder.
std::string FolderOfPath(const std::string& path)
{
    if (IsHostForm(path))
        return DiscFolderOf(path);
    std::string host;
    std::size_t cut = path.rfind('\\');
    // The cut must lie past index 2. "D:\x\y.img" has its last backslash at 4 and gives "D:\x"; a
    // file in a drive's root, "D:\y.img", has it at 2 and is returned whole, because "D:" alone is
    // no longer the root folder.
    if (HostForm(path, host) && IsRegularFile(host) && cut != std::string::npos && cut > 2)
        return path.substr(0, cut);
    return path;
}

// Empty means the path has no network form, and callers must test for that before comparing two
// results.
std::string NetworkForm(const std::string& path)
{
    char out[kPathBuffer] = {};
    const std::string win = WinForm(path);
    return !win.empty() && RVGetNetworkPath(win.c_str(), out) ? std::string(out) : std::string();
}

std::string LocalForm(const std::string& path)
{
    char out[kPathBuffer] = {};
    const std::string win = WinForm(path);
    return !win.empty() && RVGetLocalPath(win.c_str(), out) ? std::string(out) : std::string();
}

// "\\SERVER\" of a network path; empty for other paths.
std::string ServerPrefix(const std::string& network)
{
    // The search starts behind the two leading backslashes: in "\\SRV\SHARE\dir" it finds the one
    // at 5, and the first six characters, "\\SRV\", are the prefix.
    std::size_t slash = network.size() > 2 && RVIsUncPath(network.c_str()) ? network.find('\\', 2) : std::string::npos;
    return slash == std::string::npos ? std::string() : network.substr(0, slash + 1);
}

bool HeaderMatches(const std::string& hostFolder, std::int64_t stamp, const std::vector<std::uint8_t>& header)
{
    const std::string path = GetHeaderPath(hostFolder);
    // The time stamp is the cheap test and comes first, so the file is opened and read only when
    // the stamp already agrees.
    if (path.empty() || LastWriteSeconds(path) != stamp)
        return false;
    HeaderFile file;
    DiscError error;
    std::vector<std::uint8_t> bytes(MIREL_HEADER_SIZE);
    // Every header byte must agree, and a header too short to fill the buffer is no match.
    return file.Open(path, error) && file.ReadExact(0, bytes.data(), bytes.size()) && bytes == header;
}

} // namespace

// Besides what the declaration names, owningList_ is left alone, so a record overwritten in place
// still points to the list it was in.
RVQuarn& RVQuarn::operator=(const RVQuarn& other)
{
    // Without this test a magazine assigned to itself would lose its members at the reset below
    // before they could be copied.
    if (this == &other)
        return *this;
    MirelHeader::operator=(other);
    Adjust();
    // The table belongs to the disc being overwritten and other's is not taken over, so the record
    // holds none after the copy.
    accessTable_.reset();
    folder_ = other.folder_;
    hostFolder_ = other.hostFolder_;
    alternatePath_ = other.alternatePath_;
    headerPath_ = other.headerPath_;
    owner_ = other.owner_;
    // IsLocal answers for this record, so the place fields above have to be copied before it is
    // asked. A local disc ends up without an id.
    id_ = IsLocal() ? std::string() : other.id_;
    splitExponent_ = other.splitExponent_;
    splitMask_ = other.splitMask_;
    trackFiles_ = other.trackFiles_;
    password_ = other.password_;
    passwordHash_ = other.passwordHash_;
    accessLimit_ = other.accessLimit_;
    cdType_ = other.cdType_;
    stamp_ = other.stamp_;
    totalBytes_ = other.totalBytes_;
    realBytes_ = other.realBytes_;
    lastError_ = other.lastError_;
    mediaInfo_ = other.mediaInfo_;
    spareList_ = other.spareList_;
    writable_ = other.writable_;
    // A copy starts unmarked, even when its source is already counting down to removal.
    removalCountdown_ = 0;
    icon_ = other.icon_;
    members_.reset();
    if (other.members_) {
        // The member list has a single owner, so the copy gets a list of its own, filled from the
        // other's, and either magazine can be destroyed alone.
        members_ = std::make_unique<RVQuarns>();
        members_->Assign(*other.members_);
    }
    return *this;
}

void RVQuarn::SetPassword(const std::string& password)
{
    password_ = password.substr(0, PasswordSize - 1);
    // The hash is made from the shortened password. An empty password also empties the hash, which
    // HasPassword and CheckPassword take as no protection.
    passwordHash_ = password_.empty() ? std::string() : RvHashPassword(password_);
}

void RVQuarn::SetStoredPassword(const std::string& stored)
{
    if (RvIsPasswordHash(stored)) {
        // The clear text cannot be had from a hash; clearing it keeps Password() from returning
        // one that belonged to the previous hash.
        password_.clear();
        passwordHash_ = stored;
    } else {
        SetPassword(stored);
    }
}

bool RVQuarn::CheckPassword(const std::string& typed) const
{
    return passwordHash_.empty() || RvCheckPasswordHash(passwordHash_, typed);
}

// Looks at the folder only. A disc on this computer whose alternate path is a network path is
// remote for IsRemote but has no network folder here.
bool RVQuarn::IsNetworkFolder() const
{
    return !folder_.empty() && !IsHostForm(folder_) && RVIsNetworkPath(folder_.c_str());
}

bool RVQuarn::IsRemote() const
{
    const std::string win = WinForm(folder_);
    return (!win.empty() && RVIsNetworkPath(win.c_str())) || RVIsNetworkPath(alternatePath_.c_str());
}

bool RVQuarn::IsSameDisc(const RVQuarn& other) const
{
    if (this == &other)
        return true;
    // Each form of this disc is held against each form of the other, since one record may keep as
    // its folder what the other keeps as its alternate path.
    for (const std::string* mine : {&folder_, &alternatePath_})
        for (const std::string* theirs : {&other.folder_, &other.alternatePath_})
            if (SamePlace(*mine, *theirs))
                return true;
    // No path agreed, yet one folder can be seen through two shares. That is accepted only with
    // equal stamps, equal header bytes and the same server.
    if (stamp_ != other.stamp_ || Bytes() != other.Bytes())
        return false;
    const std::string a = ServerPrefix(NetworkForm(folder_)), b = ServerPrefix(NetworkForm(other.folder_));
    // The prefix must not be empty: two local copies of a disc have equal headers and no server,
    // and remain two discs.
    return !a.empty() && rvpathtext::EqualNoCase(a, b);
}

RVQuarn::Place RVQuarn::PlaceOf(const std::string& path)
{
    Place place;
    place.Given = path;
    if (path.empty())
        return place;
    place.Folder = FolderOfPath(path);
    place.Local = LocalForm(place.Folder);
    // The network form is needed only when there is no local one, because IsAt decides by local
    // forms as soon as either side has one.
    if (place.Local.empty())
        place.Network = NetworkForm(place.Folder);
    return place;
}

bool RVQuarn::IsAt(const std::string& path) const { return IsAt(PlaceOf(path)); }

bool RVQuarn::IsAt(const Place& place) const
{
    if (place.Given.empty() || folder_.empty())
        return false;
    // A magazine is compared with the path as given, not with the folder cut from it.
    if (IsMagazine()) {
        const std::string a = WinForm(folder_), b = WinForm(place.Given);
        return !a.empty() && !b.empty() && RVIsSameFolder(a.c_str(), b.c_str());
    }
    // Paths have no aliases here, so one place has one last name in every form; only
    // a disc reached under another share of its server needs the full look.
    const std::string name = LastComponent(folder_);
    // Last names say nothing across shares of one server: "\\SRV\DISC1" and "\\SRV\ALL\d1" may be
    // one folder. Such a pair therefore skips the name test below.
    const bool sameServer = IsNetworkFolder() && !place.Network.empty() &&
                            rvpathtext::EqualNoCase(ServerPrefix(place.Network), ServerPrefix(folder_));
    // Rejects most unrelated discs by name alone, before the local and network forms of this
    // folder have to be worked out.
    if (!sameServer && !rvpathtext::EqualNoCase(name, LastComponent(place.Local)) &&
        !rvpathtext::EqualNoCase(name, LastComponent(place.Network)))
        return false;
    const std::string localMine = LocalForm(folder_);
    // As soon as one side has a local form the local forms settle the answer, and the network
    // comparison is not reached.
    if (!localMine.empty() || !place.Local.empty())
        return !localMine.empty() && RVPath(localMine).Equals(place.Local);
    const std::string netMine = NetworkForm(folder_);
    if (netMine.empty() || place.Network.empty())
        return false;
    if (RVPath(netMine).Equals(place.Network))
        return true;
    const rvpathtext::NetParts a = rvpathtext::NetworkParts(netMine), b = rvpathtext::NetworkParts(place.Network);
    if (!rvpathtext::EqualNoCase(a.server, b.server))
        return false;
    // Within one share the rest of the path decides; the header is not consulted, so a copy in a
    // neighbouring folder is a different place.
    if (rvpathtext::EqualNoCase(a.share, b.share))
        return rvpathtext::EqualNoCase(a.rest, b.rest);
    // The same server under another share: the same header file seen twice.
    std::string host;
    // Compares the file on disk with the stamp and header this record holds, so a header changed
    // since it was loaded no longer matches.
    return HostForm(place.Folder, host) && HeaderMatches(host, stamp_, Bytes());
}

bool RVQuarn::IsInUse() const
{
    // Readers of header files hold a shared lock while they have it open; an open
    // without sharing would fail while any other holder remains.
    if (headerPath_.empty())
        return false;
    platform::hostfs::File file;
    // A header that cannot be opened is reported as not in use. The file object closes on return,
    // so the probe leaves nothing open.
    return file.Open(headerPath_, platform::hostfs::kRead | platform::hostfs::kNoFollow) && file.OthersHoldLock();
}

bool RVQuarn::SetNetworkPaths() { return RewriteAltPaths(true); }

bool RVQuarn::SetLocalPaths() { return RewriteAltPaths(false); }

// Changes the path records inside the header file, one track at a time, and leaves Tracks and
// trackFiles_ as they are. A failure ends the loop, and records already written keep their new
// form. The network direction records its error through Fail, while the local one just returns
// false.
bool RVQuarn::RewriteAltPaths(bool network)
{
    // Called without a path, this keeps the folder and sets the header path again before the file
    // is opened.
    SetFolder();
    namespace hostfs = platform::hostfs;
    hostfs::File file;
    const bool canWrite = file.Open(headerPath_, hostfs::kRead | hostfs::kWrite | hostfs::kNoFollow);
    // A header that can't be opened for writing is still opened for reading, and the loop then
    // only checks the records.
    if (!canWrite && !file.Open(headerPath_, hostfs::kRead | hostfs::kNoFollow))
        return network ? Fail(VDERR_HEADER_OPEN, headerPath_) : false;
    bool ok = true;
    // The second limit keeps a track count larger than the table from running past Tracks.
    for (int i = 0; ok && i < TrackCount && i < MIREL_MAX_TRACKS; ++i) {
        const MirelTrack& t = Tracks[i];
        if (!(t.Storage & STORAGE_ALT_FILE))
            continue;
        std::array<std::uint8_t, VDAltRecord::Size> bytes {};
        VDAltRecord record;
        if (!file.ReadExact(t.Offset, bytes.data(), bytes.size()) ||
            !record.Read(bytes.data(), bytes.size())) {
            ok = network ? Fail(VDERR_NOT_A_DISC, headerPath_) : false;
            break;
        }
        std::string host;
        // ResolveFile also looks around the disc folder, so a file that moved along with its disc
        // is found and its present place gets recorded.
        const std::string resolved = HostForm(record.Path(), host) ? ResolveFile(host) : std::string();
        const std::string win = resolved.empty() ? std::string() : WinForm(resolved);
        const std::string target = network ? NetworkForm(win) : LocalForm(win);
        std::string targetHost;
        // The new path is tried before it is stored, so a working record is not replaced by one
        // that leads to no file.
        const bool reachable = !target.empty() && HostForm(target, targetHost) && IsRegularFile(targetHost);
        if (!canWrite) {
            // The header is held elsewhere: only records already in the asked form pass.
            const std::string current = WinForm(record.Path());
            const bool done = network ? RVIsNetworkPath(current.c_str()) : RVIsLocalDrivePath(current.c_str());
            // Tells two causes apart: the file has no network form at all, or it has one but the
            // header could not be written.
            if (!done)
                ok = network ? Fail(target.empty() ? VDERR_NO_NETWORK_FORM : VDERR_IN_USE, record.Path()) : false;
            continue;
        }
        if (!reachable || !record.SetPath(target)) {
            ok = network ? Fail(VDERR_NO_NETWORK_FORM, record.Path()) : false;
            break;
        }
        // The record goes back to its own offset at the same fixed size, so nothing behind it in
        // the header file moves.
        record.Write(bytes.data());
        if (!file.WriteAt(t.Offset, bytes.data(), bytes.size()))
            ok = network ? Fail(VDERR_HEADER_WRITE, headerPath_) : false;
    }
    return ok;
}

std::vector<std::string> RVQuarn::ListFiles(const std::string& pattern) const
{
    std::vector<std::string> files;
    std::string host;
    if (folder_.empty() || !HostForm(folder_, host))
        return files;
    auto addMatching = [&](const std::string& folder) {
        for (const std::string& name : ListNames(folder)) {
            std::string path;
            platform::hostfs::EntryInfo info;
            if (platform::MatchesWildcard(pattern, name) && JoinDiscPath(folder, name, path) &&
                platform::hostfs::GetLinkInfo(path, info) && info.regular)
                files.push_back(path);
        }
    };
    addMatching(host);
    if (!HasFileTracks() && !IsImageFile())
        return files;
    const std::string data = FindDiscFile(host, DISCDATA);
    if (IsRealDirectory(data)) {
        addMatching(data);
    } else {
        // Track files are listed as recorded, without a look at the disk; the pattern is tried on
        // their last name only.
        for (const std::string& track : trackFiles_)
            if (!track.empty() && platform::MatchesWildcard(pattern, LastComponent(track)))
                files.push_back(track);
    }
    return files;
}

// The result is folder_ in whatever form it has, or a host path when the parent or a track's
// folder is returned.
std::string RVQuarn::GetDataFolder() const
{
    std::string host;
    if (folder_.empty() || !HostForm(folder_, host) || !IsRealDirectory(host))
        return {};
    if ((!HasFileTracks() && !IsImageFile()) || IsRealDirectory(FindDiscFile(host, DISCDATA)))
        return folder_;
    // The data lies outside the disc folder here; for a local disc the folder above it is taken,
    // without looking at the tracks.
    if (IsHostForm(folder_) || RVIsLocalDrivePath(folder_.c_str())) {
        const std::string parent = ParentOf(host);
        return IsRealDirectory(parent) ? parent : std::string();
    }
    // For a network disc the first alternate-file track whose file exists decides. Both limits are
    // needed, as trackFiles_ may hold fewer entries than TrackCount.
    for (int i = 0; i < TrackCount && i < static_cast<int>(trackFiles_.size()); ++i)
        if ((Tracks[i].Storage & STORAGE_ALT_FILE) && IsRegularFile(trackFiles_[i])) {
            const std::size_t cut = trackFiles_[i].rfind('/');
            return cut == std::string::npos ? std::string() : trackFiles_[i].substr(0, cut);
        }
    return {};
}

bool RVQuarn::LoadIcon()
{
    // Cleared first, so an icon from an earlier call does not outlive a failed search.
    icon_ = DiscIcon();
    // The icon file wins over the built-in ones. Those are refused to a disc with a dead time, and
    // they follow the stored cdType_, so a kind not yet worked out gets 76.
    const std::string file = ReachHost() ? FindDiscFile(hostFolder_, DISCINFO_ICO) : std::string();
    if (IsRegularFile(file))
        icon_.File = file;
    else if (deadTime_ != 0)
        return false;
    else if (cdType_ == DISC_KIND_AUDIO)
        icon_.Resource = 75;
    else if (!folder_.empty())
        icon_.Resource = 76;
    return !icon_.IsEmpty();
}
