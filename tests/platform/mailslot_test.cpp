// Mailslots between simulated computers on loopback: whole datagrams, exclusive
// receive names per computer, sends to one computer or to all.
#include "platform/mailslot.h"

#include "support/child_process.h"
#include "support/sim_network.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace platform;
using halverd::test::Child;
using halverd::test::SimNetwork;
using halverd::test::TestRoots;

namespace {

// The "." stands for the computer the caller is on, so one constant names a different slot after
// each Become.
constexpr const char* Slot = "\\\\.\\mailslot\\Test\\Box";

struct Received {
    bool ok = false;
    DWORD error = 0;
    std::string bytes;
};

// Reads once and keeps the outcome together. The error is fetched only after a failure and is 0
// otherwise, and the bytes are cut to the length actually read.
Received Take(HANDLE slot, DWORD size = 512)
{
    Received r;
    std::string buffer(size, '\0');
    DWORD read = 0;
    r.ok = ReadFile(slot, buffer.data(), size, &read);
    r.error = r.ok ? 0 : GetLastError();
    r.bytes = buffer.substr(0, read);
    return r;
}

// Opens and closes a sending handle for each message. It is true only if the whole text was
// accepted; when opening fails, the last error is left for the caller.
bool Send(const std::string& target, const std::string& bytes)
{
    HANDLE out = OpenMailslot(target.c_str());
    if (out == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written);
    CloseHandle(out);
    return ok && written == bytes.size();
}

class MailslotTest : public ::testing::Test {
protected:
    // roots_ has to stand before net_, because members are built in this order and net_ is built
    // from it. The tests start out as PC1.
    TestRoots roots_{"PC1"};
    SimNetwork net_{roots_, {"PC1", "PC2", "PC3"}};
};

} // namespace

TEST_F(MailslotTest, ReadsOneWholeDatagramAndKeepsAnOversizedOne)
{
    HANDLE in = CreateMailslot(Slot, 0, 0);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    // An empty slot ends the read with a timeout error instead of waiting for a message.
    Received empty = Take(in);
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.error, DWORD(ERROR_SEM_TIMEOUT));

    ASSERT_TRUE(Send("\\\\PC1\\mailslot\\Test\\Box", std::string(500, 'x')));
    // Computer and slot names ignore case, so this reaches the same slot as the line above.
    ASSERT_TRUE(Send("\\\\pc1\\MAILSLOT\\test\\box", "second"));
    // Gives the datagrams time to arrive before the slot is inspected.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    DWORD next = 0, count = 0;
    ASSERT_TRUE(GetMailslotInfo(in, nullptr, &next, &count, nullptr));
    EXPECT_EQ(next, 500u);
    // A buffer of 384 bytes cannot take the 500 waiting, so the read fails and the message stays
    // queued. The next read, with exactly 500, gets it whole, and "second" still follows in order.
    Received small = Take(in, 384);
    EXPECT_FALSE(small.ok);
    EXPECT_EQ(small.error, DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(Take(in, 500).bytes, std::string(500, 'x'));
    EXPECT_EQ(Take(in).bytes, "second");
    ASSERT_TRUE(GetMailslotInfo(in, nullptr, &next, &count, nullptr));
    EXPECT_EQ(next, MAILSLOT_NO_MESSAGE);
    CloseHandle(in);
}

