/*
 * Checks how a list of discs survives being written to and read from the registry, and how it is
 * edited in memory. Most tests fill a list with blank discs made in the scratch folder, save it
 * under one key, then read the raw values or load a second list from them. Others write values by
 * hand first, to reach states that a plain save does not give. The checking helpers open a
 * registry object of their own, so they see what was stored and not what a list still holds. Two
 * counts run through the tests: Count() takes in entries marked for removal, GetCount() leaves
 * them out.
 */
#include <gtest/gtest.h>

#include "blank_disc.h"
#include "platform/clock.h"
#include "rvl/rvpasshash.h"
#include "rvl/rvregistry.h"
#include "support/scoped_env.h"
#include "support/test_roots.h"
#include "virtual/quarns.h"

#include <cstdlib>
#include <sys/stat.h>
#include <filesystem>
#include <string>

using halverd::test::ScopedEnv;
using halverd::test::TestRoots;

namespace {

// The same path is used below two roots: a user's own list lies under HKEY_CURRENT_USER, the
// shared copy under HKEY_LOCAL_MACHINE. A check therefore has to name the root as well as the key.
constexpr const char* kKey = "\\Software\\KAVRIN\\Halverd";


class DiscList : public ::testing::Test {
protected:
    // A blank disc folder made under the scratch folder; its host path.
    std::string MakeDisc(const std::string& name) { return disctest::MakeBlankDisc(roots.scratch(), name); }

    // The outcome of ReadString is dropped, so a check against "" shows that no text came back,
    // but not whether the value was absent or stored empty.
    std::string Value(platform::HKEY root, const std::string& key, const char* name)
    {
        RVRegistry2 reg(root, key.c_str());
        std::string value;
        reg.ReadString(name, value);
        return value;
    }

    // The -1 handed to ReadInt is unlike any DiscCount expected here, so a missing count cannot
    // pass for a real one.
    int IntValue(platform::HKEY root, const std::string& key, const char* name)
    {
        RVRegistry2 reg(root, key.c_str());
        return reg.ReadInt(name, -1);
    }

    // Works because constructing an RVRegistry2 on a missing key does not create it. For the same
    // reason the tests that write by hand to a fresh key call OpenKey("", true) first.
    bool KeyExists(platform::HKEY root, const std::string& key)
    {
        RVRegistry2 reg(root, key.c_str());
        return reg.HasOpenKey();
    }

    // The name given here is the one the tests expect as the owner of discs that belong to this
    // computer.
    TestRoots roots{"TESTPC"};
    // Time moves only when a test calls Advance, which lets dead times and save times be compared
    // exactly with WallClockSeconds().
    platform::ScopedManualClock clock;
};

} // namespace

