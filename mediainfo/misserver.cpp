/*
 * Exchanges fixed-size datagrams with other computers over mailslots and queues received texts for
 * display. Most questions go through Request, which holds ServerLock, stamps one sequence number
 * and alternates Send with WaitReply; matching replies reach the caller's accept function, while
 * other traffic is handed to Process. Receive feeds unfamiliar senders into ExtraList, and Send
 * writes to those names directly after a broadcast. The polling thread idles until Resume, and
 * Start must open the receive slot before replies can arrive. Texts are shown by a second thread
 * that has its own queue lock and takes its sink under sinkLock.
 */
#include "mediainfo/misserver.h"

#include "mediainfo/mediainfo.h"
#include "platform/clock.h"
#include "platform/roots.h"
#include "platform/services.h"
#include "rvl/rvnetwork.h"
#include "rvl/rvpath.h"
#include "rvl/rvpathtext.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

using rvpathtext::EqualNoCase;

namespace {

TThreadMediainfoServer* theServer = nullptr;
// Created with the first server and destroyed by the server that theServer points to, so its
// thread ends with that server.
std::unique_ptr<TThreadShowMessage> theMessages;
std::mutex sinkLock;
TThreadShowMessage::Sink theSink;
unsigned extraFlags = 0;

bool Contains(const std::vector<std::string>& list, const std::string& text, bool ignoreCase)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& s) { return ignoreCase ? EqualNoCase(s, text) : s == text; });
}

std::uint32_t Now() { return platform::GetTickCount(); }

bool SendControl(DWORD code)
{
    using namespace platform;
    // Both access masks ask for administrator rights; under an ordinary account the open fails and
    // the result is false.
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    if (!manager)
        return false;
    SC_HANDLE service = OpenService(manager, "SORVANE", SERVICE_ALL_ACCESS);
    SERVICE_STATUS status;
    const bool sent = service && ControlService(service, code, &status);
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return sent;
}

} // namespace

MediainfoHost& TheMediainfoHost()
{
    static MediainfoHost host;
    return host;
}

TThreadMediainfoServer* MediainfoServer() { return theServer; }
TThreadShowMessage* MediainfoMessages() { return theMessages.get(); }

// Before NT 4 no control is sent: a release then counts as done, a resume as not sent.
bool SendServiceRelease() { return RVIsNt4OrLater() ? SendControl(MIS_CONTROL_RELEASE) : true; }
bool SendServiceResume() { return RVIsNt4OrLater() && SendControl(MIS_CONTROL_RESUME); }

// --- The server object and its thread -------------------------------------------

TThreadMediainfoServer::TThreadMediainfoServer()
    : SequenceCounter(static_cast<std::uint8_t>(platform::GetTickCount() | 8))
{
    // The first server creates the message thread and registers itself; a later one leaves both
    // alone, and its destructor does too.
    if (!theMessages)
        theMessages = std::make_unique<TThreadShowMessage>();
    if (!theServer)
        theServer = this;
    // Started last, when the members above are built. Run still waits for Resume, because virtual
    // calls would not reach a derived class during construction.
    thread_ = std::thread([this] { Run(); });
}

TThreadMediainfoServer::~TThreadMediainfoServer()
{
    // The polling thread must be gone before the slot closes. Stop called from here is this
    // class's own version, as the derived part is already destroyed, which is why a derived class
    // calls Join itself.
    Join();
    if (MainSlot.RVMailslotRecv::IsOpen())
        Stop();
    if (theServer == this) {
        theMessages.reset();
        theServer = nullptr;
    }
}

void TThreadMediainfoServer::Join()
{
    // Terminate also releases a thread that was never resumed, so the join cannot hang on the wait
    // in Run. A second call finds nothing joinable and does nothing.
    Terminate();
    if (thread_.joinable())
        thread_.join();
}

void TThreadMediainfoServer::Resume() { resumed_ = true; }

const std::string& MediainfoProgramVersion()
{
    static const std::string version = RVGetFileVersion(nullptr).CStr();
    return version;
}

