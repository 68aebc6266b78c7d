#include "pellix/client/client.h"

#include "pellix/client/message.h"
#include "pellix/client/myserver.h"
#include "pellix/server/protocol.h"
#include "rvl/rvfile.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"
#include "platform/fs.h"
#include "platform/handle.h"
#include "platform/hostfs.h"
#include "platform/random.h"
#include "platform/winerror.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <strings.h>
#include <vector>

namespace pellix {

namespace {

// Names of the files that receives write before their target is replaced.
const char kReceivingPrefix[] = "~pellix";

bool IsReceivingName(const std::string& name)
{
    const std::size_t prefix = sizeof kReceivingPrefix - 1;
    return name.size() == prefix + 8 && name.compare(0, prefix, kReceivingPrefix) == 0 &&
           name.compare(prefix + 4, 4, ".tmp") == 0 &&
           std::all_of(name.begin() + prefix, name.begin() + prefix + 4,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

std::mutex questionLock;
RedirectQuestion redirectQuestion;

bool MayFollow(const STRING& from, const STRING& to)
{
    RedirectQuestion question;
    {
        std::lock_guard g(questionLock);
        question = redirectQuestion;
    }
    return question && question(from, to);
}

std::mutex waitLock;
RequestWait requestWait;

RequestWait CurrentWait()
{
    std::lock_guard g(waitLock);
    return requestWait;
}

} // namespace

void SetRedirectQuestion(RedirectQuestion question)
{
    std::lock_guard g(questionLock);
    redirectQuestion = std::move(question);
}

void SetRequestWait(RequestWait wait)
{
    std::lock_guard g(waitLock);
    requestWait = std::move(wait);
}

bool TalkAside(const std::function<bool()>& request, const std::function<void()>& release,
               const std::function<bool()>& stop)
{
    const RequestWait wait = CurrentWait();
    if (!wait.serving || !wait.serve || !wait.serving())
        return request();
    std::packaged_task<bool()> task(request);
    std::future<bool> answer = task.get_future();
    std::thread talker(std::move(task));
    bool stopping = false;
    do {
        stopping = wait.serve() || stopping || (stop && stop());
        // Cut again on every pass: a stop that came before the connection was open
        // reaches it once it is.
        if (stopping)
            release();
    } while (answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready);
    talker.join();
    return answer.get();
}

} // namespace pellix

PELLIXP::PELLIXP(const PELLIXU& user) : user_(user)
{
    thread_ = std::thread([this] { TransferThread(); });
}

PELLIXP::~PELLIXP()
{
    {
        std::lock_guard g(wakeLock_);
        stop_.store(true);
    }
    wake_.notify_all();
    // A body blocked in the thread ends with the connection; the object goes only
    // once its thread has.
    Abort();
    if (thread_.joinable())
        thread_.join();
    Close();
}

void PELLIXP::Cancel()
{
    std::lock_guard g(cancelLock_);
    cancel_.store(true);
    // Once the last block went the server keeps the item or says why not; cutting the
    // connection then would only hide which.
    if (!committed_)
        Abort();
}

bool PELLIXP::Connect(const char* hostText)
{
    const STRING host = hostText ? hostText : "";
    return Talk([&] { return ConnectTo(host.c_str(), nullptr); });
}

bool PELLIXP::Talk(const std::function<bool()>& request)
{
    if (cancel_.load())
        return false;
    const pellix::RequestWait wait = pellix::CurrentWait();
    if (std::this_thread::get_id() == thread_.get_id() || !wait.serving || !wait.serve || !wait.serving())
        return request();
    {
        std::lock_guard g(wakeLock_);
        request_ = &request;
        answered_ = false;
    }
    wake_.notify_all();
    std::unique_lock g(wakeLock_);
    while (!answered_) {
        g.unlock();
        // Cut again on every pass: a stop that came before the connection was open
        // reaches it once it is.
        if (wait.serve())
            Cancel();
        g.lock();
        answeredWake_.wait_for(g, std::chrono::milliseconds(10), [this] { return answered_; });
    }
    return answer_;
}

bool PELLIXP::ConnectTo(const char* hostText, const char* redirectedBy)
{
    STRING host;
    std::uint16_t port = 0;
    pellix::SplitHostPort(hostText, pellix::kDefaultPort, host, port);
    const STRING name = host;
    if (host == "myserver") {
        host = "127.0.0.1";
    } else if (IsMyServerHost(host.c_str())) {
        host = LookupMyServer(host.c_str());
        if (host.IsEmpty())
            return false;
    }
    if (!RVSocket::Connect(host.c_str(), port)) {
        if (IsMyServerHost(name.c_str()))
            pellix::SetCachedMyServer(name.c_str(), "");
        return false;
    }
    STRING greeting;
    if (!ReceiveReply(greeting, 2048))
        greeting.clear();
    {
        std::lock_guard g(textLock_);
        reply_ = greeting;
    }
    TOKENS words(greeting.c_str(), ' ');
    if (words.Count() >= 3 && std::strcmp(words[2], "READY") == 0) {
        host_ = hostText;
        version_ = words[1];
        return true;
    }
    if (words.Count() >= 4 && std::strcmp(words[2], "ERROR") == 0)
        SetError(words[3]);
    const char* substitute = words.Value("Substitute");
    if (substitute && *substitute && strcasecmp(substitute, hostText) != 0) {
        // One hop at most, and the user's name and password go on only with the user's word.
        const STRING to = substitute;
        if (!redirectedBy && pellix::MayFollow(hostText, to)) {
            Close();
            return ConnectTo(to.c_str(), hostText);
        }
        if (GetError().IsEmpty())
            SetError("REDIRECT");
    }
    return false;
}

STRING PELLIXP::MakeRequest(const char* command, const char* extra) const
{
    STRING text;
    text.printf("%s %s %s\n", pellix::kProtocol, pellix::kProtocolVersion, command);
    text.Addf("Host=%s\n", host_.c_str());
    text.Addf("BinaryNumber=%u\n", RVGetBuildNumber(nullptr));
    text.Addf("Name=%s\n", user_.Name.c_str());
    text.Addf("Alias=%s\n", user_.Alias.c_str());
    text.Addf("Password=%s\n", user_.Password.c_str());
    text.Addf("AcceptLanguage=%s\n", RVIsJapaneseSystem() ? "ja" : "us");
    if (extra)
        text += extra;
    return text;
}

bool PELLIXP::TestReply(STRING& reply)
{
    std::vector<STRING> words = pellix::Words(reply.c_str());
    STRING rest;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (i > 1)
            rest += " ";
        rest += words[i];
    }
    const STRING first = words.empty() ? STRING() : words[0];
    reply = rest;
    if (first == "ERROR")
        SetError(rest.IsEmpty() ? "GENERAL" : rest.c_str());
    return first == "SUCCESS" || first == "READY";
}

void PELLIXP::GetProgress(std::uint32_t& total, std::uint32_t& done) const
{
    total = total_.load();
    done = done_.load();
}

STRING PELLIXP::GetReply() const
{
    std::lock_guard g(textLock_);
    return reply_;
}

STRING PELLIXP::GetError() const
{
    std::lock_guard g(textLock_);
    return error_;
}

std::uint32_t PELLIXP::GetFileError() const
{
    std::lock_guard g(textLock_);
    return fileError_;
}

// Set right after the call that failed, on its thread: the file's own error is kept
// with the word, so that the user learns why.
void PELLIXP::SetError(const char* word)
{
    const std::uint32_t fileError = word && std::strcmp(word, "FILESYSTEM") == 0 ? platform::GetLastError() : 0;
    std::lock_guard g(textLock_);
    error_ = word ? word : "";
    fileError_ = fileError;
}

bool PELLIXP::SendRequest(const char* command, const char* extra)
{
    return Put(MakeRequest(command, extra).c_str());
}

bool PELLIXP::ReceiveReply(STRING& reply, int limit)
{
    pellix::Received got = pellix::ReceiveMessage(*this, reply, limit);
    if (got == pellix::Received::TooLong)
        SetError("BADREPLY");
    return got == pellix::Received::Text && !reply.empty();
}

bool PELLIXP::BodySize(const char* text, int limit, int& size)
{
    long long n = std::atoll(text ? text : "");
    if (n < 0 || n > limit) {
        SetError("BADREPLY");
        return false;
    }
    size = static_cast<int>(n);
    return true;
}

void PELLIXP::StartTransfer(std::uint32_t direction, std::uint32_t total, const char* file)
{
    // Total and file first; the direction and pending bits hand them to the thread.
    total_.store(total);
    done_.store(0);
    file_ = file;
    {
        std::lock_guard g(cancelLock_);
        committed_ = false;
    }
    {
        std::lock_guard g(wakeLock_);
        state_.fetch_or(direction | StatePending);
    }
    wake_.notify_all();
}

void PELLIXP::TransferThread()
{
    for (;;) {
        const std::function<bool()>* request = nullptr;
        {
            std::unique_lock g(wakeLock_);
            wake_.wait(g, [this] { return stop_.load() || request_ || (state_.load() & StatePending); });
            request = request_;
        }
        if (stop_.load())
            return;
        if (request) {
            const bool answer = !cancel_.load() && (*request)();
            {
                std::lock_guard g(wakeLock_);
                request_ = nullptr;
                answer_ = answer;
                answered_ = true;
            }
            answeredWake_.notify_all();
            continue;
        }
        Transfer();
    }
}

// The file a receive writes before its target is replaced, and where it goes.
struct PELLIXP::Receiving {
    std::string temp;    // beside the place, named "~pellixNNNN.tmp"
    std::string place;   // the target, or the file a link there names
    platform::hostfs::FolderHold hold;   // marks the file as in use, made by the suite
};

void PELLIXP::Transfer()
{
    std::uint32_t state = state_.load();
    std::uint32_t remaining = total_.load();
    bool opened = false;
    bool whole = false;
    if (!file_.IsEmpty() && (state & (StateRecv | StateSend))) {
        RVFile file;
        Receiving receiving;
        opened = (state & StateRecv) ? OpenReceiving(file, receiving) : file.Open(file_.c_str(), "rb");
        if (!opened)
            SetError("FILESYSTEM");
        else if (state & StateSend)
            whole = SendFrom(file, remaining);
        else if (!(whole = ReceiveInto(file, remaining) && PutInPlace(file, receiving))) {
            // The earlier file stays as it was, and nothing of the item is left beside it.
            file.Close();
            platform::DeleteFile(receiving.temp);
        }
    }
    std::uint32_t result = StateFailed;
    if (whole)
        result = StateDone;
    else if (opened && (stop_.load() || cancel_.load()))
        result = StateStopped;
    // The result is there before pending goes: a reader that sees pending clear finds it.
    state_.fetch_or(result);
    state_.fetch_and(~static_cast<std::uint32_t>(StatePending));
}

// A receive writes a file of its own beside the target, made new so that it is no
// one else's; the target is replaced only once every byte is in, and keeps its mode.
// A link there stays a link: the file it names is the one replaced.
bool PELLIXP::OpenReceiving(RVFile& file, Receiving& receiving)
{
    std::string host, placeHost;
    if (!platform::WinToHostPath(file_.c_str(), host) || !platform::hostfs::ReplacementPlace(host, placeHost) ||
        !platform::HostToWinPath(placeHost, receiving.place))
        return false;
    const std::string& target = receiving.place;
    const DWORD attributes = platform::GetFileAttributes(target);
    if (attributes != platform::INVALID_FILE_ATTRIBUTES &&
        (attributes & (platform::FILE_ATTRIBUTE_DIRECTORY | platform::FILE_ATTRIBUTE_READONLY)))
        return false;
    const std::size_t cut = target.find_last_of("\\/:");
    const std::string folder = cut == std::string::npos ? "" : target.substr(0, cut + 1);
    // What receives that were killed left here goes; a file of such a name that the
    // suite cannot prove its own, or that a receive still writes, stays.
    const std::size_t hostCut = placeHost.find_last_of('/');
    platform::hostfs::RemoveAbandoned(hostCut == std::string::npos ? "" : placeHost.substr(0, hostCut + 1),
                                      pellix::IsReceivingName);
    std::uint16_t start = 0;
    platform::GenRandom(&start, sizeof start);
    for (unsigned i = 0; i < 0x10000u; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%04X.tmp", pellix::kReceivingPrefix, (start + i) & 0xFFFFu);
        receiving.temp = folder + name;
        platform::HANDLE made = platform::CreateFile(receiving.temp, platform::GENERIC_WRITE, 0, platform::CREATE_NEW);
        if (made != platform::INVALID_HANDLE_VALUE) {
            platform::CloseHandle(made);
            std::string tempHost;
            if (platform::WinToHostPath(receiving.temp, tempHost))
                platform::hostfs::HoldAsMade(tempHost, receiving.hold);
            if (file.Open(receiving.temp.c_str(), "wb"))
                return true;
            platform::DeleteFile(receiving.temp);
            return false;
        }
        const DWORD error = platform::GetLastError();
        if (error != platform::ERROR_FILE_EXISTS && error != platform::ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

bool PELLIXP::PutInPlace(RVFile& file, Receiving& receiving)
{
    std::string tempHost, placeHost;
    const bool hosts = platform::WinToHostPath(receiving.temp, tempHost) &&
                       platform::WinToHostPath(receiving.place, placeHost);
    if (platform::FlushFileBuffers(file.Handle()) && file.Close() && hosts &&
        platform::hostfs::KeepModeOf(placeHost, tempHost)) {
        // In its place the file is the user's, which no later receive may clear.
        platform::hostfs::DropMadeMark(tempHost);
        if (platform::MoveFileEx(receiving.temp, receiving.place, platform::MOVEFILE_REPLACE_EXISTING))
            return true;
    }
    SetError("FILESYSTEM");
    return false;
}

bool PELLIXP::ReceiveInto(RVFile& file, std::uint32_t& remaining)
{
    std::vector<char> buffer(65536);
    while (remaining > 0 && !stop_.load() && !cancel_.load()) {
        int n = static_cast<int>(std::min<std::uint32_t>(65536, remaining));
        int got = RVSocket::Recv(buffer.data(), n);
        if (got < 1 || got > n) {
            SetError("DISCONNECT");
            return false;
        }
        if (!file.Write(buffer.data(), static_cast<DWORD>(got))) {
            SetError("FILESYSTEM");
            return false;
        }
        done_.fetch_add(static_cast<std::uint32_t>(got));
        remaining -= static_cast<std::uint32_t>(got);
    }
    return remaining == 0;
}

bool PELLIXP::SendFrom(RVFile& file, std::uint32_t& remaining)
{
    std::vector<char> buffer(16384);
    while (remaining > 0 && !stop_.load() && !cancel_.load()) {
        DWORD n = std::min<std::uint32_t>(16384, remaining);
        if (file.Read(buffer.data(), n) != n) {
            SetError("FILESYSTEM");
            return false;
        }
        if (RVSocket::Send(buffer.data(), static_cast<int>(n)) < 1) {
            // A server that stopped taking the body may have said why before it closed.
            if (ServerKept())
                SetError("DISCONNECT");
            return false;
        }
        done_.fetch_add(n);
        remaining -= n;
    }
    // Not before the last block is out: a stop must still release a send that a
    // stalled server holds.
    return remaining == 0 && CommitBody() && ServerKept();
}

bool PELLIXP::CommitBody()
{
    std::lock_guard g(cancelLock_);
    if (!committed_ && !cancel_.load() && !stop_.load())
        committed_ = true;
    return committed_;
}

// Only the server's SUCCESS after the body says it kept the file: an ERROR (its disk
// full, a write that failed) or a connection that ends first is a send that failed.
bool PELLIXP::ServerKept()
{
    STRING reply;
    if (!ReceiveReply(reply, 1024)) {
        if (GetError() != "BADREPLY")
            SetError("DISCONNECT");
        return false;
    }
    {
        std::lock_guard g(textLock_);
        reply_ = reply;
    }
    const STRING firstLine = reply.substr(0, reply.find('\n'));
    std::vector<STRING> words = pellix::Words(firstLine.c_str());
    if (!words.empty() && words[0] == "SUCCESS")
        return true;
    if (!words.empty() && words[0] == "ERROR")
        SetError(words.size() > 1 ? words[1].c_str() : "GENERAL");
    else
        SetError("BADREPLY");
    return false;
}
