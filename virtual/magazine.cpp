// The magazine file: an INI file that names several discs, loaded as one record
// whose members form a disc list.
#include "rvl/rvini.h"
#include "rvl/rvpath.h"
#include "virtual/quarns.h"
#include "virtual/vd_paths.h"

#include <algorithm>

using namespace vdpaths;

namespace {

// The INI file of a magazine path, selected in its Windows form.
bool OpenMagazine(RVIniCtrl& ini, const std::string& path)
{
    if (!SameIgnoringCase(Extension(LastComponent(path)), MAGAZINE_EXTENSION))
        return false;
    std::string host;
    const std::string win = WinForm(path);
    if (win.empty() || !HostForm(path, host) || !IsRegularFile(host) || !ini.Select(win.c_str()))
        return false;
    char key[128] = {};
    return ini.GetStr("Common", "Key", key, sizeof key) && std::string(key) == MAGAZINE_KEY;
}

} // namespace

bool IsMagazineFile(const std::string& path)
{
    RVIniCtrl ini;
    return !path.empty() && OpenMagazine(ini, path);
}

bool RVQuarn::LoadMagazine(const std::string& path)
{
    Reset();
    members_ = std::make_unique<RVQuarns>();
    RVIniCtrl ini;
    if (!OpenMagazine(ini, path))
        return false;
    ini.Select("Common");
    const int version = ini.ReadInt("Version", 0);
    Version = static_cast<std::uint16_t>(version <= 0 || version > 0xFFFF ? MAGAZINE_DEFAULT_VERSION : version);
    RVStr name;
    if (ini.GetStr("Name", name))
        SetDiscName(name.Str().substr(0, 79));
    // The list holds at most its capacity, whatever the count says.
    const int count = std::min(ini.ReadInt("Count", 0), static_cast<int>(RVQuarns::MaxEntries));
    for (int i = 0; i < count; ++i) {
        if (!ini.SelectFormat("Disc%03d", i))
            break;
        RVStr member;
        if (!ini.GetStr("Path", member) || member.IsEmpty())
            break;
        const std::string memberPath = member.Str();
        // Members are discs: a magazine naming a magazine (itself, say) is not followed.
        if (IsMagazineFile(memberPath))
            continue;
        RVQuarn disc;
        if (IsHostForm(memberPath) || RVIsLocalDrivePath(memberPath.c_str())) {
            if (disc.Load(memberPath))
                members_->AddCopy(disc);
            continue;
        }
        const double total = ini.ReadFloat("TotalBytes", 0), real = ini.ReadFloat("RealBytes", 0);
        disc.SetFolder(memberPath);
        std::string host;
        if (!HostForm(memberPath, host) || !disc.MirelHeader::Load(host))
            continue;
        RVQuarn* added = members_->AddCopy(disc);
        if (added) {
            added->totalBytes_ = static_cast<std::int64_t>(std::max(0.0, total));
            added->realBytes_ = static_cast<std::int64_t>(std::max(0.0, real));
            added->SetName();
            added->Validate();
        }
    }
    folder_ = path;
    ReachHost();
    cdType_ = DISC_KIND_MAGAZINE;
    GetTotalBytes(0);
    GetRealBytes(0);
    return true;
}
