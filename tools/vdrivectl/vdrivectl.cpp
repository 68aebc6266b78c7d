// vdrivectl: the virtual drive adapter and its drives from the command line.
//   vdrivectl start                 starts the adapter (morvid, gavlin on 9x) unless it runs; returns once it serves
//   vdrivectl stop                  stops it; every disc is unloaded
//   vdrivectl list                  one line per virtual drive: letter, number, address, state, folder,
//                                   "(recorder)" on the one drive that records
//   vdrivectl mount DRIVE FOLDER    mounts a virtual disc folder
//   vdrivectl eject DRIVE           ejects the drive's disc
//   vdrivectl status DRIVE          the drive's record: folder, loaded, busy, load error
// DRIVE is the drive's letter ("E" or "E:") or its number.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/adapterstart.h"
#include "platform/clock.h"
#include "platform/daemon.h"
#include "platform/fs.h"
#include "platform/hostfs.h"
#include "scsi/drivelist.h"
#include "scsi/drivelock.h"
#include "scsi/drives.h"
#include "tools/support/cli.h"
#include "tools/support/output.h"
#include "virtual/Vdcls.h"
#include "virtual/discinuse.h"
#include "virtual/quarnd.h"

namespace {

namespace hostfs = platform::hostfs;

constexpr int kStartWaitMs = 15000;
constexpr int kStopWaitMs = 30000;

const char kUsage[] =
    "usage: vdrivectl start | stop | list | mount DRIVE FOLDER | eject DRIVE | status DRIVE\n"
    "The virtual drive adapter (one per user session) and its drives:\n"
    "  start   starts the adapter unless it runs, and returns once it serves\n"
    "  stop    stops it; every disc is unloaded; refused while a drive is written\n"
    "  list    one line per virtual drive: letter, number, address, state, folder,\n"
    "          and \"(recorder)\" on the drive that records (the others only read)\n"
    "  mount   puts the virtual disc folder FOLDER in the drive\n"
    "  eject   takes the drive's disc out\n"
    "  status  the drive's folder, whether its disc is loaded, busy, the load error\n"
    "DRIVE is the virtual drive's letter (\"E\" or \"E:\") or its number (0, 1, ...).\n"
    "A disc is in one drive at a time, and a drive another program writes on keeps\n"
    "its disc until the writing ends.\n"
    "  -h, --help  shows this text\n";

// A disc or drive error in words; only an unknown one is given by number.
std::string DiscErrorWords(std::uint32_t code)
{
    char number[24];
    std::snprintf(number, sizeof number, "error 0x%08X", code);
    const std::string text = DiscErrorText(code);
    return text.empty() ? number : text;
}

// A folder the drive names in Windows form, as the host names it.
std::string HostFolder(const std::string& win)
{
    std::string host;
    return !win.empty() && platform::WinToHostPath(win, host) ? host : win;
}

bool Serving() { return platform::AdapterServing(); }

int Start()
{
    // A second adapter would take the socket from under the programs the first serves.
    if (platform::AdapterSilent())
        return tool::Fail("", tool::kAdapterSilent);
    std::string why;
    switch (platform::StartVirtualAdapter(kStartWaitMs, &why)) {
    case platform::AdapterStart::AlreadyServing:
        std::printf("running\n");
        return 0;
    case platform::AdapterStart::Started:
        std::printf("started\n");
        return 0;
    case platform::AdapterStart::NotStarted: {
        // Naming the daemon looks at the environment, which sets the last error.
        const platform::DWORD error = platform::GetLastError();
        return why.empty() ? tool::Fail(platform::AdapterDaemonPath(), platform::ErrorText(error)) : tool::Fail("", why);
    }
    case platform::AdapterStart::Ended: {
        // The daemon's line names itself first.
        const std::size_t named = why.find(": ");
        return tool::Fail("", "the adapter " + platform::AdapterDaemonPath() + " ended at its start" +
                                  (named == std::string::npos ? std::string() : ": " + why.substr(named + 2)) +
                                  " (its messages are in " + platform::AdapterLogPath() + ")");
    }
    case platform::AdapterStart::NoAnswer:
        break;
    }
    return tool::Fail(platform::AdapterDaemonPath(), "the adapter did not start in " +
                                                         std::to_string(kStartWaitMs / 1000) +
                                                         " seconds (its messages are in " + platform::AdapterLogPath() + ")");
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

// A change of disc refused while another program writes on the drive.
int RefuseWhileWriting(RVQuarnd* q)
{
    return tool::Fail("", std::string("drive ") + LetterOf(q) +
                              ": another program is writing on it; its disc stays until the writing ends");
}

std::string Describe(RVQuarnd* q)
{
    char line[512];
    std::string folder = HostFolder(q->Folder());
    std::snprintf(line, sizeof line, "%c: %d %03X %s%s%s%s", LetterOf(q),
                  q->GetDriveNumber(), q->Drive()->DeviceId & 0xFFF,
                  (q->Status() & RVQuarnd::STATUS_LOADED) ? "loaded" : "empty", folder.empty() ? "" : " ",
                  folder.c_str(), q->Drive()->IsRecorder() ? " (recorder)" : "");
    return line;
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
    // Taking the adapter away under a write would leave its disc half written, as an
    // eject would: the drive keeps its adapter until the writing ends.
    if (Serving()) {
        Drives d;
        for (int i = 0; i < d.quarnds.Count(); ++i)
            if (RVQuarnd* q = d.quarnds.Get(i); RVDriveLockedElsewhere(*q->Drive()))
                return tool::Fail("", std::string("drive ") + LetterOf(q) +
                                          ": another program is writing on it; the adapter keeps running until the "
                                          "writing ends");
    }
    if (!platform::StopDaemon(pid, kStopWaitMs))
        return tool::Fail("", "the adapter did not stop in " + std::to_string(kStopWaitMs / 1000) + " seconds");
    std::printf("stopped\n");
    return 0;
}

// The drives' requests need the adapter: without it, say so rather than that no
// drive answers.
bool AdapterRuns()
{
    if (Serving())
        return true;
    tool::Fail("", platform::AdapterSilent() ? tool::kAdapterSilent : tool::kAdapterNotRunning);
    return false;
}

int List()
{
    if (!AdapterRuns())
        return tool::kFailure;
    Drives d;
    for (int i = 0; i < d.quarnds.Count(); ++i)
        std::printf("%s\n", Describe(d.quarnds.Get(i)).c_str());
    return 0;
}

RVQuarnd* FindOrComplain(Drives& d, const std::string& name)
{
    RVQuarnd* q = d.Find(name);
    if (!q)
        tool::Fail("", "no virtual drive " + name);
    return q;
}

int Mount(const std::string& name, const std::string& folder)
{
    // The adapter has the user's rights; asking for what the user cannot read is
    // refused here already, with a clear reason.
    if (!AdapterRuns())
        return tool::kFailure;
    hostfs::EntryInfo entry;
    if (!hostfs::GetInfo(folder, entry))
        return tool::Fail(folder, "does not exist");
    if (!entry.directory)
        return tool::Fail(folder, "is not a disc folder (a virtual disc is a folder; this is a file)");
    // The drive is told the folder by its Windows-form path, which must be able to name it.
    if (!tool::ServableName(folder))
        return tool::kFailure;
    if (!hostfs::CheckAccess(folder, hostfs::kMayRead | hostfs::kMayRun))
        return tool::Fail(folder, "cannot read it: " + platform::ErrorText(platform::GetLastError()));
    RVQuarn disc;
    if (!disc.Load(folder))
        return tool::Fail(folder, disc.LastError() == VDERR_NOT_A_DISC
                                      ? "is not a virtual disc: its header file is missing or damaged, or the "
                                        "folder holds a file no disc has"
                                      : "not a virtual disc: " + DiscErrorWords(disc.LastError()));
    Drives d;
    RVQuarnd* q = FindOrComplain(d, name);
    if (!q)
        return 1;
    // One disc folder is served by one drive: a second would not see what the first writes.
    if (RVQuarnd* holder = FindDriveHolding(d.quarnds, folder); holder && holder != q)
        return tool::Fail(folder, std::string("is in drive ") + LetterOf(holder) + ":; eject it there first");
    q->Mount(&disc);
    if (q->LastError() == VDERR_DRIVE_WRITING)
        return RefuseWhileWriting(q);
    if (q->MountedDisc() != &disc)
        return tool::Fail(folder, "the drive did not take the disc: " + DiscErrorWords(q->LastError()));
    std::printf("mounted %s\n", folder.c_str());
    return 0;
}

int Eject(const std::string& name)
{
    if (!AdapterRuns())
        return tool::kFailure;
    Drives d;
    RVQuarnd* q = FindOrComplain(d, name);
    if (!q)
        return 1;
    if (!q->Eject()) {
        if (q->LastError() == VDERR_DRIVE_WRITING)
            return RefuseWhileWriting(q);
        return tool::Fail("", "the drive did not eject: " + DiscErrorWords(q->LastError()));
    }
    std::printf("ejected\n");
    return 0;
}

int Status(const std::string& name)
{
    if (!AdapterRuns())
        return tool::kFailure;
    Drives d;
    RVQuarnd* q = FindOrComplain(d, name);
    if (!q)
        return 1;
    if (!q->ReadInfo())
        return tool::Fail("", "the drive did not answer");
    std::printf("drive %c: number %d address %03X\n", LetterOf(q),
                q->GetDriveNumber(), q->Drive()->DeviceId & 0xFFF);
    std::printf("folder: %s\n", HostFolder(q->Folder()).c_str());
    std::printf("loaded: %s\n", (q->Status() & RVQuarnd::STATUS_LOADED) ? "yes" : "no");
    std::printf("busy: %s\n", q->IsBusy() ? "yes" : "no");
    if (!(q->Status() & RVQuarnd::STATUS_LOADED) && !q->Folder().empty())
        std::printf("load error: %08X\n", static_cast<unsigned>(q->LoadError()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    tool::SetProgram("vdrivectl", kUsage);
    if (tool::AsksForHelp(argc, argv))
        return tool::Help();
    if (argc < 2)
        return tool::WrongUsage("no command given");
    const std::string command = argv[1];
    const int n = argc - 2;
    if (command == "start" || command == "stop" || command == "list") {
        if (n != 0)
            return tool::WrongUsage(command + " takes no arguments");
        return command == "start" ? Start() : command == "stop" ? Stop() : List();
    }
    if (command == "mount")
        return n == 2 ? Mount(argv[2], argv[3]) : tool::WrongUsage("mount takes DRIVE and FOLDER");
    if (command == "eject" || command == "status") {
        if (n != 1)
            return tool::WrongUsage(command + " takes one DRIVE");
        return command == "eject" ? Eject(argv[2]) : Status(argv[2]);
    }
    return tool::WrongUsage("unknown command " + command);
}
