#include "virtual/discinuse.h"

#include "platform/adapterstart.h"
#include "platform/fs.h"
#include "platform/hostfs.h"
#include "platform/registry.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"
#include "scsi/drivelist.h"
#include "scsi/drivelock.h"
#include "scsi/drives.h"
#include "virtual/Vdcls.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"
#include "virtual/vd_paths.h"

#include <optional>
#include <vector>

namespace hostfs = platform::hostfs;

namespace {

// The host path a path stands for, links and "." resolved, a path not made yet by
// its nearest existing folder; empty when it cannot be mapped. A path in neither
// Windows form is a host path as typed, relative to the working folder.
std::string ResolvedHostPath(const std::string& path)
{
    const bool windows = !path.empty() && (RVHasDriveLetter(path.c_str()) || path[0] == '\\');
    std::string host = path;
    if (path.empty() || (windows && !vdpaths::HostForm(path, host)))
        return {};
    std::string rest;
    for (;;) {
        std::string canonical;
        if (platform::hostfs::CanonicalPath(host, canonical))
            return rest.empty() ? canonical : canonical + (canonical == "/" ? "" : "/") + rest;
        while (host.size() > 1 && host.back() == '/')
            host.pop_back();
        const std::size_t slash = host.find_last_of('/');
        const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
        if (name.empty() || name == "." || name == "..")
            return {};
        rest = rest.empty() ? name : name + "/" + rest;
        host = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    }
}

bool IsWithin(const std::string& path, const std::string& folder)
{
    if (path.empty() || folder.empty() || path.compare(0, folder.size(), folder) != 0)
        return false;
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

// The first component of path below folder (both resolved); empty when path is the
// folder itself.
std::string FirstComponentBelow(const std::string& path, const std::string& folder)
{
    std::size_t start = folder.size();
    while (start < path.size() && path[start] == '/')
        ++start;
    const std::size_t end = path.find('/', start);
    return path.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The disc's own names in its folder: its header, data and WAV tracks, and the WMA
// tracks of a disc of WMA files.
bool IsOwnName(const RVQuarn& disc, const std::string& name)
{
    if (disc.IsDiscFile(name))
        return true;
    for (int i = 1; i <= disc.TrackCount && i <= MIREL_MAX_TRACKS; ++i)
        if (SameDiscName(name, TrackWmaName(i)))
            return true;
    return false;
}

// Whether the two host paths name one entry, whatever names reach it: a hard link
// or a bind mount of a disc's file is that file.
bool SameEntry(const std::string& a, const std::string& b)
{
    hostfs::EntryInfo one, other;
    return hostfs::GetInfo(a, one) && hostfs::GetInfo(b, other) && one.device == other.device &&
           one.inode == other.inode;
}

// Whether target (resolved) is folder or lies in it, by name or through another name
// of the folder or of a folder above target; first: the component below the folder.
bool Below(const std::string& target, const std::string& folder, std::string& first)
{
    if (IsWithin(target, folder)) {
        first = FirstComponentBelow(target, folder);
        return true;
    }
    hostfs::EntryInfo wanted;
    if (folder.empty() || !hostfs::GetInfo(folder, wanted) || !wanted.directory)
        return false;
    for (std::string at = target; at.size() > 1;) {
        hostfs::EntryInfo info;
        if (hostfs::GetInfo(at, info) && info.directory && info.device == wanted.device && info.inode == wanted.inode) {
            first = FirstComponentBelow(target, at);
            return true;
        }
        const std::size_t slash = at.find_last_of('/');
        at = slash == std::string::npos || slash == 0 ? std::string("/") : at.substr(0, slash);
    }
    return false;
}

// Whether target is one of the disc's files: a track file kept elsewhere, or one of
// its own files in its folder, under any name.
bool IsFileOfDisc(const RVQuarn& disc, const std::string& folder, const std::string& target)
{
    for (const std::string& track : disc.TrackFiles()) {
        if (track.empty())
            continue;
        const std::string resolved = ResolvedHostPath(track);
        if (resolved == target || SameEntry(resolved, target))
            return true;
    }
    hostfs::EntryInfo info;
    if (folder.empty() || !hostfs::GetInfo(target, info) || !info.regular)
        return false;
    std::vector<std::string> names;
    hostfs::ListFolder(folder, names);
    for (const std::string& name : names)
        if (IsOwnName(disc, name) && SameEntry(folder + "/" + name, target))
            return true;
    return false;
}

// How path belongs to the disc: one of its files, or only in its folder.
DiscClaim::Kind KindFor(const RVQuarn& disc, const std::string& target, bool loaded)
{
    const std::string folder = ResolvedHostPath(disc.Folder());
    if (IsFileOfDisc(disc, folder, target))
        return DiscClaim::OwnFile;
    std::string first;
    if (!Below(target, folder, first))
        return DiscClaim::None;
    if (first.empty() || IsOwnName(disc, first))
        return DiscClaim::OwnFile;
    return loaded ? DiscClaim::InLoadedFolder : DiscClaim::None;
}

std::string HostFolder(const RVQuarn& disc)
{
    std::string host;
    return platform::WinToHostPath(disc.Folder(), host) ? host : disc.Folder();
}

// Visits each drive of the list that holds a disc, with the disc as its record names
// it now (another program may have loaded it), until visit returns true.
template <typename Visit> void ForEachDriveDisc(RVQuarnds& list, Visit visit)
{
    for (int i = 0; i < list.Count(); ++i) {
        RVQuarnd* drive = list.Get(i);
        if (!drive->ReadInfo() || drive->Folder().empty())
            continue;
        const RVQuarn* disc = drive->MountedDisc();
        if (!disc || !disc->IsAt(drive->Folder()))
            disc = list.OutsideDisc(drive->Folder());
        if (disc && visit(*drive, *disc))
            return;
    }
}

// The virtual drives with the disc each holds now, as their records name it.
class DrivesNow {
public:
    explicit DrivesNow(const RVDriveKeeper* keeper)
    {
        // Without the adapter no virtual drive holds anything.
        if (!platform::AdapterServing())
            return;
        if (!keeper)
            keeper = &own_.emplace(RVDriveKeeper::Choose::Nothing);
        AddVirtualDrives(list_, *keeper);
    }
    template <typename Visit> void ForEach(Visit visit) { ForEachDriveDisc(list_, visit); }

private:
    std::optional<RVDriveKeeper> own_;
    RVQuarnds list_;
};

// The manager keeps its disc list (the rack) here, under HKEY_CURRENT_USER, with a copy
// per user under Users\<user> of the same key under HKEY_LOCAL_MACHINE.
constexpr const char* DISC_LIST_KEY = "\\Software\\KAVRIN\\Halverd";

// The folders of the discs on this computer's racks: the user's own list and the
// copies every user's manager leaves for the computer.
std::vector<std::string> RackFolders()
{
    std::vector<std::string> folders;
    RVRegistry2 reg(platform::HKEY_CURRENT_USER, nullptr);
    const auto readList = [&](platform::HKEY root, const std::string& key) {
        if (!reg.OpenKey(root, key.c_str()))
            return;
        const int count = reg.ReadInt("DiscCount", 0);
        for (int i = 0; i < count && i < RVQuarns::MaxEntries; ++i) {
            std::string path;
            // A disc of another computer is no file of this one.
            if (reg.OpenKeyFormat("%s\\Disc%03d", key.c_str(), i) && reg.ReadString("Path", path) && !path.empty() &&
                !RVIsUncPath(path.c_str()))
                folders.push_back(path);
        }
    };
    readList(platform::HKEY_CURRENT_USER, DISC_LIST_KEY);
    const std::string users = std::string(DISC_LIST_KEY) + "\\Users";
    RVStrs names;
    if (reg.OpenKey(platform::HKEY_LOCAL_MACHINE, users.c_str()) && reg.GetKeyNames(names))
        for (int i = 0; i < names.Count(); ++i)
            readList(platform::HKEY_LOCAL_MACHINE, users + "\\" + names[i]);
    return folders;
}

} // namespace

bool DiscHoldsPath(const RVQuarn& disc, const std::string& path)
{
    const std::string target = ResolvedHostPath(path);
    if (target.empty())
        return false;
    const std::string folder = ResolvedHostPath(disc.Folder());
    std::string first;
    return Below(target, folder, first) || IsFileOfDisc(disc, folder, target);
}

RVQuarnd* FindDriveHolding(RVQuarnds& list, const std::string& path)
{
    RVQuarnd* holder = nullptr;
    ForEachDriveDisc(list, [&](RVQuarnd& drive, const RVQuarn& disc) {
        holder = DiscHoldsPath(disc, path) ? &drive : nullptr;
        return holder != nullptr;
    });
    return holder;
}

std::string DriveNameOf(const RVQuarnd& drive)
{
    const int letter = drive.Drive()->Letter();
    return letter >= 'A' && letter <= 'Z' ? std::string{static_cast<char>(letter), ':'}
                                           : "number " + std::to_string(drive.GetDriveNumber());
}

DiscClaim ClaimOfPath(const std::string& path, const RVDriveKeeper* keeper)
{
    DiscClaim claim;
    const std::string target = ResolvedHostPath(path);
    if (target.empty())
        return claim;
    DrivesNow drives(keeper);
    drives.ForEach([&](const RVQuarnd& drive, const RVQuarn& disc) {
        claim.Is = KindFor(disc, target, true);
        if (!claim)
            return false;
        claim.Folder = HostFolder(disc);
        claim.Drive = DriveNameOf(drive);
        return true;
    });
    if (claim)
        return claim;
    // The disc whose folder the path names, as given; a file there that exists is
    // kept whatever its name.
    hostfs::EntryInfo info;
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const bool exists = hostfs::GetInfo(folder, info);
    const std::size_t slash = folder.find_last_of('/');
    folder = exists && info.directory ? folder : slash == std::string::npos ? "." : folder.substr(0, slash == 0 ? 1 : slash);
    RVQuarn own;
    if (IsHalverd(folder) && own.Load(folder)) {
        claim.Is = exists ? DiscClaim::OwnFile : KindFor(own, target, false);
        if (claim) {
            claim.Folder = folder;
            return claim;
        }
    }
    for (const std::string& rackFolder : RackFolders()) {
        RVQuarn disc;
        if (!disc.Load(rackFolder))
            continue;
        claim.Is = KindFor(disc, target, false);
        if (claim) {
            claim.Folder = HostFolder(disc);
            return claim;
        }
    }
    return claim;
}

std::string DriveHoldingDisc(const std::string& path, const RVDriveKeeper* keeper, bool writing)
{
    std::string holder;
    DrivesNow drives(keeper);
    drives.ForEach([&](const RVQuarnd& drive, const RVQuarn& disc) {
        if (!DiscHoldsPath(disc, path) || (writing && !RVDriveLockedElsewhere(*drive.Drive())))
            return false;
        holder = DriveNameOf(drive);
        return true;
    });
    return holder;
}

std::string ForeignEntryOf(const RVQuarn& disc)
{
    std::vector<std::string> names;
    hostfs::ListFolder(HostFolder(disc), names);
    for (const std::string& name : names)
        if (!IsOwnName(disc, name))
            return name;
    return {};
}
