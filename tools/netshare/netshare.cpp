// netshare: the computer's own tool for its shared folders, the folders other
// computers of the network reach as \\COMPUTER\NAME (publishing a disc needs one).
//   netshare list
//   netshare add NAME FOLDER [REMARK [read-only|full]]
//   netshare remove NAME
#include "platform/fs.h"
#include "platform/roots.h"
#include "platform/shares.h"
#include "tools/support/cli.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Keeps this computer's table of shared folders through NetShareEnum, NetShareAdd and NetShareDel.
// main reads the command line, makes sure the machine's folder can be used, and hands the
// arguments to the function of the command, whose result is the exit code. Folders cross between
// two forms on the way: WindowsForm turns what the user typed into the form the table holds, and
// List turns it back into a host path for display.
const char kUsage[] =
    "usage: netshare list\n"
    "       netshare add NAME FOLDER [REMARK [read-only|full]]\n"
    "       netshare remove NAME\n"
    "Lists, adds and removes this computer's shared folders, which other computers of the\n"
    "network reach as \\\\COMPUTER\\NAME. FOLDER is a folder of this computer (a path such\n"
    "as /home/me/discs, or C:\\dir); NAME has at most 12 characters. Other computers may\n"
    "only read a share (read-only, the default) or also change it (full).\n"
    "  -h, --help  shows this text\n";

constexpr std::size_t kMaxName = 12;

// Add compares the user's word with these same texts, so a change here changes both what list
// prints and what add accepts.
const char* AccessName(DWORD access) { return access == SHARE_ACCESS_FULL ? "full" : "read-only"; }

// A folder as the share table keeps it: in Windows form, as the suite's programs write it.
bool WindowsForm(const std::string& given, std::string& folder)
{
    // A drive path such as C:\dir goes into the table as typed; whether the folder exists is left
    // to NetShareAdd.
    if (given.size() >= 2 && given[1] == ':') {
        folder = given;
        return true;
    }
    std::string host = given;
    // The shell leaves a quoted ~ alone, so it is expanded here: with HOME=/home/me, "~/discs"
    // becomes "/home/me" + "/discs". A form such as ~name stays an ordinary relative path.
    if (host.rfind("~/", 0) == 0 || host == "~") {
        const char* home = std::getenv("HOME");
        host = std::string(home ? home : "") + host.substr(1);
    }
    std::error_code ec;
    // A relative path counts from the current folder. The normal form drops "." and ".." by text
    // alone, without following symbolic links.
    const std::filesystem::path whole = std::filesystem::absolute(host, ec);
    return !ec && HostToWinPath(whole.lexically_normal().string(), folder);
}

int List()
{
    std::vector<ShareEntry> shares;
    if (DWORD err = NetShareEnum("", shares); err != 0)
        return tool::Fail("", ErrorText(err));
    for (const ShareEntry& s : shares) {
        std::string host;
        // A stored path that has no host form is shown as the table holds it.
        const std::string shown = WinToHostPath(s.path, host) ? host : s.path;
        std::printf("%s\t%s\t%s\t%s\n", s.name.c_str(), shown.c_str(), s.remark.c_str(), AccessName(s.access));
    }
    return tool::kSuccess;
}

int Add(const std::vector<std::string>& args)
{
    if (args.size() < 2 || args.size() > 4)
        return tool::WrongUsage("add takes NAME FOLDER [REMARK [read-only|full]]");
    // The limit counts bytes, so a letter that UTF-8 writes in two bytes counts twice.
    if (args[0].size() > kMaxName)
        return tool::WrongUsage("a share name has at most 12 characters: " + args[0]);
    ShareEntry share;
    share.name = args[0];
    if (!WindowsForm(args[1], share.path))
        return tool::Fail(args[1], "not a folder of this computer");
    share.remark = args.size() > 2 ? args[2] : std::string();
    if (args.size() > 3) {
        // Checked first, because the choice below would take a mistyped word for read-only.
        if (args[3] != AccessName(SHARE_ACCESS_READONLY) && args[3] != AccessName(SHARE_ACCESS_FULL))
            return tool::WrongUsage("the access is read-only or full: " + args[3]);
        share.access = args[3] == AccessName(SHARE_ACCESS_FULL) ? SHARE_ACCESS_FULL : SHARE_ACCESS_READONLY;
    }
    switch (DWORD err = NetShareAdd(share)) {
    case 0: return tool::kSuccess;
    case 2118: return tool::Fail(share.name, "a share of that name exists already");
    case 2116: return tool::Fail(args[1], "no such folder");
    case 123: return tool::Fail(share.name, "a share name cannot hold \\ / [ ] : | < > + ; , ? * = or \"");
    default: return tool::Fail(args[1], ErrorText(err));
    }
}

int Remove(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return tool::WrongUsage("remove takes NAME");
    switch (DWORD err = NetShareDel(args[0])) {
    case 0: return tool::kSuccess;
    case 2310: return tool::Fail(args[0], "no such share");
    default: return tool::Fail(args[0], ErrorText(err));
    }
}

} // namespace

int main(int argc, char** argv)
{
    tool::SetProgram("netshare", kUsage);
    tool::CommandLine cmd;
    if (int code = tool::ReadCommandLine(argc, argv, cmd); code >= 0)
        return code;
    // The check is tied to the three known commands, so that a mistyped command is reported as
    // such and not as a problem with the folder.
    if ((cmd.command == "list" || cmd.command == "add" || cmd.command == "remove") &&
        !tool::RootUsable(MachineRoot(), "HALVERD_MACHINE", "the computer's folder"))
        return tool::kFailure;
    if (cmd.command == "list") {
        if (!cmd.args.empty()) return tool::WrongUsage("list takes no argument");
        return List();
    }
    if (cmd.command == "add") return Add(cmd.args);
    if (cmd.command == "remove") return Remove(cmd.args);
    return tool::WrongUsage("unknown command " + cmd.command);
}
