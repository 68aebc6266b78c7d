// The folder picker's answers to its dialog: the caption and preselection when the
// dialog opens, OK and the status line as the user moves through the tree, and the
// tree's root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/vcl/paths.h"
#include "rvl/gui/rvwin.h"
#include "support/test_roots.h"
#include "vcl/support/form_test.h"

using halverd::test::FormTest;
using halverd::test::TempDir;
using halverd::test::WriteFile;
using vcl::FolderDialogRequest;

namespace {

// Switches the global NextVersionMode for one scope. The exchange stores the new value and returns
// the old one in a single step, and the destructor puts that back, so nested or successive uses
// leave the mode as it was.
class NextVersion {
public:
    explicit NextVersion(bool on) : was_(NextVersionMode.exchange(on)) {}
    ~NextVersion() { NextVersionMode = was_; }

private:
    bool was_;
};

// Sets a variable for one scope. The name is kept as a pointer, so it must outlive the object; the
// callers pass literals.
class Env {
public:
    Env(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~Env()
    {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable did not exist, so that the destructor removes it then and does not
    // leave it set to an empty text.
    std::optional<std::string> old_;
};

// Two real folders: the check accepts only "discs".
struct Folders {
    TempDir dir;
    std::string plain;
    std::string discs;
    Folders()
    {
        // Writing a file into each folder is what brings the folder into being.
        WriteFile(dir / "plain/x", "");
        WriteFile(dir / "discs/x", "");
        plain = vcl::WindowsPath(dir / "plain");
        discs = vcl::WindowsPath(dir / "discs");
    }
};

// What the user saw after selecting an item.
struct Seen {
    bool ok;
    std::string status;
    std::string folder;   // the picker's folder while the dialog is open
};

// Opens the picker, selects each item in turn (a name of Folders or "" for an item
// without a file-system path), records what the dialog shows, then cancels.
std::vector<Seen> Browse(FormTest& t, RVBrowseFolder& browse, const Folders& f, const std::vector<std::string>& items)
{
    std::vector<Seen> seen;
    // Nothing in here runs yet: the dialog calls it from inside Execute below, so it can drive the
    // open dialog and read the picker's own state at the same moment.
    t.AnswerFolderWith([&](const FolderDialogRequest&) -> std::optional<std::string> {
        for (const std::string& item : items) {
            // The two names stand for paths known only at run time; any other item is passed on as
            // it is.
            std::string path = item == "plain" ? f.plain : item == "discs" ? f.discs : item;
            t.OpenFolder().Select(path);
            seen.push_back({t.OpenFolder().OkEnabled(), t.OpenFolder().StatusText(), browse.Folder.Str()});
        }
        // No answer means cancel, which is why Execute must return false.
        return std::nullopt;
    });
    EXPECT_FALSE(browse.Execute());
    return seen;
}

} // namespace

// With the next-version mode off, the check's answer for the selected path sets OK. Without a
// check a selection does not touch OK, so it stays enabled even for an item that has no path.
TEST(RVBrowseFolder, SelectionDecidesOkOnlyWithACheck)
{
    NextVersion off(false);
    struct Case {
        bool check;
        std::string item;
        bool ok;
    } cases[] = {
        {true, "discs", true},
        {true, "plain", false},
        {true, "", false},       // no file-system path
        {false, "plain", true},  // without a check OK is left alone
        {false, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item + (c.check ? " with check" : " without check"));
        FormTest t;
        Folders f;
        RVBrowseFolder browse;
        browse.Flags = RVBrowseFolder::BIF_STATUSTEXT;
        browse.StatusPrefix = "Folder: ";
        // The check accepts this starting folder, so OK being disabled in the "plain" row must
        // come from the selection.
        browse.Folder = f.discs.c_str();
        if (c.check) browse.SelectionCheck = [&](const char* path) { return std::string(path) == f.discs; };
        std::vector<Seen> seen = Browse(t, browse, f, {c.item});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].ok, c.ok);
        // Stays blank although both the flag and the prefix are set above.
        EXPECT_EQ(seen[0].status, "");          // the status line is the next version's
        EXPECT_EQ(seen[0].folder, f.discs);     // the selection does not move the folder
    }
}

