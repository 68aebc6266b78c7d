/*
 * Checks the server's item list end to end: the settings that say where the list and data files
 * lie, the line format, loading and saving, the journal, removal rules, lifetimes and use by
 * several threads. Most tests load a list from a temporary folder, reserve an item with NewItem,
 * which also makes its data file, fill in the fields and hand them back through Update. Changes
 * wait for a delayed Save, while the journal beside the list holds them, and the list's destructor
 * writes what is left. So tests that read the file back first close the block that owns the list.
 * A manual clock fixes item names, post times and the save delay.
 */
#include <gtest/gtest.h>

#include "pellix/server/datalist.h"
#include "platform/codepage.h"
#include "pellix/server/settings.h"
#include "pellix/server/strings.h"
#include "pellix/server/users.h"
#include "platform/clock.h"
#include "support/test_roots.h"
#include "list_lines.h"

#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::string_literals;
using halverd::test::ReadFile;
using pellixtest::FieldCount;
using pellixtest::FileLines;
using halverd::test::TempDir;
using halverd::test::WriteFile;

namespace {

// A multiple of 100000, so the first item made on the unmoved clock is named IDX00000 and one made
// 30 seconds later IDX00030.
constexpr std::int64_t kStart = 1'700'000'000;

// Member order matters: dir must be built before list and data, whose initialisers use its path.
// The clock takes wall time in milliseconds, hence kStart * 1000.
struct DataListTest : ::testing::Test {
    platform::ScopedManualClock clock{1000, kStart * 1000};
    TempDir dir{"pellix-data"};
    std::string list = dir / "myserver.lst";
    std::string data = dir / "data";

    // Only the data folder is made, because NewItem gives no item when it is missing. The list
    // file is left out, so tests that load without writing one start from an empty list.
    DataListTest() { mkdir(data.c_str(), 0700); }

    std::string DataFile(const STRING& index) const { return data + "/" + index; }

    // Name is the same for every user made here, so the tests tell users apart by alias and flags
    // alone.
    static PELLIXU UserWithAlias(const char* alias, std::uint32_t flags = 0)
    {
        PELLIXU u;
        u.Name = "USR00001";
        u.Alias = alias;
        u.Flags = flags;
        return u;
    }

    // A complete item as a session stores it after a send.
    PELLIXD Sent(PELLIXDS& items, const char* sender, const char* to)
    {
        // NewItem has already put a blank entry in the list, and item is a copy of it. The fields
        // set below reach the list only through Update, and the returned copy does not follow
        // later changes to the stored entry.
        PELLIXD item = items.NewItem("IDX");
        item.Sender = sender;
        item.Address = "10.0.0.1";
        item.To.Set(to);
        item.FileName = "disc.qmu";
        item.FileSize = 3;
        item.Posted = static_cast<std::uint32_t>(platform::WallClockSeconds());
        item.Comment = "hello";
        // Three bytes, to agree with the FileSize of 3 set above.
        WriteFile(HostOf(item), "abc");
        items.Update(item);
        return item;
    }

    // Path joins folder and index with a backslash, as in data\IDX00002. The host's file calls
    // need a slash there.
    static std::string HostOf(const PELLIXD& item)
    {
        std::string p = item.Path;
        for (char& c : p)
            if (c == '\\')
                c = '/';
        return p;
    }
};

// True for folders as well as files.
bool Exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

} // namespace

