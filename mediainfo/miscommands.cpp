// What a media information server does with each request it receives.
#include "mediainfo/mediainfo.h"
#include "mediainfo/misserver.h"

#include "common/settings.h"
#include "platform/fs.h"
#include "platform/roots.h"
#include "rvl/rvnetwork.h"
#include "rvl/rvpath.h"
#include "rvl/rvstr.h"
#include "virtual/quarns.h"

namespace {

// Gives an empty text both for an empty path and for one without a network form, so callers need a
// single test.
std::string NetworkForm(const std::string& path)
{
    char network[260] = {};
    return !path.empty() && RVGetNetworkPath(path.c_str(), network) ? std::string(network) : std::string();
}

std::string Setting(const char* name)
{
    RVStr value;
    return ReadSettingString(name, value) ? std::string(value.CStr()) : std::string();
}

bool IsFolder(const std::string& path)
{
    const DWORD attributes = platform::GetFileAttributes(path);
    return attributes != platform::INVALID_FILE_ATTRIBUTES && (attributes & platform::FILE_ATTRIBUTE_DIRECTORY);
}

// The leading number of each "."-part of a version text ("2.1.0.57").
unsigned VersionPart(const std::string& version, int index)
{
    std::size_t at = 0;
    for (int i = 0; i < index && at != std::string::npos; ++i) {
        at = version.find('.', at);
        if (at != std::string::npos)
            ++at;
    }
    return at == std::string::npos ? 0 : MISNumber(version.substr(at));
}

} // namespace

bool TThreadMediainfoServer::Process(MISMessage& message)
{
    // Replies are dropped, or two servers could go on answering each other.
    if (message.IsReply())
        return false;
    bool result = false;
    switch (message.Command) {
    case MIS_HELLO: result = DoHello(message); break;
    case MIS_BYE: result = DoBye(message); break;
    case MIS_VERSION: result = DoVersion(message); break;
    case MIS_EXECUTE: result = DoExecute(message); break;
    case MIS_GET_MEDIAINFO_PATH: result = DoGetMediaInfoPath(message); break;
    case MIS_GET_COMPUTER_INFO: result = DoGetComputerInfo(message); break;
    case MIS_MESSAGE: result = DoMessage(message); break;
    case MIS_LIST_SHARED_DISCS: result = AnswerOnHost(message, &TThreadMediainfoServer::DoListSharedDiscs); break;
    case MIS_QUERY_DISC_OWNER: result = AnswerOnHost(message, &TThreadMediainfoServer::DoQueryDiscOwner); break;
    case MIS_QUERY_MEDIA_ITEM: result = DoQueryMediaItem(message); break;
    case MIS_UNC_TO_LOCAL_PATH: result = DoUncToLocalPath(message); break;
    case MIS_QUERY_MOUNTED_DRIVE: result = AnswerOnHost(message, &TThreadMediainfoServer::DoQueryMountedDrive); break;
    // The server's own state changes only at the word of this computer.
    case MIS_START: result = FromThisComputer() && Start(); break;
    case MIS_STOP: result = FromThisComputer() && Stop(); break;
    case MIS_TERMINATE:
        if (FromThisComputer())
            Terminate();
        result = FromThisComputer();
        break;
    default: result = ReplyUnknown(message); break;
    }
    // Noted after the handler has run, because DoMessage compares the new sequence with the
    // sender's previous one. Requests of every kind count, also those that failed.
    lastSequence_[message.GetString(0)] = message.Sequence;
    return result;
}

// Runs a handler on the host's thread when the host offers one, because these handlers read the
// host's discs or ask for its drives. Without the host's functions, or already on that thread, the
// handler runs at once.
bool TThreadMediainfoServer::AnswerOnHost(MISMessage& m, bool (TThreadMediainfoServer::*handler)(MISMessage&))
{
    const MediainfoHost& host = TheMediainfoHost();
    if (!host.Post || !host.OnHostThread || host.OnHostThread())
        return (this->*handler)(m);
    std::weak_ptr<int> alive = alive_;
    // The message is captured as a copy, since the caller's may be gone when the post runs. The
    // weak pointer lets a post that outlives the server end without touching it.
    host.Post([this, alive, m, handler]() mutable {
        if (alive.expired())
            return;
        // The posted call runs outside the one that queued it, so it takes the lock itself.
        RVAutoLock hold(ServerLock);
        (this->*handler)(m);
    });
    // Means queued, not answered: the handler's own result is not passed back.
    return true;
}

