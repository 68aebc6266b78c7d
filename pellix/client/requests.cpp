// The requests of the exchange client: one method per command, each on a connection
// that PELLIXP::Connect opened, each run through Talk.
#include "pellix/client/client.h"

#include "pellix/client/message.h"
#include "pellix/server/protocol.h"

#include <cstring>
#include <strings.h>

namespace {

// The value of a line "name=value" (exact name first, then ignoring case).
STRING LineValue(const char* text, const char* name)
{
    STRINGS lines(text, '\n');
    STRING value = lines.Get(name);
    const std::size_t n = std::strlen(name);
    // The '=' must stand right after the name: for "Name", the line "name=abc" has it at index 4
    // and yields "abc", while "Names=abc" is passed over.
    for (std::size_t i = 0; value.IsEmpty() && i < lines.Count(); ++i)
        if (lines[i].size() > n && lines[i][n] == '=' && strncasecmp(lines[i].c_str(), name, n) == 0)
            value = lines[i].substr(n + 1);
    return value;
}

} // namespace

bool PELLIXP::Regist(PELLIXU& user, const char* extra)
{
    return Talk([&] {
        PELLIXU kept(user_);
        // The new user stands in user_ only while the request is sent. The earlier one is back
        // before the reply is read, so a failed registration leaves the object's user unchanged.
        user_ = user;
        bool sent = SendRequest("REGIST", extra);
        user_ = kept;
        STRING reply;
        if (!sent || !ReceiveReply(reply, 1024)) {
            // BADREPLY is kept because it says more than a lost connection; any other failure here
            // is reported as DISCONNECT.
            if (GetError() != "BADREPLY")
                SetError("DISCONNECT");
            return false;
        }
        {
            std::lock_guard g(textLock_);
            reply_ = reply;
        }
        STRINGS lines(reply.c_str(), '\n');
        const STRING firstLine = lines.Count() ? lines[0] : STRING();
        TOKENS words(firstLine.c_str(), ' ');
        if (words.Count() == 0) {
            SetError("GENERAL");
            return false;
        }
        if (std::strcmp(words[0], "SUCCESS") != 0) {
            SetError(words.Count() > 1 ? words[1] : "GENERAL");
            return false;
        }
        user.Name = LineValue(reply.c_str(), "Name");
        user.Alias = LineValue(reply.c_str(), "Alias");
        // A value not found on a line of its own is looked for among the words of the first line,
        // as in "SUCCESS Name=abc".
        if (user.Name.IsEmpty() && words.Value("Name"))
            user.Name = words.Value("Name");
        if (user.Alias.IsEmpty() && words.Value("Alias"))
            user.Alias = words.Value("Alias");
        user_ = user;
        // A word after SUCCESS is stored as the error text although the request succeeded, so the
        // caller must judge by the return value and not by GetError.
        SetError(words.Count() > 1 ? words[1] : "");
        return true;
    });
}

bool PELLIXP::Status(STRINGS& list)
{
    return Talk([&] {
        list.Clear();
        STRING reply;
        if (!SendRequest("STATUS", nullptr) || !ReceiveReply(reply, 128))
            return false;
        TOKENS words(reply.c_str(), ' ');
        int size = 0;
        if (words.Count() == 0 || std::strcmp(words[0], "ERROR") == 0 || !BodySize(words[1], kMaxStatusBody, size))
            return false;
        // The server's size has passed the limit before READY asks for the body. READY goes out
        // for size 0 too, and the list then stays empty.
        if (!Put("READY"))
            return false;
        STRING body;
        // The limit includes the NUL, so a text of 10 bytes needs a limit of 11.
        if (size > 0 && !ReceiveReply(body, size + 1))
            return false;
        list.SetText(body.c_str());
        return true;
    });
}

bool PELLIXP::Delete(const PELLIXD& item)
{
    return Talk([&] {
        STRING extra;
        extra.printf("Index=%s\n\n", item.Index.c_str());
        STRING reply;
        if (!SendRequest("DELETE", extra.c_str()) || !ReceiveReply(reply, 4096))
            return false;
        return TestReply(reply);
    });
}