TEST(Settings, DefaultsCopiesAndTheItemMaximum)
{
    PELLIXS s;
    EXPECT_EQ(s.Port, 21572);
    EXPECT_EQ(s.MaxItems, 10000);
    EXPECT_EQ(s.DataPrefix, "IDX");
    EXPECT_EQ(s.UserPrefix, "USR");
    EXPECT_EQ(s.DistributeDelay, 10);
    // The three lifetimes are counted in seconds whatever their names say: 864000 is ten days,
    // 7200 two hours and 86400 one day.
    EXPECT_EQ(s.DaysKeepingData, 864000);
    EXPECT_EQ(s.DaysKeepingDataAfterRead, 7200);
    EXPECT_EQ(s.DaysKeepingDataUnknownUser, 86400);
    EXPECT_TRUE(s.DataPath.empty() && s.DataListFile.empty() && s.UserListFile.empty() && s.LogPath.empty());

    s.Port = 4000;
    s.LoginMessage = "welcome";
    s.DataPath = "/srv/data";
    s.MaxDataCount = 7;
    // Assignment and copy construction are separate paths, so both are tried.
    PELLIXS copy;
    copy = s;
    EXPECT_EQ(copy.Port, 4000);
    EXPECT_EQ(copy.LoginMessage, "welcome");
    EXPECT_EQ(copy.DataPath, "/srv/data");
    EXPECT_EQ(copy.MaxDataCount, 7);
    PELLIXS built(s);
    EXPECT_EQ(built.LoginMessage, "welcome");

    // The maximum is shared by settings objects made afterwards, not held in one object. It is put
    // back to 10000 below because the defaults checked above would otherwise differ for later code
    // in the same process.
    SetItemMaximum(250);
    EXPECT_EQ(PELLIXS().MaxItems, 250);
    SetItemMaximum(10000);
}