TEST_F(DiscList, RegistryRoundTripKeepsEveryDisc)
{
    RVQuarns list;
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        ASSERT_NE(list.Add(MakeDisc(name)), nullptr);
    // Only the second disc gets a password and a limit. The first stays plain, so the checks after
    // the load can compare a protected entry with an open one.
    list.Get(1)->SetPassword("sesame");
    list.Get(1)->SetAccessLimit(5);
    // Set in order to be lost: after the save and load the third disc is expected to have no media
    // entries.
    list.Get(2)->MediaInfo() = {"C:\\Media\\One", "C:\\Media\\Two"};
    ASSERT_TRUE(list.SaveToRegistry(kKey));

    EXPECT_EQ(IntValue(platform::HKEY_CURRENT_USER, kKey, "DiscCount"), 3);
    // Subkeys count from 0 with three digits, so the disc at index 1 lies in Disc001.
    const std::string beta = std::string(kKey) + "\\Disc001";
    EXPECT_EQ(Value(platform::HKEY_CURRENT_USER, beta, "Path"), roots.scratch() + "/Beta");
    EXPECT_EQ(Value(platform::HKEY_CURRENT_USER, beta, "Name"), "Beta");
    EXPECT_EQ(Value(platform::HKEY_CURRENT_USER, beta, "Owner"), "TESTPC");
    EXPECT_EQ(Value(platform::HKEY_CURRENT_USER, beta, "CdType"), "BlankCd");

    RVQuarns back;
    ASSERT_TRUE(back.LoadFromRegistry(kKey));
    ASSERT_EQ(back.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.Get(i)->Folder(), list.Get(i)->Folder());
        EXPECT_EQ(back.Get(i)->DiscName(), list.Get(i)->DiscName());
        EXPECT_EQ(back.Get(i)->Owner(), "TESTPC");
        // Zero means the disc was found. All three folders still exist, so no entry may come back
        // with a dead time.
        EXPECT_EQ(back.Get(i)->DeadTime(), 0);
        // Each loaded entry must point to the list that now holds it, not to the one it was saved
        // from.
        EXPECT_EQ(back.Get(i)->OwningList(), &back);
    }
    // Only a salted hash is stored: it opens with the password and shows nothing of it.
    const std::string stored = Value(platform::HKEY_CURRENT_USER, beta, "Password");
    EXPECT_TRUE(RvIsPasswordHash(stored)) << stored;
    EXPECT_EQ(stored.find("sesame"), std::string::npos);
    EXPECT_TRUE(back.Get(1)->HasPassword());
    // The clear text cannot be got back from the hash, so Password() is empty although a password
    // is set. Code that needs to know whether a disc is protected has to ask HasPassword().
    EXPECT_EQ(back.Get(1)->Password(), "");
    EXPECT_TRUE(back.Get(1)->CheckPassword("sesame"));
    // Passwords are compared with regard to case, unlike the names given to FindByPath. An empty
    // password opens only the disc that has none.
    EXPECT_FALSE(back.Get(1)->CheckPassword("Sesame"));
    EXPECT_FALSE(back.Get(1)->CheckPassword(""));
    EXPECT_TRUE(back.Get(0)->CheckPassword(""));
    EXPECT_EQ(back.Get(1)->AccessLimit(), 5);
    EXPECT_EQ(back.Get(0)->AccessLimit(), RVQuarn::NoAccessLimit);
    EXPECT_TRUE(back.Get(2)->MediaInfo().empty());   // read back only from the numbered values

    // An empty key name is refused both for loading and for saving.
    EXPECT_FALSE(back.LoadFromRegistry(""));
    EXPECT_FALSE(back.SaveToRegistry(""));
}

