/*
 * Drives the user list against real files in a temporary folder, with a clock that moves only when
 * a test moves it. Records put, updated or deleted in memory go to a journal beside the list file,
 * and Save writes the whole list later or at once. Destroying a list writes what is still unsaved,
 * so tests close a scope before they look at the file or load it into a second list. Stored
 * passwords are hashes, and a login cache remembers verified ones until time, a change or a
 * deletion ends them.
 */
#include <gtest/gtest.h>

#include "pellix/server/names.h"
#include "pellix/server/passhash.h"
#include "pellix/server/settings.h"
#include "pellix/server/strings.h"
#include "pellix/server/users.h"
#include "platform/clock.h"
#include "support/child_process.h"
#include "support/test_roots.h"
#include "list_lines.h"

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using halverd::test::ReadFile;
using pellixtest::FieldCount;
using pellixtest::FilesIn;
using pellixtest::FileLines;
using halverd::test::TempDir;
using halverd::test::WriteFile;

namespace {

constexpr std::int64_t kStart = 1'700'000'000;   // seconds of the test clock's wall time

// Member order matters: the path is built from the folder, so it must come after it. Lists in a
// test body are destroyed before these members, so their last write still finds the folder and the
// test clock.
struct UserListTest : ::testing::Test {
    platform::ScopedManualClock clock{1000, kStart * 1000};
    TempDir dir{"pellix-users"};
    std::string file = dir / "myserver.usr";

    void Advance(std::int64_t seconds) { clock->Advance(static_cast<std::uint64_t>(seconds) * 1000); }

    // The password goes in as base64, the form in which the list expects a given password.
    // Registered is left alone, so the tests can expect the clock's start time there.
    static PELLIXU User(const char* name, const char* alias, const char* password)
    {
        PELLIXU u;
        u.Name = name;
        u.Alias = alias;
        u.Password = STRING(password).ToBase64();
        u.Address = "192.168.0.5";
        return u;
    }
};

} // namespace

TEST_F(UserListTest, LoadKeepsOnlyValidLines)
{
    // The first record has too few fields and the second uses ALL as name and alias, so only the
    // third stays, its alias folded to lower case. The head announces four records, but that
    // number does not decide what is read. "0x10" is read as 16.
    WriteFile(file, "[PELLIXUS 0.04 4]\r\n"
                    "USR00001|pw|five|1.2.3.4|100\r\n"
                    "ALL12345|pw|all|1.2.3.4|100|200|0|\r\n"
                    "USR00002|cHc|Bob|10.0.0.2|0|5|0x10|keep me\r\n");
    PELLIXUS users(file.c_str());
    ASSERT_EQ(users.Count(), 1u);
    PELLIXU& bob = users[0];
    EXPECT_EQ(bob.Name, "USR00002");
    EXPECT_EQ(bob.Alias, "bob");
    EXPECT_EQ(bob.Password, "cHc");
    EXPECT_EQ(bob.Registered, static_cast<std::uint32_t>(kStart));   // 0 becomes the load time
    EXPECT_EQ(bob.LastAccess, bob.Registered);                       // never below registration
    EXPECT_EQ(bob.Flags, 16u);
    EXPECT_EQ(bob.Reserved, "keep me");
}

TEST_F(UserListTest, FileWithoutHeadLosesItsFirstLine)
{
    // The first line is taken as the head whatever it holds, so USR00001 is dropped and reading
    // starts at USR00002.
    WriteFile(file, "USR00001|a|ann|1.1.1.1|1|1|0|\r\nUSR00002|b|bob|1.1.1.1|1|1|0|\r\n");
    PELLIXUS users(file.c_str());
    ASSERT_EQ(users.Count(), 1u);
    EXPECT_EQ(users[0].Name, "USR00002");
}

