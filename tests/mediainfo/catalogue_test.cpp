// The catalogue of a media information folder: its lock across computers, uses and
// their limit, and passwords that never stand in the file.
#include "mediainfo/mediainfo.h"
#include "mediainfo/misserver.h"
#include "catalogue_fixture.h"
#include "hand_server.h"

#include "platform/clock.h"
#include "platform/fs.h"
#include "rvl/rvini.h"
#include "support/child_process.h"
#include "support/sim_network.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using halverd::test::Child;
using halverd::test::SimNetwork;
using halverd::test::TestRoots;
using namespace catalogue_test;

namespace {

class CatalogueTest : public ::testing::Test {
protected:
    TestRoots roots_{"PC1"};
    SimNetwork net_{roots_, {"PC1", "PC2", "PC3", "PC4"}};
    std::string host_ = roots_.scratch() + "/media";
    std::string folder_;
    void SetUp() override
    {
        std::filesystem::create_directories(host_);
        ASSERT_TRUE(halverd::test::WriteFile(host_ + "/" + MEDIAINFO_CATALOGUE,
                                             "[CONFIG]\r\nOwner=PC1\r\nName=Shared\r\n"));
        folder_ = WinForm(host_);
    }
    std::string LockHost() const { return host_ + "/" + MEDIAINFO_LOCK; }
};

} // namespace

HALVERD_CHILD(Publisher)
{
    setenv("HALVERD_COMPUTERNAME", args.at(0).c_str(), 1);
    RVMediaInfo catalogue;
    if (!catalogue.SetPath(args.at(1)))
        return 3;
    // A writer that cannot get the lock in time is told so and tries again.
    for (int i = 0, tries = 0; i < std::atoi(args.at(2).c_str()); ++tries) {
        if (catalogue.AddItem(Entry("DISC" + std::to_string(i), args.at(0))))
            ++i;
        else if (catalogue.LastError() != MEDIAINFO_LOCK_TIMEOUT || tries > 50)
            return 10 + catalogue.LastError() % 100;
    }
    return 0;
}