TEST_F(DiscList, UnreachableDiscsStayListedFromTheirSavedValues)
{
    {
        RVRegistry2 reg(platform::HKEY_CURRENT_USER, kKey);
        reg.OpenKey("", true);
        // Five discs are promised, but only Disc000 and Disc003 have a path. Disc004 is never
        // written either, so two entries come out of the load and the gaps are skipped without
        // making it fail.
        reg.WriteInt("DiscCount", 5);
        // The "~\\" prefix starts from the key given to the constructor, not from the subkey
        // opened last. Disc002 and Disc003 below thus become neighbours of Disc000 and not its
        // children. The new key is then the one that the writes go to.
        reg.CreateKey("~\\Disc000");
        reg.WriteString("Path", "C:\\Gone\\Lost");
        reg.WriteString("Name", "Lost");
        // Both sizes are stored as floating-point values and read back as whole numbers:
        // TotalBytes as TotalBytes(), Size as RealBytes().
        reg.WriteFloat("TotalBytes", 12345.0);
        reg.WriteFloat("Size", 99.0);
        reg.WriteString("CdType", "AudioCd");
        reg.WriteInt("Stamp", 77);
        reg.WriteString("Password", "averylongpassword");
        reg.WriteInt("MediaInfoCount", 2);
        reg.WriteString("MediaInfo000", "C:\\Media");
        reg.WriteString("MediaInfo001", "C:\\More");
        // Disc001 is missing, Disc002 has no path, Disc003 is an unreachable disc with a dead time.
        reg.CreateKey("~\\Disc002");
        reg.WriteString("Name", "NoPath");
        reg.CreateKey("~\\Disc003");
        reg.WriteString("Path", "\\\\NOBODY\\share\\Far");
        reg.WriteInt("DeadTime", 1000);
        reg.WriteString("Owner", "NOBODY");
        reg.WriteInt("AccessLimit", 500);
    }
    RVQuarns list;
    ASSERT_TRUE(list.LoadFromRegistry(kKey));
    ASSERT_EQ(list.GetCount(), 2);
    const RVQuarn* lost = list.Get(0);
    EXPECT_EQ(lost->Folder(), "C:\\Gone\\Lost");
    EXPECT_EQ(lost->DiscName(), "Lost");
    EXPECT_EQ(lost->TotalBytes(), 12345);
    EXPECT_EQ(lost->RealBytes(), 99);
    EXPECT_EQ(lost->Stamp(), 77);
    EXPECT_EQ(const_cast<RVQuarn*>(lost)->GetCdType(), DISC_KIND_AUDIO);
    // No dead time was stored for this disc, so failing to reach it stamps the present time.
    // Disc003 brought its own 1000, and the load must not overwrite that with a newer one.
    EXPECT_EQ(lost->DeadTime(), platform::WallClockSeconds());
    // Passwords keep 11 characters: the stored "averylongpassword" has 17 and is cut to
    // "averylongpa".
    EXPECT_TRUE(lost->CheckPassword("averylongpa"));
    EXPECT_EQ(lost->MediaInfo(), (std::vector<std::string>{"C:\\Media", "C:\\More"}));
    EXPECT_EQ(list.Get(1)->DeadTime(), 1000);
    EXPECT_EQ(list.Get(1)->Owner(), "NOBODY");
    // The stored 500 is out of range and turns into no limit, whereas the 5 in the round trip test
    // is kept.
    EXPECT_EQ(list.Get(1)->AccessLimit(), RVQuarn::NoAccessLimit);
    // Disc003 was stored without a Name, so "Far" comes from the last part of its path, joined to
    // the owner by "@".
    EXPECT_EQ(list.Get(1)->Id(), "Far@NOBODY");
}

TEST_F(DiscList, OlderClearPasswordsAreReadOnceAndReplacedByTheirHash)
{
    const std::string disc0 = std::string(kKey) + "\\Disc000";
    {
        RVQuarns list;
        ASSERT_NE(list.Add(MakeDisc("Alpha")), nullptr);
        ASSERT_TRUE(list.SaveToRegistry(kKey));
        // Puts clear text over what the save wrote, which gives the older form of the entry
        // without building the whole key by hand.
        RVRegistry2 reg(platform::HKEY_CURRENT_USER, disc0.c_str());
        reg.WriteString("Password", "geheim1");
    }
    RVQuarns first;
    ASSERT_TRUE(first.LoadFromRegistry(kKey));
    ASSERT_EQ(first.GetCount(), 1);
    EXPECT_TRUE(first.Get(0)->CheckPassword("geheim1"));
    // Reading alone replaced the clear text, before any save.
    const std::string stored = Value(platform::HKEY_CURRENT_USER, disc0, "Password");
    EXPECT_TRUE(RvIsPasswordHash(stored)) << stored;
    EXPECT_TRUE(RvCheckPasswordHash(stored, "geheim1"));

    // The value is a hash by now and must be taken as it is. Were it treated as clear text once
    // more, the hash itself would be hashed and "geheim1" would no longer open the disc.
    RVQuarns second;
    ASSERT_TRUE(second.LoadFromRegistry(kKey));
    EXPECT_TRUE(second.Get(0)->CheckPassword("geheim1"));
    EXPECT_FALSE(second.Get(0)->CheckPassword("geheim2"));
    // Compares the whole string, so hashing the same password again with a new salt would fail
    // here too.
    EXPECT_EQ(Value(platform::HKEY_CURRENT_USER, disc0, "Password"), stored);
}

