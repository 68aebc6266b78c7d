// mediainfo: asks the media information servers of the network what the programs ask
// them, and prints every reply: one line a reply, the answering computer first.
#include "common/settings.h"
#include "mediainfo/misserver.h"
#include "platform/mailslot.h"
#include "platform/shares.h"
#include "tools/support/cli.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: mediainfo computers\n"
    "       mediainfo info|folder|discs|version COMPUTER\n"
    "       mediainfo owner PATH\n"
    "       mediainfo local COMPUTER PATH\n"
    "Asks the media information servers of the network, as this computer\n"
    "($HALVERD_COMPUTERNAME), and prints each reply on a line: the computer that\n"
    "answered, ok or failed, then what it said. COMPUTER * asks every computer.\n"
    "  computers  the computers that answer, this one first\n"
    "  info       the user and the media information folder of each\n"
    "  folder     the media information folder\n"
    "  discs      the network paths of the discs a computer shares\n"
    "  version    the program version of the server\n"
    "  owner      the computer that owns the disc at a network path\n"
    "  local      the local form a computer gives a network path of its own\n"
    "The slot of this computer must be free: where mirel or sorvane serves, set\n"
    "HALVERD_COMPUTERNAME to another computer of the network.\n"
    "  -h, --help  shows this text\n";

// A server of our own that only asks: no thread, no hello.
class Asker : public TThreadMediainfoServer {
public:
    ~Asker() override { MainSlot.RVMailslotRecv::Close(); }
    bool Open()
    {
        return MainSlot.RVMailslotRecv::Open(MIS_MAILSLOT) && MainSlot.RVMailslotSend::Open(MIS_MAILSLOT);
    }
    DWORD Error() const { return MainSlot.GetError(); }
};

void Print(const MISMessage& reply)
{
    std::string line = reply.GetString(0);
    line += reply.Status == MIS_SUCCESS ? " ok" : reply.Status == MIS_UNKNOWN ? " unknown" : " failed";
    if ((reply.Command & ~MIS_REPLY) == MIS_VERSION)
        line += " " + std::to_string(reply.Param[0]) + "." + std::to_string(reply.Param[1]) + " build " +
                std::to_string(reply.Param[2] | reply.Param[3] << 8);
    for (int i = 1; i < reply.GetCount(); ++i)
        line += " " + reply.GetString(i);
    std::printf("%s\n", line.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    tool::SetProgram("mediainfo", kUsage);
    // What this computer answers comes from the manager's settings.
    SettingsKeyText = 22;
    tool::CommandLine cmd;
    if (int code = tool::ReadCommandLine(argc, argv, cmd); code >= 0)
        return code;
    struct Question {
        const char* word;
        std::uint16_t command;
        std::size_t args;
    };
    const Question questions[] = {
        {"computers", 0, 0},
        {"info", MIS_GET_COMPUTER_INFO, 1},
        {"folder", MIS_GET_MEDIAINFO_PATH, 1},
        {"discs", MIS_LIST_SHARED_DISCS, 1},
        {"version", MIS_VERSION, 1},
        {"owner", MIS_QUERY_DISC_OWNER, 1},
        {"local", MIS_UNC_TO_LOCAL_PATH, 2},
    };
    const Question* question = nullptr;
    for (const Question& q : questions)
        if (cmd.command == q.word)
            question = &q;
    if (!question)
        return tool::WrongUsage("unknown command " + cmd.command);
    if (cmd.args.size() != question->args)
        return tool::WrongUsage(cmd.command + " takes " + std::to_string(question->args) + " argument(s)");

    Asker asker;
    if (!asker.Open())
        return asker.Error() == 183 ? tool::Fail("", "the media information slot of this computer is in use")
                                    : tool::FailWithLastError("");
    if (cmd.command == "computers") {
        std::vector<std::string> computers;
        asker.ListComputers(computers);
        for (const std::string& name : computers)
            std::printf("%s\n", name.c_str());
        // The others answer the computer that asked at its address, which they find
        // by its folder under the network root (or its line of the address table).
        if (!platform::NetworkRoot().empty() && !platform::NetworkReachesThisComputer())
            std::fprintf(stderr, "mediainfo: the other computers cannot reach %s until it has a folder %s/%s\n",
                         computers.front().c_str(), platform::NetworkRoot().c_str(), computers.front().c_str());
        return tool::kSuccess;
    }
    std::string target = cmd.args[0];
    std::vector<std::string> strings;
    if (cmd.command == "owner") {
        target = "*";
        strings = {cmd.args[0]};
    } else if (cmd.command == "local") {
        strings = {cmd.args[1]};
    }
    std::vector<MISMessage> replies;
    // A server may take a moment for its first answer; the rest follow within a second.
    if (!asker.Ask(target, question->command, strings, replies, static_cast<DWORD>(asker.TimeLimit)))
        return tool::Fail("", "no computer answered");
    for (const MISMessage& reply : replies)
        Print(reply);
    return tool::kSuccess;
}