bool TThreadMediainfoServer::Reply(const MISMessage& request, std::int16_t status, const std::vector<std::string>& strings)
{
    // Starting from the request keeps its Sequence and Param, by which the requester can match the
    // answer. SetSender then empties the strings, so it has to precede AddString, and the address
    // is read from the request, not the reply.
    MISMessage reply = request;
    reply.Command |= MIS_REPLY;
    reply.SetSender(platform::ComputerName());
    for (const std::string& s : strings)
        reply.AddString(s);
    reply.Status = status;
    return Send(request.GetString(0), reply);
}

bool TThreadMediainfoServer::ReplyFailure(const MISMessage& request)
{
    // A broadcast reaches many computers, so one that cannot help stays silent and counts the
    // request as handled.
    return request.IsBroadcast() ? true : Reply(request, MIS_FAILED);
}

bool TThreadMediainfoServer::ReplyUnknown(MISMessage& message) { return Reply(message, MIS_UNKNOWN); }

// Needs no answer, but Process still notes the sender's sequence.
bool TThreadMediainfoServer::DoHello(MISMessage&) { return true; }
bool TThreadMediainfoServer::DoBye(MISMessage&) { return true; }

bool TThreadMediainfoServer::DoVersion(MISMessage& m)
{
    const std::string& version = MediainfoProgramVersion();
    MISMessage reply = m;
    reply.Param.fill(0);
    reply.Param[0] = static_cast<std::uint8_t>(VersionPart(version, 0));
    reply.Param[1] = static_cast<std::uint8_t>(VersionPart(version, 1));
    const unsigned build = VersionPart(version, 3);
    reply.Param[2] = static_cast<std::uint8_t>(build);
    reply.Param[3] = static_cast<std::uint8_t>(build >> 8);
    return Reply(reply, MIS_SUCCESS);
}

// Running a command line for whoever sends a datagram is not something a server does.
bool TThreadMediainfoServer::DoExecute(MISMessage& m) { return Reply(m, MIS_FAILED); }

bool TThreadMediainfoServer::DoGetMediaInfoPath(MISMessage& m)
{
    std::string folder = Setting("LocalMediaInformation");
    // A configured folder that does not exist gives way to the folder of the loaded catalogue.
    if (folder.empty() || !IsFolder(folder))
        folder = TheMediaInfo() ? TheMediaInfo()->GetPath() : std::string();
    const std::string network = NetworkForm(folder);
    // No network form is still a success, only without a path, so the requester has to look for
    // the string.
    return network.empty() ? Reply(m, MIS_SUCCESS) : Reply(m, MIS_SUCCESS, {network});
}

bool TThreadMediainfoServer::DoGetComputerInfo(MISMessage& m)
{
    std::vector<std::string> strings{std::string("U=") + RvGetUserName()};
    std::string folder = Setting("LocalMediaInformation");
    if (folder.empty())
        folder = Setting("MediaInfoPath");
    // The path goes out as it is stored, neither tested nor brought to network form; with both
    // settings empty the M= string is missing.
    if (!folder.empty())
        strings.push_back("M=" + folder);
    return Reply(m, MIS_SUCCESS, strings);
}

bool TThreadMediainfoServer::DoMessage(MISMessage& m)
{
    const std::string text = m.GetString(1);
    if (text.empty() || !FromThisComputer())
        return Reply(m, MIS_FAILED);
    // A resend of the same request is shown once; a sender heard for the first time
    // is always shown.
    auto seen = lastSequence_.find(m.GetString(0));
    if ((seen == lastSequence_.end() || seen->second != m.Sequence) && MediainfoMessages())
        MediainfoMessages()->Add(text);
    return Reply(m, MIS_SUCCESS);
}

