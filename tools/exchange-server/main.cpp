// The exchange server without a window: serves the lists of one folder until it is
// told to stop (SIGTERM, SIGINT or SIGHUP), then stops its sessions and saves its lists.
#include "pellix/server/listfile.h"
#include "pellix/server/service.h"
#include "pellix/server/settings.h"
#include "platform/daemon.h"
#include "platform/hostfs.h"
#include "platform/winerror.h"
#include "tools/support/cli.h"
#include "tools/support/output.h"

#include <cstdio>
#include <string>

namespace {

const char kUsage[] =
    "usage: exchange-server --folder DIR [--port N]\n"
    "Serves the disc exchange's users and items kept in DIR (made when missing, inside\n"
    "a folder that exists) on TCP port N (21572; 0 takes any free port) until it is\n"
    "stopped (SIGTERM, SIGINT or SIGHUP), then saves its lists.\n"
    "  -h, --help  shows this text\n";

} // namespace

int main(int argc, char** argv)
{
    tool::SetProgram("exchange-server", kUsage);
    if (tool::AsksForHelp(argc, argv))
        return tool::Help();
    std::string folder;
    long long port = 21572;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--folder" || a == "--port") && i + 1 >= argc)
            return tool::WrongUsage(a + " needs a value");
        if (a == "--folder") {
            folder = argv[++i];
        } else if (a == "--port") {
            if (!tool::ParseNumber(argv[++i], 0, 65535, port))
                return tool::WrongUsage(std::string("--port takes a port number from 0 to 65535, not ") + argv[i]);
        } else {
            return tool::WrongUsage(tool::IsOption(a) ? "unknown option " + a : "unexpected " + a);
        }
    }
    if (folder.empty())
        return tool::WrongUsage("--folder DIR is needed");
    // Lists kept in a disc a drive serves would be lost with the disc.
    if (!tool::OutsideDiscs(folder))
        return tool::kFailure;
    // Only the folder's last level is made: a mistyped parent is an error, not a tree.
    platform::hostfs::EntryInfo info;
    if (platform::hostfs::GetInfo(folder, info)) {
        if (!info.directory)
            return tool::Fail(folder, "is not a folder");
    } else if (!tool::HasFolder(folder)) {
        return tool::kFailure;
    }

    // Stop requests are taken by this thread alone, also from the threads made later.
    platform::HoldStopRequests();

    PELLIXS settings;
    if (!settings.SetOwnServer(folder.c_str(), "localhost", ""))
        return tool::Fail(folder, "cannot be used as the server's folder (it, or its data folder, cannot be made)");
    settings.Port = static_cast<std::uint16_t>(port);

    PELLIXPSD service;
    service.Configure(settings);
    if (!service.Start()) {
        if (!service.LinkedList().empty())
            return tool::Fail(service.LinkedList(), "is a link to " + service.LinkEnd() +
                                                        ", which does not exist; the server makes no list outside "
                                                        "its folder");
        if (!service.FolderInUse().empty())
            return tool::Fail(folder, "is served by another exchange server that is running; a folder takes one server at a time");
        // The server's own words for what failed, from its log.
        std::string reason = "the server did not start";
        for (const STRING& line : service.LogLines()) {
            const std::string text = line.c_str();
            const std::size_t at = text.find("Error: ");
            if (at != std::string::npos)
                reason = text.substr(at + 7, text.find_last_not_of('.') - at - 6);
        }
        return tool::Fail("", "cannot listen on port " + std::to_string(port) + ": " + reason +
                                  " (another program may use the port, or it may need more rights)");
    }
    std::printf("listening on port %u\n", static_cast<unsigned>(service.ListeningPort()));
    std::fflush(stdout);

    platform::WaitForStopRequest();
    service.Pause();
    service.Stop();
    std::printf("stopped\n");
    std::fflush(stdout);
    // A list that cannot be written loses nothing it confirmed: its journal keeps every
    // change and the next start reads it.
    int result = tool::kSuccess;
    auto saved = [&result](bool ok, const STRING& file) {
        if (ok)
            return;
        const std::string path = pellix::HostPath(file.c_str());
        result = tool::Fail(path, "cannot be written: " + platform::ErrorText(platform::GetLastError()) +
                                      "; every change the server confirmed is kept in " + path +
                                      ".jnl, which its next start reads");
    };
    saved(service.Users().Save(true), settings.UserListFile);
    saved(service.Items().Save(true), settings.DataListFile);
    return result;
}
