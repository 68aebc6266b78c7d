#pragma once
// TThreadMediainfoServer: the one media information server of a process. Its thread
// polls the computer's receive slot every 10 ms and answers what arrives; other
// threads run the request functions on the same object, under the same lock, and
// answer incoming requests themselves while they wait for their replies.
//
// Where this build differs from the protocol's first form, on purpose:
//   - no command starts a program (MIS_EXECUTE always fails);
//   - MIS_START, MIS_STOP, MIS_TERMINATE and MIS_MESSAGE are obeyed only when they
//     come from this computer;
//   - a reply to MIS_QUERY_MEDIA_ITEM never carries the disc's password; a request
//     may present one as string 2, which the owner checks;
//   - a reply to a question put to one computer counts only when it names that
//     computer and comes from it;
//   - the list of extra computers heard from is bounded.
#include "mediainfo/mismessage.h"
#include "rvl/rvmailslot.h"
#include "rvl/rvsys.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class TThreadMediainfoServer {
public:
    enum : int { MaxExtraComputers = 64 };

    // The thread waits for Resume, so that a derived class is whole before it polls.
    TThreadMediainfoServer();
    virtual ~TThreadMediainfoServer();
    TThreadMediainfoServer(const TThreadMediainfoServer&) = delete;
    TThreadMediainfoServer& operator=(const TThreadMediainfoServer&) = delete;

    void Resume();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // The thread's body has returned.
    bool Finished() const { return finished_; }

    // mirel's forms: the service is asked to let go of the slot first (and given it
    // back after), the slot is waited for up to SlotWaitMs.
    virtual bool Start();
    virtual bool Stop();
    bool Lock();
    bool Unlock();

    // Transport; the caller holds the lock.
    bool SetTarget(const std::string& computer);
    bool Send(const std::string& target, const MISMessage& message);
    bool Receive(MISMessage& message);
    bool WaitReply(MISMessage& message, DWORD waitMs);

    // Requests; each takes the lock for its whole run.
    bool Hello();
    bool Bye();
    bool ListComputers(std::vector<std::string>& list);
    bool SendText(const std::string& target, const std::string& text);
    bool GetMediaInfoPath(const std::string& computer, std::string& path);
    bool CollectMediaInfoPaths(std::vector<std::string>& list);
    bool QueryDiscOwner(const std::string& path, std::string& owner);
    // Asks the owner of a published disc whether a password opens it; true when the
    // owner answered, admitted tells its decision.
    bool QueryMediaItem(const std::string& owner, const std::string& path, const std::string& password,
                        bool& admitted);
    // Any question, once, to a computer or to all ("*"): every reply that comes until
    // a second passes without one. True when any came.
    bool Ask(const std::string& target, std::uint16_t command, const std::vector<std::string>& strings,
             std::vector<MISMessage>& replies, DWORD firstWaitMs = 1000);

    // The dispatcher; false for replies.
    bool Process(MISMessage& message);
    bool ReplyUnknown(MISMessage& message);

    int TimeLimit = 3000;
    DWORD SlotWaitMs = 180000;
    std::uint8_t SequenceCounter = 0;
    std::vector<std::string> ReachedList;
    std::vector<std::string> ExtraList;

protected:
    virtual void Execute();
    // Ends the thread and waits for it; a derived class does so before it goes.
    void Join();

    // Handlers; the service answers some of them from its own list.
    bool DoHello(MISMessage& m);
    bool DoBye(MISMessage& m);
    bool DoVersion(MISMessage& m);
    bool DoExecute(MISMessage& m);
    virtual bool DoGetMediaInfoPath(MISMessage& m);
    virtual bool DoGetComputerInfo(MISMessage& m);
    bool DoMessage(MISMessage& m);
    virtual bool DoListSharedDiscs(MISMessage& m);
    virtual bool DoQueryDiscOwner(MISMessage& m);
    virtual bool DoQueryMediaItem(MISMessage& m);
    bool DoUncToLocalPath(MISMessage& m);
    virtual bool DoQueryMountedDrive(MISMessage& m);

    // Sends the reply to a request: the request with the reply bit, this computer's
    // name, the strings and the status.
    bool Reply(const MISMessage& request, std::int16_t status, const std::vector<std::string>& strings = {});
    // A failed lookup: silence to a broadcast, Status 0x8000 to this computer alone.
    bool ReplyFailure(const MISMessage& request);
    // Replies to MIS_LIST_SHARED_DISCS: as many as the paths need, then one with the
    // name alone.
    bool ReplySeries(const MISMessage& request, const std::vector<std::string>& paths);
    // Whether the message taken last came from this computer.
    bool FromThisComputer() const { return fromThisComputer_; }

    RVCriticalSection ServerLock;
    RVMailslot MainSlot;
    RVMailslot ServiceSlot;

private:
    using Accept = std::function<bool(const MISMessage& reply)>;   // true: stop waiting
    bool Request(const std::string& target, std::uint16_t command, const std::vector<std::string>& strings,
                 int totalMs, bool repeat, const Accept& accept, DWORD firstWaitMs = 1000);
    bool ReadSlot(RVMailslot& slot, MISMessage& message);
    void NoteSender(const std::string& sender);
    void Run();
    // Runs a handler that reads the host's lists on the host's thread.
    bool AnswerOnHost(MISMessage& m, bool (TThreadMediainfoServer::*handler)(MISMessage&));

    std::map<std::string, std::uint8_t> lastSequence_;
    bool fromThisComputer_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> resumed_{false};
    // Answers handed to the host's thread run only while this lives.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::thread thread_;
};

// The texts other computers send, shown one after another through a sink that the
// program installs (a message box, the service's log). Without a sink they are kept.
class TThreadShowMessage {
public:
    using Sink = std::function<void(const std::string& caption, const std::string& text, unsigned flags)>;

    TThreadShowMessage();
    ~TThreadShowMessage();
    TThreadShowMessage(const TThreadShowMessage&) = delete;
    TThreadShowMessage& operator=(const TThreadShowMessage&) = delete;

    // A text beginning with "@" goes to the front, any other to the back.
    bool Add(const std::string& text);
    std::vector<std::string> Pending();

    static void SetSink(Sink sink);
    // Flags added to every box (the service's notification flags).
    static void SetExtraFlags(unsigned flags);

private:
    void Run();

    RVCriticalSection queueLock_;
    std::deque<std::string> queue_;
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};

class RVQuarns;

// What mirel's answers read of the program: its disc list and, for a catalogue entry,
// the virtual drive that holds it (index in the drive list and drive letter). mirel
// sets them at start; without them the answers say nothing is there.
struct MediainfoHost {
    RVQuarns* Discs = nullptr;
    std::function<bool(const std::string& path, unsigned& index, unsigned& letter)> MountedDrive;
    // The thread that changes those lists (mirel: its main thread). When both are set,
    // the server thread hands a question about them to that thread, which answers it
    // in turn, instead of reading them while they change. The server is then ended
    // and destroyed on that thread.
    std::function<bool()> OnHostThread;
    std::function<void(std::function<void()>)> Post;
};
MediainfoHost& TheMediainfoHost();

// The "FileVersion" text of this program, read once.
const std::string& MediainfoProgramVersion();

// The process's server and message thread, while there is one.
TThreadMediainfoServer* MediainfoServer();
TThreadShowMessage* MediainfoMessages();

// The service's control codes, sent through the service manager to "SORVANE".
bool SendServiceRelease();
bool SendServiceResume();