// Sends the paths in as many replies as they need, then one that holds only the sender's name as
// the end mark. An empty list gives just the end mark; a failed send stops the series without it.
bool TThreadMediainfoServer::ReplySeries(const MISMessage& request, const std::vector<std::string>& paths)
{
    MISMessage reply = request;
    reply.Command |= MIS_REPLY;
    reply.SetSender(platform::ComputerName());
    reply.Status = MIS_SUCCESS;
    bool holdsPath = false;
    for (const std::string& path : paths) {
        // A refused path means the reply is full: it is sent, SetSender empties it, and the path
        // opens the next one.
        if (!reply.AddString(path)) {
            if (!Send(request.GetString(0), reply))
                return false;
            reply.SetSender(platform::ComputerName());
            reply.AddString(path);
        }
        holdsPath = true;
    }
    // GetCount includes the sender's name, so only a count above 1 means that paths are waiting.
    // The name alone would read as the end mark.
    if (holdsPath && reply.GetCount() > 1 && !Send(request.GetString(0), reply))
        return false;
    reply.SetSender(platform::ComputerName());
    return Send(request.GetString(0), reply);
}

bool TThreadMediainfoServer::DoListSharedDiscs(MISMessage& m)
{
    std::vector<std::string> paths;
    if (RVQuarns* discs = TheMediainfoHost().Discs) {
        for (int i = 0; i < discs->Count(); ++i) {
            RVQuarn* disc = discs->Get(i);
            // Discs marked for removal or without a network form are passed over, as other
            // computers could not open them.
            const std::string network = disc && !disc->IsMarkedForRemoval() ? NetworkForm(disc->Folder()) : "";
            if (!network.empty())
                paths.push_back(network);
        }
    }
    return ReplySeries(m, paths);
}

bool TThreadMediainfoServer::DoQueryDiscOwner(MISMessage& m)
{
    const std::string path = m.GetString(1);
    RVQuarns* discs = TheMediainfoHost().Discs;
    RVQuarn* disc = discs && !path.empty() ? discs->FindByPath(path, "") : nullptr;
    // Only a disc local to this computer is answered for. The reply repeats the path asked for, so
    // the requester can tell which question it belongs to.
    if (!disc || disc->IsMarkedForRemoval() || !disc->IsLocal())
        return ReplyFailure(m);
    const std::string owner = disc->Owner().empty() ? platform::ComputerName() : disc->Owner();
    return Reply(m, MIS_SUCCESS, {owner, "P=" + path});
}

bool TThreadMediainfoServer::DoQueryMediaItem(MISMessage& m)
{
    const std::string path = m.GetString(1);
    // Any owner is accepted in the lookup, and IsOwnItem then limits the answer to this computer's
    // entries. A missing entry, a withdrawn one and a wrong password all end in the same failure,
    // so the requester cannot tell them apart.
    RVMediaItem* item = TheMediaInfo() && !path.empty() ? TheMediaInfo()->FindByPath(path, nullptr) : nullptr;
    if (!item || item->IsWithdrawn() || !item->IsOwnItem())
        return ReplyFailure(m);
    // The password stays here: a requester presents one and learns whether it opens.
    if (item->HasPassword() && !item->CheckPassword(m.GetString(2)))
        return ReplyFailure(m);
    return Reply(m, MIS_SUCCESS, {"", "P=" + path});
}

bool TThreadMediainfoServer::DoUncToLocalPath(MISMessage& m)
{
    char local[260] = {};
    const std::string path = m.GetString(1);
    if (path.empty() || !RVGetLocalPath(path.c_str(), local))
        return Reply(m, MIS_FAILED);
    return Reply(m, MIS_SUCCESS, {local});
}

bool TThreadMediainfoServer::DoQueryMountedDrive(MISMessage& m)
{
    const std::string path = m.GetString(1);
    RVMediaItem* item = TheMediaInfo() && !path.empty() ? TheMediaInfo()->FindByPath(path, nullptr) : nullptr;
    unsigned index = 0, letter = 0;
    // The order matters: the entry and the host's function are tested before the call that uses
    // both. The drive is looked up by the entry's own folder, not by the path as the requester
    // spelled it.
    if (!item || item->IsWithdrawn() || !TheMediainfoHost().MountedDrive ||
        !TheMediainfoHost().MountedDrive(item->Folder, index, letter))
        return ReplyFailure(m);
    // Numbers travel as text with an "l" behind them, so index 2 is sent as "2l"; MISNumber stops
    // at the letter.
    return Reply(m, MIS_SUCCESS, {std::to_string(index) + "l", std::to_string(letter) + "l", "P=" + path});
}
