// vdrivectl: the virtual drive adapter and its drives from the command line.
//   vdrivectl start                 starts the adapter (morvid, gavlin on 9x) unless it runs; returns once it serves
//   vdrivectl stop                  stops it; every disc is unloaded
//   vdrivectl list                  one line per virtual drive: letter, number, address, state, folder
//   vdrivectl mount DRIVE FOLDER    mounts a virtual disc folder
//   vdrivectl eject DRIVE           ejects the drive's disc
//   vdrivectl status DRIVE          the drive's record: folder, loaded, busy, load error
// DRIVE is the drive's letter ("E" or "E:") or its number.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/daemon.h"
#include "platform/fs.h"
#include "platform/hostfs.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/roots.h"
#include "platform/scsi_client.h"
#include "platform/sysinfo.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "virtual/Vdcls.h"
#include "virtual/quarnd.h"

namespace {

namespace hostfs = platform::hostfs;

constexpr int kStartWaitMs = 15000;
constexpr int kStopWaitMs = 30000;

int Usage()
{
    std::fprintf(stderr,
                 "usage: vdrivectl start | stop | list | mount DRIVE FOLDER | eject DRIVE | status DRIVE\n"
                 "  DRIVE: the virtual drive's letter or number\n");
    return 2;
}

// The adapter's flavour: gavlin on the 9x platform, morvid otherwise.
std::string Flavour() { return platform::IsWin9xPlatform() ? "gavlin" : "morvid"; }

bool Serving() { return platform::scsi::AdapterClient().Serving(); }

bool Runnable(const std::string& path) { return hostfs::CheckAccess(path, hostfs::kMayRun); }

std::string DaemonPath()
{
    std::string name = Flavour();
    std::string path;
    if (platform::GetEnvironmentVariable(name == "gavlin" ? "HALVERD_GAVLIN" : "HALVERD_MORVID", path) && !path.empty())
        return path;
    std::string self;
    if (platform::GetProgramFileName(self) && platform::WinToHostPath(self, path)) {
        std::string beside = path.substr(0, path.rfind('/')) + "/" + name;
        if (Runnable(beside))
            return beside;
    }
    return name;
}

int Start()
{
    if (Serving()) {
        std::printf("running\n");
        return 0;
    }
    std::string daemon = DaemonPath();
    platform::ProgramStart how;
    how.detached = true;
    how.errorLog = platform::RuntimeRoot() + "/" + Flavour() + ".log";
    if (!platform::StartProgram(daemon, {daemon}, how)) {
        std::fprintf(stderr, "vdrivectl: cannot run %s (error %u)\n", daemon.c_str(), platform::GetLastError());
        return 1;
    }
    for (int waited = 0; waited < kStartWaitMs; waited += 50) {
        if (Serving()) {
            std::printf("started\n");
            return 0;
        }
        platform::Sleep(50);
    }
    std::fprintf(stderr, "vdrivectl: the adapter did not start (see %s)\n", how.errorLog.c_str());
    return 1;
}

// Whichever flavour runs: the one whose pid file names a living process.
int Stop()
{
    platform::DWORD pid = 0;
    for (const char* name : {"morvid", "gavlin"})
        if ((pid = platform::FindDaemon(name)) != 0)
            break;
    if (pid == 0) {
        std::printf("not running\n");
        return 0;
    }
    if (!platform::StopDaemon(pid, kStopWaitMs)) {
        std::fprintf(stderr, "vdrivectl: the adapter did not stop\n");
        return 1;
    }
    std::printf("stopped\n");
    return 0;
}

// The program's drive list and its virtual drives.
struct Drives {
    RVDriveKeeper keeper;
    RVQuarnds quarnds;
    Drives() { AddVirtualDrives(quarnds, keeper); }
    RVQuarnd* Find(const std::string& name)
    {
        std::string text = name;
        if (text.size() == 2 && text[1] == ':')
            text.pop_back();
        if (text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0]))) {
            int letter = std::toupper(static_cast<unsigned char>(text[0]));
            for (int i = 0; i < quarnds.Count(); ++i)
                if (quarnds.Get(i)->Drive()->Letter() == letter)
                    return quarnds.Get(i);
            return nullptr;
        }
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
            return nullptr;
        return FindDriveNumber(quarnds, std::atoi(text.c_str()));
    }
};