// The computer was renamed since the list was saved: its own discs stay its own, a
// disc of another computer keeps its owner.
TEST_F(DiscList, OwnDiscsStayOwnAfterTheComputersNameChanged)
{
    {
        // Holds for this block only. The list is saved as OLDPC, and the load after the block runs
        // under the fixture's TESTPC again.
        ScopedEnv oldName("HALVERD_COMPUTERNAME", "OLDPC");
        RVQuarns list;
        ASSERT_NE(list.Add(MakeDisc("Alpha")), nullptr);
        ASSERT_TRUE(list.SaveToRegistry(kKey));
        EXPECT_EQ(Value(platform::HKEY_CURRENT_USER, std::string(kKey) + "\\Disc000", "Owner"), "OLDPC");
        RVRegistry2 reg(platform::HKEY_CURRENT_USER, kKey);
        // The count has to be raised along with the new subkey, because the load takes the number
        // of discs from it.
        reg.WriteInt("DiscCount", 2);
        reg.CreateKey("~\\Disc001");
        reg.WriteString("Path", "\\\\FARPC\\share\\Far");
        reg.WriteString("Name", "Far");
        reg.WriteString("Owner", "FARPC");
    }
    RVQuarns back;
    ASSERT_TRUE(back.LoadFromRegistry(kKey));
    ASSERT_EQ(back.GetCount(), 2);
    // The registry still says OLDPC, yet the entry with a folder on this computer loads under the
    // present name. The entry with a \\FARPC path keeps the owner stored with it.
    EXPECT_EQ(back.Get(0)->Owner(), "TESTPC");
    EXPECT_TRUE(back.Get(0)->IsLocal());
    EXPECT_EQ(back.Get(1)->Owner(), "FARPC");
}

TEST_F(DiscList, ReadsAtMost256Discs)
{
    {
        RVRegistry2 reg(platform::HKEY_CURRENT_USER, kKey);
        reg.OpenKey("", true);
        reg.WriteInt("DiscCount", 300);
        // Writes 260 real entries, more than the limit, so that the 256 below comes from the cap
        // and not from running out of subkeys. The last one kept is index 255.
        for (int i = 0; i < 260; ++i) {
            reg.CreateKeyFormat("~\\Disc%03d", i);
            reg.WriteString("Path", ("C:\\Gone\\D" + std::to_string(i)).c_str());
        }
    }
    RVQuarns list;
    ASSERT_TRUE(list.LoadFromRegistry(kKey));
    EXPECT_EQ(list.Count(), 256);
    EXPECT_EQ(list.Get(255)->Folder(), "C:\\Gone\\D255");
    // A full list gives back null instead of growing, so callers must check the result.
    EXPECT_EQ(list.AddNew(), nullptr);
}

TEST_F(DiscList, SavingFewerDiscsDeletesTheStaleSubkeys)
{
    RVQuarns list;
    for (const char* name : {"A1", "A2", "A3", "A4", "A5"})
        ASSERT_NE(list.Add(MakeDisc(name)), nullptr);
    ASSERT_TRUE(list.SaveToRegistry(kKey));
    EXPECT_TRUE(KeyExists(platform::HKEY_CURRENT_USER, std::string(kKey) + "\\Disc004"));

    // A marked entry is neither counted nor saved.
    ASSERT_TRUE(list.Remove(0, 0));
    // The delay of 0 above dropped A1 at once, so index 0 is A2 by now. With a delay of 3, A2 is
    // only marked: it stays in the list and its countdown reads 4, one more than the delay.
    ASSERT_TRUE(list.Remove(list.Get(0), 3));
    EXPECT_EQ(list.Get(0)->RemovalCountdown(), 4);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.GetCount(), 3);
    ASSERT_TRUE(list.SaveToRegistry(kKey));
    EXPECT_EQ(IntValue(platform::HKEY_CURRENT_USER, kKey, "DiscCount"), 3);
    // Saved entries are numbered without gaps. The marked A2 is left out, so A3, A4 and A5 take
    // Disc000 to Disc002, and the old Disc003 and Disc004 have to go.
    EXPECT_EQ(Value(platform::HKEY_CURRENT_USER, std::string(kKey) + "\\Disc000", "Name"), "A3");
    EXPECT_FALSE(KeyExists(platform::HKEY_CURRENT_USER, std::string(kKey) + "\\Disc003"));
    EXPECT_FALSE(KeyExists(platform::HKEY_CURRENT_USER, std::string(kKey) + "\\Disc004"));

    // Adding the marked disc again clears its mark instead of adding it twice.
    RVQuarn* again = list.Add(roots.scratch() + "/A2");
    // The same object comes back, so pointers to a marked entry stay good when its disc is added
    // again.
    EXPECT_EQ(again, list.Get(0));
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.GetCount(), 4);

    list.Remove(again, 1);
    // With a delay of 1, a single forced refresh is enough to take the marked entry out of the
    // list.
    EXPECT_TRUE(list.Refresh(true));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Get(0)->DiscName(), "A3");
}