TEST_F(UserListTest, RoundTripThroughTheFile)
{
    {
        PELLIXUS users(file.c_str());
        ASSERT_TRUE(users.Put(User("USR00001", "ann", "one")));
        ASSERT_TRUE(users.Put(User("USR00002", "bob", "two")));
        // A record without an alias is accepted in memory but does not reach the file. The head
        // therefore says 3 while a reload finds 2.
        PELLIXU invalid = User("USR00003", "", "x");
        ASSERT_TRUE(users.Put(invalid));
        EXPECT_TRUE(users.Save(true));
        EXPECT_TRUE(users.IsSaved());
    }
    std::string text = ReadFile(file);
    EXPECT_EQ(text.rfind("[PELLIXUS 0.04 3]\r\n", 0), 0u);
    auto lines = FileLines(file);
    ASSERT_EQ(lines.size(), 3u);   // the invalid record is counted but not written
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(FieldCount(lines[i]), 8u) << lines[i];
    // The encoded password itself is never stored.
    EXPECT_EQ(text.find(STRING("one").ToBase64()), std::string::npos);

    PELLIXUS again(file.c_str());
    ASSERT_EQ(again.Count(), 2u);
    EXPECT_EQ(again[1].Alias, "bob");
    EXPECT_EQ(again[1].Address, "192.168.0.5");
    EXPECT_EQ(again[1].Registered, static_cast<std::uint32_t>(kStart));
    EXPECT_TRUE(IsPasswordHash(again[1].Password.c_str()));
    // Name or alias alone is enough to find the user, but the password must fit: "one" belongs to
    // the other user and fails.
    EXPECT_TRUE(again.Authenticate(User("USR00002", "", "two")));
    EXPECT_TRUE(again.Authenticate(User("", "bob", "two")));
    EXPECT_FALSE(again.Authenticate(User("USR00002", "bob", "one")));
    // "two" encodes to "dHdv" with no padding; the added "=" changes the text but not the password
    // it decodes to, so it must still match.
    EXPECT_TRUE(again[1].PasswordIs((STRING("two").ToBase64() + "=").c_str()));
}

TEST_F(UserListTest, ChangesWaitThirtySecondsUnlessSavedAtOnce)
{
    PELLIXUS users(file.c_str());
    users.Put(User("USR00001", "ann", "one"));
    EXPECT_FALSE(users.IsSaved());
    Advance(10);
    // Save answers true although nothing is written yet: true means no failure, and IsSaved tells
    // whether the file is current. The change is 10 seconds old here and 30 after the next
    // advance, when the head and one record are written.
    EXPECT_TRUE(users.Save(false));
    EXPECT_EQ(platform::WallClockSeconds(), kStart + 10);
    EXPECT_TRUE(ReadFile(file).empty());   // not yet written
    Advance(20);
    EXPECT_TRUE(users.Save(false));
    EXPECT_EQ(FileLines(file).size(), 2u);
    EXPECT_TRUE(users.IsSaved());

    // A save request on a saved list writes nothing, even with now set.
    unlink(file.c_str());
    EXPECT_TRUE(users.Save(true));
    EXPECT_TRUE(ReadFile(file).empty());

    users.Put(User("USR00002", "bob", "two"));
    EXPECT_TRUE(users.Save(true));
    // Both users are in the new file although the old one was deleted: the list is written whole
    // from memory, not appended to.
    EXPECT_EQ(FileLines(file).size(), 3u);
}

TEST_F(UserListTest, ClockSetBackDoesNotHoldChangesBack)
{
    PELLIXUS users(file.c_str());
    users.Put(User("USR00001", "ann", "one"));
    // The change now lies an hour in the future. Waiting for it to become 30 seconds old would
    // hold the write back for 3630 seconds, so a negative age has to count as due.
    clock->SetWallMs((kStart - 3600) * 1000);
    EXPECT_TRUE(users.Save(false));
    EXPECT_TRUE(users.IsSaved());
    EXPECT_EQ(FileLines(file).size(), 2u);
}

TEST_F(UserListTest, FindRules)
{
    PELLIXUS users(file.c_str());
    users.Put(User("USR12345", "alice", "pw"));
    users.Put(User("USR00002", "allen", "pw"));
    EXPECT_EQ(users.Find("USR12345").Alias, "alice");
    EXPECT_EQ(users.Find("ALICE").Name, "USR12345");
    EXPECT_EQ(users.Find("???12345").Name, "USR12345");
    EXPECT_TRUE(users.Find("ALL").IsEmpty());
    EXPECT_TRUE(users.Find("1alice").IsEmpty());
    EXPECT_TRUE(users.Exists("???00002"));
    EXPECT_FALSE(users.Exists("ALL"));

    PELLIXU byRecord;
    byRecord.Alias = "ALICE";
    EXPECT_TRUE(users.Find(byRecord).IsEmpty());   // no change of letter case by record
    byRecord.Alias = "alice";
    EXPECT_EQ(users.Find(byRecord).Name, "USR12345");
    // What the spare holds does not reach the list.
    PELLIXU& none = users.Find("nobody");
    none.Alias = "ghost";
    EXPECT_FALSE(users.Exists("ghost"));
}

