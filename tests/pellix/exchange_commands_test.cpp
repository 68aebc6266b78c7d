/*
 * Drives a running exchange server through client connections and checks its replies against the
 * listings, the data files and the item and user tables. Settings and list files that the server
 * takes up at its start are put in place before Run(); users are registered after it, and the IDs
 * they get back go with their passwords into the later requests. Time is a test clock that moves
 * only by Advance(), so expiry is tested without waiting. Sessions end on the server's side some
 * time after a client has closed, which is why some tests poll the item count before they look at
 * the data folder.
 */
#include <gtest/gtest.h>

#include "exchange_peer.h"
#include "list_lines.h"
#include "pellix/server/listfile.h"

#include <dirent.h>

using namespace pellixtest;
using halverd::test::ReadFile;
using halverd::test::WriteFile;

namespace {

using Commands = ExchangeServer;
const char* kRemote = "127.0.0.2";

// Contents that can be computed again anywhere, so a received body is compared without keeping the
// sent one. ManyClientsAtOnce uses this to rebuild the body of another client from its length
// alone.
std::string Body(std::size_t n)
{
    std::string b(n, '\0');
    // i * 7 alone would repeat every 256 bytes, and a block stored at the wrong offset could go
    // unnoticed. The slow term i / 251 breaks the period: byte 0 is 0, while byte 256 is (1792 +
    // 1) & 0xFF = 1.
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return b;
}

TEST_F(Commands, SendListReceiveForwardDelete)
{
    Run();
    std::string alice = Register("alice", "pa", kRemote);
    std::string bob = Register("bobby", "pb", kRemote);
    std::string carol = Register("carol", "pc", kRemote);
    std::string body = Body(100000);
    ASSERT_EQ(SendItem(alice, "pa", "Bobby", body, kRemote, "first disc"), "SUCCESS");

    // The addressee sees the item with only itself as addressee.
    std::string list = List(bob, "pb", kRemote);
    auto indexes = Indexes(list);
    // This has to be an ASSERT: with an empty list the test must stop here, because indexes[0]
    // below would read past the end of the vector.
    ASSERT_EQ(indexes.size(), 1u) << list;
    std::string index = indexes[0];
    // The whole line is compared to pin the order of the fields: index, sender, address,
    // addressees, file name, size, time, flags, comment. The item was sent to "Bobby" and is
    // listed under the registered spelling "bobby"; the 0 after the name means not yet received.
    EXPECT_EQ(list, index + "|alice|127.0.0.2|bobby,0;|disc.qmu|100000|" + std::to_string(kStart + 3) +
                        "|0|first disc\n");
    EXPECT_EQ(ReadFile(Data(index)), body);
    EXPECT_EQ(List(carol, "pc", kRemote), "");

    EXPECT_EQ(Recv(bob, "pb", index, kRemote), body);
    // Fetching the whole item replaces the 0 behind bobby's name with the time of receipt, and the
    // sender can see that in its own list.
    std::string senderView = List(alice, "pa", kRemote);
    EXPECT_NE(senderView.find("|bobby," + std::to_string(kStart + 3) + ";|"), std::string::npos) << senderView;

    // Forward to carol: a new item, flagged, sent by bob; the stored one unchanged.
    {
        auto peer = Connect(kRemote);
        // The forwarder names himself as well, but the copy checked below lists carol alone: bobby
        // is left out of the addressees of his own forward.
        peer->SendText(Request("FORWARD", bob, "pb", {{"To", "Carol,bobby"}, {"Index", index}, {"Message", "fw"}}));
        EXPECT_EQ(peer->Get(), "READY");
        EXPECT_EQ(peer->Get(), "SUCCESS");
    }
    std::string carolList = List(carol, "pc", kRemote);
    ASSERT_EQ(Indexes(carolList).size(), 1u);
    std::string copy = Indexes(carolList)[0];
    EXPECT_NE(copy, index);
    EXPECT_NE(carolList.find("|bobby|127.0.0.2|carol,0;|disc.qmu|100000|"), std::string::npos) << carolList;
    EXPECT_NE(carolList.find("|8388608|fw\n"), std::string::npos) << carolList;
    EXPECT_EQ(ReadFile(Data(copy)), body);
    {
        auto peer = Connect(kRemote);
        // With nobody but the forwarder named there is no copy to make. The answer is SUCCESS SENT
        // at once, without the READY that comes before SUCCESS in the forward above.
        peer->SendText(Request("FORWARD", bob, "pb", {{"To", "bobby"}, {"Index", index}}));
        EXPECT_EQ(peer->Get(), "SUCCESS SENT");
    }

    // Carol had no part in the first item: nothing of it reaches her.
    EXPECT_EQ(Recv(carol, "pc", index, kRemote), "<ERROR NODATA>");
    EXPECT_EQ(Ask(Request("FORWARD", carol, "pc", {{"To", "carol"}, {"Index", index}}), kRemote), "ERROR NODATA");
    // DELETE tells two cases apart that RECV and FORWARD do not: an existing item that carol has
    // no part in gives DISAPPROVAL, an index that does not exist gives NODATA.
    EXPECT_EQ(Ask(Request("DELETE", carol, "pc", {{"Index", index}}), kRemote), "ERROR DISAPPROVAL");
    EXPECT_EQ(Ask(Request("DELETE", carol, "pc", {{"Index", "IDX99999"}}), kRemote), "ERROR NODATA");

    // The addressee's delete takes the item off its list; the sender's deletes it.
    EXPECT_EQ(Ask(Request("DELETE", carol, "pc", {{"Index", copy}}), kRemote), "SUCCESS");
    EXPECT_EQ(List(carol, "pc", kRemote), "");
    // Carol was the only addressee of the copy, so her delete removes the data file too. The item
    // sent next has bobby as a second addressee, and there the file outlives her delete until the
    // sender's own.
    EXPECT_EQ(ReadFile(Data(copy)), "");
    ASSERT_EQ(SendItem(alice, "pa", "bobby,carol", "second", kRemote), "SUCCESS");
    std::string second = Indexes(List(carol, "pc", kRemote)).at(0);
    EXPECT_EQ(Ask(Request("DELETE", carol, "pc", {{"Index", second}}), kRemote), "SUCCESS");
    EXPECT_EQ(ReadFile(Data(second)), "second");
    EXPECT_EQ(Ask(Request("DELETE", alice, "pa", {{"Index", second}}), kRemote), "SUCCESS");
    EXPECT_EQ(ReadFile(Data(second)), "");
    // Only the first item is left: the copy and the second item have been deleted together with
    // their files.
    EXPECT_EQ(FilesIn(dir / "data"), 1);
}

TEST_F(Commands, AnEmptyAddresseeLetsNoOneElseIn)
{
    // Lists of earlier runs may hold empty addressees; they open the item to no one.
    WriteFile(dir / "myserver.lst", "[PELLIXDS 0.04 2]\r\n"
                                    "IDX00001|alice|1.2.3.4|bobby,|f|3|" + std::to_string(kStart) + "|0|c\r\n"
                                    "IDX00002|alice|1.2.3.4||g|3|" + std::to_string(kStart) + "|0|c\r\n");
    WriteFile(dir / "data/IDX00001", "abc");
    WriteFile(dir / "data/IDX00002", "def");
    Run();
    std::string carol = Register("carol", "pc", kRemote);
    EXPECT_EQ(List(carol, "pc", kRemote), "");
    EXPECT_EQ(Recv(carol, "pc", "IDX00001", kRemote), "<ERROR NODATA>");
    EXPECT_EQ(Recv(carol, "pc", "IDX00002", kRemote), "<ERROR NODATA>");
    EXPECT_EQ(Ask(Request("FORWARD", carol, "pc", {{"To", "carol"}, {"Index", "IDX00001"}}), kRemote),
              "ERROR NODATA");
}

// The index of a RECV comes from the client and must be looked up among the items, never used as a
// path. The files planted here really exist, one of them inside the data folder but without an
// item, so a server that merely opened the name would answer with "secret".
TEST_F(Commands, ReceiveSendsOnlyItemsNeverFilesNamedByTheClient)
{
    Run();
    std::string alice = Register("alice", "pa");
    WriteFile(dir / "secret.txt", "secret");
    WriteFile(dir / "data/NOTANITEM", "secret");
    for (const char* index : {"myserver.usr", "../myserver.usr", "..\\myserver.usr", "secret.txt",
                              "/etc/passwd", "NOTANITEM", "IDX00001/../../secret.txt", ""}) {
        EXPECT_EQ(Recv(alice, "pa", index), "<ERROR NODATA>") << index;
    }
}

TEST_F(Commands, ThePublishedUpdateAndItsSignatureAreSentByTheirPlainNames)
{
    // Set before Run() so that the server starts with it. This name and the same name with ".sig"
    // are the two that RECV serves without an item.
    settings.NewBinaryFile = "update.lzh";
    Run();
    std::string alice = Register("alice", "pa");
    WriteFile(dir / "update.lzh", "the package");
    WriteFile(dir / "update.lzh.sig", "its signature");
    EXPECT_EQ(Recv(alice, "pa", "update.lzh", kRemote), "the package");
    EXPECT_EQ(Recv(alice, "pa", "update.lzh.sig", kRemote), "its signature");
    // The match is exact: another case or a path in front of the name is refused, and so are the
    // server's own lists, although they lie in the same folder as the package.
    for (const char* index : {"myserver.usr", "myserver.lst", "UPDATE.LZH", "..\\update.lzh", "data\\update.lzh"})
        EXPECT_EQ(Recv(alice, "pa", index, kRemote), "<ERROR NODATA>") << index;
}

TEST_F(Commands, ReceiveRanges)
{
    Run();
    std::string alice = Register("alice", "pa", kRemote);
    std::string bob = Register("bobby", "pb", kRemote);
    std::string body = Body(150);
    ASSERT_EQ(SendItem(alice, "pa", "bobby", body, kRemote), "SUCCESS");
    std::string index = Indexes(List(bob, "pb", kRemote)).at(0);
    // True once the list no longer shows bobby with a receipt time of 0, which means that the
    // server takes the item as received.
    auto receipt = [&] { return List(bob, "pb", kRemote).find("|bobby,0;|") == std::string::npos; };
    // Both ends of a range are included, so "0-99" is 100 bytes. A range without an end, such as
    // "140" below, runs to the last byte and gives 10 bytes here.
    EXPECT_EQ(Recv(bob, "pb", index, kRemote, "0-99"), body.substr(0, 100));
    EXPECT_FALSE(receipt());
    EXPECT_EQ(Recv(bob, "pb", index, kRemote, "140"), body.substr(140));
    // One range ends before it starts, the other starts at 150, one past the last byte, 149.
    // Neither yields data.
    EXPECT_EQ(Recv(bob, "pb", index, kRemote, "120-99"), "<ERROR NODATA>");
    EXPECT_EQ(Recv(bob, "pb", index, kRemote, "150-160"), "<ERROR NODATA>");
    // Bytes 0 to 99 and 140 to 149 have been sent by now, but 100 to 139 have not. Reaching the
    // end of the file is therefore not enough for a receipt.
    EXPECT_FALSE(receipt());
    Advance(5);
    // An end beyond the file is cut to its size: "100-199" gives the 50 bytes from 100 to 149.
    // This closes the gap, and the receipt appears in the sender's list.
    EXPECT_EQ(Recv(bob, "pb", index, kRemote, "100-199"), body.substr(100));
    std::string senderView = List(alice, "pa", kRemote);
    EXPECT_EQ(senderView.find("|bobby,0;|"), std::string::npos) << senderView;
}

TEST_F(Commands, SendRefusals)
{
    settings.MaxDataSize = 1000;
    settings.MaxDataCount = 1;
    Run();
    std::string alice = Register("alice", "pa", kRemote);
    std::string local = Register("keeper", "pl");
    // Returns the first reply only. The connection closes on return, so a case answered with READY
    // is a SEND abandoned before its body, and the server has to clean up after it.
    auto send = [&](const std::string& who, const std::string& pw, const std::string& to, const std::string& size,
                    const char* from) {
        auto peer = Connect(from);
        peer->SendText(Request("SEND", who, pw, {{"To", to}, {"FileName", "f"}, {"FileSize", size}}));
        return peer->Get();
    };
    // A local sender may send just under 4,000,000,000 bytes; whether a large size is
    // taken then depends on the room left on this disk, which the server checks next.
    const std::uint64_t free = pellix::FreeBytes(settings.DataPath);
    // Mirrors the server's rule: 4,000,000,000 free bytes are enough for any size, otherwise
    // 500,000,000 must remain beyond the item. With 3,000,000,000 free, a size of 2,147,483,649
    // needs 2,647,483,649 and gets READY, while 3,999,999,999 gets DISKFULL.
    auto roomFor = [free](std::uint64_t size) {
        return free >= 4000000000ull || free >= size + 500000000ull ? "READY" : "ERROR DISKFULL";
    };
    const char* nearLimit = roomFor(3999999999ull);
    // The sizes sit on both sides of each limit: 1000 and 1001 for remote senders, 3999999999 and
    // 4000000000 for local ones. 2147483649 is more than a signed 32-bit number holds, and
    // -2147483647 becomes that same value when forced into an unsigned one, so the sign has to be
    // refused in the text itself.
    struct Case { const char* to; const char* size; bool remote; const char* reply; } cases[] = {
        {"bobby", "1001", true, "ERROR SIZE"},
        {"bobby", "1000", true, "READY"},
        {"bobby", "0", true, "ERROR SIZE"},
        {"bobby", "", true, "ERROR SIZE"},
        {"bobby", "12345678901", false, "ERROR SIZE"},
        {"bobby", "4000000000", false, "ERROR SIZE"},
        {"bobby", "3999999999", false, nearLimit},
        {"bobby", "2147483649", false, roomFor(2147483649ull)},
        // Signed or otherwise written sizes are no sizes, short as their text may be.
        {"bobby", "-1", false, "ERROR SIZE"},
        {"bobby", "-2147483647", false, "ERROR SIZE"},
        {"bobby", "+10", false, "ERROR SIZE"},
        {"all", "10", true, "ERROR DISAPPROVAL"},
        {"ALLUSER", "10", true, "ERROR DISAPPROVAL"},
        {"all", "10", false, "READY"},
        {"bobby,0;,0;", "10", false, "READY"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "10", true, "ERROR PARAMETER"},
        {"bo by", "10", true, "ERROR PARAMETER"},
        // An empty name addresses nobody, whoever sends.
        {"bobby,", "10", true, "ERROR PARAMETER"},
        {"bobby,", "10", false, "ERROR PARAMETER"},
        {",bobby", "10", false, "ERROR PARAMETER"},
        {"bobby,,carol", "10", false, "ERROR PARAMETER"},
        {" ", "10", false, "ERROR PARAMETER"},
        {"", "10", false, "ERROR PARAMETER"},
        {";", "10", false, "ERROR PARAMETER"},
    };
    for (const auto& c : cases) {
        std::string reply = c.remote ? send(alice, "pa", c.to, c.size, kRemote) : send(local, "pl", c.to, c.size, "127.0.0.1");
        EXPECT_EQ(reply, c.reply) << c.to << " " << c.size;
    }
    {
        // No To at all.
        auto peer = Connect();
        peer->SendText(Request("SEND", local, "pl", {{"FileName", "f"}, {"FileSize", "10"}}));
        EXPECT_EQ(peer->Get(), "ERROR PARAMETER");
    }
    // Every refused or abandoned SEND left nothing behind (once its session noticed).
    for (int i = 0; i < 200 && service->Items().Count() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(FilesIn(dir / "data"), 0);
    EXPECT_EQ(service->Items().Count(), 0u);
    ASSERT_EQ(SendItem(alice, "pa", "bobby", "one", kRemote), "SUCCESS");
    // MaxDataCount is 1 and alice's first item is still stored, so her second is refused. Her full
    // quota does not keep the local user from sending.
    EXPECT_EQ(SendItem(alice, "pa", "bobby", "two", kRemote), "ERROR USERLIMIT");
    EXPECT_EQ(SendItem(local, "pl", "bobby", "two"), "SUCCESS");
}

TEST_F(Commands, BrokenBodiesLeaveNoItemAndLoseNothingElse)
{
    Run();
    std::string alice = Register("alice", "pa");
    // This item must come through the three broken sends below unharmed; its contents are checked
    // at the end.
    ASSERT_EQ(SendItem(alice, "pa", "alice", "keep me"), "SUCCESS");
    {
        auto peer = Connect();
        peer->SendText(Request("SEND", alice, "pa", {{"To", "alice"}, {"FileName", "f"}, {"FileSize", "100000"}}));
        ASSERT_EQ(peer->Get(), "READY");
        peer->SendBytes(Body(40000));
    }   // dropped mid-body
    {
        auto peer = Connect();
        peer->SendText(Request("SEND", alice, "pa", {{"To", "alice"}, {"FileName", "f"}, {"FileSize", "1000"}}));
        ASSERT_EQ(peer->Get(), "READY");
        peer->SendBytes(Body(10));
        // Closes only the sending direction, so the server sees the body end after 10 of 1000
        // bytes while its ERROR can still be read.
        peer->HalfClose();   // shorter than announced
        EXPECT_EQ(peer->Get(), "ERROR");
    }
    {
        // Longer than announced: the item takes its size, the rest is no request.
        auto peer = Connect();
        peer->SendText(Request("SEND", alice, "pa", {{"To", "alice"}, {"FileName", "g"}, {"FileSize", "5"}}));
        ASSERT_EQ(peer->Get(), "READY");
        // The first five bytes fill the announced size. The closing NUL ends the leftover "extra"
        // as a message of its own, which the server then answers as a request it does not know.
        peer->SendBytes(std::string("12345extra") + std::string(1, '\0'));
        EXPECT_EQ(peer->Get(), "SUCCESS");
        EXPECT_EQ(peer->Get(), "ERROR PROTOCOL");
    }
    // Two items are to remain, "keep me" and "12345". The partial item of the dropped connection
    // may still be counted until its session ends.
    for (int i = 0; i < 200 && service->Items().Count() != 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string list = List(alice, "pa");
    ASSERT_EQ(Indexes(list).size(), 2u) << list;
    EXPECT_EQ(FilesIn(dir / "data"), 2);
    std::string first = Indexes(list)[0], second = Indexes(list)[1];
    EXPECT_EQ(ReadFile(Data(first)), "keep me");
    EXPECT_EQ(ReadFile(Data(second)), "12345");
}

TEST_F(Commands, ListShowsItemsForEveryoneAfterTheUsersDelay)
{
    Run();
    std::string admin = Register("keeper", "pl");
    ASSERT_EQ(SendItem(admin, "pl", "all", "news"), "SUCCESS");
    std::string bob = Register("bobby", "pb", kRemote);
    // An item for everyone shows up for each user at a different moment, taken from the number in
    // the user's ID. With a DistributeDelay of 10, for example, USR00017 would wait 17 % 10 = 7
    // steps of the clock.
    int delay = std::stoi(bob.substr(3)) % settings.DistributeDelay;
    // Registering took no time on the test clock; the item was posted at the same second.
    for (int s = 0; s < settings.DistributeDelay; ++s) {
        bool listed = !List(bob, "pb", kRemote).empty();
        EXPECT_EQ(listed, s >= delay) << s;
        Advance(1);
    }
    // The 0.03 form joins the addressees' names.
    std::string old = List(bob, "pb", kRemote, "0.03");
    EXPECT_NE(old.find("|all|disc.qmu|"), std::string::npos) << old;
}

TEST_F(Commands, ListDropsReceivedItemsAfterTheirTime)
{
    Run();
    std::string alice = Register("alice", "pa", kRemote);
    std::string bob = Register("bobby", "pb", kRemote);
    ASSERT_EQ(SendItem(alice, "pa", "bobby", "x"), "SUCCESS");
    std::string index = Indexes(List(bob, "pb", kRemote)).at(0);
    ASSERT_EQ(Recv(bob, "pb", index, kRemote), "x");
    // The setting is handed to Advance() as it stands, so despite its name it is already in the
    // unit of the clock. One step before the limit the item is listed; two steps later, one past
    // the limit, it is gone from bob's list but not from the sender's.
    Advance(settings.DaysKeepingDataAfterRead - 1);
    EXPECT_EQ(Indexes(List(bob, "pb", kRemote)).size(), 1u);
    Advance(2);
    EXPECT_EQ(List(bob, "pb", kRemote), "");
    EXPECT_EQ(Indexes(List(alice, "pa", kRemote)).size(), 1u);
}

TEST_F(Commands, ManyClientsAtOnce)
{
    // More threads than the 12 clients that will send at the same moment.
    settings.MaxServiceThread = 32;
    Run();
    constexpr int kClients = 12;
    std::vector<std::string> ids(kClients);
    for (int i = 0; i < kClients; ++i)
        ids[i] = Register("user" + std::to_string(i), "p" + std::to_string(i), kRemote);
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed. That would not hold for a
    // vector<bool>, whose elements share bytes.
    std::vector<int> ok(kClients, 0);
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] {
            // The clients form a ring: each sends to the next, and the last one to client 0. Every
            // body has its own length, 200000 + i, so an item that got mixed up with another is
            // noticed.
            std::string next = "user" + std::to_string((i + 1) % kClients);
            std::string body = Body(200000 + static_cast<std::size_t>(i));
            if (SendItem(ids[i], "p" + std::to_string(i), next, body, kRemote) == "SUCCESS")
                ++ok[i];
        });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < kClients; ++i) {
        EXPECT_EQ(ok[i], 1) << i;
        std::string p = "p" + std::to_string(i);
        auto indexes = Indexes(List(ids[i], p, kRemote));
        ASSERT_EQ(indexes.size(), 2u) << i;   // the one sent and the one received
        // The neighbour before i in the ring; adding kClients keeps the value from going negative.
        // Client 0 gets (0 + 11) % 12 = 11 and so expects 200011 bytes.
        int from = (i + kClients - 1) % kClients;
        std::string expected = Body(200000 + static_cast<std::size_t>(from));
        bool found = false;
        for (const std::string& index : indexes)
            found |= Recv(ids[i], p, index, kRemote) == expected;
        EXPECT_TRUE(found) << i;
    }
    // Each item is on two lists, the sender's and the addressee's, but is stored once.
    EXPECT_EQ(service->Items().Count(), static_cast<std::size_t>(kClients));
}

