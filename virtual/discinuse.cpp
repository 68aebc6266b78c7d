#include "virtual/discinuse.h"

#include "platform/hostfs.h"
#include "rvl/rvpath.h"
#include "virtual/Vdcls.h"
#include "virtual/quarnd.h"
#include "virtual/vd_paths.h"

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

} // namespace

bool DiscHoldsPath(const RVQuarn& disc, const std::string& path)
{
    const std::string target = ResolvedHostPath(path);
    if (target.empty())
        return false;
    if (IsWithin(target, ResolvedHostPath(disc.Folder())))
        return true;
    for (const std::string& track : disc.TrackFiles())
        if (!track.empty() && ResolvedHostPath(track) == target)
            return true;
    return false;
}

RVQuarnd* FindDriveHolding(RVQuarnds& list, const std::string& path)
{
    for (int i = 0; i < list.Count(); ++i) {
        RVQuarnd* drive = list.Get(i);
        if (!drive->ReadInfo() || drive->Folder().empty())
            continue;
        const RVQuarn* disc = drive->MountedDisc();
        if (!disc || !disc->IsAt(drive->Folder()))
            disc = list.OutsideDisc(drive->Folder());
        if (DiscHoldsPath(*disc, path))
            return drive;
    }
    return nullptr;
}