void TThreadMediainfoServer::Run()
{
    // Read here, as finding the version block takes a while in a large program file.
    MediainfoProgramVersion();
    while (!resumed_ && !terminated_)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!terminated_)
        Execute();
    finished_ = true;
}

void TThreadMediainfoServer::Execute()
{
    // The lock covers one receive and its answer, and is let go during the sleep so that request
    // functions on other threads can get in.
    while (!Terminated()) {
        ServerLock.Enter();
        MISMessage message;
        message.Prepare(platform::ComputerName());
        if (Receive(message))
            Process(message);
        ServerLock.Leave();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool TThreadMediainfoServer::Lock() { return ServerLock.Enter(); }
bool TThreadMediainfoServer::Unlock() { return ServerLock.Leave(); }

bool TThreadMediainfoServer::Start()
{
    // The order matters: the service is asked to give up the slot before the wait for it begins,
    // and Hello comes last because its replies are read from that slot. The result tells only
    // whether the receive slot opened.
    if (RVIsNt4OrLater())
        SendServiceRelease();
    const bool opened = MainSlot.OpenRetry(MIS_MAILSLOT, SlotWaitMs);
    MainSlot.RVMailslotSend::Open(MIS_MAILSLOT);
    Hello();
    return opened;
}

bool TThreadMediainfoServer::Stop()
{
    // Bye goes out while the slot is still open, since Request reads from it. The service is
    // resumed only after a successful close, when the slot name is free to take.
    Bye();
    const bool closed = MainSlot.RVMailslotRecv::Close();
    if (RVIsNt4OrLater() && closed)
        SendServiceResume();
    return closed;
}

// --- Transport ---------------------------------------------------------------------

bool TThreadMediainfoServer::SetTarget(const std::string& computer)
{
    std::string name = computer;
    // Reduces a network path to its computer: "\\PC\share" loses its first two characters, then
    // everything from the next backslash, leaving "PC". The min keeps a lone backslash from
    // cutting past the end; it gives an empty name, which is refused.
    if (!name.empty() && name[0] == '\\')
        name = name.substr(std::min<std::size_t>(2, name.size()));
    name = name.substr(0, name.find('\\')).substr(0, 259);
    return !name.empty() && MainSlot.SetTarget(name.c_str());
}

bool TThreadMediainfoServer::Send(const std::string& target, const MISMessage& message)
{
    // The flag is set on a copy, so the caller's message stays as it was and can be sent again.
    MISMessage copy = message;
    const bool broadcast = !target.empty() && target[0] == '*';
    if (broadcast)
        copy.Flags |= MIS_BROADCAST;
    std::uint8_t bytes[MISMessage::WireSize];
    copy.ToBytes(bytes);
    bool result = SetTarget(target) && MainSlot.Write(bytes, DWORD(sizeof bytes));
    // Extra computers get the same bytes, broadcast flag included. The first failed write ends the
    // loop and makes the result false; a name whose network path is not found is also dropped from
    // the list.
    for (int i = static_cast<int>(ExtraList.size()) - 1; broadcast && result && i >= 0; --i) {
        result = SetTarget(ExtraList[i]) && MainSlot.Write(bytes, DWORD(sizeof bytes));
        if (!result && MainSlot.GetError() == platform::ERROR_BAD_NETPATH)
            ExtraList.erase(ExtraList.begin() + i);
    }
    return result;
}

bool TThreadMediainfoServer::ReadSlot(RVMailslot& slot, MISMessage& message)
{
    std::uint8_t bytes[MISMessage::WireSize];
    DWORD size = sizeof bytes;
    if (slot.Read(bytes, &size)) {
        // Both the datagram's length and its own Size field must be 384. Bytes 0x80, 0x01 give
        // 0x80 | 0x01 << 8 = 0x180 = 384.
        if (size != sizeof bytes || static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8) != MISMessage::WireSize) {
            RVNetDebugMessageF("%s(%d)\nError: Size", "SORVANE", 560);
            return false;
        }
        message.FromBytes(bytes);
        fromThisComputer_ = slot.LastFromThisComputer();
        return true;
    }
    // A mailslot keeps a message that is larger than the buffer. It is read into a scratch buffer
    // and dropped, or it would stay at the head and block those behind it.
    if (slot.GetError() == platform::ERROR_INSUFFICIENT_BUFFER) {
        const DWORD next = slot.GetNextSize();
        RVNetDebugMessageF("%s(%d)\nRecvSize=%d", "SORVANE", 563, static_cast<int>(next));
        std::vector<std::uint8_t> scratch(next);
        slot.Read(scratch.data(), next);
    }
    return false;
}

bool TThreadMediainfoServer::Receive(MISMessage& message)
{
    // The service slot is tried only when the main slot gave no valid message. The sender is noted
    // for requests and replies alike.
    if (!ReadSlot(MainSlot, message) && !ReadSlot(ServiceSlot, message))
        return false;
    NoteSender(message.GetString(0));
    return true;
}

void TThreadMediainfoServer::NoteSender(const std::string& sender)
{
    // A name in either list is not added again. The comparison is by exact case, so "PC1" and
    // "pc1" count as two.
    if (sender.empty() || Contains(ReachedList, sender, false) || Contains(ExtraList, sender, false))
        return;
    // Names are self-declared; a bounded list keeps forged ones from multiplying
    // every broadcast.
    if (static_cast<int>(ExtraList.size()) >= MaxExtraComputers)
        ExtraList.erase(ExtraList.begin());
    ExtraList.push_back(sender);
}

bool TThreadMediainfoServer::WaitReply(MISMessage& message, DWORD waitMs)
{
    // A wait above one minute is replaced by a third of TimeLimit: 1000 ms with the default 3000.
    if (waitMs > 60000)
        waitMs = static_cast<DWORD>(TimeLimit / 3);
    const std::uint16_t command = message.Command | MIS_REPLY;
    const std::uint8_t sequence = message.Sequence;
    const std::uint32_t start = Now();
    // Unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
    // present 0x10 give 32 ms.
    while (Now() - start < waitMs) {
        MISMessage incoming;
        if (Receive(incoming)) {
            // Command and sequence must both match. Anything else, including a late reply to an
            // earlier request, goes to Process, so that two computers asking each other at once
            // still get answers. The message is overwritten only on a match.
            if (incoming.Command == command && incoming.Sequence == sequence) {
                message = incoming;
                return true;
            }
            Process(incoming);
            continue;
        }
        platform::Sleep(10);
    }
    return false;
}

// --- Requests ----------------------------------------------------------------------

bool TThreadMediainfoServer::Request(const std::string& target, std::uint16_t command,
                                     const std::vector<std::string>& strings, int totalMs, bool repeat,
                                     const Accept& accept, DWORD firstWaitMs)
{
    RVAutoLock hold(ServerLock);
    // One number serves all repeats, so a slow reply to the first sending still matches during the
    // second.
    const std::uint8_t sequence = SequenceCounter++;
    const std::uint32_t start = Now();
    bool stopped = false;
    do {
        MISMessage request;
        request.Prepare(platform::ComputerName(), command, sequence);
        for (const std::string& s : strings)
            request.AddString(s);
        Send(target, request);
        MISMessage reply = request;
        // Each reply restarts a wait of 1000 ms, so a round ends after a silent second or when
        // accept returns true. The total is checked only between rounds: with 3000 and no replies,
        // about three sendings go out, and steady replies can carry a round past the total.
        for (DWORD wait = firstWaitMs; !stopped && WaitReply(reply, wait); wait = 1000) {
            stopped = accept(reply);
            reply = request;
        }
    } while (repeat && !stopped && Now() - start < static_cast<std::uint32_t>(totalMs));
    return stopped;
}

bool TThreadMediainfoServer::Hello()
{
    // Accept never stops the wait, so the greeting is repeated for the whole TimeLimit and the
    // caller is held that long.
    Request("*", MIS_HELLO, {}, TimeLimit, true, [](const MISMessage&) { return false; });
    return true;
}

bool TThreadMediainfoServer::Bye()
{
    Request("*", MIS_BYE, {}, TimeLimit, true, [](const MISMessage&) { return false; });
    return true;
}

bool TThreadMediainfoServer::ListComputers(std::vector<std::string>& list)
{
    // This computer is put in first, so the list is not empty even when nobody answers. Repeated
    // rounds bring the same names again, which the comparison without case filters out.
    list = {platform::ComputerName()};
    Request("*", MIS_GET_COMPUTER_INFO, {}, TimeLimit, true, [&](const MISMessage& reply) {
        const std::string name = reply.GetString(0);
        if (reply.Status == MIS_SUCCESS && !name.empty() && !Contains(list, name, true))
            list.push_back(name);
        return false;
    });
    // Request has released the lock by now, and the polling thread also uses these lists. Names
    // kept in ReachedList are left out of ExtraList by NoteSender.
    RVAutoLock hold(ServerLock);
    if (ExtraList.empty())
        ReachedList = list;
    return !list.empty();
}

bool TThreadMediainfoServer::SendText(const std::string& target, const std::string& text)
{
    const bool broadcast = !target.empty() && target[0] == '*';
    // A broadcast text is sent once; a text to one computer is repeated until a reply comes or
    // about two seconds pass. Any reply, whatever its status, counts as delivery.
    return Request(target, MIS_MESSAGE, {text}, 2000, !broadcast, [](const MISMessage&) { return true; });
}

bool TThreadMediainfoServer::GetMediaInfoPath(const std::string& computer, std::string& path)
{
    path.clear();
    std::string asked = computer;
    if (asked.rfind("\\\\", 0) == 0)
        asked = asked.substr(2);
    asked = asked.substr(0, asked.find('\\'));
    return Request(asked, MIS_GET_MEDIAINFO_PATH, {}, 2000, true, [&](const MISMessage& reply) {
        // Only the computer asked may tell where its folder is.
        if (reply.Status != MIS_SUCCESS || !EqualNoCase(reply.GetString(0), asked))
            return false;
        // True means that the computer answered. The path stays empty when the folder it named
        // does not pass the test, so callers must look at both.
        if (IsMediaInfoFolder(reply.GetString(1)))
            path = reply.GetString(1);
        return true;
    });
}

bool TThreadMediainfoServer::CollectMediaInfoPaths(std::vector<std::string>& list)
{
    list.clear();
    Request("*", MIS_GET_MEDIAINFO_PATH, {}, 2000, true, [&](const MISMessage& reply) {
        const std::string folder = reply.GetString(1);
        // The folder test comes last, so a folder already listed is not tested again in later
        // rounds.
        if (!folder.empty() && !Contains(list, folder, true) && IsMediaInfoFolder(folder))
            list.push_back(folder);
        return false;
    });
    return !list.empty();
}

bool TThreadMediainfoServer::QueryDiscOwner(const std::string& path, std::string& owner)
{
    owner.clear();
    char network[260] = {};
    // A path without a network form belongs to this computer, and no question is sent.
    if (!RVGetNetworkPath(path.c_str(), network)) {
        owner = platform::ComputerName();
        return true;
    }
    return Request("*", MIS_QUERY_DISC_OWNER, {network}, 2000, true, [&](const MISMessage& reply) {
        // String 0 is the sender, so a usable answer needs a second string, the owner. The first
        // such reply wins.
        if (reply.Status != MIS_SUCCESS || reply.GetCount() < 2)
            return false;
        owner = reply.GetString(1);
        return true;
    });
}

bool TThreadMediainfoServer::QueryMediaItem(const std::string& owner, const std::string& path,
                                            const std::string& password, bool& admitted)
{
    admitted = false;
    return Request(owner, MIS_QUERY_MEDIA_ITEM, {path, password}, 2000, true, [&](const MISMessage& reply) {
        // Only the owner decides.
        if (!EqualNoCase(reply.GetString(0), owner))
            return false;
        // A refusal is an answer too: the function returns true with admitted false. False means
        // that the owner stayed silent.
        admitted = reply.Status == MIS_SUCCESS;
        return true;
    });
}

bool OwnerAdmits(const RVMediaItem& item, const std::string& password)
{
    // Silence and refusal both give false here; callers that must tell them apart use AskOwner.
    return AskOwner(item, password) == OwnerAnswer::Admits;
}

OwnerAnswer AskOwner(const RVMediaItem& item, const std::string& password)
{
    // An own disc is checked on the spot, without a server or any traffic.
    if (item.IsOwnItem())
        return item.CheckPassword(password) ? OwnerAnswer::Admits : OwnerAnswer::Refuses;
    bool admitted = false;
    TThreadMediainfoServer* server = MediainfoServer();
    if (!server || item.Owner.empty() || !server->QueryMediaItem(item.Owner, item.Folder, password, admitted))
        return OwnerAnswer::NoAnswer;
    return admitted ? OwnerAnswer::Admits : OwnerAnswer::Refuses;
}

bool TThreadMediainfoServer::Ask(const std::string& target, std::uint16_t command,
                                 const std::vector<std::string>& strings, std::vector<MISMessage>& replies,
                                 DWORD firstWaitMs)
{
    replies.clear();
    // A total of 0 without repeat gives exactly one sending. Accept only collects, so the success
    // is read from the replies and not from Request's result.
    Request(
        target, command, strings, 0, false,
        [&](const MISMessage& reply) {
            replies.push_back(reply);
            return false;
        },
        firstWaitMs);
    return !replies.empty();
}

// --- The message thread ---------------------------------------------------------

TThreadShowMessage::TThreadShowMessage() : thread_([this] { Run(); }) {}

TThreadShowMessage::~TThreadShowMessage()
{
    {
        // Texts still waiting are discarded. The join then lasts until a sink call in progress
        // returns, so a message box left open holds up the destructor.
        RVAutoLock hold(queueLock_);
        queue_.clear();
    }
    terminated_ = true;
    thread_.join();
}

void TThreadShowMessage::SetSink(Sink sink)
{
    std::lock_guard<std::mutex> hold(sinkLock);
    theSink = std::move(sink);
}

void TThreadShowMessage::SetExtraFlags(unsigned flags) { extraFlags = flags; }

bool TThreadShowMessage::Add(const std::string& text)
{
    RVAutoLock hold(queueLock_);
    // Urgent texts are stacked: adding "a", "@b" and "@c" shows c, b, a.
    if (!text.empty() && text[0] == '@')
        queue_.push_front(text);
    else
        queue_.push_back(text);
    return true;
}

std::vector<std::string> TThreadShowMessage::Pending()
{
    RVAutoLock hold(queueLock_);
    return {queue_.begin(), queue_.end()};
}

void TThreadShowMessage::Run()
{
    constexpr unsigned Warning = 0x30, Information = 0x40, Question = 0x20, Error = 0x10;
    constexpr unsigned SetForeground = 0x10000, Topmost = 0x40000;
    while (!terminated_) {
        Sink sink;
        {
            // The sink is copied under the lock and called outside it, so a box that stays open
            // does not block SetSink.
            std::lock_guard<std::mutex> hold(sinkLock);
            sink = theSink;
        }
        std::string text;
        {
            RVAutoLock hold(queueLock_);
            // A text leaves the queue only when there is a sink to show it. An empty text is
            // removed and dropped below.
            if (sink && !queue_.empty()) {
                text = queue_.front();
                queue_.pop_front();
            }
        }
        if (text.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        // The first character picks the icon: "@Disk full" without extra flags gives 0x10000 |
        // 0x10 | 0x40000 = 0x50010.
        unsigned flags = SetForeground | extraFlags;
        switch (text[0]) {
        case '!': flags |= Warning; break;
        case '*': flags |= Information; break;
        case '?': flags |= Question; break;
        case '@': flags |= Error | Topmost; break;
        default: break;
        }
        // The mark is not shown. A leading backslash sets no icon and protects a literal mark:
        // "\!x" is shown as "!x".
        if (std::strchr("!*?@\\", text[0]))
            text.erase(0, 1);
        sink("Media information server", text, flags);
    }
}
