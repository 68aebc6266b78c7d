#pragma once
// PELLIXP: the client side of the exchange protocol for one operation. Connect, one
// request, an optional file body moved by the object's own thread, then destroy. A
// thread that keeps windows at work has its requests run by that thread too, and
// serves its windows while it waits (pellix::SetRequestWait).
#include "pellix/server/datalist.h"
#include "pellix/server/pstring.h"
#include "pellix/server/strings.h"
#include "pellix/server/users.h"
#include "rvl/rvnet.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class PELLIXP : public RVSocket {
public:
    enum : std::uint32_t {
        StateRecv = 0x01,
        StateSend = 0x02,
        StatePending = 0x80,
        StateStopped = 0x2000,
        StateFailed = 0x4000,
        StateDone = 0x8000,
    };
    // Largest bodies the client takes: a status text, and a list of the most items a
    // server keeps with their longest lines.
    static constexpr int kMaxStatusBody = 65536;
    static constexpr int kMaxListBody = 16 * 1024 * 1024;

    explicit PELLIXP(const PELLIXU& user);
    ~PELLIXP();

    bool Connect(const char* hostText);
    STRING MakeRequest(const char* command, const char* extra) const;
    bool TestReply(STRING& reply);
    // Stops a running transfer; one blocked on a stalled peer is released at once. A
    // send whose last block has gone is the server's to finish: it waits for its word.
    void Cancel();
    std::uint32_t GetState() const { return state_.load(); }
    void GetProgress(std::uint32_t& total, std::uint32_t& done) const;
    STRING GetReply() const;
    STRING GetError() const;
    // The system's error number behind a "FILESYSTEM" error (a full disk, a file too
    // large for it), 0 for any other word.
    std::uint32_t GetFileError() const;
    // The file of the last send (from its request on) or transfer.
    const STRING& GetFileName() const { return file_; }

    bool Regist(PELLIXU& user, const char* extra);
    bool Status(STRINGS& list);
    bool Delete(const PELLIXD& item);
    bool List(PELLIXDS& list);
    bool Send(const PELLIXD& item);
    bool Forward(const PELLIXD& item);
    bool Recv(const PELLIXD& item);

private:
    // Runs a request: on the object's thread while the calling thread serves its
    // windows, else on the calling thread. A cancelled object starts none.
    bool Talk(const std::function<bool()>& request);
    bool ConnectTo(const char* hostText, const char* redirectedBy);
    bool SendRequest(const char* command, const char* extra);
    // One reply of at most limit bytes; false when none came whole.
    bool ReceiveReply(STRING& reply, int limit);
    // A body size announced by the server, refused above the limit.
    bool BodySize(const char* text, int limit, int& size);
    void SetError(const char* word);
    void StartTransfer(std::uint32_t direction, std::uint32_t total, const char* file);
    void TransferThread();
    void Transfer();
    struct Receiving;
    bool OpenReceiving(class RVFile& file, Receiving& receiving);
    bool PutInPlace(class RVFile& file, Receiving& receiving);
    bool ReceiveInto(class RVFile& file, std::uint32_t& remaining);
    bool SendFrom(class RVFile& file, std::uint32_t& remaining);
    // Marks the body as going out whole, unless a stop came first.
    bool CommitBody();
    // Reads the server's last reply to a body; true for its SUCCESS.
    bool ServerKept();

    STRING host_;
    STRING version_;
    PELLIXU user_;
    STRING reply_;
    STRING error_;
    std::uint32_t fileError_ = 0;
    mutable std::mutex textLock_;   // reply_ and error_: the thread writes the error too
    std::atomic<bool> stop_{false};
    std::atomic<bool> cancel_{false};
    std::mutex cancelLock_;   // orders a stop against the last block of a send
    bool committed_ = false;
    std::atomic<std::uint32_t> state_{0};
    STRING file_;
    std::atomic<std::uint32_t> total_{0};
    std::atomic<std::uint32_t> done_{0};
    std::mutex wakeLock_;
    std::condition_variable wake_;
    // The request the object's thread runs for a waiting caller, and its answer.
    const std::function<bool()>* request_ = nullptr;
    bool answered_ = false;
    bool answer_ = false;
    std::condition_variable answeredWake_;
    std::thread thread_;
};

namespace pellix {

// Asked before a connection follows a server's "Substitute=" to another host, which
// would then receive the user's name and password: the host given, the host offered.
// No question installed: a redirect is not followed.
using RedirectQuestion = std::function<bool(const STRING& from, const STRING& to)>;
void SetRedirectQuestion(RedirectQuestion question);

// How a thread waits while PELLIXP's own thread talks to the server for it. serving:
// whether the calling thread keeps windows at work (else the request runs on it);
// serve: one pass of those windows' events, called between short waits for the
// answer, true once the request is to stop (the program ends). None installed: every
// request runs on the thread that makes it.
struct RequestWait {
    std::function<bool()> serving;
    std::function<bool()> serve;
};
void SetRequestWait(RequestWait wait);
// Runs a request that talks to a server other than the exchange on a thread of its
// own while the calling thread serves its windows as the installed wait says (else in
// place, as PELLIXP's requests run). Once the wait is to stop (the program ends, or
// stop says so) release is called on every pass until the request has returned: it
// cuts what the request waits on. The request's own answer in any case.
bool TalkAside(const std::function<bool()>& request, const std::function<void()>& release,
               const std::function<bool()>& stop);

// The error words of the protocol and of the client as the user reads them; empty for
// a word that has no text.
STRING ErrorWordText(const char* word);
// The program's fixed Japanese texts are written here in UTF-8; the windows show them
// in the system code page.
STRING JText(const char* utf8);

} // namespace pellix
