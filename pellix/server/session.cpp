/*
 * Serves one client connection at a time on a thread of its own. Start accepts the connection and
 * begins the thread; Run greets or refuses the client; Serve reads requests, looks up the user,
 * checks the password and passes the command to Dispatch, whose answer decides whether the
 * connection goes on. The object is used again for later connections, so Start resets what the
 * last one left. The service thread may hang up or probe the socket meanwhile, which is why
 * closing it and looking at it from outside go through handleLock_.
 */
#include "pellix/server/session.h"

#include "pellix/server/names.h"
#include "pellix/server/protocol.h"
#include "pellix/server/service.h"
#include "platform/clock.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Numbers the session objects for the log. The constructor keeps the low 16 bits, so the number
// fits four hexadecimal digits and 65535 is followed by 0.
std::atomic<int> sessionIds{0};
// Rights that come from connecting from this machine. They are masked out of records before these
// go into the user list.
constexpr std::uint32_t kPlaceFlags = PELLIXU::FlagDeleteAny | PELLIXU::FlagLocal;
std::int64_t Now() { return platform::WallClockSeconds(); }

} // namespace

PELLIXPS::PELLIXPS(PELLIXPSD* service)
    : service_(service), settings_(service->Settings()), lastActivity_(Now()), id_(++sessionIds & 0xFFFF)
{
}

PELLIXPS::~PELLIXPS()
{
    // Hanging up comes first, so a thread waiting for its client is released; Join would otherwise
    // wait as long as the client stays silent.
    Hangup();
    Join();
    Close();
}

// A connection is idle from its accept on: one that never sends a request is closed by
// the idle rule, sooner than others (the client sends its request at once after the
// greeting).
bool PELLIXPS::Start(SOCKET listening)
{
    // The thread of the last connection may have finished without being joined, and thread_ cannot
    // take a new one until it is.
    Join();
    user_.Clear();
    local_ = false;
    requested_ = false;
    refusing_ = false;
    lastActivity_ = Now();
    if (!Accept(listening))
        return false;
    lastActivity_ = Now();
    // Every reply is one send: held back for an acknowledgement, it would wait for the
    // peer's delayed one.
    int on = 1;
    platform::setsockopt(Handle(), platform::IPPROTO_TCP_, platform::TCP_NODELAY_, &on, sizeof on);
    user_.Address = AddressText();
    local_ = std::strcmp(AddressText(), "127.0.0.1") == 0;
    // Set before the thread begins, because Run clears it at its end: set afterwards, it could
    // mark a short session as running for good.
    running_ = true;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (...) {
        running_ = false;
        // Another session may be probing this handle through SessionsServing at the same moment.
        std::lock_guard g(handleLock_);
        Close();
        return false;
    }
    return true;
}

void PELLIXPS::Hangup()
{
    // The lock keeps Run from closing the handle between here and the abort, when the system could
    // already have given its number to another connection. Closing is left to the session's
    // thread.
    std::lock_guard g(handleLock_);
    Abort();
}

bool PELLIXPS::ServesClient()
{
    if (IsFree() || refusing_.load())
        return false;
    // Held through the probe, so the handle stays open until the answer is known.
    std::lock_guard g(handleLock_);
    SOCKET handle = Handle();
    if (handle == platform::INVALID_SOCKET)
        return false;
    // Readable with nothing to read: the client has closed.
    if (platform::WaitReadable(handle, 0) <= 0)
        return true;
    char byte;
    // Peeking leaves the byte for the session's own read. 0 means the client has closed and a
    // negative result that the connection failed; neither counts as served.
    return platform::recv(handle, &byte, 1, platform::MSG_PEEK_) > 0;
}

void PELLIXPS::Join()
{
    if (thread_.joinable())
        thread_.join();
}

std::uint32_t PELLIXPS::SessionFlags() const
{
    return local_ ? kPlaceFlags : 0;
}

