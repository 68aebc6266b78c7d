// The exchange server without a window: serves the lists of one folder until it is
// told to stop (SIGTERM, SIGINT or SIGHUP), then stops its sessions and saves its lists.
#include "pellix/server/service.h"
#include "pellix/server/settings.h"
#include "platform/daemon.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: exchange-server --folder DIR [--port N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    long port = 21572;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            char* end = nullptr;
            port = std::strtol(argv[++i], &end, 10);
            if (!end || *end || port < 0 || port > 65535)
                return Usage();
        } else {
            return Usage();
        }
    }
    if (folder.empty())
        return Usage();

    // Stop requests are taken by this thread alone, also from the threads made later.
    platform::HoldStopRequests();

    PELLIXS settings;
    if (!settings.SetOwnServer(folder.c_str(), "localhost", "")) {
        std::fprintf(stderr, "exchange-server: cannot use the folder %s\n", folder.c_str());
        return 1;
    }
    settings.Port = static_cast<std::uint16_t>(port);

    PELLIXPSD service;
    service.Configure(settings);
    if (!service.Start()) {
        for (const STRING& line : service.LogLines())
            std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }
    std::printf("listening on port %u\n", static_cast<unsigned>(service.ListeningPort()));
    std::fflush(stdout);

    platform::WaitForStopRequest();
    service.Pause();
    service.Stop();
    bool saved = service.Users().Save(true) && service.Items().Save(true);
    std::printf("stopped\n");
    std::fflush(stdout);
    return saved ? 0 : 1;
}