// One dialog goes through four selections, so each result also shows that nothing sticks from the
// one before: OK goes on, off, off and on again.
TEST(RVBrowseFolder, NextVersionSelectionMovesTheFolderAndShowsTheStatus)
{
    NextVersion on(true);
    FormTest t;
    Folders f;
    RVBrowseFolder browse;
    browse.Flags = RVBrowseFolder::BIF_STATUSTEXT;
    browse.StatusPrefix = "Folder: ";
    // Starts at the folder that is not selected first, so the first selection has to move it to be
    // seen.
    browse.Folder = f.plain.c_str();
    browse.SelectionCheck = [&](const char* path) { return std::string(path) == f.discs; };
    std::vector<Seen> seen = Browse(t, browse, f, {"discs", "plain", "", "discs"});
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(seen[0].ok);
    EXPECT_EQ(seen[0].folder, f.discs);
    EXPECT_EQ(seen[0].status, "Folder: " + f.discs);
    EXPECT_FALSE(seen[1].ok);
    EXPECT_EQ(seen[1].folder, f.plain);
    EXPECT_EQ(seen[1].status, "Folder: " + f.plain);
    EXPECT_FALSE(seen[2].ok);                   // no file-system path: the folder stays
    EXPECT_EQ(seen[2].folder, f.plain);
    // The prefix is written without a path, replacing the text of the previous selection instead
    // of leaving it.
    EXPECT_EQ(seen[2].status, "Folder: ");
    EXPECT_TRUE(seen[3].ok);
}

// In this mode an item without a path disables OK even when there is no check, unlike the mode
// tested first. The last two rows differ only in flag 0x4, and the status line is written just in
// the one that has it.
TEST(RVBrowseFolder, NextVersionOkAndStatusByCheckAndFlags)
{
    NextVersion on(true);
    struct Case {
        bool check;
        DWORD flags;
        std::string item;
        bool ok;
        bool status;
    } cases[] = {
        {false, 0, "plain", true, false},  // without a check any folder may be chosen
        {false, 0, "", false, false},
        {true, 0x1, "plain", false, false},
        {true, 0x1, "discs", true, false},
        {true, 0x5, "discs", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item + " flags " + std::to_string(c.flags));
        FormTest t;
        Folders f;
        RVBrowseFolder browse;
        browse.Flags = c.flags;
        browse.StatusPrefix = ">";
        if (c.check) browse.SelectionCheck = [&](const char* path) { return std::string(path) == f.discs; };
        std::vector<Seen> seen = Browse(t, browse, f, {c.item});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].ok, c.ok);
        // Only the rows that expect a status use this path, after the ">" prefix.
        std::string path = c.item == "plain" ? f.plain : c.item == "discs" ? f.discs : "";
        EXPECT_EQ(seen[0].status, c.status ? ">" + path : "");
    }
}

// The picker opens on a folder its check refuses, moves to one it accepts and is then answered
// with OK. Execute returns true and the folder is the one selected last, not the one it started
// from.
TEST(RVBrowseFolder, NextVersionChosenFolderIsTheLastSelection)
{
    NextVersion on(true);
    FormTest t;
    Folders f;
    RVBrowseFolder browse;
    browse.Folder = f.plain.c_str();
    browse.SelectionCheck = [&](const char* path) { return std::string(path) == f.discs; };
    t.AnswerFolderWith([&](const FolderDialogRequest&) -> std::optional<std::string> {
        t.OpenFolder().Select(f.discs);
        // Hands back what the dialog itself has selected, as pressing OK would, so the test does
        // not supply the result a second time.
        return t.OpenFolder().Selection();   // OK
    });
    ASSERT_TRUE(browse.Execute());
    EXPECT_EQ(browse.Folder.Str(), f.discs);
}