void PELLIXPS::Log(const char* text)
{
    STRING line;
    // Session 0x00A3 with two sessions active starts its lines with "[00A3-02]".
    line.printf("[%04X-%02d] %s", static_cast<unsigned>(id_), static_cast<int>(service_->ActiveSessions().load()),
                text ? text : "");
    service_->Log(line.c_str());
}

void PELLIXPS::Logf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    STRING text = LogText(format, args);
    va_end(args);
    Log(text.c_str());
}

void PELLIXPS::Touch() { lastActivity_ = Now(); }

int PELLIXPS::Receive(void* buffer, int size)
{
    int n = Recv(buffer, size);
    // An orderly end and a failure both become -1, so callers need one test; the failure alone is
    // logged.
    if (n <= 0) {
        if (n < 0)
            Log("Error: Connection terminated.");
        return -1;
    }
    Touch();
    return n;
}

int PELLIXPS::Transmit(const void* bytes, int length)
{
    int n = Send(bytes, length);
    if (n < 0) {
        Log("Error: Connection terminated.");
        return -1;
    }
    // Each block sent or received renews the idle time, so a long transfer that keeps moving is
    // not hung up.
    Touch();
    return n;
}

void PELLIXPS::Run()
{
    // Counted on the session's own thread, and the new value includes this session; the matching
    // decrement is at the end of Run.
    std::int32_t active = ++service_->ActiveSessions();
    Logf("BeginThread: %s RemoteAddress=%s", STRING(static_cast<std::time_t>(Now())).c_str(), user_.Address.c_str());
    startTick_ = platform::GetTickCount();
    if (OverLimit(active)) {
        // Set before the reply goes out, so this session stops counting as one that serves while
        // others ask for the limit.
        refusing_ = true;
        Putf("%s %s ERROR BUSY", pellix::kProtocol, pellix::kProtocolVersion);
        Log("Error: It is the limit of service.");
    } else {
        Serve();
    }
    {
        std::lock_guard g(handleLock_);
        if (Handle() != platform::INVALID_SOCKET) {
            // The sending side is ended first, so the client gets the last reply and then the end
            // of the connection. The lock keeps Hangup and ServesClient off the handle while it is
            // closed.
            Shutdown(platform::SD_SEND);
            Close();
        }
    }
    Logf("EndThread: %s RequiredTime=%dms", STRING(static_cast<std::time_t>(Now())).c_str(),
         static_cast<int>(platform::GetTickCount() - startTick_));
    --service_->ActiveSessions();
    // Cleared last, with the socket closed and the count already taken back.
    running_ = false;
}

// Sessions whose clients have closed are still counted until their threads end: they
// take no place from a new client, nor does a session that is refusing its own.
bool PELLIXPS::OverLimit(std::int32_t active)
{
    // Both counts must pass the limit. With a limit of 10, the eleventh thread is refused while
    // all eleven clients are there, but is served if two have gone and nine remain.
    return settings_.MaxServiceThread < active && settings_.MaxServiceThread < service_->SessionsServing();
}

