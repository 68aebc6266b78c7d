/*
 * Reads replies from a connected RVSocket, either as text up to a NUL or as a body of known size.
 * Both readers first check that a byte is buffered or arrives within the reply wait, so a silent
 * peer ends the read. That wait is one process-wide atomic value.
 */
#include "pellix/client/message.h"

#include "platform/winsock.h"
#include "rvl/rvnet.h"

#include <atomic>

namespace pellix {

namespace {

std::atomic<int> replyWait{60000};

// Whether a byte can be taken without waiting past the reply wait.
bool Ready(RVSocket& socket)
{
    return socket.Buffered() > 0 || platform::WaitReadable(socket.Handle(), ReplyWaitMs()) == 1;
}

} // namespace

int ReplyWaitMs() { return replyWait.load(); }
void SetReplyWaitMs(int ms) { replyWait.store(ms); }

Received ReceiveMessage(RVSocket& socket, STRING& text, int limit)
{
    text.clear();
    for (;;) {
        if (!Ready(socket))
            return socket.Handle() == platform::INVALID_SOCKET ? Received::Closed : Received::TimedOut;
        int c = socket.GetChar();
        if (c < 0)
            return Received::Closed;
        if (c == 0)
            return Received::Text;
        // The NUL counts toward the limit: with limit 4, "abc" and its NUL fit, while a fourth
        // character gives TooLong.
        if (static_cast<int>(text.size()) + 1 >= limit)
            return Received::TooLong;
        text.push_back(static_cast<char>(c));
    }
}

bool ReceiveBody(RVSocket& socket, std::string& body, int size)
{
    body.assign(static_cast<std::size_t>(size), '\0');
    int done = 0;
    while (done < size) {
        if (!Ready(socket))
            return false;
        int n = socket.Recv(body.data() + done, size - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace pellix