TEST_F(Commands, MaintenanceKeepsDeletesAndConverts)
{
    // An older list: the sender named by user ID, an item for everyone, an item for a
    // name nobody has, and an item for a user who never fetched it.
    WriteFile(dir / "myserver.usr", "[PELLIXUS 0.04 1]\r\nUSR00017|x|alice|1.2.3.4|" + std::to_string(kStart) + "|" +
                                        std::to_string(kStart) + "|0|\r\n");
    std::string posted = std::to_string(kStart);
    WriteFile(dir / "myserver.lst", "[PELLIXDS 0.04 3]\r\n"
                                    "IDX00001|USR00017|1.2.3.4|alice,0;|a|1|" + posted + "|0|\r\n"
                                    "IDX00002|alice|1.2.3.4|all,0;|b|1|" + posted + "|0|\r\n"
                                    "IDX00003|alice|1.2.3.4|nobody1,0;|c|1|" + posted + "|0|\r\n"
                                    "IDX00004|USR99999|1.2.3.4|alice,0;|d|1|" + posted + "|0|\r\n");
    for (const char* f : {"IDX00001", "IDX00002", "IDX00003", "IDX00004"})
        WriteFile(Data(f), "1");
    Run();
    // Conversion happens at the start, before the test calls Maintain(). The number in the message
    // is the position in the list, counted from 0; USR99999 is not in the user list, so that
    // sender becomes Unknown.
    EXPECT_TRUE(LogHas("Conversion-0: USR00017 to alice"));
    EXPECT_TRUE(LogHas("Conversion-3: USR99999 to Unknown"));
    {
        // The lock is held while the entry returned by Find() is read, and the block ends it
        // before Maintain() is called.
        AUTOKEY lock(service->Items().Key());
        EXPECT_EQ(service->Items().Find("IDX00001").Sender, "alice");
        // The unknown addressee was dropped by the first pass after a day? Not yet.
        EXPECT_EQ(service->Items().Count(), 4u);
    }
    // Items for a name nobody has go after their own keeping time, here passed by one step.
    Advance(settings.DaysKeepingDataUnknownUser + 1);
    service->Maintain();
    EXPECT_FALSE(service->Items().Exists("IDX00003"));
    EXPECT_FALSE(halverd::test::ReadFile(Data("IDX00003")).size());
    // Now the general keeping time since posting has passed as well. It removes both items
    // addressed to alice; the one for everyone is exempt and is the only one left.
    Advance(settings.DaysKeepingData);
    service->Maintain();
    EXPECT_TRUE(service->Items().Exists("IDX00002"));
    EXPECT_FALSE(service->Items().Exists("IDX00001"));
    EXPECT_EQ(service->Items().Count(), 1u);
    // Without access for longer than the user keeping time the user is marked.
    Advance(settings.DaysKeepindUser);
    service->Maintain();
    {
        AUTOKEY lock(service->Users().Key());
        // Only this one bit is tested, so other flags of the user do not matter. Marking is the
        // first of two stages: the user is still in the list here and is removed by the pass after
        // DaysManagementUser.
        EXPECT_NE(service->Users().Find("USR00017").Flags & 0x08000000u, 0u);
    }
    Advance(settings.DaysManagementUser);
    service->Maintain();
    EXPECT_EQ(service->Users().Count(), 0u);
}

} // namespace