TEST_F(UserListTest, UpdateDeleteAndCopies)
{
    PELLIXUS users(file.c_str());
    users.Put(User("USR00001", "ann", "one"));
    // This is a copy, so the new flag reaches the list only through Update. For an unknown user
    // Update answers false and adds nothing.
    PELLIXU changed = users.Find("USR00001");
    changed.Flags = PELLIXU::FlagCandidate;
    EXPECT_TRUE(users.Update(changed));
    EXPECT_EQ(users.Find("ann").Flags, PELLIXU::FlagCandidate);
    EXPECT_FALSE(users.Update(User("USR00009", "zed", "x")));
    // Delete takes an index; with one user, 1 is already past the end.
    EXPECT_FALSE(users.Delete(1));
    EXPECT_TRUE(users.Delete(0));
    EXPECT_EQ(users.Count(), 0u);

    PELLIXU a = User("USR00001", "ann", "one");
    a.Registered = 0;
    a.LastAccess = 5;
    // Copying also puts the times in order: a registration of 0 becomes the current time, and a
    // last access of 5, being earlier, is raised to it.
    PELLIXU b(a);
    EXPECT_EQ(b.Registered, static_cast<std::uint32_t>(kStart));
    EXPECT_EQ(b.LastAccess, b.Registered);

    PELLIXU request;
    request.Alias = "ann";
    request.Password = "given";
    // Fills the empty fields from the stored record and leaves the given password alone, so a
    // login keeps what the user typed.
    request.FillFrom(b);
    EXPECT_EQ(request.Name, "USR00001");
    EXPECT_EQ(request.Password, "given");
    // The alias matches in any letter case, the name only exactly.
    EXPECT_TRUE(request.Is("ANN"));
    EXPECT_TRUE(request.Is("USR00001"));
    EXPECT_FALSE(request.Is("usr00001"));
}

TEST_F(UserListTest, OldFormPasswordsLoadAndAreUpgradedAtLogin)
{
    std::string encoded = STRING("secret").ToBase64();
    // The file holds the password as plain base64, not as a hash. Such a record must load and
    // verify before anything has converted it.
    WriteFile(file, "[PELLIXUS 0.04 1]\r\nUSR00001|" + encoded + "|ann|1.1.1.1|10|20|0|\r\n");
    {
        PELLIXUS users(file.c_str());
        EXPECT_TRUE(users.Authenticate(User("USR00001", "", "secret")));
        EXPECT_FALSE(users.Authenticate(User("USR00001", "", "wrong")));
        PELLIXU& stored = users.Find("ann");
        EXPECT_TRUE(stored.PasswordIs((encoded + "=").c_str()));
        PELLIXU same = users.Find("ann");
        EXPECT_TRUE(stored.Matches(same));

        // The session's update after a successful login.
        PELLIXU login = User("USR00001", "ann", "secret");
        // The order matters: the login already carries its password, so filling does not replace
        // it with the stored form. Update then receives a verified password it can hash, and the
        // next save removes the base64 text from the file.
        login.FillFrom(stored);
        login.LastAccess = static_cast<std::uint32_t>(kStart);
        ASSERT_TRUE(users.Update(login));
        EXPECT_TRUE(IsPasswordHash(users.Find("ann").Password.c_str()));
        EXPECT_TRUE(users.Save(true));
    }
    std::string text = ReadFile(file);
    EXPECT_EQ(text.find(encoded), std::string::npos);
    PELLIXUS again(file.c_str());
    EXPECT_TRUE(again.Authenticate(User("USR00001", "", "secret")));

    // An update without a new password keeps the very same stored hash.
    STRING hash = again.Find("ann").Password;
    PELLIXU copy = again.Find("ann");
    copy.Flags |= PELLIXU::FlagCandidate;
    again.Update(copy);
    EXPECT_EQ(again.Find("ann").Password, hash);
    // A new password replaces it.
    PELLIXU change = User("USR00001", "ann", "newer");
    again.Update(change);
    EXPECT_TRUE(again.Authenticate(User("USR00001", "", "newer")));
    EXPECT_FALSE(again.Authenticate(User("USR00001", "", "secret")));
}

