#include "platform/adapterstart.h"

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/hostfs.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/roots.h"
#include "platform/scsi_client.h"
#include "platform/sysinfo.h"

namespace platform {

std::string AdapterFlavour() { return IsWin9xPlatform() ? "gavlin" : "morvid"; }

std::string AdapterDaemonPath()
{
    std::string name = AdapterFlavour();
    std::string path;
    if (GetEnvironmentVariable(name == "gavlin" ? "HALVERD_GAVLIN" : "HALVERD_MORVID", path) && !path.empty())
        return path;
    std::string self;
    if (GetProgramFileName(self) && WinToHostPath(self, path)) {
        std::string beside = path.substr(0, path.rfind('/')) + "/" + name;
        if (hostfs::CheckAccess(beside, hostfs::kMayRun))
            return beside;
    }
    return name;
}

std::string AdapterLogPath() { return RuntimeRoot() + "/" + AdapterFlavour() + ".log"; }

bool AdapterServing() { return scsi::AdapterClient().Serving(); }

AdapterStart StartVirtualAdapter(DWORD waitMs)
{
    if (AdapterServing())
        return AdapterStart::AlreadyServing;
    std::string daemon = AdapterDaemonPath();
    ProgramStart how;
    how.detached = true;
    how.errorLog = AdapterLogPath();
    if (!StartProgram(daemon, {daemon}, how))
        return AdapterStart::NotStarted;
    const DWORD step = 50;
    for (DWORD waited = 0; waited < waitMs; waited += step) {
        if (AdapterServing())
            return AdapterStart::Started;
        Sleep(step);
    }
    return AdapterServing() ? AdapterStart::Started : AdapterStart::NoAnswer;
}

} // namespace platform