TEST_F(MailslotTest, AReceiveNameIsExclusivePerComputer)
{
    HANDLE first = CreateMailslot(Slot, 0, 0);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateMailslot(Slot, 0, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    {
        // The test acts as PC2 until this object goes out of scope, and then is PC1 again. The
        // same name is free there although PC1 holds its own.
        auto pc2 = net_.Become("PC2");
        HANDLE other = CreateMailslot(Slot, 0, 0);
        EXPECT_NE(other, INVALID_HANDLE_VALUE);
        CloseHandle(other);
    }
    CloseHandle(first);
    // Closing the first handle freed the name, so it can be taken again at once.
    HANDLE again = CreateMailslot(Slot, 0, 0);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

TEST_F(MailslotTest, SendsToOneComputerOrToEveryComputerWithTheSender)
{
    HANDLE slots[3];
    const char* names[3] = {"PC1", "PC2", "PC3"};
    for (int i = 0; i < 3; ++i) {
        auto as = net_.Become(names[i]);
        slots[i] = CreateMailslot(Slot, 0, 0);
        ASSERT_NE(slots[i], INVALID_HANDLE_VALUE) << names[i];
    }
    // Each Become ended with its round of the loop, so both messages are sent by PC1. The "*"
    // reaches all three computers, the sender included.
    ASSERT_TRUE(Send("\\\\PC2\\mailslot\\Test\\Box", "direct"));
    ASSERT_TRUE(Send("\\\\*\\mailslot\\Test\\Box", "all"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Take(slots[0]).bytes, "all");
    // The answer concerns the message read last from this slot, so it is asked right after Take.
    EXPECT_TRUE(MailslotLastFromThisComputer(slots[0]));   // PC1 sent it
    EXPECT_EQ(Take(slots[1]).bytes, "direct");
    {
        // "This computer" is whichever one the test currently acts as; seen from PC2, the message
        // from PC1 came from elsewhere.
        auto pc2 = net_.Become("PC2");
        EXPECT_FALSE(MailslotLastFromThisComputer(slots[1]));
    }
    EXPECT_EQ(Take(slots[1]).bytes, "all");
    EXPECT_EQ(Take(slots[2]).bytes, "all");
    for (HANDLE slot : slots) {
        // A further read finds nothing, so no slot received a message twice or one meant for
        // another computer.
        EXPECT_EQ(Take(slot).error, DWORD(ERROR_SEM_TIMEOUT));
        CloseHandle(slot);
    }
}

TEST_F(MailslotTest, NamesACaseOfEachFailure)
{
    EXPECT_EQ(OpenMailslot("\\\\NOSUCHPC\\mailslot\\Test\\Box"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_NETPATH));
    EXPECT_EQ(OpenMailslot(Slot), INVALID_HANDLE_VALUE);   // nobody holds it here
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // A slot can be created only through the "." form, even when the name given is that of the
    // computer itself.
    EXPECT_EQ(CreateMailslot("\\\\PC1\\mailslot\\Test\\Box", 0, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
    EXPECT_EQ(CreateMailslot("\\\\.\\pipe\\Box", 0, 0), INVALID_HANDLE_VALUE);
}

TEST_F(MailslotTest, ATableGivesAComputerItsAddress)
{
    ASSERT_TRUE(halverd::test::WriteFile(net_.net() + "/addresses", "# name address\nFAR 127.0.0.77\n"));
    std::string address;
    unsigned short port = 0;
    // The lookup ignores case, "far" finding the entry FAR, and the "#" line of the table is
    // skipped.
    ASSERT_TRUE(MailslotAddress("far", "\\mailslot\\KavrinCo\\MediaInf", address, port));
    EXPECT_EQ(address, "127.0.0.77");
    unsigned short service = 0;
    ASSERT_TRUE(MailslotAddress("PC2", "\\mailslot\\Kavrin\\MedaInfo\\Service", address, service));
    // These two slot names get neighbouring ports, even though they are asked for on different
    // computers.
    EXPECT_EQ(service, port + 1);
    // rfind from position 0 tests the beginning: PC2, which the table does not list, still has a
    // loopback address.
    EXPECT_EQ(address.rfind("127.", 0), 0u);
}

HALVERD_CHILD(HoldSlot)
{
    HANDLE in = CreateMailslot(Slot, 0, 0);
    std::printf("%s\n", in ? "held" : "failed");
    // Output to a pipe is held in a buffer, so without the flush the parent would see the line
    // only after the sleep.
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(args.at(0))));
    return 0;
}

TEST_F(MailslotTest, AnotherProcessHoldsTheNameUntilItEnds)
{
    Child holder = Child::Start("HoldSlot", {"400"});
    std::string line;
    ASSERT_TRUE(holder.ReadLine(line));
    ASSERT_EQ(line, "held");
    // This has to run within the 400 ms for which the child keeps the slot.
    EXPECT_EQ(CreateMailslot(Slot, 0, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(holder.Wait(), 0);
    // The child never closed its handle; the end of its process alone frees the name.
    HANDLE mine = CreateMailslot(Slot, 0, 0);
    EXPECT_NE(mine, INVALID_HANDLE_VALUE);
    CloseHandle(mine);
}