TEST_F(UserListTest, VerifiedLoginsAreKeptUntilTheirTimeAChangeOrADeletion)
{
    PELLIXUS users(file.c_str());
    ASSERT_TRUE(users.Put(User("USR00001", "ann", "one")));
    ASSERT_TRUE(users.Put(User("USR00002", "bob", "two")));
    STRING one = STRING("one").ToBase64(), two = STRING("two").ToBase64();
    // Fetches the record anew on each call, so a check always runs against the password stored at
    // that moment.
    auto opens = [&](const char* name, const STRING& given) {
        PELLIXU stored = users.Find(name);
        return users.Opens(stored, given.c_str());
    };
    LoginCache& logins = users.Logins();

    // A failed check is never kept.
    EXPECT_FALSE(opens("ann", two));
    EXPECT_EQ(logins.Count(), 0u);
    EXPECT_TRUE(opens("ann", one));
    EXPECT_TRUE(opens("bob", two));
    EXPECT_EQ(logins.Count(), 2u);
    // Repeating a verified login uses the entry already there, so the count stays at 2. A kept
    // success must not help another password, as the next two checks show.
    EXPECT_TRUE(opens("ann", one));
    EXPECT_EQ(logins.Count(), 2u);
    EXPECT_FALSE(opens("ann", two));
    EXPECT_FALSE(opens("bob", one));

    // A new password: the old one no longer opens, and what was kept for it is gone.
    PELLIXU change = User("USR00001", "ann", "uno");
    // Drops only the entry of ann, taking the count from 2 to 1. The failed try with the old
    // password adds nothing; the new one brings it back to 2.
    ASSERT_TRUE(users.Update(change));
    EXPECT_EQ(logins.Count(), 1u);
    EXPECT_FALSE(opens("ann", one));
    EXPECT_TRUE(opens("ann", STRING("uno").ToBase64()));
    // An update that keeps the password keeps what was verified.
    PELLIXU touched = users.Find("ann");
    touched.LastAccess += 5;
    ASSERT_TRUE(users.Update(touched));
    EXPECT_EQ(logins.Count(), 2u);

    // A deleted user is forgotten with its logins.
    ASSERT_TRUE(users.Delete(1));
    EXPECT_EQ(logins.Count(), 1u);
    EXPECT_FALSE(users.Authenticate(User("USR00002", "", "two")));

    // Entries end with their lifetime and are checked in full again.
    Advance(LoginCache::kLifetime + 1);
    EXPECT_TRUE(opens("ann", STRING("uno").ToBase64()));
    EXPECT_EQ(logins.Count(), 1u);
}

TEST(LoginCache, HoldsOnlyTheSamePasswordAgainstTheSameStoredForm)
{
    platform::ScopedManualClock clock{1000, kStart * 1000};
    LoginCache cache;
    // An entry binds three things: the user, the stored form and the given password. Changing one
    // of them is a miss, so a password change ends the match even before Forget is called.
    cache.Remember("USR00001", "$stored-a", "pw");
    EXPECT_TRUE(cache.Holds("USR00001", "$stored-a", "pw"));
    EXPECT_FALSE(cache.Holds("USR00001", "$stored-a", "pw2"));
    EXPECT_FALSE(cache.Holds("USR00001", "$stored-b", "pw"));   // the stored password changed meanwhile
    EXPECT_FALSE(cache.Holds("USR00002", "$stored-a", "pw"));
    EXPECT_FALSE(cache.Holds("", "", "pw"));
    // The lifetime excludes its last moment: one second before the end the entry holds, at exactly
    // kLifetime it does not. The lookup that finds it expired also removes it, hence the count of
    // 0.
    clock->Advance((LoginCache::kLifetime - 1) * 1000);
    EXPECT_TRUE(cache.Holds("USR00001", "$stored-a", "pw"));
    clock->Advance(1000);
    EXPECT_FALSE(cache.Holds("USR00001", "$stored-a", "pw"));
    EXPECT_EQ(cache.Count(), 0u);
    cache.Remember("USR00001", "$stored-a", "pw");
    cache.Forget("USR00001");
    EXPECT_FALSE(cache.Holds("USR00001", "$stored-a", "pw"));
}

