// Item names under load: a burst that uses up a second's names goes on with the next
// seconds' names, a list line reads back as it was written, and syncs are shared.
#include <gtest/gtest.h>

#include "pellix/server/datalist.h"
#include "pellix/server/names.h"
#include "pellix/server/sharedsync.h"
#include "platform/clock.h"
#include "support/test_roots.h"
#include "exchange_peer.h"
#include "list_lines.h"

#include <atomic>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

using halverd::test::ReadFile;
using halverd::test::TempDir;
using halverd::test::WriteFile;

namespace {

constexpr std::int64_t kStart = 1'700'012'345;   // names of this second begin at 12345

struct ItemNames : ::testing::Test {
    platform::ScopedManualClock clock{1000, kStart * 1000};
    TempDir dir{"pellix-names"};
    std::string list = dir / "myserver.lst";
    std::string data = dir / "data";

    ItemNames() { mkdir(data.c_str(), 0700); }
};

} // namespace

TEST_F(ItemNames, ABurstBeyondASecondsNamesGetsTheNextSecondsNames)
{
    PELLIXDS items;
    items.Load(list.c_str(), data.c_str());
    // A file no item names holds one name of the second already.
    WriteFile(data + "/IDX12400", "left behind");
    std::set<std::string> seen;
    for (int i = 0; i < 1500; ++i) {
        PELLIXD item = items.NewItem("IDX");
        ASSERT_FALSE(item.Index.empty()) << "item " << i;
        ASSERT_TRUE(IsUserId(item.Index.c_str())) << item.Index;
        EXPECT_TRUE(seen.insert(item.Index).second) << item.Index;
        EXPECT_NE(item.Index, "IDX12400");
    }
    // Still the same second: names run on from it, past the thousand of the second.
    EXPECT_EQ(seen.size(), 1500u);
    EXPECT_EQ(*seen.begin(), "IDX12345");
    EXPECT_EQ(*seen.rbegin(), "IDX13845");
    EXPECT_EQ(ReadFile(data + "/IDX12400"), "left behind");
    EXPECT_EQ(items.Count(), 1500u);

    // A later second starts from the clock again once the burst's names are behind it.
    clock->Advance(5000 * 1000);
    EXPECT_EQ(items.NewItem("IDX").Index, "IDX17345");
}

TEST_F(ItemNames, NamesWrapAroundAndSkipEveryTakenOne)
{
    clock->SetWallMs((kStart - 12345 + 99998) * 1000);   // the second of name 99998
    PELLIXDS items;
    items.Load(list.c_str(), data.c_str());
    WriteFile(list, "[PELLIXDS 0.04 2]\r\nIDX99999|ann|1.1.1.1|bob,0;|f|1|1|0|c\r\n"
                    "idx00000|ann|1.1.1.1|bob,0;|f|1|1|0|c\r\n");
    ASSERT_TRUE(items.Load(list.c_str(), data.c_str()));
    ASSERT_EQ(items.Count(), 2u);
    EXPECT_EQ(items.NewItem("IDX").Index, "IDX99998");
    // Taken by the list in either letter case: the next free one, past the wrap.
    EXPECT_EQ(items.NewItem("IDX").Index, "IDX00001");
    EXPECT_TRUE(items.Exists("Idx00001"));
}

TEST_F(ItemNames, AFolderThatRefusesFilesEndsTheSearchAtOnce)
{
    PELLIXDS items;
    items.Load(list.c_str(), (dir / "missing").c_str());
    EXPECT_TRUE(items.NewItem("IDX").Index.empty());
    EXPECT_EQ(items.Count(), 0u);
}