TEST_F(DiscList, FindsByPathAndByName)
{
    RVQuarns list;
    RVQuarn* alpha = list.Add(MakeDisc("Alpha"));
    RVQuarn* beta = list.Add(MakeDisc("Beta"));
    ASSERT_TRUE(alpha && beta);
    // A disc is found by its folder, by the header file inside that folder, or by its bare name in
    // any case.
    EXPECT_EQ(list.FindByPath(roots.scratch() + "/Beta"), beta);
    EXPECT_EQ(list.FindByPath(roots.scratch() + "/Beta/DISCINFO.QMR"), beta);
    EXPECT_EQ(list.FindByPath("alpha"), alpha);
    EXPECT_EQ(list.FindByPath("alpha", ""), alpha);
    EXPECT_EQ(list.FindByPath("alpha", "OTHER"), nullptr);
    // Neither a drive without a folder nor a leading backslash makes a bare name, so these forms
    // must not fall back to a search for "alpha".
    EXPECT_EQ(list.FindByPath("C:alpha"), nullptr);
    EXPECT_EQ(list.FindByPath("\\alpha"), nullptr);
    EXPECT_EQ(list.FindByPath(""), nullptr);
    list.Remove(alpha, 2);
    // A marked entry can no longer be found, although it still has its place in the list.
    EXPECT_EQ(list.FindByPath("alpha"), nullptr);
    EXPECT_EQ(list.Find(*beta), beta);
}

TEST_F(DiscList, AnEmptyOwnerIsThisComputerWhenAddedStoredAndFound)
{
    RVQuarns list;
    RVQuarn* copied = list.Add(MakeDisc("Copied"), "");
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Owner(), "TESTPC");
    EXPECT_EQ(list.FindByPath("copied", ""), copied);
    // Owners are compared without regard to case, and an empty one stands for TESTPC.
    EXPECT_EQ(list.FindByPath("copied", "testpc"), copied);
    EXPECT_EQ(list.Add(roots.scratch() + "/Copied", ""), copied);   // found again, not added twice
    EXPECT_EQ(list.GetCount(), 1);
    ASSERT_TRUE(list.SaveToRegistry(kKey));
    EXPECT_EQ(Value(platform::HKEY_CURRENT_USER, std::string(kKey) + "\\Disc000", "Owner"), "TESTPC");

    // A list stored with an empty owner (as earlier copies stored it) reads as this
    // computer's, and is found and published as such.
    {
        RVRegistry2 reg(platform::HKEY_CURRENT_USER, kKey);
        // Opens the subkey that the save made, without asking for it to be created.
        reg.OpenKey("~\\Disc000", false);
        reg.WriteString("Owner", "");
    }
    RVQuarns back;
    ASSERT_TRUE(back.LoadFromRegistry(kKey));
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(back.Get(0)->Owner(), "TESTPC");
    EXPECT_EQ(back.FindByPath("Copied", ""), back.Get(0));
    EXPECT_EQ(back.FindByPath("Copied", "OTHER"), nullptr);

    // An entry whose owner was left empty in memory is this computer's as well.
    back.Get(0)->SetOwner("");
    EXPECT_EQ(back.FindByPath("Copied", ""), back.Get(0));
}