TEST(RVBrowseFolder, OpeningSetsTheCaptionAndSelectsTheFolder)
{
    // Both modes are run with both captions, four dialogs in all, since opening must behave the
    // same in each.
    for (bool nextVersion : {false, true}) {
        SCOPED_TRACE(nextVersion ? "next version" : "this version");
        NextVersion mode(nextVersion);
        for (const char* caption : {"Pick a folder", ""}) {
            FormTest t;
            Folders f;
            RVBrowseFolder browse;
            browse.Caption = caption;
            // The added backslash must be gone again in the dialog, whose selection is compared
            // with the bare path.
            browse.Folder = (f.plain + "\\").c_str();   // normalised before the dialog opens
            browse.SelectionCheck = [&](const char* path) { return std::string(path) == f.discs; };
            t.AnswerFolderWith([&](const FolderDialogRequest&) -> std::optional<std::string> {
                // EXPECT and not ASSERT: a failing ASSERT does a plain return, which does not
                // compile in a function that returns a value.
                EXPECT_EQ(t.OpenFolder().WindowText(), caption);
                EXPECT_EQ(t.OpenFolder().Selection(), f.plain);
                // No item has been selected by hand yet, so the check must already have run for
                // the preselected folder.
                EXPECT_FALSE(t.OpenFolder().OkEnabled());   // the check refuses the preselection
                return std::nullopt;
            });
            EXPECT_FALSE(browse.Execute());
        }
    }
}

TEST(RVBrowseFolder, RootSpecialFolders)
{
    TempDir dir;
    std::string desktopHost = dir / "Desktop";
    std::string netHost = dir / "net";
    // The desktop and network folders are made real first, and the variables below then point the
    // picker at them.
    ASSERT_TRUE(WriteFile(dir / "Desktop/x", ""));
    ASSERT_TRUE(WriteFile(dir / "net/OTHER/share/x", ""));
    Env desktop("HALVERD_DESKTOP", desktopHost);
    Env net("HALVERD_NET", netHost);
    // A root number and the root path the dialog must be asked to open with. The number 5 stands
    // for those without a case of their own.
    struct Case {
        int root;
        std::string expected;
    } cases[] = {
        {RVBrowseFolder::CSIDL_DESKTOP, vcl::WindowsPath(desktopHost)},
        {RVBrowseFolder::CSIDL_DRIVES, ""},   // every drive of the drive table
        {RVBrowseFolder::CSIDL_NETWORK, vcl::WindowsPath(netHost)},
        {5, vcl::WindowsPath(desktopHost)},   // other numbers: the desktop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        FormTest t;
        RVBrowseFolder browse;
        browse.Root = c.root;
        // The answer is queued before Execute, which uses it when the dialog opens.
        t.AnswerFolderCancel();
        EXPECT_FALSE(browse.Execute());
        // A fresh FormTest per row keeps the list at one entry. Asserting the size first protects
        // the index below.
        ASSERT_EQ(t.FolderDialogs().size(), 1u);
        EXPECT_EQ(t.FolderDialogs()[0].root, c.expected);
    }
}

// The request for the network root is not turned down: the dialog still opens, with the folder
// named by HALVERD_DESKTOP as its root.
TEST(RVBrowseFolder, NetworkRootWithoutANetworkIsTheDesktop)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "Desktop/x", ""));
    Env desktop("HALVERD_DESKTOP", dir / "Desktop");
    Env net("HALVERD_NET", "");
    FormTest t;
    RVBrowseFolder browse;
    browse.Root = RVBrowseFolder::CSIDL_NETWORK;
    t.AnswerFolderCancel();
    EXPECT_FALSE(browse.Execute());
    // The call to at checks the index, so a dialog that was never opened gives an exception here.
    EXPECT_EQ(t.FolderDialogs().at(0).root, vcl::WindowsPath(dir / "Desktop"));
}