// The drive's letter, or "?" while it has none.
char LetterOf(RVQuarnd* q)
{
    int letter = q->Drive()->Letter();
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter) : '?';
}

std::string Describe(RVQuarnd* q)
{
    char line[512];
    std::string folder = q->Folder();
    std::snprintf(line, sizeof line, "%c: %d %03X %s%s%s", LetterOf(q),
                  q->GetDriveNumber(), q->Drive()->DeviceId & 0xFFF,
                  (q->Status() & RVQuarnd::STATUS_LOADED) ? "loaded" : "empty", folder.empty() ? "" : " ",
                  folder.c_str());
    return line;
}

int List()
{
    if (!Serving()) {
        std::fprintf(stderr, "vdrivectl: the adapter is not running\n");
        return 1;
    }
    Drives d;
    for (int i = 0; i < d.quarnds.Count(); ++i)
        std::printf("%s\n", Describe(d.quarnds.Get(i)).c_str());
    return 0;
}

RVQuarnd* FindOrComplain(Drives& d, const std::string& name)
{
    RVQuarnd* q = d.Find(name);
    if (!q)
        std::fprintf(stderr, "vdrivectl: no virtual drive %s\n", name.c_str());
    return q;
}

int Mount(const std::string& name, const std::string& folder)
{
    // The adapter has the user's rights; asking for what the user cannot read is
    // refused here already, with a clear reason.
    if (!hostfs::CheckAccess(folder, hostfs::kMayRead | hostfs::kMayRun)) {
        std::fprintf(stderr, "vdrivectl: cannot read %s (error %u)\n", folder.c_str(), platform::GetLastError());
        return 1;
    }
    RVQuarn disc;
    if (!disc.Load(folder)) {
        std::fprintf(stderr, "vdrivectl: %s is not a virtual disc (error %08X)\n", folder.c_str(), disc.LastError());
        return 1;
    }
    Drives d;
    RVQuarnd* q = FindOrComplain(d, name);
    if (!q)
        return 1;
    q->Mount(&disc);
    if (q->MountedDisc() != &disc) {
        std::fprintf(stderr, "vdrivectl: mount failed (error %08X)\n", q->LastError());
        return 1;
    }
    std::printf("mounted %s\n", q->Folder().c_str());
    return 0;
}

int Eject(const std::string& name)
{
    Drives d;
    RVQuarnd* q = FindOrComplain(d, name);
    if (!q)
        return 1;
    if (!q->Eject()) {
        std::fprintf(stderr, "vdrivectl: eject failed (error %08X)\n", q->LastError());
        return 1;
    }
    std::printf("ejected\n");
    return 0;
}

int Status(const std::string& name)
{
    Drives d;
    RVQuarnd* q = FindOrComplain(d, name);
    if (!q)
        return 1;
    if (!q->ReadInfo()) {
        std::fprintf(stderr, "vdrivectl: the drive did not answer\n");
        return 1;
    }
    std::printf("drive %c: number %d address %03X\n", LetterOf(q),
                q->GetDriveNumber(), q->Drive()->DeviceId & 0xFFF);
    std::printf("folder: %s\n", q->Folder().c_str());
    std::printf("loaded: %s\n", (q->Status() & RVQuarnd::STATUS_LOADED) ? "yes" : "no");
    std::printf("busy: %s\n", q->IsBusy() ? "yes" : "no");
    if (!(q->Status() & RVQuarnd::STATUS_LOADED) && !q->Folder().empty())
        std::printf("load error: %08X\n", static_cast<unsigned>(q->LoadError()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::string command = argv[1];
    if (command == "start" && argc == 2)
        return Start();
    if (command == "stop" && argc == 2)
        return Stop();
    if (command == "list" && argc == 2)
        return List();
    if (command == "mount" && argc == 4)
        return Mount(argv[2], argv[3]);
    if (command == "eject" && argc == 3)
        return Eject(argv[2]);
    if (command == "status" && argc == 3)
        return Status(argv[2]);
    return Usage();
}