TEST_F(UserListTest, TheJournalKeepsNewUsersPasswordsAndDeletions)
{
    std::string crashed = dir / "crashed";
    mkdir(crashed.c_str(), 0700);
    {
        PELLIXUS users(file.c_str());
        ASSERT_TRUE(users.Put(User("USR00001", "ann", "one")));
        ASSERT_TRUE(users.Put(User("USR00002", "bob", "two")));
        ASSERT_TRUE(users.Put(User("USR00003", "cid", "three")));
        ASSERT_TRUE(users.Update(User("USR00002", "bob", "deux")));
        ASSERT_TRUE(users.Delete(0));
        // Brings the journal to disk without writing the list file, which is still missing
        // afterwards. The copy must be made inside this scope, because closing it writes the list
        // and removes the journal.
        ASSERT_TRUE(users.Commit());
        EXPECT_TRUE(ReadFile(file).empty());
        // What a crash at this moment would leave.
        WriteFile(crashed + "/myserver.usr.jnl", ReadFile(file + ".jnl"));
    }
    // Only the journal lies in this folder, so everything here comes from replaying it in order:
    // three additions, the new password of bob, the removal of ann. Later entries win, so "two" no
    // longer opens, and bob moves up to index 0.
    PELLIXUS replayed((crashed + "/myserver.usr").c_str());
    ASSERT_EQ(replayed.Count(), 2u);
    EXPECT_EQ(replayed[0].Alias, "bob");
    EXPECT_TRUE(replayed.Authenticate(User("USR00002", "", "deux")));
    EXPECT_FALSE(replayed.Authenticate(User("USR00002", "", "two")));
    EXPECT_EQ(replayed[1].Alias, "cid");
    EXPECT_FALSE(replayed.Exists("ann"));
    EXPECT_EQ(FileLines(file).size(), 3u);   // written at the end, the journal emptied
    EXPECT_EQ(FilesIn(dir.path()), 2);       // the list and the folder of the crash
}

TEST_F(UserListTest, NoValueCanForgeFieldsOrLines)
{
    {
        PELLIXUS users(file.c_str());
        PELLIXU evil = User("USR00001", "mallory", "x");
        // Written as it stands, this text would fill the following fields and end in flags of
        // 3221225472. Hashing on Put keeps its bars out of the line.
        evil.Password = "x|evil|1.1.1.1|1|1|3221225472|";
        ASSERT_TRUE(users.Put(evil));
        PELLIXU lines = User("USR00002", "eve", "y");
        // The line end inside the address would start a record of its own for USR00099, and the
        // bar in Reserved would add a field. The checks below expect three lines of eight fields
        // and flags of 0.
        lines.Address = "1.2.3.4\r\nUSR00099|pw|forged|1.1.1.1|1|1|3221225472|";
        lines.Reserved = "r|USR00098";
        ASSERT_TRUE(users.Put(lines));
        users.Save(true);
    }
    auto lines = FileLines(file);
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(FieldCount(lines[i]), 8u) << lines[i];
    PELLIXUS again(file.c_str());
    ASSERT_EQ(again.Count(), 2u);
    EXPECT_EQ(again.Find("USR00001").Alias, "mallory");
    EXPECT_EQ(again.Find("USR00001").Flags, 0u);
    EXPECT_TRUE(again.Authenticate(User("USR00001", "", "")) == false);
    PELLIXU login;
    login.Name = "USR00001";
    login.Password = "x|evil|1.1.1.1|1|1|3221225472|";
    EXPECT_TRUE(again.Authenticate(login));   // the password still works, as a password
    EXPECT_FALSE(again.Exists("forged"));
    EXPECT_EQ(again.Find("eve").Flags, 0u);

    // A record whose line could not be read back is refused.
    PELLIXUS more(file.c_str());
    // The alias alone is 600 bytes. Put answers false and adds nothing, so the list in memory
    // holds no user that a reload would lose.
    PELLIXU longOne = User("USR00003", std::string(600, 'a').c_str(), "z");
    EXPECT_FALSE(more.Put(longOne));
    EXPECT_FALSE(more.Exists("USR00003"));
}

