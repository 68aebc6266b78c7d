/*
 * Keeps one pending request as a line of two numbers, flags then reason, in a file under the
 * machine root; a new request overwrites the old one, and only the flags are read back.
 */
#include "platform/exitwindows.h"

#include "platform/roots.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

std::string PendingFile() { return MachineRoot() + "/exitwindows"; }

} // namespace

bool ExitWindowsEx(unsigned flags, unsigned reason)
{
    std::error_code error;
    std::filesystem::create_directories(MachineRoot(), error);
    std::ofstream out(PendingFile(), std::ios::trunc);
    out << flags << ' ' << reason << '\n';
    if (!out.flush())
        return false;
    std::fprintf(stderr, "the %s of this computer was asked for; it is left to the user\n",
                 flags & (EWX_REBOOT) ? "restart" : flags & (EWX_SHUTDOWN | EWX_POWEROFF) ? "shutdown" : "logoff");
    return true;
}

int PendingExitWindows()
{
    std::ifstream in(PendingFile());
    int flags = -1;
    // A failed extraction can store 0, which would read as EWX_LOGOFF, so -1 is returned outright.
    if (!(in >> flags))
        return -1;
    return flags;
}

void ClearPendingExitWindows()
{
    std::error_code error;
    std::filesystem::remove(PendingFile(), error);
}

} // namespace platform
