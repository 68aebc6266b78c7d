// The exchange-server program as a child process of a test (shared by the server's
// and the client's tests).
#include "exchange_tool.h"

#include <unistd.h>

namespace {

std::string ToolPath() { return EXCHANGE_SERVER_PROGRAM; }

HALVERD_CHILD(ExchangeServerTool)
{
    std::vector<std::string> words{ToolPath()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    return 127;
}

} // namespace

namespace pellixtest {

RunningTool StartTool(const std::string& folder)
{
    RunningTool tool{halverd::test::Child::Start("ExchangeServerTool", {"--folder", folder, "--port", "0"})};
    std::string line;
    if (tool.child.ReadLine(line, 20000) && line.rfind("listening on port ", 0) == 0)
        tool.port = static_cast<std::uint16_t>(std::stoi(line.substr(18)));
    return tool;
}

} // namespace pellixtest