TEST_F(UserListTest, OverLongLinesAreRefusedWhole)
{
    // The first record gets 510 - 9 - 9 = 492 bytes of filler, so "USR00666" starts 501 bytes into
    // a line of 543. A reader that cut long lines into pieces could take such a tail for a record.
    // The whole line has to go, and reading must resume at the next line end to find "ok".
    std::string padding(520, 'p');
    WriteFile(file, "[PELLIXUS 0.04 2]\r\n"
                    "USR00001|" + padding.substr(0, 510 - 9 - 9) + "USR00666|pw|forged|1.1.1.1|1|1|3221225472|\r\n"
                    "USR00002|" + padding + "|tail\r\n"
                    "USR00003|pw|ok|1.1.1.1|1|1|0|\r\n");
    PELLIXUS users(file.c_str());
    EXPECT_FALSE(users.Exists("USR00666"));
    EXPECT_FALSE(users.Exists("USR00001"));
    EXPECT_FALSE(users.Exists("USR00002"));
    EXPECT_TRUE(users.Exists("ok"));
    EXPECT_EQ(users.Count(), 1u);
}

TEST_F(UserListTest, DamagedFilesNeverCrash)
{
    std::string garbage;
    // Multiplying by the odd number 131 runs through all 256 byte values, 16 times over in 4096
    // bytes. Zero bytes, bars and line ends are thus among them, and each run gives the same
    // bytes.
    for (int i = 0; i < 4096; ++i)
        garbage.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
    // The heads carry a huge, a negative or no count, none of which may stop the record after it
    // from loading. The text with a zero byte needs its length given, 19 + 27 + 26 = 72, or the
    // string would end at that byte.
    const std::string cases[] = {
        "[PELLIXUS 0.04 99999999999999]\r\nUSR00001|pw|ann|1|1|1|0|\r\n",
        "[PELLIXUS 0.04 -5]\r\nUSR00001|pw|ann|1|1|1|0|\r\n",
        "[PELLIXUS]\r\nUSR00001|pw|ann|1|1|1|0|\r\n",
        std::string("[PELLIXUS 0.04 1]\r\nUSR00002|p\0w|nul|1|1|1|0|\r\nUSR00001|pw|ann|1|1|1|0|\r\n", 72),
        "[PELLIXUS 0.04 1]\r\n" + garbage + "\r\nUSR00001|pw|ann|1|1|1|0|\r\n",
        "[PELLIXUS 0.04 1]\r\nUSR00001|pw|ann|1|1|1|0|",   // no final line end
    };
    for (const std::string& text : cases) {
        WriteFile(file, text);
        PELLIXUS users(file.c_str());
        EXPECT_TRUE(users.Exists("ann")) << text.substr(0, 40);
        EXPECT_FALSE(users.Exists("nul"));
    }
    // A folder where the file should be reads as no file.
    std::string folder = dir / "folder.usr";
    mkdir(folder.c_str(), 0700);
    PELLIXUS users(folder.c_str());
    EXPECT_EQ(users.Count(), 0u);
    // The user is accepted in memory, but a folder cannot be replaced by a list file. Save must
    // report that and leave the list marked unsaved.
    users.Put(User("USR00001", "ann", "one"));
    EXPECT_FALSE(users.Save(true));
    EXPECT_FALSE(users.IsSaved());
}

TEST_F(UserListTest, ReloadOnlyWhenTheFileChanged)
{
    PELLIXUS users(file.c_str());
    users.Put(User("USR00001", "ann", "one"));
    users.Save(true);
    users.Put(User("USR00002", "bob", "two"));
    // The second user is not in the file yet. Reading the unchanged file again would lose it, so
    // Load answers true and leaves the list alone.
    EXPECT_TRUE(users.Load(file.c_str()));
    EXPECT_EQ(users.Count(), 2u);   // unchanged file: in-memory change kept

    // Another path: the old list is written first.
    std::string other = dir / "other.usr";
    WriteFile(other, "[PELLIXUS 0.04 1]\r\nUSR00005|pw|eve|1|1|1|0|\r\n");
    // Switching paths first writes the pending user to the old file, which then holds the head and
    // two records.
    EXPECT_TRUE(users.Load(other.c_str()));
    EXPECT_EQ(users.Count(), 1u);
    EXPECT_EQ(FileLines(file).size(), 3u);

    // The same file rewritten by someone else is read again.
    WriteFile(other, "[PELLIXUS 0.04 2]\r\nUSR00005|pw|eve|1|1|1|0|\r\nUSR00006|pw|fay|1|1|1|0|\r\n");
    EXPECT_TRUE(users.Load(other.c_str()));
    EXPECT_EQ(users.Count(), 2u);
}