// Field 4 as a hand-made or older list may hold it: every line accepted reads back,
// once written, as the same item.
TEST_F(ItemNames, EveryAcceptedLineReadsBackAsWritten)
{
    struct Case {
        const char* field;
        const char* written;
        std::size_t addressees;
    };
    const Case cases[] = {
        {",0;", "", 0},
        {"", "", 0},
        {",", "", 0},
        {"bob,", "bob,0;", 1},
        {",bob", "bob,0;", 1},
        {"bob,0;,0;", "bob,0;", 1},
        {"bob,5;carol,0;", "bob,5;carol,0;", 2},
        {"bob,carol", "bob,0;carol,0;", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const std::string line = std::string("IDX00001|ann|1.1.1.1|") + c.field + "|f|1|2|0|c";
        PELLIXD first(line.c_str());
        ASSERT_TRUE(first.IsValid());
        EXPECT_EQ(first.To.Count(), c.addressees);
        EXPECT_FALSE(first.To.HasEmpty());
        const STRING written = first.ToLine();
        EXPECT_EQ(written, std::string("IDX00001|ann|1.1.1.1|") + c.written + "|f|1|2|0|c");
        PELLIXD again(written.c_str());
        EXPECT_TRUE(again.SameAs(first));
        EXPECT_EQ(again.ToLine(), written);
    }

    // The same through the list file and its journal.
    WriteFile(list, "[PELLIXDS 0.04 1]\r\nIDX00001|ann|1.1.1.1|,0;|f|1|2|0|c\r\n");
    {
        PELLIXDS items;
        ASSERT_TRUE(items.Load(list.c_str(), data.c_str()));
        ASSERT_EQ(items.Count(), 1u);
        EXPECT_EQ(items[0].To.Count(), 0u);
        PELLIXD item = items[0];
        item.Comment = "d";
        ASSERT_TRUE(items.Update(item));
        ASSERT_TRUE(items.Save(true));
    }
    PELLIXDS reread;
    ASSERT_TRUE(reread.Load(list.c_str(), data.c_str()));
    ASSERT_EQ(reread.Count(), 1u);
    EXPECT_EQ(reread[0].To.Count(), 0u);
    EXPECT_EQ(reread[0].ToLine(), "IDX00001|ann|1.1.1.1||f|1|2|0|d");
}

// Callers that come while a sync runs all share the next one.
TEST(SharedSync, CallersArrivingDuringASyncShareTheNextOne)
{
    pellix::SharedSync shared;
    constexpr int kCallers = 6;
    std::atomic<int> calls{0};
    std::atomic<bool> release{false};
    auto sync = [&] {
        // The first run holds until every other caller waits behind it.
        if (++calls == 1)
            while (!release.load())
                std::this_thread::yield();
        return true;
    };
    std::thread first([&] { EXPECT_TRUE(shared.Run(sync)); });
    while (calls.load() == 0)
        std::this_thread::yield();
    std::vector<std::thread> others;
    for (int i = 1; i < kCallers; ++i)
        others.emplace_back([&] { EXPECT_TRUE(shared.Run(sync)); });
    while (shared.Waiting() < kCallers - 1)
        std::this_thread::yield();
    release = true;
    first.join();
    for (auto& t : others)
        t.join();
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(shared.Runs(), 2u);
}

TEST(SharedSync, AFailedSyncFailsEveryCallerItCovered)
{
    pellix::SharedSync shared;
    EXPECT_FALSE(shared.Run([] { return false; }));
    EXPECT_TRUE(shared.Run([] { return true; }));
    EXPECT_EQ(shared.Runs(), 2u);
}

namespace {
using SendNames = pellixtest::ExchangeServer;
} // namespace

// Every name of the current second taken by a hand-made list: a send still gets a name.
TEST_F(SendNames, ASendIsStoredWhenEveryNameOfTheSecondIsTaken)
{
    std::string text = "[PELLIXDS 0.04 1000]\r\n";
    for (int i = 0; i < 1000; ++i) {
        char index[16];
        std::snprintf(index, sizeof index, "IDX%05d", i);   // the test clock's second is name 0
        text += std::string(index) + "|ann|1.1.1.1|bob,0;|f|1|" + std::to_string(pellixtest::kStart) + "|0|c\r\n";
        WriteFile(Data(index), "x");
    }
    WriteFile(dir / "myserver.lst", text);
    Run();
    const std::string id = Register("alice", "pa");
    EXPECT_EQ(SendItem(id, "pa", "alice", "body"), "SUCCESS");
    const std::string list = List(id, "pa");
    EXPECT_EQ(Indexes(list), std::vector<std::string>{"IDX01000"}) << list;
    EXPECT_EQ(Recv(id, "pa", "IDX01000"), "body");
}