TEST_F(DiscList, SortsMovesAndCopies)
{
    RVQuarns list;
    for (const char* name : {"beta", "Gamma", "alpha", "Delta"})
        ASSERT_NE(list.Add(MakeDisc(name)), nullptr);
    // Names are ordered with regard to case, capitals first, which puts Delta and Gamma before
    // alpha and beta.
    list.SortByName();
    auto names = [](const RVQuarns& l) {
        std::vector<std::string> out;
        for (int i = 0; i < l.Count(); ++i)
            out.push_back(l.Get(i)->DiscName());
        return out;
    };
    EXPECT_EQ(names(list), (std::vector<std::string>{"Delta", "Gamma", "alpha", "beta"}));
    ASSERT_TRUE(list.Move(0, 3));
    EXPECT_EQ(names(list), (std::vector<std::string>{"Gamma", "alpha", "beta", "Delta"}));
    // Takes beta out of place 2 and puts it where Gamma stands, at 0. The others move up by one;
    // the two entries do not trade places.
    ASSERT_TRUE(list.Move(list.Get(2), list.Get(0)));
    EXPECT_EQ(names(list), (std::vector<std::string>{"beta", "Gamma", "alpha", "Delta"}));
    // Four entries have the indexes 0 to 3, so 4 is just past the end and is refused.
    EXPECT_FALSE(list.Swap(0, 4));

    list.Get(0)->SetPassword("pw");
    list.Get(0)->SetShareName("SHARED");
    list.Get(0)->SetAccessCount(3);
    RVQuarns copy;
    // The copy takes over names and passwords but starts without a share name and with an access
    // count of 0. Its entries belong to the copy.
    copy.Assign(list);
    EXPECT_EQ(names(copy), names(list));
    EXPECT_EQ(copy.Get(0)->Password(), "pw");
    EXPECT_EQ(copy.Get(0)->ShareName(), "");
    EXPECT_EQ(copy.Get(0)->AccessCount(), 0);
    EXPECT_EQ(copy.Get(0)->OwningList(), &copy);
    EXPECT_TRUE(copy.Get(0)->IsSameDisc(*list.Get(0)));
}

TEST_F(DiscList, DeleteKeepsAFailingDiscWithItsError)
{
    RVQuarns list;
    const std::string folder = MakeDisc("Doomed");
    ASSERT_NE(list.Add(folder), nullptr);
    halverd::test::WriteFile(folder + "/TRACK01.WAV", "w");
    // On POSIX the mode of the folder, not of the file, decides whether a file can be removed. The
    // refusal below thus depends on the delete honouring the read-only mark as Windows does.
    ASSERT_EQ(::chmod((folder + "/TRACK01.WAV").c_str(), 0444), 0);
    EXPECT_FALSE(list.DeleteDisc(0, false));
    EXPECT_EQ(list.LastError, VDERR_DELETE_FILE);
    EXPECT_EQ(list.LastErrorFile, folder + "/TRACK01.WAV");
    EXPECT_EQ(list.Count(), 1);

    const std::string other = MakeDisc("Other");
    // The failed disc kept index 0, so this one is added at 1, the index deleted next.
    ASSERT_NE(list.Add(other), nullptr);
    EXPECT_TRUE(list.DeleteDisc(1, false));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_FALSE(std::filesystem::exists(other));
}

// A disc whose folder also holds a user's own file is deleted all the same: its files
// go, the user's file and so the folder stay, and the list lets the disc go.
TEST_F(DiscList, DeleteLeavesTheUsersFilesAndTakesTheDiscOff)
{
    RVQuarns list;
    const std::string folder = MakeDisc("Shared");
    ASSERT_NE(list.Add(folder), nullptr);
    halverd::test::WriteFile(folder + "/NOTES.TXT", "mine");
    // Success means that the disc's own files are gone, not that the folder is. A disc file that
    // cannot be removed, as in the test above, is what makes the call fail.
    EXPECT_TRUE(list.DeleteDisc(0, false)) << std::hex << list.LastError;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(halverd::test::ReadFile(folder + "/NOTES.TXT"), "mine");
    EXPECT_FALSE(std::filesystem::exists(folder + "/DISCINFO.QMR"));
}