TEST(Settings, OwnServerRecord)
{
    TempDir dir{"pellix-own"};
    std::string folder = dir / "my server";
    PELLIXS s;
    // A value other than the default, so the check for 21572 below shows that SetOwnServer resets
    // the port.
    s.Port = 1;
    ASSERT_TRUE(s.SetOwnServer(folder.c_str(), "example.net", "hello all"));
    EXPECT_EQ(s.Address, "example.net");
    EXPECT_EQ(s.DataPath, folder + "\\data");
    EXPECT_EQ(s.DataListFile, folder + "\\myserver.lst");
    EXPECT_EQ(s.UserListFile, folder + "\\myserver.usr");
    EXPECT_EQ(s.LogPath, folder);
    EXPECT_EQ(s.LoginMessage, "hello all");
    EXPECT_EQ(s.Port, 21572);
    struct stat st {};
    EXPECT_EQ(stat((folder + "/data").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // The lists and the data folder meet there.
    {
        // The stored paths contain backslashes, yet the files are looked for with slashes: the
        // list code translates them for the host. The list file is checked after the block, once
        // the destructor has written it.
        PELLIXDS items;
        items.Load(s.DataListFile.c_str(), s.DataPath.c_str());
        PELLIXD item = items.NewItem(s.DataPrefix.c_str());
        EXPECT_TRUE(Exists(folder + "/data/" + item.Index));
        PELLIXUS users(s.UserListFile.c_str());
        PELLIXU u;
        u.Name = "USR00001";
        u.Alias = "owner";
        u.Password = "pw";
        users.Put(u);
    }
    EXPECT_TRUE(Exists(folder + "/myserver.lst"));
    EXPECT_TRUE(Exists(folder + "/myserver.usr"));
}

TEST_F(DataListTest, LoadKeepsOnlyValidItems)
{
    // The first item line fails for its index and the second for its empty sender. IDX00003 stops
    // after four fields and is still taken, with the rest empty or zero. The counts 5 and 9 in the
    // headers do not match the two valid items and have no effect, and the second header is passed
    // over in mid-file.
    WriteFile(list, "[PELLIXDS 0.04 5]\r\n"
                    "NOTANID|ann|1.1.1.1|bob,0;|f|1|2|0|c\r\n"
                    "IDX00001||1.1.1.1|bob,0;|f|1|2|0|c\r\n"
                    "IDX00002|ann|1.1.1.1|bob,0;carol,77;|disc.qmu|123|456|0x800000|a comment\r\n"
                    "[PELLIXDS 0.04 9]\r\n"
                    "IDX00003|ann|1.1.1.1|bob\r\n");
    PELLIXDS items;
    ASSERT_TRUE(items.Load(list.c_str(), data.c_str()));
    ASSERT_EQ(items.Count(), 2u);
    PELLIXD& a = items[0];
    EXPECT_EQ(a.Index, "IDX00002");
    EXPECT_EQ(a.Path, data + "\\IDX00002");
    EXPECT_EQ(a.To.Count(), 2u);
    EXPECT_EQ(a.To.Item(1).Time, 77u);
    EXPECT_EQ(a.FileSize, 123u);
    EXPECT_EQ(a.Posted, 456u);
    EXPECT_EQ(a.Flags, PELLIXD::FlagForwarded);
    EXPECT_EQ(a.Comment, "a comment");
    PELLIXD& b = items[1];
    EXPECT_EQ(b.Index, "IDX00003");
    EXPECT_TRUE(b.FileName.empty());
    EXPECT_EQ(b.FileSize, 0u);
    EXPECT_EQ(b.Posted, 0u);
    EXPECT_TRUE(b.Comment.empty());
}

TEST_F(DataListTest, LinesAndListingLines)
{
    // A tenth piece, "hi", follows the comment. The comment ends at the next separator, so "hi" is
    // dropped.
    PELLIXD item("IDX00002|ann|1.1.1.1|bob,5;carol,0;|disc.qmu|123|456|0|say|hi");
    EXPECT_EQ(item.ToLine(), "IDX00002|ann|1.1.1.1|bob,5;carol,0;|disc.qmu|123|456|0|say");
    // The listing form leaves out the receipt times and the closing semicolon: "bob,5;carol,0;"
    // becomes "bob,carol".
    EXPECT_EQ(item.ToListLine(), "IDX00002|ann|1.1.1.1|bob,carol|disc.qmu|123|456|0|say");
    item.Comment = "a|b";
    EXPECT_EQ(item.ToLine(), "IDX00002|ann|1.1.1.1|bob,5;carol,0;|disc.qmu|123|456|0|a-b");
    PELLIXD other(item);
    other.Index = "IDX00003";
    // SameAs passes over the index but does compare receipt times, as the change of bob's time
    // from 5 to 6 shows.
    EXPECT_TRUE(item.SameAs(other));
    other.To.Item(0).Time = 6;
    EXPECT_FALSE(item.SameAs(other));
}

TEST_F(DataListTest, RoundTripWithDelayedSave)
{
    {
        PELLIXDS items;
        items.Load(list.c_str(), data.c_str());
        PELLIXD item = Sent(items, "ann", "bob,carol");
        EXPECT_EQ(item.Index, "IDX00000");   // the clock's seconds mod 100000
        EXPECT_TRUE(Exists(HostOf(item)));
        EXPECT_TRUE(ReadFile(list).empty());   // the change waits
        // Long enough for the delayed save to fall due, so Save(false) writes without being
        // forced. It also moves the next name on to IDX00030.
        clock->Advance(30'000);
        EXPECT_TRUE(items.Save(false));
        EXPECT_TRUE(items.IsSaved());
        PELLIXD second = Sent(items, "bob", "ann");
        EXPECT_EQ(second.Index, "IDX00030");
        // Find ignores letter case and returns a reference into the list, so the assignments below
        // change the stored entry itself. Update is then given a separate copy of it.
        PELLIXD& stored = items.Find("idx00000");
        stored.Comment = "pipe|in comment";
        stored.To.Find("bob").Time = 999;
        items.Update(PELLIXD(stored));
    }   // the destructor writes at once
    auto lines = FileLines(list);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[PELLIXDS 0.04 2]");
    EXPECT_EQ(lines[1], "IDX00000|ann|10.0.0.1|bob,999;carol,0;|disc.qmu|3|1700000000|0|pipe-in comment");
    EXPECT_EQ(FieldCount(lines[2]), 9u);
    EXPECT_NE(ReadFile(list).find("\r\n"), std::string::npos);

    PELLIXDS again;
    ASSERT_TRUE(again.Load(list.c_str(), data.c_str()));
    ASSERT_EQ(again.Count(), 2u);
    EXPECT_EQ(again[0].To.Find("bob").Time, 999u);
    EXPECT_EQ(again[0].Comment, "pipe-in comment");
    EXPECT_TRUE(again.Exists("IDX00030"));
    // Update replaces an entry already listed; an unknown index is refused, not added.
    EXPECT_FALSE(again.Update(PELLIXD("IDX77777|x|y|z|f|1|1|0|c")));
}

// A list that was never loaded has no file behind it. Add still fills it, but Update and even a
// forced Save return false and leave the entries as they were.
TEST_F(DataListTest, ListWithoutFileNeverUpdates)
{
    PELLIXDS client;
    client.Add(PELLIXD("IDX00001|ann|1.1.1.1|bob|f|1|1|0|c"));
    EXPECT_FALSE(client.Update(PELLIXD("IDX00001|ann|1.1.1.1|bob|g|1|1|0|c")));
    EXPECT_FALSE(client.Save(true));
    EXPECT_EQ(client[0].FileName, "f");
}

TEST_F(DataListTest, NewItemSkipsTakenNamesAndRefusesBadPrefixes)
{
    PELLIXDS items;
    items.Load(list.c_str(), data.c_str());
    // IDX00000 is the name the clock gives, but a file of that name is in the folder though no
    // entry lists it. NewItem therefore looks at the folder too and goes on to IDX00001.
    WriteFile(data + "/IDX00000", "someone else's");
    // Only the first three letters of the prefix are used: "IDXTRA" gives IDX names.
    PELLIXD item = items.NewItem("IDXTRA");
    EXPECT_EQ(item.Index, "IDX00001");
    EXPECT_EQ(ReadFile(HostOf(item)), "");
    EXPECT_EQ(items.Count(), 1u);
    EXPECT_TRUE(items[0].Sender.empty());

    // Refusal shows as an empty Index, with nothing added to the list. "ID" is too short, and ALL
    // is the word that addresses everyone.
    EXPECT_TRUE(items.NewItem("ID").Index.empty());
    EXPECT_TRUE(items.NewItem("ALL").Index.empty());
    EXPECT_EQ(items.Count(), 1u);

    PELLIXDS nowhere;
    nowhere.Load(nullptr, (dir / "missing").c_str());
    EXPECT_TRUE(nowhere.NewItem("IDX").Index.empty());
    EXPECT_EQ(nowhere.Count(), 0u);
}

TEST_F(DataListTest, ForUserShowsOwnAndEveryoneItems)
{
    PELLIXDS items;
    items.Load(list.c_str(), data.c_str());
    Sent(items, "ann", "bob");
    Sent(items, "bob", "ALL");
    Sent(items, "carol", "AllUser");
    Sent(items, "carol", "Dave");
    // Eve is neither sender nor addressee, so she gets just the items to ALL and AllUser. Dave has
    // those two and his own, and Ann those two and the one she sent, which makes three each; the
    // letter case of the alias does not matter.
    PELLIXDS forEve = items.ForUser(UserWithAlias("eve"));
    ASSERT_EQ(forEve.Count(), 2u);
    EXPECT_EQ(forEve[0].Sender, "bob");
    EXPECT_EQ(forEve[1].Sender, "carol");
    // With no list file, the result cannot be saved over the server's list.
    EXPECT_TRUE(forEve.ListFile().empty());
    EXPECT_EQ(items.ForUser(UserWithAlias("dave")).Count(), 3u);
    EXPECT_EQ(items.ForUser(UserWithAlias("ANN")).Count(), 3u);
}

TEST_F(DataListTest, RemoveByAddresseeSenderAndAnyone)
{
    PELLIXDS items;
    items.Load(list.c_str(), data.c_str());
    PELLIXD a = Sent(items, "ann", "Bob,carol");
    // An addressee stored in other letter case is still taken off.
    EXPECT_TRUE(items.Remove(a.Index.c_str(), UserWithAlias("bob")));
    EXPECT_EQ(items.Find(a.Index.c_str()).To.Count(), 1u);
    EXPECT_FALSE(items.ForUser(UserWithAlias("bob")).Count());
    EXPECT_TRUE(Exists(HostOf(a)));
    // The last addressee: the item and its file go.
    EXPECT_TRUE(items.Remove(a.Index.c_str(), UserWithAlias("carol")));
    EXPECT_FALSE(items.Exists(a.Index.c_str()));
    EXPECT_FALSE(Exists(HostOf(a)));

    // Moves the next name to IDX00001, so the new item does not take over the freed IDX00000.
    clock->Advance(1000);
    PELLIXD b = Sent(items, "ann", "bob,carol");
    // The sender takes the whole item away, although two addressees are still on it.
    EXPECT_TRUE(items.Remove(b.Index.c_str(), UserWithAlias("ann")));
    EXPECT_FALSE(items.Exists(b.Index.c_str()));

    clock->Advance(1000);
    PELLIXD c = Sent(items, "ann", "bob");
    EXPECT_FALSE(items.Remove(c.Index.c_str(), UserWithAlias("zed")));
    EXPECT_TRUE(items.Exists(c.Index.c_str()));
    // Both calls must return false: a stranger may not remove the item, and an unknown index has
    // nothing to remove.
    EXPECT_FALSE(items.Remove(c.Index.c_str(), UserWithAlias("zed")) ||
                 items.Remove("IDX99999", UserWithAlias("ann")));
    EXPECT_TRUE(items.Remove(c.Index.c_str(), UserWithAlias("zed", PELLIXU::FlagDeleteAny)));
    EXPECT_FALSE(items.Exists(c.Index.c_str()));

    // A data file that cannot be deleted keeps the item listed.
    clock->Advance(1000);
    PELLIXD d = Sent(items, "ann", "bob");
    // A folder with a file inside takes the data file's place, so deleting that path fails. Remove
    // must then report failure and keep the entry, or the data would stay behind with nothing
    // naming it.
    unlink(HostOf(d).c_str());
    mkdir(HostOf(d).c_str(), 0700);
    WriteFile(HostOf(d) + "/inside", "x");
    EXPECT_FALSE(items.Remove(d.Index.c_str(), UserWithAlias("ann")));
    EXPECT_TRUE(items.Exists(d.Index.c_str()));
}

TEST_F(DataListTest, FailedSendRemovesOnlyItsOwnItem)
{
    PELLIXDS items;
    items.Load(list.c_str(), data.c_str());
    PELLIXD mine = items.NewItem("IDX");
    PELLIXD theirs = items.NewItem("IDX");
    ASSERT_NE(mine.Index, theirs.Index);
    // Both entries are still blank and were made in the same second, so the index is what tells
    // them apart.
    items.RemoveSame(mine);
    EXPECT_FALSE(items.Exists(mine.Index.c_str()));
    EXPECT_FALSE(Exists(HostOf(mine)));
    EXPECT_TRUE(items.Exists(theirs.Index.c_str()));
    EXPECT_TRUE(Exists(HostOf(theirs)));
    theirs.Sender = "bob";
    EXPECT_TRUE(items.Update(theirs));
}

TEST_F(DataListTest, DeleteByPosition)
{
    PELLIXDS items;
    items.Load(list.c_str(), data.c_str());
    PELLIXD a = Sent(items, "ann", "bob");
    // One item means position 0 is the only valid one; 1 is refused without touching the list.
    EXPECT_FALSE(items.Delete(1));
    EXPECT_TRUE(items.Delete(0));
    EXPECT_FALSE(Exists(HostOf(a)));
    EXPECT_EQ(items.Count(), 0u);
}

TEST_F(DataListTest, NoValueCanForgeFieldsOrLines)
{
    {
        PELLIXDS items;
        items.Load(list.c_str(), data.c_str());
        PELLIXD item = items.NewItem("IDX");
        item.Sender = "ann";
        item.To.Set("bob");
        // The semicolon and comma are the separators inside the addressee field. Unless replaced,
        // they would split this one alias into two addressees, and the count of 2 below would be
        // 3.
        item.To.Add("x;IDX12345,1", 0);
        item.FileName = "a|b\r\nIDX99999|evil|1.1.1.1|bob,0;|f|1|1|0|forged";
        item.Comment = "c\nIDX99998|evil|1.1.1.1|bob,0;|f|1|1|0|forged";
        item.Address = "1.1.1.1|x";
        ASSERT_TRUE(items.Update(item));
        items.Save(true);
    }
    auto lines = FileLines(list);
    // The header and one item line: the line breaks in FileName and Comment have started no new
    // lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(FieldCount(lines[1]), 9u);
    PELLIXDS again;
    again.Load(list.c_str(), data.c_str());
    ASSERT_EQ(again.Count(), 1u);
    EXPECT_EQ(again[0].To.Count(), 2u);
    EXPECT_EQ(again[0].FileSize, 0u);
    EXPECT_FALSE(again.Exists("IDX99999"));
    EXPECT_FALSE(again.Exists("IDX12345"));
}

TEST_F(DataListTest, LongFieldsAreCutOrRefusedSoLinesReadBack)
{
    PELLIXDS items;
    items.Load(list.c_str(), data.c_str());
    PELLIXD item = items.NewItem("IDX");
    item.Sender = "ann";
    item.To.Set("bob,carol,dave");
    // Too long for a line, but Update accepts the item and shortens the comment.
    item.Comment = std::string(2000, 'c');
    ASSERT_TRUE(items.Update(item));
    // Even with every receipt time set, the line stays readable.
    PELLIXD& stored = items.Find(item.Index.c_str());
    for (std::size_t i = 0; i < stored.To.Count(); ++i)
        stored.To.Item(i).Time = 4000000000u;
    // 4000000000 has ten digits, as many as a 32-bit number can have. The three receipt times and
    // these three fields are thus at their widest when the line is measured.
    stored.Posted = stored.FileSize = stored.Flags = 4000000000u;
    EXPECT_LE(stored.ToLine().size(), PELLIXDS::kMaxLine);
    EXPECT_FALSE(stored.Comment.empty());

    PELLIXD huge = item;
    // An overlong file name is refused, where an overlong comment is cut.
    huge.FileName = std::string(1100, 'f');
    EXPECT_FALSE(items.Update(huge));
    PELLIXD many = item;
    many.To.Clear();
    // As "u,0;" these take only 260 characters, yet 65 addressees are refused.
    for (int i = 0; i < 65; ++i)
        many.To.Add("u", 0);
    EXPECT_FALSE(items.Update(many));

    items.Save(true);
    PELLIXDS again;
    again.Load(list.c_str(), data.c_str());
    EXPECT_EQ(again.Count(), 1u);
}

TEST_F(DataListTest, OverLongAndDamagedLinesAreRefusedWhole)
{
    std::string pad(1022 - 9 - 9, 'p');
    // The first line has 9 + 1004 = 1013 characters before IDX00666, so a reader that took long
    // lines in pieces could mistake the tail for an item. The s suffix on the second keeps its
    // zero byte, which would otherwise end the literal there. The last line has no line end and is
    // still read, and the huge count in the header does no harm.
    std::string text = "[PELLIXDS 0.04 99999999999]\r\n"
                       "IDX00001|" + pad + "IDX00666|evil|1.1.1.1|bob,0;|f|1|1|0|forged\r\n" +
                       "IDX00002|a\0b|1.1.1.1|bob,0;|f|1|1|0|nul\r\n"s +
                       "IDX00003|ann|1.1.1.1|bob,0;|f|1|1|0|ok";
    WriteFile(list, text);
    PELLIXDS items;
    ASSERT_TRUE(items.Load(list.c_str(), data.c_str()));
    EXPECT_EQ(items.Count(), 1u);
    EXPECT_TRUE(items.Exists("IDX00003"));
    EXPECT_FALSE(items.Exists("IDX00666"));
}

TEST_F(DataListTest, DoubleByteNamesRoundTrip)
{
    // Code page 932 has two-byte characters whose second byte may equal an ASCII separator. The
    // setting is process-wide, so it is set back at the end.
    platform::SetSystemCodePage(932);
    {
        PELLIXDS items;
        items.Load(list.c_str(), data.c_str());
        PELLIXD item = items.NewItem("IDX");
        item.Sender = "ann";
        item.To.Set("bob");
        item.FileName = "\x83\x7C\x83\x4E.qmu";   // a trail byte that reads as "|"
        item.Address = "abc\x81";                 // a lone lead byte would swallow the separator
        item.Comment = "\x93\xfa\x96\x7b";
        ASSERT_TRUE(items.Update(item));
        items.Save(true);
    }
    PELLIXDS again;
    again.Load(list.c_str(), data.c_str());
    ASSERT_EQ(again.Count(), 1u);
    EXPECT_EQ(again[0].FileName, "\x83\x7C\x83\x4E.qmu");
    EXPECT_EQ(again[0].Address, "abc-");
    EXPECT_EQ(again[0].To.Join(','), "bob");
    EXPECT_EQ(again[0].Comment, "\x93\xfa\x96\x7b");
    platform::SetSystemCodePage(0);
}

TEST_F(DataListTest, CopiesCountAsSavedAndTakeTheContents)
{
    PELLIXDS items;
    items.Load(list.c_str(), data.c_str());
    Sent(items, "ann", "bob");
    PELLIXDS copy(items);
    // The source has a change not yet written, but its copy counts as saved and so has nothing of
    // its own to write to the file they both name.
    EXPECT_TRUE(copy.IsSaved());
    EXPECT_EQ(copy.Count(), 1u);
    EXPECT_EQ(copy.ListFile(), list);
}

TEST(ItemLifetime, RulesOnTheTestClock)
{
    PELLIXS settings;
    PELLIXD item("IDX00001|ann|1.1.1.1|bobby,0;carol,0;|f|1|1000000|0|c");
    const std::int64_t posted = 1000000;
    EXPECT_TRUE(ItemAlive(item, nullptr, settings, posted + 863999));
    // Unread items last 864000 seconds from Posted, and the limit itself is already too late.
    EXPECT_FALSE(ItemAlive(item, nullptr, settings, posted + 864000));
    EXPECT_TRUE(ItemAlive(item, "bobby", settings, posted + 100));
    // For an alias that is not among the addressees the item is not alive, however new it is.
    EXPECT_FALSE(ItemAlive(item, "zeddy", settings, posted + 100));

    item.To.Find("bobby").Time = posted + 50;
    EXPECT_TRUE(ItemAlive(item, nullptr, settings, posted + 863999));   // carol still waits
    // Once bobby has read it, his own limit is 7200 seconds after his receipt time, though the
    // item lives on for carol.
    EXPECT_FALSE(ItemAlive(item, "BOBBY", settings, posted + 50 + 7200));
    item.To.Find("carol").Time = posted + 5000;
    // When all have read it, the latest receipt counts: carol's at 5000, not bobby's at 50.
    EXPECT_TRUE(ItemAlive(item, nullptr, settings, posted + 5000 + 7199));
    EXPECT_FALSE(ItemAlive(item, nullptr, settings, posted + 5000 + 7200));

    // A clock set back before the item's times keeps it.
    EXPECT_TRUE(ItemAlive(item, nullptr, settings, posted - 86400 * 365));

    PELLIXD everyone("IDX00002|ann|1.1.1.1|ALL,0;|f|1|1000000|0|c");
    // An item to ALL does not run out, even after 100000000 seconds, more than three years.
    EXPECT_TRUE(ItemAlive(everyone, nullptr, settings, posted + 100000000));
    PELLIXD nobody("IDX00003|ann|1.1.1.1|carol,0;|f|1|1000000|0|c");
    nobody.To.Clear();
    // With no addressee left the item is over at the very second it was posted.
    EXPECT_FALSE(ItemAlive(nobody, nullptr, settings, posted));

    // Lifetimes follow the settings.
    settings.DaysKeepingData = 60;
    PELLIXD fresh("IDX00004|ann|1.1.1.1|bobby,0;|f|1|1000000|0|c");
    EXPECT_TRUE(ItemAlive(fresh, nullptr, settings, posted + 59));
    EXPECT_FALSE(ItemAlive(fresh, nullptr, settings, posted + 60));
}

TEST_F(DataListTest, ConcurrentSessionsGetDistinctItems)
{
    PELLIXDS items;
    items.Load(list.c_str(), data.c_str());
    std::vector<std::thread> sessions;
    // Sized before the threads start, so each thread appends to its own vector and needs no lock.
    std::vector<std::vector<std::string>> got(4);
    for (int t = 0; t < 4; ++t)
        sessions.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                PELLIXD item = items.NewItem("IDX");
                got[t].push_back(item.Index);
                // Reads the list while other threads add to it.
                items.ForUser(UserWithAlias("carol"));
            }
        });
    for (auto& s : sessions)
        s.join();
    std::set<std::string> all;
    for (auto& g : got)
        for (auto& index : g) {
            EXPECT_FALSE(index.empty());
            all.insert(index);
        }
    // The clock stands still, so all 80 calls start from the same name. The set drops duplicates,
    // so a size of 80 means that no index was given out twice.
    EXPECT_EQ(all.size(), 80u);
    EXPECT_EQ(items.Count(), 80u);
}

