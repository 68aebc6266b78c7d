// The exchange-server program as a child process of a test (shared by the server's
// and the client's tests).
#include "exchange_tool.h"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string ToolPath() { return EXCHANGE_SERVER_PROGRAM; }

// Becomes the program the words name (a bare name is looked up in PATH).
int Become(std::vector<std::string> words)
{
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    return 127;
}

HALVERD_CHILD(ExchangeServerTool)
{
    std::vector<std::string> words{ToolPath()};
    words.insert(words.end(), args.begin(), args.end());
    return Become(words);
}

// The program in a mount namespace of its own, its folder args[0] mounted as a
// tmpfs of args[1] bytes.
HALVERD_CHILD(ExchangeServerOnASmallDisk)
{
    const std::string script = "mount -t tmpfs -o size=\"$2\" tmpfs \"$1\" && exec \"$3\" --folder \"$1\" --port 0";
    return Become({"unshare", "-rm", "sh", "-c", script, "sh", args.at(0), args.at(1), ToolPath()});
}

// The program as it comes up: the port it says it listens on.
pellixtest::RunningTool Listening(halverd::test::Child child)
{
    pellixtest::RunningTool tool{std::move(child)};
    std::string line;
    if (tool.child.ReadLine(line, 20000) && line.rfind("listening on port ", 0) == 0)
        tool.port = static_cast<std::uint16_t>(std::stoi(line.substr(18)));
    return tool;
}

} // namespace

namespace pellixtest {

RunningTool StartTool(const std::string& folder)
{
    return Listening(halverd::test::Child::Start("ExchangeServerTool", {"--folder", folder, "--port", "0"}));
}

bool CanMountPrivately() { return std::system("unshare -rm true >/dev/null 2>&1") == 0; }

RunningTool StartToolOnASmallDisk(const std::string& folder, std::uint64_t bytes)
{
    return Listening(halverd::test::Child::Start("ExchangeServerOnASmallDisk", {folder, std::to_string(bytes)}));
}

} // namespace pellixtest

