// The exchange-server program's file-system calls for the same sends, traced by strace,
// to an empty server and to one that holds nearly its most items: no send costs more
// calls for the items stored, and every one is stored.
#include <gtest/gtest.h>

#include "exchange_peer.h"
#include "support/child_process.h"
#include "support/test_roots.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

using namespace pellixtest;
using halverd::test::ReadFile;
using halverd::test::TempDir;
using halverd::test::WriteFile;

namespace {

const char kStrace[] = "/usr/bin/strace";

// args: the trace file and the server's folder.
HALVERD_CHILD(TracedExchangeServer)
{
    std::vector<std::string> words{kStrace, "-f", "-qq", "-o", args.at(0), "-e", "trace=%file,fsync,fdatasync",
                                   EXCHANGE_SERVER_PROGRAM, "--folder", args.at(1), "--port", "0"};
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    return 127;
}

struct Traced {
    int calls = -1;      // file-system calls of the whole run; -1 when it could not be traced
    int stored = 0;      // sends answered SUCCESS
};

// Starts the server under strace, registers a user, sends `sends` items, stops it.
Traced TraceSends(const std::string& folder, int sends)
{
    Traced result;
    const std::string trace = folder + ".trace";
    halverd::test::Child child = halverd::test::Child::Start("TracedExchangeServer", {trace, folder});
    std::string line;
    if (!child.ReadLine(line, 60000) || line.rfind("listening on port ", 0) != 0)
        return result;
    const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(18)));
    const auto ask = [port](const std::string& request, const std::string& body = "") {
        Peer peer(port);
        if (peer.Get() != "PELLIXP 0.04 READY")
            return std::string("<no greeting>");
        peer.SendText(request);
        std::string reply = peer.Get();
        if (reply != "READY" || body.empty())
            return reply;
        peer.SendBytes(body);
        return peer.Get();
    };
    const std::string id = ReplyValue(
        ask("PELLIXP 0.04 REGIST\nName=\nAlias=grower\nPassword=" + STRING("pw").ToBase64() + "\n"), "Name");
    for (int i = 0; i < sends && !id.empty(); ++i) {
        const std::string body(1000, static_cast<char>('a' + i % 26));
        std::string reply = ask(Request("SEND", id, "pw",
                                        {{"To", "grower"}, {"FileName", "f"}, {"FileSize", std::to_string(body.size())}}),
                                body);
        EXPECT_EQ(reply, "SUCCESS") << "send " << i;
        result.stored += reply == "SUCCESS";
    }
    // The server is strace's child: the first traced call (its exec) names it.
    const std::string text = ReadFile(trace);
    const int server = std::atoi(text.c_str());
    if (server > 0)
        kill(server, SIGTERM);
    int code = 0;
    EXPECT_TRUE(child.WaitFor(60000, code));
    // A call cut by another thread's line goes on in a "resumed" line: counted once.
    static const std::regex call(R"(^\d+ +\w+\()");
    const std::string full = ReadFile(trace);
    result.calls = 0;
    std::size_t at = 0;
    while (at < full.size()) {
        std::size_t end = full.find('\n', at);
        const std::string l = full.substr(at, end == std::string::npos ? std::string::npos : end - at);
        result.calls += std::regex_search(l, call);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return result;
}

TEST(ExchangeServerGrowth, SendsCostTheSameFileCallsWithNearlyTheMostItemsStored)
{
    if (access(kStrace, X_OK) != 0)
        GTEST_SKIP() << "strace is not installed";
    constexpr int kSends = 30;
    constexpr int kStored = 10000 - kSends;   // the server holds 10,000 items at most
    TempDir dir("pellix-growth");
    const std::string empty = dir / "empty";
    const std::string full = dir / "full";
    for (const std::string& folder : {empty, full})
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((full + "/data").c_str(), 0700), 0);

    // Items named from a little before now on, so that the names of this second and
    // of the next thousands are all taken.
    const long now = static_cast<long>(std::time(nullptr));
    std::string list = "[PELLIXDS 0.04 " + std::to_string(kStored) + "]\r\n";
    for (int i = 0; i < kStored; ++i) {
        char index[16];
        std::snprintf(index, sizeof index, "IDX%05ld", (now - 50 + i) % 100000);
        list += std::string(index) + "|ann|127.0.0.1|ann,0;|f|1|" + std::to_string(now) + "|0|c\r\n";
        WriteFile(full + "/data/" + index, "x");
    }
    WriteFile(full + "/myserver.lst", list);

    const Traced few = TraceSends(empty, kSends);
    if (few.calls < 0)
        GTEST_SKIP() << "strace cannot trace the server here";
    const Traced many = TraceSends(full, kSends);
    ASSERT_GE(many.calls, 0);
    EXPECT_EQ(few.stored, kSends);
    EXPECT_EQ(many.stored, kSends);
    // Loading and saving a long list takes no more calls than an empty one: any growth
    // is the sends'.
    EXPECT_LE(many.calls, few.calls + kSends / 10) << "empty: " << few.calls << ", full: " << many.calls;
}

} // namespace