namespace {

// ToLine leaves out Path, so lists loaded from different places can be compared.
std::vector<std::string> LinesOf(PELLIXDS& items)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < items.Count(); ++i)
        out.push_back(items[i].ToLine());
    return out;
}

// The list file and its journal as a crash at this moment would leave them, in a folder of their own.
std::string Snapshot(const std::string& list, const std::string& folder)
{
    mkdir(folder.c_str(), 0700);
    for (const std::string& name : {list, list + ".jnl"})
        if (Exists(name))
            WriteFile(folder + name.substr(name.find_last_of('/')), ReadFile(name));
    // Returned even if there was no list file to copy, since a journal alone is a state to load
    // from.
    return folder + list.substr(list.find_last_of('/'));
}

} // namespace

TEST_F(DataListTest, TheJournalKeepsEveryChangeUntilTheListIsWritten)
{
    std::string crashed;
    std::vector<std::string> expected;
    {
        PELLIXDS items;
        items.Load(list.c_str(), data.c_str());
        Sent(items, "ann", "bob");
        clock->Advance(1000);
        PELLIXD shared = Sent(items, "bob", "ann,carol");
        clock->Advance(1000);
        PELLIXD gone = Sent(items, "carol", "ann");
        PELLIXD reserved = items.NewItem("IDX");   // a send still under way
        // Carol is an addressee here, so only her name goes and the item stays for ann. In the
        // next call she is the sender, so that item goes entirely.
        ASSERT_TRUE(items.Remove(shared.Index.c_str(), UserWithAlias("carol")));
        ASSERT_TRUE(items.Remove(gone.Index.c_str(), UserWithAlias("carol")));
        ASSERT_EQ(items.Count(), 3u);
        EXPECT_TRUE(ReadFile(list).empty());   // the list file waits for its delayed save
        // Taken while the reservation is still listed. It has no sender, so loading drops it,
        // which is why the expected lines are collected after RemoveSame.
        crashed = Snapshot(list, dir / "crashed");
        items.RemoveSame(reserved);
        expected = LinesOf(items);
        ASSERT_EQ(expected.size(), 2u);
    }   // written at once: the journal is empty again
    EXPECT_FALSE(Exists(list + ".jnl"));
    PELLIXDS written;
    ASSERT_TRUE(written.Load(list.c_str(), data.c_str()));
    EXPECT_EQ(LinesOf(written), expected);

    // What a crash left: the journal replayed over a list that was never written.
    PELLIXDS replayed;
    ASSERT_TRUE(replayed.Load(crashed.c_str(), data.c_str()));
    EXPECT_EQ(LinesOf(replayed), expected);
    EXPECT_EQ(replayed[0].Path, data + "\\" + replayed[0].Index);
    EXPECT_FALSE(replayed.IsSaved());   // to be written by the next save

    // A crash between writing the list and emptying the journal: replayed again, the
    // entries change nothing.
    std::string twice = dir / "twice/myserver.lst";
    Snapshot(crashed, dir / "twice");
    // Puts the finished list beside the full journal, so each entry is applied to a list that
    // already contains its result.
    WriteFile(twice, ReadFile(list));
    PELLIXDS again;
    ASSERT_TRUE(again.Load(twice.c_str(), data.c_str()));
    EXPECT_EQ(LinesOf(again), expected);

    // A last entry cut short by a crash counts for nothing.
    std::string cut = ReadFile(crashed + ".jnl") + "+IDX00099|eve|1.1.1.1|ann,0;|f|1|1|0|";
    // The added entry has all nine fields, the last one empty, so only the missing line end marks
    // it as cut short.
    WriteFile(crashed + ".jnl", cut);
    PELLIXDS torn;
    ASSERT_TRUE(torn.Load(crashed.c_str(), data.c_str()));
    EXPECT_EQ(LinesOf(torn), expected);
}

TEST_F(DataListTest, UnnamedDataFilesAreRemovedAndOthersKept)
{
    PELLIXDS items;
    items.Load(list.c_str(), data.c_str());
    PELLIXD kept = Sent(items, "ann", "bob");
    PELLIXD reserved = items.NewItem("IDX");
    WriteFile(data + "/IDX54321", "left by a send a crash cut short");
    WriteFile(data + "/notes.txt", "not ours");
    // IDX54321 has the form of an index but no entry, so it goes. The reserved item is listed from
    // NewItem on, which protects a send under way, and notes.txt does not have the form of an
    // index.
    std::vector<STRING> removed = items.RemoveUnnamedFiles();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], data + "\\IDX54321");
    EXPECT_FALSE(Exists(data + "/IDX54321"));
    EXPECT_TRUE(Exists(HostOf(kept)));
    EXPECT_TRUE(Exists(HostOf(reserved)));
    EXPECT_TRUE(Exists(data + "/notes.txt"));
}