TEST_F(CatalogueTest, TwoComputersWritingAtOnceLoseNoUpdate)
{
    Child pc1 = Child::Start("Publisher", {"PC1", folder_, "12"});
    Child pc2 = Child::Start("Publisher", {"PC2", folder_, "12"});
    EXPECT_EQ(pc1.Wait(), 0);
    EXPECT_EQ(pc2.Wait(), 0);
    RVMediaInfo catalogue;
    ASSERT_TRUE(catalogue.Load(folder_));
    EXPECT_EQ(catalogue.Count(), 24);
    EXPECT_NE(catalogue.FindById("DISC11@PC2"), nullptr);
    EXPECT_NE(catalogue.FindById("DISC0@PC1"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(LockHost()));
}

TEST_F(CatalogueTest, AStaleLockIsRemovedAndAFreshOneWaitedFor)
{
    RVMediaInfo catalogue;
    ASSERT_TRUE(catalogue.SetPath(folder_));
    std::filesystem::create_directory(LockHost());
    // Well below the 30 s at which a lock counts as stale, so that a slow wait on a
    // loaded machine does not reach it; then one second past it.
    Backdate(LockHost(), 25);
    EXPECT_FALSE(catalogue.Lock(true, 1));
    EXPECT_EQ(catalogue.LastError(), MEDIAINFO_LOCK_TIMEOUT);
    Backdate(LockHost(), 6);
    EXPECT_TRUE(catalogue.Lock(true, 1));
    EXPECT_TRUE(catalogue.Lock(true, 1));   // again, within this object
    EXPECT_TRUE(catalogue.Lock(false));
    EXPECT_TRUE(std::filesystem::exists(LockHost()));
    EXPECT_TRUE(catalogue.Lock(false));
    EXPECT_FALSE(std::filesystem::exists(LockHost()));
}

TEST_F(CatalogueTest, ALostLockIsNoticedBeforeAnythingIsWritten)
{
    RVMediaInfo catalogue;
    ASSERT_TRUE(catalogue.SetPath(folder_));
    ASSERT_TRUE(catalogue.Lock(true, 1));
    // Another computer took the lock as stale and holds it now.
    std::filesystem::remove(LockHost());
    std::filesystem::create_directory(LockHost());
    RVIniCtrl(folder_ + "\\" + MEDIAINFO_CATALOGUE).WriteString("CONFIG", "Locked", "PC2");
    EXPECT_FALSE(catalogue.Save());
    EXPECT_EQ(catalogue.LastError(), MEDIAINFO_LOCK_TIMEOUT);
    EXPECT_EQ(catalogue.AddItem(Entry("LATE", "PC1")), nullptr);
    RVMediaInfo other;
    std::filesystem::remove(LockHost());
    ASSERT_TRUE(other.Load(folder_));
    EXPECT_EQ(other.FindById("LATE@PC1"), nullptr);
}

TEST_F(CatalogueTest, TheAccessLimitCountsLiveUsesAndForgetsVanishedComputers)
{
    RVMediaInfo catalogue;
    ASSERT_TRUE(catalogue.SetPath(folder_));
    RVMediaItem* item = catalogue.AddItem(Entry("SHARED", "PC1", 2));
    ASSERT_NE(item, nullptr);
    // Two other computers use it.
    RVIniCtrl ini(folder_ + "\\" + MEDIAINFO_CATALOGUE);
    const std::time_t now = static_cast<std::time_t>(platform::WallClockSeconds());
    ini.WriteTime("SHARED@PC1", "ComputerPC3", now - 60);
    ini.WriteTime("SHARED@PC1", "ComputerPC4", now - 60);
    ini.WriteString("SHARED@PC1", "AccessCount", "2");
    EXPECT_FALSE(catalogue.AcquireItem(item));
    EXPECT_EQ(catalogue.LastError(), MEDIAINFO_LIMIT);
    // PC4 vanished a day ago: its use expires and makes room.
    ini.WriteTime("SHARED@PC1", "ComputerPC4", now - RVMediaInfo::StampSeconds - 1);
    EXPECT_TRUE(catalogue.AcquireItem(item));
    char count[16] = {};
    ini.GetStr("SHARED@PC1", "AccessCount", count, sizeof count);
    EXPECT_STREQ(count, "2");
    EXPECT_FALSE(ini.GetStr("SHARED@PC1", "ComputerPC4", count, sizeof count));
    // A use of this computer still standing is taken up again without counting.
    RVMediaInfo again;
    ASSERT_TRUE(again.Load(folder_));
    RVMediaItem* same = again.FindById("SHARED@PC1");
    ASSERT_NE(same, nullptr);
    EXPECT_TRUE(same->InUse());
    ini.GetStr("SHARED@PC1", "AccessCount", count, sizeof count);
    EXPECT_STREQ(count, "2");
}

TEST_F(CatalogueTest, APasswordIsKeptAsAHashAndCheckedByTheOwnerOnly)
{
    RVMediaInfo catalogue;
    ASSERT_TRUE(catalogue.SetPath(folder_));
    auto entry = Entry("LOCKED", "PC1");
    entry->SetPassword("Secret42");
    ASSERT_NE(catalogue.AddItem(std::move(entry)), nullptr);
    const std::string file = halverd::test::ReadFile(host_ + "/" + MEDIAINFO_CATALOGUE);
    EXPECT_EQ(file.find("Secret42"), std::string::npos);
    EXPECT_NE(file.find("$pbkdf2-sha256$"), std::string::npos);

    RVMediaInfo reader;
    ASSERT_TRUE(reader.Load(folder_));
    RVMediaItem* item = reader.FindById("LOCKED@PC1");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->CheckPassword("Secret42"));
    EXPECT_FALSE(item->CheckPassword("secret42"));

    // Asked for the entry, the owner's server answers without the password, and
    // says whether a presented one opens it.
    HandServer server;
    ASSERT_TRUE(server.Open());
    const std::string path = item->Folder;
    std::vector<MISMessage> replies;
    // The answer checks a slow hash: a loaded machine may take more than the usual second.
    const DWORD wait = 10000;
    ASSERT_TRUE(server.Ask("PC1", MIS_QUERY_MEDIA_ITEM, {path}, replies, wait));
    EXPECT_EQ(replies[0].Status, MIS_FAILED);
    ASSERT_TRUE(server.Ask("PC1", MIS_QUERY_MEDIA_ITEM, {path, "Secret42"}, replies, wait));
    EXPECT_EQ(replies[0].Status, MIS_SUCCESS);
    // String 1 stays empty, so the pair follows at once, as for a disc without one.
    EXPECT_EQ(replies[0].GetString(1), "P=" + path);
}