void PELLIXPS::Serve()
{
    Putf("%s %s READY", pellix::kProtocol, pellix::kProtocolVersion);
    // One byte more than a request may have, to tell an over-long one.
    std::vector<char> buffer(pellix::kMaxRequest + 1);
    STRING loggedInName;
    while (Handle() != platform::INVALID_SOCKET && Get(buffer.data(), static_cast<int>(buffer.size()))) {
        Touch();
        // From the first request on, the longer idle limits apply.
        requested_ = true;
        // The limit of 8192 includes the NUL, so 8191 characters is the longest request; the extra
        // byte of the buffer lets one of 8192 characters show itself.
        if (std::strlen(buffer.data()) >= static_cast<std::size_t>(pellix::kMaxRequest)) {
            // The rest of such a request cannot be told from the next one: end here.
            Log("Error: An inaccurate protocol.");
            Put("ERROR PROTOCOL");
            break;
        }
        STRINGS lines;
        lines.SetText(buffer.data());
        std::vector<STRING> words = pellix::Words(lines.Count() ? lines[0].c_str() : "");
        // The first line needs three words, as in "PELLIXP 0.04 LIST". A malformed or too old
        // request is answered, and the connection stays open for the next one.
        if (words.size() < 3 || words[0] != pellix::kProtocol) {
            Log("Error: An inaccurate protocol.");
            Put("ERROR PROTOCOL");
            continue;
        }
        // "0.02" gives 2 and is refused, "0.03" gives 3 and passes; a version without a point
        // gives 0 and is refused as well.
        if (VersionNumber(words[1].c_str()) < pellix::kOldestVersion) {
            Log("Error: Version disagreement.");
            Put("ERROR VERSION");
            continue;
        }
        PELLIXU request;
        request.Clear();
        request.Address = AddressText();
        request.Version = words[1];
        // IDs are looked up in upper case and aliases in lower case, however the client wrote
        // them.
        request.Name = lines.Get("Name").ToUpper();
        request.Password = lines.Get("Password");
        request.Alias = lines.Get("Alias").ToLower();
        request.BinaryNumber = static_cast<std::int32_t>(ToDecimal(lines.Get("BinaryNumber").c_str()));
        // A 0.03 client that names no build counts as the newest, so that Account does not offer
        // it a new program.
        if (request.BinaryNumber == 0 && request.Version == "0.03")
            request.BinaryNumber = pellix::kNewestClient;

        PELLIXUS& users = service_->Users();
        PELLIXU stored;
        {
            AUTOKEY lock(users.Key());
            // Copied under the lock, so the request is worked on without holding the list.
            stored = users.Find(request);
        }
        // The password the client sent is kept aside while the record fills the request. Account
        // checks user_.Password against the list later and must find the client's text there.
        STRING given = request.Password;
        request.FillFrom(stored);
        request.Password = given;
        // Rights of a place come from this connection, never from the stored record.
        request.Flags = (stored.Flags & ~kPlaceFlags) | SessionFlags();
        user_ = request;
        const STRING& command = words[2];
        Logf("Request: Name=%s Alias=%s Command=%s", user_.Name.c_str(), user_.Alias.c_str(), command.c_str());

        // Asked at each request, so a connection opened before a pause or a maintenance pass ends
        // at its next command.
        if (service_->IsStopping()) {
            Put("ERROR STOPPING");
            Log("Error: Service is under stop.");
            break;
        }
        bool loggedIn = users.Opens(stored, given.c_str());
        // Remembered beyond this request: the last access is written when the connection ends,
        // even if a later request fails.
        if (loggedIn)
            loggedInName = stored.Name;
        if (!Dispatch(command, lines, loggedIn))
            break;
    }
    if (!loggedInName.IsEmpty()) {
        PELLIXUS& users = service_->Users();
        AUTOKEY lock(users.Key());
        // Looked up afresh, since the record may have been changed or deleted during the
        // connection. A deleted user is not put back.
        PELLIXU stored = users.Find(loggedInName.c_str());
        if (!stored.IsEmpty()) {
            stored.LastAccess = static_cast<std::uint32_t>(Now());
            stored.Address = user_.Address;
            stored.Flags &= ~kPlaceFlags;
            users.Update(stored);
        }
    }
}

// The result tells Serve whether to read another request: false, as for an unknown command or a
// refusal below, ends the connection.
bool PELLIXPS::Dispatch(const STRING& command, STRINGS& lines, bool loggedIn)
{
    if (loggedIn) {
        if (command == "REGIST") return DoRegist(lines);
        if (command == "STATUS") return DoStatus(lines);
        if (command == "DELETE") return DoDelete(lines);
        if (command == "LIST") return DoList(lines);
        if (command == "SEND") return DoSend(lines);
        if (command == "FORWARD") return DoForward(lines);
        if (command == "RECV") return DoRecv(lines);
        Logf("Error: There is no %s function.", command.c_str());
        Putf("ERROR Command=%s", command.c_str());
        return false;
    }
    if (command == "INQUIRY") return DoInquiry(lines);
    if (command == "REGIST") return DoRegist(lines);
    PELLIXUS& users = service_->Users();
    // Tells a wrong password from a user that does not exist; either the ID or the alias is enough
    // to count as known.
    if (users.Exists(user_.Name.c_str()) || users.Exists(user_.Alias.c_str())) {
        Log("Error: Password disagreement.");
        Put("ERROR PASSWORD");
    } else {
        Log("Error: It has not registered.");
        Put("ERROR NOUSER");
    }
    return false;
}