bool PELLIXP::List(PELLIXDS& list)
{
    return Talk([&] {
        list = PELLIXDS();
        STRING reply;
        if (!SendRequest("LIST", nullptr) || !ReceiveReply(reply, 128) || !TestReply(reply))
            return false;
        int size = 0;
        // The size is read from what TestReply left in reply, so the order of the two calls
        // matters.
        if (!BodySize(reply.c_str(), kMaxListBody, size))
            return false;
        if (size == 0)
            return true;
        std::string body;
        if (!Put("READY") || !pellix::ReceiveBody(*this, body, size))
            return false;
        // The body arrives as exactly size bytes and may hold a NUL; the text ends at the first
        // one.
        body.resize(std::strlen(body.c_str()));
        STRINGS lines(body.c_str(), '\n');
        // Empty lines and lines that start with '[' are not items.
        for (std::size_t i = 0; i < lines.Count(); ++i)
            if (!lines[i].IsEmpty() && lines[i][0] != '[')
                list.Add(PELLIXD(lines[i].c_str()));
        return true;
    });
}

bool PELLIXP::Send(const PELLIXD& item)
{
    // Tested before Talk, because the request below resets state_ and file_, which a running
    // transfer still uses.
    if (state_.load() & StatePending)
        return false;
    return Talk([&] {
        state_.store(0);
        // The send is this file's from its request on: a refusal names it too.
        file_ = item.Path;
        STRING extra;
        extra.printf("To=%s\nFileName=%s\nFileSize=%u\nMessage=%s\n\nComment=%s\n\n", item.To.Join(';').c_str(),
                     item.FileName.c_str(), item.FileSize, item.Comment.c_str(), item.Comment.c_str());
        STRING reply;
        // Kept apart from the TestReply result to tell a missing reply from a refusal. No reply
        // gives DISCONNECT unless BADREPLY is already set; a refusal keeps the server's word, or
        // becomes BADREPLY when there is none.
        const bool answered = SendRequest("SEND", extra.c_str()) && ReceiveReply(reply, 64);
        if (!answered || !TestReply(reply)) {
            // Refused, or never answered: a send that failed, and why.
            if (!answered && GetError() != "BADREPLY")
                SetError("DISCONNECT");
            else if (GetError().IsEmpty())
                SetError("BADREPLY");
            // No transfer was started, so the failed state is set here for callers that watch
            // GetState.
            state_.store(StateSend | StateFailed);
            return false;
        }
        // True means only that the server accepted and the transfer was started; its outcome shows
        // later in the state.
        StartTransfer(StateSend, item.FileSize, item.Path.c_str());
        return true;
    });
}

bool PELLIXP::Forward(const PELLIXD& item)
{
    if (state_.load() & StatePending)
        return false;
    return Talk([&] {
        state_.store(0);
        STRING extra;
        extra.printf("To=%s\nIndex=%s\nMessage=%s\n\n", item.To.Join(';').c_str(), item.Index.c_str(),
                     item.Comment.c_str());
        if (!SendRequest("FORWARD", extra.c_str()))
            return false;
        // The server may send several replies. One that begins with neither SUCCESS nor ERROR is
        // stored for GetReply and the next is awaited, so the loop ends on one of those words or
        // on a failed receive.
        for (;;) {
            STRING reply;
            if (!ReceiveReply(reply, 256))
                return false;
            {
                std::lock_guard g(textLock_);
                reply_ = reply;
            }
            TOKENS words(reply.c_str(), ' ');
            if (std::strcmp(words[0], "SUCCESS") == 0)
                return true;
            if (std::strcmp(words[0], "ERROR") == 0) {
                SetError(*words[1] ? words[1] : "GENERAL");
                return false;
            }
        }
    });
}

bool PELLIXP::Recv(const PELLIXD& item)
{
    // As in Send, a transfer under way must keep its state_ and totals.
    if (state_.load() & StatePending)
        return false;
    return Talk([&] {
        state_.store(0);
        STRING extra;
        extra.printf("Index=%s\n", item.Index.c_str());
        STRING reply;
        if (!SendRequest("RECV", extra.c_str()) || !ReceiveReply(reply, 128) || !TestReply(reply))
            return false;
        std::uint32_t size = ToDecimal(reply.c_str());
        total_.store(size);
        // A size of 0 ends the request before READY, so no transfer starts and the caller gets
        // false.
        if (size == 0)
            return false;
        Put("READY");
        // From here the transfer has the connection, and true says only that it was started.
        StartTransfer(StateRecv, size, item.Path.c_str());
        return true;
    });
}
