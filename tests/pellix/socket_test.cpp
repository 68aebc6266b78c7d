/*
 * Runs RVSocket over real loopback TCP connections and checks its message framing, its buffering,
 * its error numbers and how it ends. Many tests start from a connected pair, where one end writes
 * and the other reads. A message is text ended by a NUL; reading one may take in bytes beyond it,
 * which later reads of either kind must hand out first. Larger transfers are sent from a second
 * thread, so that a full socket buffer cannot block the only reader.
 */
#include <gtest/gtest.h>

#include "rvl/rvnet.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A listener of the class under test on a free port and the accepted other end.
struct Pair {
    RVSocket listener;
    RVSocket client;
    RVSocket server;
    std::uint16_t port = 0;

    // One thread can do all of this because the system completes the connection in the listener's
    // queue before Accept is called. The checks are EXPECT_ since the ASSERT_ forms return from
    // the function, which a constructor does not allow.
    Pair()
    {
        EXPECT_TRUE(listener.Bind(0));
        EXPECT_TRUE(listener.Listen(4));
        port = listener.LocalPort();
        EXPECT_TRUE(client.Connect("127.0.0.1", port));
        EXPECT_TRUE(server.Accept(listener.Handle()));
    }
};

TEST(RVSocket, MessagesAreReadOneAtATimeUpToTheirNul)
{
    Pair p;
    EXPECT_EQ(p.server.Port(), 0);
    EXPECT_STREQ(p.server.AddressText(), "127.0.0.1");
    // An empty message is still one byte on the wire, its NUL, so the reader gets an empty text
    // and not nothing.
    EXPECT_TRUE(p.client.Put(""));
    EXPECT_TRUE(p.client.Put("A"));
    EXPECT_TRUE(p.client.Putf("%s-%d", "B", 7));
    char buffer[16];
    ASSERT_TRUE(p.server.Get(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
    ASSERT_TRUE(p.server.Get(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "A");
    ASSERT_TRUE(p.server.Get(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "B-7");
    // Closed after a text without its NUL: false, the text kept.
    EXPECT_EQ(p.client.Send("ABC", 3), 3);
    p.client.Close();
    EXPECT_FALSE(p.server.Get(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "ABC");
    // With the kept text handed out, the end of the connection reads as -1 from GetChar and as 0
    // from Recv.
    EXPECT_EQ(p.server.GetChar(), -1);
    EXPECT_EQ(p.server.Recv(buffer, 4), 0);
}

TEST(RVSocket, BytesBehindAMessageStayForTheNextReadOfEitherKind)
{
    Pair p;
    // A request, its body and the next request arrive in one piece.
    std::string wire("SEND", 5);
    std::string body(40000, '\0');
    // The pattern contains zero bytes, the first at i = 73 (73 * 7 + 1 = 512), so a body read that
    // stopped at a NUL would fail here.
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7 + 1);
    wire += body;
    wire += std::string("NEXT", 5);
    std::thread sender([&] {
        std::size_t done = 0;
        while (done < wire.size()) {
            int n = p.client.Send(wire.data() + done, static_cast<int>(wire.size() - done));
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
    });
    char text[64];
    ASSERT_TRUE(p.server.Get(text, sizeof text));
    EXPECT_STREQ(text, "SEND");
    std::string got(body.size(), '\0');
    EXPECT_TRUE(p.server.RecvAll(got.data(), static_cast<int>(got.size())));
    EXPECT_EQ(got, body);
    // GetChar takes one byte from the same stream, so the Get that follows starts at the second
    // letter.
    EXPECT_EQ(p.server.GetChar(), 'N');
    ASSERT_TRUE(p.server.Get(text, sizeof text));
    EXPECT_STREQ(text, "EXT");
    sender.join();
}

// A message longer than the buffer still returns true, so the result alone does not tell a cut
// text from a whole one. The character '3' is lost between the two reads.
TEST(RVSocket, AFullBufferIsTerminatedWithinIt)
{
    Pair p;
    p.client.Put("0123456789");
    char buffer[4];
    ASSERT_TRUE(p.server.Get(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "012");
    // Four bytes were taken, the last overwritten by the terminator; the rest stays.
    char rest[16];
    ASSERT_TRUE(p.server.Get(rest, sizeof rest));
    EXPECT_STREQ(rest, "456789");
}

TEST(RVSocket, PutfThatDoesNotFitSendsTheErrorText)
{
    Pair p;
    // As many characters as kPutfSize leave no room for the NUL. Putf then returns true all the
    // same, and the peer receives the error text as an ordinary message.
    std::string big(RVSocket::kPutfSize, 'x');
    EXPECT_TRUE(p.client.Putf("%s", big.c_str()));
    char buffer[128];
    ASSERT_TRUE(p.server.Get(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "Error: bool RVSocket::Putf(const char *Data,...)");
}

TEST(RVSocket, RecvAllAndRawBodies)
{
    Pair p;
    std::string body(300000, '\0');
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 31);
    std::thread sender([&] {
        std::size_t done = 0;
        while (done < body.size()) {
            // Pieces of at most 16384 bytes make RecvAll gather its 300000 bytes over many
            // arrivals. Send may take less than offered, so the loop advances by what it returns.
            int n = p.client.Send(body.data() + done, static_cast<int>(std::min<std::size_t>(16384, body.size() - done)));
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
    });
    std::string got(body.size(), '\0');
    EXPECT_TRUE(p.server.RecvAll(got.data(), static_cast<int>(got.size())));
    sender.join();
    EXPECT_EQ(got, body);
    // Nothing asked for is a success, and the null buffer is not touched.
    EXPECT_TRUE(p.server.RecvAll(nullptr, 0));
    p.client.Close();
    char c;
    EXPECT_FALSE(p.server.RecvAll(&c, 1));
}

TEST(RVSocket, ABlockedReceiveIsWokenFromAnotherThread)
{
    Pair p;
    // 99 is no possible result of receiving one byte, so it marks a Recv that has not returned
    // yet.
    std::atomic<int> result{99};
    std::thread reader([&] {
        char c;
        result = p.server.Recv(&c, 1);
    });
    // Gives the reader time to block in Recv before Abort; the check after it shows that no result
    // has come.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(result.load(), 99);
    p.server.Abort();
    // The reader is joined before Close, so the handle is not closed while another thread still
    // uses it.
    reader.join();
    EXPECT_LE(result.load(), 0);
    // The handle stays the owner's to close.
    EXPECT_NE(p.server.Handle(), platform::INVALID_SOCKET);
    EXPECT_TRUE(p.server.Close());
    EXPECT_EQ(p.server.Handle(), platform::INVALID_SOCKET);
    EXPECT_EQ(p.server.LastError(), 0);
}

TEST(RVSocket, ConnectingAgainToTheSameDottedAddressKeepsTheConnection)
{
    Pair p;
    SOCKET before = p.client.Handle();
    EXPECT_TRUE(p.client.Connect("127.0.0.1", p.port));
    // The same handle shows that no new socket was made: a matching dotted address and port count
    // as already connected.
    EXPECT_EQ(p.client.Handle(), before);
    EXPECT_STREQ(p.client.AddressText(), "127.0.0.1");
    // By name the connected socket is connected again, which the system refuses.
    EXPECT_FALSE(p.client.Connect("localhost", p.port));
    EXPECT_EQ(p.client.LastError(), platform::WSAEISCONN);
}

TEST(RVSocket, ErrorsAreWindowsSocketsNumbers)
{
    std::uint16_t freePort;
    {
        RVSocket probe;
        // The probe is bound but never listens, so connecting to its port number is refused.
        ASSERT_TRUE(probe.Bind(0));
        freePort = probe.LocalPort();
    }
    RVSocket refused;
    EXPECT_FALSE(refused.Connect("127.0.0.1", freePort));
    EXPECT_EQ(refused.LastError(), platform::WSAECONNREFUSED);

    RVSocket listener;
    ASSERT_TRUE(listener.Bind(0));
    ASSERT_TRUE(listener.Listen(4));
    RVSocket second;
    EXPECT_FALSE(second.Bind(listener.LocalPort()));
    EXPECT_EQ(second.LastError(), platform::WSAEADDRINUSE);

    int on = 1;
    EXPECT_EQ(platform::setsockopt(listener.Handle(), platform::IPPROTO_TCP_, platform::TCP_NODELAY_, &on, sizeof on), 0);
    // An unknown option number has to fail with its own error, which is read at once, before
    // another call can replace it.
    EXPECT_EQ(platform::setsockopt(listener.Handle(), platform::IPPROTO_TCP_, 99, &on, sizeof on), platform::SOCKET_ERROR);
    EXPECT_EQ(platform::WSAGetLastError(), platform::WSAENOPROTOOPT);

    RVSocket none;
    char c;
    EXPECT_EQ(none.Send("x", 1), -1);
    EXPECT_EQ(none.Recv(&c, 1), -1);
    EXPECT_FALSE(none.Connected());
    // The top-level name "invalid" is reserved and never resolves, so this fails at the name
    // lookup.
    EXPECT_FALSE(none.Connect("no-such-host.invalid", 1));
}

TEST(RVSocket, SendingToAGonePeerFailsWithoutASignal)
{
    Pair p;
    p.server.Close();
    std::string block(65536, 'x');
    bool failed = false;
    // The first sends may succeed, as the system buffers them before it learns that the peer is
    // gone. Up to 200 blocks of 65536 bytes, about 13 MB, are tried. A SIGPIPE, whose default
    // action ends the process, would stop the whole test program here.
    for (int i = 0; i < 200 && !failed; ++i)
        failed = p.client.Send(block.data(), static_cast<int>(block.size())) < 0;
    EXPECT_TRUE(failed);
    EXPECT_EQ(p.client.LastError(), platform::WSAECONNRESET);
    EXPECT_FALSE(p.client.Connected());
}

TEST(RVSocket, AddressTextIsInMemoryOrder)
{
    char buffer[128];
    std::uint32_t address;
    // inet_pton stores the bytes 10, 1, 2, 3 in that order, and AddressText prints them as they
    // lie in memory.
    inet_pton(AF_INET, "10.1.2.3", &address);
    EXPECT_STREQ(RVSocket::AddressText(address, buffer), "10.1.2.3");
    RVSocketAddr a;
    a.SetPort(21572);
    // SetAddress takes the number in host order, highest byte first in the text: 0x7F is 127.
    // SetPort likewise takes 21572 and stores it in network order.
    a.SetAddress(0x7F000001);
    EXPECT_EQ(a.sin_family, 2);
    EXPECT_EQ(a.sin_port, htons(21572));
    EXPECT_STREQ(RVSocket::AddressText(a.sin_addr, buffer), "127.0.0.1");
}

} // namespace