TEST_F(UserListTest, FailedSaveKeepsTheListUnsavedAndRetries)
{
    std::string folder = dir / "gone";
    mkdir(folder.c_str(), 0700);
    std::string path = folder + "/myserver.usr";
    PELLIXUS users(path.c_str());
    users.Put(User("USR00001", "ann", "one"));
    // The order is needed because rmdir removes only an empty folder.
    unlink((path + ".jnl").c_str());   // the journal beside the list goes with its folder
    rmdir(folder.c_str());
    EXPECT_FALSE(users.Save(true));
    EXPECT_FALSE(users.IsSaved());
    mkdir(folder.c_str(), 0700);
    // With the folder back, 31 seconds exceed the 30-second wait, so even a save without haste has
    // to try again. The failed attempt must have kept the change pending for that.
    Advance(31);
    EXPECT_TRUE(users.Save(false));
    EXPECT_TRUE(users.IsSaved());
    EXPECT_EQ(FileLines(path).size(), 2u);
}

// Writes a large list under a file size limit, as a disk that fills up would.
HALVERD_CHILD(SaveUsersOnFullDisk)
{
    // Going over the file size limit raises this signal, which ends the process by default.
    // Ignored, it lets the write fail with an error that Save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    PELLIXUS users(args.at(0).c_str());
    // Exit code 2 tells the parent that the list it prepared was not loaded.
    if (users.Count() != 2)
        return 2;
    for (int i = 0; i < 40; ++i) {
        PELLIXU u;
        u.Name.printf("USR%05d", 100 + i);
        u.Alias.printf("user%d", i);
        u.Password = "pw";
        users.Put(u);
    }
    // Forty slow hashes may take longer than the delayed save waits: the list file
    // may have been written since, and the failed save must leave it as it is now.
    const std::string before = ReadFile(args.at(0));
    rlimit limit{4096, 4096};
    // Sets the hard limit too, which an ordinary process cannot raise again, and so this runs in a
    // child. With 42 records, 4096 bytes leave fewer than 98 for each. The limit comes after the
    // additions, so their journal entries are already written.
    setrlimit(RLIMIT_FSIZE, &limit);
    bool saved = users.Save(true);
    // An emptied list has nothing to write when it is destroyed, so the file and journal stay as
    // the failed save left them.
    users.Clear();   // nothing more to write at exit; the journal stays
    return saved ? 3 : ReadFile(args.at(0)) != before ? 4 : 0;
}

TEST_F(UserListTest, FullDiskNeverLosesTheList)
{
    {
        // This scope must close before the child starts, so that both users are in the file and
        // the child finds exactly two.
        PELLIXUS users(file.c_str());
        users.Put(User("USR00001", "ann", "one"));
        users.Put(User("USR00002", "bob", "two"));
        users.Save(true);
    }
    auto child = halverd::test::Child::Start("SaveUsersOnFullDisk", {file});
    EXPECT_EQ(child.Wait(), 0) << "3: the save passed; 4: it changed the list file";
    EXPECT_EQ(FilesIn(dir.path()), 2);   // the list and its journal; no temporary file left behind
    // The users the failed save could not write were kept by the journal.
    PELLIXUS users(file.c_str());
    // The 2 users from the file and the 40 from the journal, so no addition depended on the failed
    // save.
    EXPECT_EQ(users.Count(), 42u);
}

TEST_F(UserListTest, ConcurrentSessionsShareTheList)
{
    PELLIXUS users(file.c_str());
    std::vector<std::thread> sessions;
    // The names are t * 100 + i, so no two threads add the same user and 40 must remain. Lookups
    // and saves run in between to meet a list that others are changing; their results depend on
    // timing and are not checked.
    for (int t = 0; t < 4; ++t)
        sessions.emplace_back([&users, t] {
            for (int i = 0; i < 10; ++i) {
                PELLIXU u;
                u.Name.printf("USR%05d", t * 100 + i);
                u.Alias.printf("user%d_%d", t, i);
                u.Password = "pw";
                users.Put(u);
                users.Exists("???00001");
                users.Save(false);
            }
        });
    for (auto& s : sessions)
        s.join();
    EXPECT_EQ(users.Count(), 40u);
    EXPECT_TRUE(users.Save(true));
    // The second list reads the file while the first is still alive, which works because the save
    // just before has written everything.
    PELLIXUS again(file.c_str());
    EXPECT_EQ(again.Count(), 40u);
}
