// The uninstaller's helpers: deletions by pattern and by tree that stay inside the
// installed folder, the restart lists of both platforms and their carrying out, and
// the removal of a key tree.
#include "setup_fixture.h"

#include "platform/delayedops.h"
#include "setup/setupregistry.h"
#include "setup/uninstall.h"
#include "support/scoped_9x.h"

using namespace setuptest;

namespace {

// Checks the helpers that take an installation away: deletions by pattern and tree, file
// operations put off until a restart, and the removal of registry keys. SetUp() records the
// installed folder in the registry, the same one the fixture puts into EngineValues(), and the
// deletion test works inside and just outside it. The restart tests use Scoped9x to choose between
// the two platforms' lists and then compare the exact result.
class Uninstall_ : public SetupTest {
protected:
    void SetUp() override
    {
        // The base must run first: it creates the source folder and resets the engine values and
        // system caches.
        SetupTest::SetUp();
        RVRegistry2 base(platform::HKEY_LOCAL_MACHINE, "");
        ASSERT_TRUE(base.CreateKey("\\SoftWare\\KAVRIN\\Halverd"));
        ASSERT_TRUE(base.WriteString("InstallDirectory", "C:\\Program Files\\KAVRIN\\Pirsel"));
    }
};

TEST_F(Uninstall_, DeletionsStayInsideTheInstalledFolderAndSpareASourceTree)
{
    for (const char* name : {"a.txt", "b.dat", "sub/deep/c", "sub/d", "empty/.keep"})
        ASSERT_TRUE(WriteFile(Installed(name), "x"));
    // Writing the file created its folder; removing it again leaves an empty folder for the
    // patterns to meet.
    std::filesystem::remove(Installed("empty/.keep"));
    ASSERT_TRUE(WriteFile(Drive("Program Files/KAVRIN/outside.txt"), "x"));

    // The pattern and the tree both name the parent of the installed folder, so neither call may
    // delete anything.
    DeleteMatching("C:\\Program Files\\KAVRIN\\*.*");
    EXPECT_TRUE(Exists(Drive("Program Files/KAVRIN/outside.txt")));
    DeleteFolderTree("C:\\Program Files\\KAVRIN");
    EXPECT_TRUE(Exists(Drive("Program Files/KAVRIN/outside.txt")));

    DeleteMatching("C:\\Program Files\\KAVRIN\\Pirsel\\*.txt");
    EXPECT_EQ(Tree(Installed("")), (std::set<std::string>{"b.dat", "empty", "sub", "sub/deep", "sub/deep/c", "sub/d"}));
    // *.* takes the files and the empty folder but leaves sub, which still has contents.
    DeleteMatching("C:\\Program Files\\KAVRIN\\Pirsel\\*.*");
    EXPECT_EQ(Tree(Installed("")), (std::set<std::string>{"sub", "sub/deep", "sub/deep/c", "sub/d"}));

    // A SETUP.CPP marks its folder as a source tree, which both helpers must leave untouched. Once
    // the marker is gone the same tree call removes everything.
    ASSERT_TRUE(WriteFile(Installed("sub/SETUP.CPP"), "x"));
    DeleteFolderTree("C:\\Program Files\\KAVRIN\\Pirsel\\sub");
    DeleteMatching("C:\\Program Files\\KAVRIN\\Pirsel\\sub\\*.*");
    EXPECT_TRUE(Exists(Installed("sub/deep/c")));
    std::filesystem::remove(Installed("sub/SETUP.CPP"));
    DeleteFolderTree("C:\\Program Files\\KAVRIN\\Pirsel\\sub");
    EXPECT_EQ(Tree(Installed("")), std::set<std::string>{});
}

TEST_F(Uninstall_, On9xTheRenameSectionOfWininitTakesTheEntry)
{
    halverd::test::Scoped9x nine;
    const std::string ini = Drive("WINDOWS/wininit.ini");
    struct Case {
        const char* before;   // null: no file
        const char* after;
    };
    // The section is found whatever its case and the entry goes at the end of its lines, before a
    // blank line or the next header. A missing section is added at the end of the file, and a
    // missing final newline is supplied first.
    const Case cases[] = {
        {nullptr, "[rename]\nnul=C:\\old\n"},
        {"[other]\nkey=1\n", "[other]\nkey=1\n[rename]\nnul=C:\\old\n"},
        {"[other]\nkey=1", "[other]\nkey=1\n[rename]\nnul=C:\\old\n"},
        {"[RENAME]\na=b\n[other]\nkey=1\n", "[RENAME]\na=b\nnul=C:\\old\n[other]\nkey=1\n"},
        {"[rename]\na=b\n\nafter\n", "[rename]\na=b\nnul=C:\\old\n\nafter\n"},
        {"[rename]\na=b", "[rename]\na=b\nnul=C:\\old\n"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(ini);
        if (c.before != nullptr) {
            ASSERT_TRUE(WriteFile(ini, c.before));
        }
        EXPECT_TRUE(RVDeleteAtRestart("C:\\old"));
        EXPECT_EQ(ReadFile(ini), c.after) << (c.before ? c.before : "(none)");
        // The temporary file used for the rewrite must not be left behind.
        EXPECT_FALSE(Exists(Drive("WINDOWS/wininit.$$$")));
    }
    ASSERT_TRUE(WriteFile(ini, "[rename]\n"));
    EXPECT_TRUE(RVMoveAtRestart("C:\\old", "C:\\new"));
    // The target stands on the left and the source on the right; a deletion is the same entry with
    // nul as its target.
    EXPECT_EQ(ReadFile(ini), "[rename]\nC:\\new=C:\\old\n");
}

TEST_F(Uninstall_, TheRestartListsAreCarriedOutAtTheNextStart)
{
    for (const char* name : {"gone", "moved", "kept", "nine"})
        ASSERT_TRUE(WriteFile(Drive(name), name));
    ASSERT_TRUE(WriteFile(Drive("target"), "old target"));
    EXPECT_TRUE(RVDeleteAtRestart("C:\\gone"));
    EXPECT_TRUE(RVMoveAtRestart("C:\\moved", "C:\\target"));
    // Until the lists are carried out, the file stays.
    EXPECT_TRUE(Exists(Drive("gone")));
    {
        // Inside this scope the deletion goes to the 9x list, so both lists hold work when they
        // are carried out.
        halverd::test::Scoped9x nine;
        EXPECT_TRUE(RVDeleteAtRestart("C:\\nine"));
    }
    // Counts gone, moved and nine: the 9x entry is handled even though the platform has been
    // switched back.
    EXPECT_EQ(platform::CarryOutDelayedFileOperations(), 3);
    // WINDOWS is empty, so the ini file that held the 9x entry has gone too.
    EXPECT_EQ(Tree(Drive("")), (std::set<std::string>{"WINDOWS", "kept", "target"}));
    EXPECT_EQ(ReadFile(Drive("target")), "moved");
    // Both lists are empty afterwards.
    EXPECT_EQ(platform::CarryOutDelayedFileOperations(), 0);
    EXPECT_EQ(RVRegistry(platform::HKEY_LOCAL_MACHINE, "\\System\\CurrentControlSet\\Control\\Session Manager")
                  .GetDataSize("PendingFileRenameOperations"),
              -1);
}

TEST_F(Uninstall_, AKeyTreeGoesWholeAndAMissingOneIsReported)
{
    RVRegistry2 registry(platform::HKEY_CURRENT_USER, "");
    ASSERT_TRUE(registry.CreateKey("\\Software\\Tree\\A\\B"));
    // CreateKey leaves the new key open, so V lands in A\B and the tree has both nested keys and a
    // value.
    ASSERT_TRUE(registry.WriteInt("V", 1));
    ASSERT_TRUE(registry.CreateKey("\\Software\\Tree\\C"));
    EXPECT_TRUE(DeleteKeyTree(registry, "HKEY_CURRENT_USER\\Software\\Tree"));
    EXPECT_FALSE(RVRegistry(platform::HKEY_CURRENT_USER, "\\Software\\Tree").HasOpenKey());
    EXPECT_TRUE(RVRegistry(platform::HKEY_CURRENT_USER, "\\Software").HasOpenKey());
    EXPECT_FALSE(DeleteKeyTree(registry, "HKEY_CURRENT_USER\\Software\\Tree"));
    // A path ending in a backslash names no key to delete and must be reported as a failure.
    EXPECT_FALSE(DeleteKeyTree(registry, "HKEY_CURRENT_USER\\Software\\"));
}

} // namespace