TEST_F(DiscList, MachineCopyPerUserWithoutPasswords)
{
    {
        RVRegistry2 machine(platform::HKEY_LOCAL_MACHINE, kKey);
        // The machine key has to be there before any save, since a save adds the shared copy only
        // below an existing key.
        ASSERT_TRUE(machine.OpenKey("", true));
    }
    const std::string annHome = roots.home();
    const std::string bobHome = roots.scratch() + "/bob";
    {
        ScopedEnv user("HALVERD_USERNAME", "ann");
        clock->Advance(5000);
        RVQuarns list;
        list.Add(MakeDisc("AnnOne"))->SetPassword("secret1");
        list.Add(MakeDisc("AnnTwo"));
        ASSERT_TRUE(list.SaveToRegistry(kKey));
    }
    {
        // A home of his own gives bob another HKEY_CURRENT_USER, so his single disc does not
        // replace ann's two. Once the block ends, the same root leads to ann's list again.
        ScopedEnv home("HALVERD_HOME", bobHome);
        ScopedEnv user("HALVERD_USERNAME", "bob");
        clock->Advance(5000);
        RVQuarns list;
        list.Add(MakeDisc("BobOne"))->SetPassword("secret2");
        ASSERT_TRUE(list.SaveToRegistry(kKey));
        EXPECT_EQ(IntValue(platform::HKEY_CURRENT_USER, kKey, "DiscCount"), 1);
        const std::string stored = Value(platform::HKEY_CURRENT_USER, std::string(kKey) + "\\Disc000", "Password");
        EXPECT_TRUE(RvCheckPasswordHash(stored, "secret2")) << stored;
    }
    // Each user's own list stays in that user's hive.
    EXPECT_EQ(IntValue(platform::HKEY_CURRENT_USER, kKey, "DiscCount"), 2);

    const std::string users = std::string(kKey) + "\\Users";
    EXPECT_EQ(Value(platform::HKEY_LOCAL_MACHINE, kKey, "LastUser"), "bob");
    EXPECT_EQ(IntValue(platform::HKEY_LOCAL_MACHINE, users + "\\ann", "DiscCount"), 2);
    EXPECT_EQ(IntValue(platform::HKEY_LOCAL_MACHINE, users + "\\bob", "DiscCount"), 1);
    // The clock has not moved since bob's save, so the stored time equals the present one to the
    // second.
    EXPECT_EQ(IntValue(platform::HKEY_LOCAL_MACHINE, users + "\\bob", "LastSave"),
              static_cast<int>(platform::WallClockSeconds()));
    const std::string annOne = users + "\\ann\\Disc000";
    EXPECT_EQ(Value(platform::HKEY_LOCAL_MACHINE, annOne, "Path"), roots.scratch() + "/AnnOne");
    EXPECT_EQ(Value(platform::HKEY_LOCAL_MACHINE, annOne, "Name"), "AnnOne");
    // AnnOne was saved with a password, but the copy that other users can read shows none.
    EXPECT_EQ(Value(platform::HKEY_LOCAL_MACHINE, annOne, "Password"), "");
    EXPECT_EQ(IntValue(platform::HKEY_LOCAL_MACHINE, annOne, "AccessLimit"), RVQuarn::NoAccessLimit);
    EXPECT_EQ(Value(platform::HKEY_LOCAL_MACHINE, users + "\\bob\\Disc000", "Password"), "");
}

TEST_F(DiscList, NoMachineCopyWithoutTheMachineKey)
{
    RVQuarns list;
    list.Add(MakeDisc("Alpha"));
    // A missing machine key does not make the save fail; the shared copy is simply left out.
    ASSERT_TRUE(list.SaveToRegistry(kKey));
    EXPECT_FALSE(KeyExists(platform::HKEY_LOCAL_MACHINE, kKey));
}