bool PELLIXPS::DoRegist(STRINGS& lines) { return Account(lines, false); }
bool PELLIXPS::DoInquiry(STRINGS& lines) { return Account(lines, true); }

// REGIST and INQUIRY: log in, make a new user (REGIST only), change the password.
bool PELLIXPS::Account(STRINGS& lines, bool inquiry)
{
    // u is user_ itself, so an ID found or made here is at once the session's.
    PELLIXU& u = user_;
    bool badName = !u.Name.IsEmpty() && !IsUserId(u.Name.c_str());
    bool badAlias = !u.Alias.IsEmpty() && !IsAlias(u.Alias.c_str());
    // REGIST is content with an ID or an alias alone, as long as what is given is well formed;
    // INQUIRY needs both.
    bool refused = inquiry ? (!IsUserId(u.Name.c_str()) || !IsAlias(u.Alias.c_str()))
                           : (badName || badAlias || (u.Name.IsEmpty() && u.Alias.IsEmpty()));
    if (refused) {
        Log("Error: Unjust user information.");
        Put("ERROR PARAMETER");
        return false;
    }
    PELLIXUS& users = service_->Users();
    // The first letter carries the state through the steps below: "S" goes on, "E" skips the rest
    // up to the sending of the reply.
    STRING reply = "SUCCESS";
    bool newUser = false;
    PELLIXU before;   // the user's record as the list held it, none for a new user
    // A new user is held under the lock until it is kept: a request for its alias
    // meanwhile would meet a user that may yet be taken back.
    std::unique_lock<std::recursive_mutex> listLock(users.Key().Section());
    {
        STRING newPassword = lines.Get("NewPassword");
        // Looked up separately, so that an ID and an alias belonging to two different users can be
        // noticed below.
        PELLIXU byName = users.Find(u.Name.c_str());
        PELLIXU byAlias = users.Find(u.Alias.c_str());
        std::uint32_t now = static_cast<std::uint32_t>(Now());
        if (!inquiry && u.Name.IsEmpty() && !u.Alias.IsEmpty()) {
            // An alias alone with the right password is an existing user logging in, and the ID is
            // taken from the record. This is tried before the rules for new names, so those do not
            // shut out a user already in the list.
            if (users.Opens(byAlias, u.Password.c_str())) {
                u.Name = byAlias.Name;
                byName = users.Find(u.Name.c_str());
            } else if (byName.IsEmpty() && byAlias.IsEmpty() && IsReservedName(u.Alias.c_str())) {
                Log("Error: The name forbidden was required.");
                reply = "ERROR EXIST";
            } else if (byName.IsEmpty() && byAlias.IsEmpty() &&
                       users.Count() < static_cast<std::size_t>(ItemMaximum())) {
                STRING id;
                // Numbers are tried upward from the last five digits of the clock: a time ending
                // in 99999 tries 99999, then 00000. After 10000 taken numbers id stays empty.
                for (int i = 0; i < 10000; ++i) {
                    STRING candidate;
                    candidate.printf("???%05d", static_cast<int>((now + static_cast<std::uint32_t>(i)) % 100000));
                    if (!users.Exists(candidate.c_str())) {
                        id = settings_.UserPrefix.substr(0, 3) + candidate.substr(3);
                        break;
                    }
                }
                // Worked on as a copy, so u gets the new ID only once the list has taken the
                // record.
                PELLIXU added(u);
                added.Name = id;
                added.Registered = added.LastAccess = now;
                added.Flags &= ~kPlaceFlags;
                // No number left, or a record the list refuses: no user is made.
                if (!id.IsEmpty() && IsUserId(id.c_str()) && users.Put(added)) {
                    u.Name = id;
                    u.Registered = u.LastAccess = now;
                    Logf("Success: NewUser [%s].", u.Name.c_str());
                    reply += " NEWUSER";
                    newUser = true;
                }
                // Read back from the list, so the checks below run on the stored record. When no
                // user was made both are empty, and the reply becomes ERROR NOUSER.
                byAlias = users.Find(u.Alias.c_str());
                byName = users.Find(u.Name.c_str());
            } else if (byAlias.IsEmpty()) {
                Log("Error: There is too much user.");
                reply = "ERROR DISKFULL";
            } else {
                Log("Error: The alias is already used.");
                reply = "ERROR EXIST";
            }
        }
        if (reply[0] != 'E') {
            // ID and alias must lead to the same user; the ID of one with the alias of another is
            // refused.
            if (byName.IsEmpty() || byAlias.IsEmpty() || !byName.Matches(byAlias)) {
                Log("Error: It is not a user.");
                reply = "ERROR NOUSER";
            } else if (!users.Opens(byName, u.Password.c_str())) {
                Log("Error: Password disagreement.");
                reply = "ERROR PASSWORD";
            } else if (!newPassword.IsEmpty()) {
                // The password itself is never logged.
                Log("Success: New password.");
                // Placed in u after the old password was checked; it reaches the list with the
                // Update below.
                u.Password = newPassword;
            }
        }
        if (reply[0] == 'S') {
            // Kept for taking the change back; for a new user it stays empty, as there is no
            // earlier state to return to.
            if (!newUser)
                before = byName;
            u.FillFrom(byName);
            PELLIXU record(u);
            // The stored flags come from the list's record, not from the session, and lose the
            // maintenance mark: a user who logs in is no longer a candidate. The session gets its
            // place rights back below.
            record.Flags = byName.Flags & ~(kPlaceFlags | PELLIXU::FlagCandidate);
            if (!users.Update(record)) {
                Log("Error: It is not a user.");
                reply = "ERROR NOUSER";
            } else {
                u.Flags = record.Flags | SessionFlags();
            }
        }
        if (reply[0] == 'S') {
            const STRING& message = settings_.LoginMessage;
            reply.Addf(" Name=%s Alias=%s", u.Name.c_str(), u.Alias.c_str());
            if (inquiry) {
                if (!message.IsEmpty())
                    reply.Addf(" Comment=%s Message=%s", message.c_str(), message.c_str());
            } else {
                if (!message.IsEmpty())
                    reply.Addf(" Message=%s Comment=%s", message.c_str(), message.c_str());
                // REGIST repeats the name and alias on lines of their own, after the copy in the
                // first line.
                reply.Addf("\nName=%s\nAlias=%s\n", u.Name.c_str(), u.Alias.c_str());
                if (!message.IsEmpty())
                    reply.Addf("Message=%s\n", message.c_str());
                if (u.BinaryNumber < settings_.NewBinaryNumber)
                    reply.Addf("NewBinaryMessage=%s\nNewBinaryFile=%s\n", settings_.NewBinaryMessage.c_str(),
                               settings_.NewBinaryFile.c_str());
            }
        }
    }
    // For an existing user the list is free again before the disk is written.
    if (!newUser)
        listLock.unlock();
    // What the reply confirms is on the disk before it goes out. A change that cannot be
    // kept is taken back: a new user is no user, a new password not the password, or
    // they would be saved later after all and the next request would meet them.
    if (reply[0] == 'S' && !users.Keep(u.Name, before)) {
        Log("Error: The user list cannot be kept.");
        // Without this the session would go on under the ID of a user that was taken back.
        if (newUser)
            u.Name.clear();
        reply = "ERROR DISKFULL";
    }
    // Released before the reply is sent, so a slow client does not hold up the list for others.
    if (listLock.owns_lock())
        listLock.unlock();
    // A refusal ends the connection even when its reply was sent.
    return Put(reply.c_str()) && reply[0] == 'S';
}
