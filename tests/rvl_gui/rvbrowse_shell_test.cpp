// The folder picker over the dialog service, shortcut reading and file icons.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/vcl/paths.h"
#include "rvl/gui/rvwin.h"
#include "support/test_roots.h"
#include "vcl/support/form_test.h"

using halverd::test::FormTest;
using halverd::test::TempDir;
using halverd::test::WriteFile;

namespace {

// Two answers are queued for one Execute. The first is refused by the check and the dialog stays
// open, so the second is taken by the same dialog: one request logged, one folder refused.
TEST(RVBrowseFolder, ChosenFolderPassesTheSelectionCheck)
{
    FormTest t;
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "plain/x", ""));
    ASSERT_TRUE(WriteFile(dir / "discs/x", ""));
    std::string plain = vcl::WindowsPath(dir / "plain");   // the suite's names are Windows form
    std::string discs = vcl::WindowsPath(dir / "discs");
    // Makes sure that the paths really have a drive and backslash, as in "C:\", before they are
    // compared below.
    ASSERT_EQ(plain.substr(1, 2), ":\\");
    RVBrowseFolder browse;
    browse.Caption = "Select";
    browse.Title = "Folder of the discs";
    browse.Flags = 0x5;
    browse.Folder = plain.c_str();
    browse.SelectionCheck = [&](const char* path) { return std::string(path) == discs; };
    t.AnswerFolder(plain);   // refused: OK stays disabled
    t.AnswerFolder(discs);
    ASSERT_TRUE(browse.Execute());
    EXPECT_EQ(browse.Folder.Str(), discs);
    // Accepted stays false for a folder picked in the tree; the typed name in the next test makes
    // it true.
    EXPECT_FALSE(browse.Accepted());
    ASSERT_EQ(t.FolderDialogs().size(), 1u);
    EXPECT_EQ(t.FolderDialogs()[0].caption, "Select");
    EXPECT_EQ(t.FolderDialogs()[0].title, "Folder of the discs");
    // The request keeps the folder it was opened with, while browse.Folder has moved on to the
    // chosen one.
    EXPECT_EQ(t.FolderDialogs()[0].folder, plain);
    EXPECT_EQ(t.FolderDialogs()[0].flags, 0x5u);
    EXPECT_EQ(t.RefusedFolders().size(), 1u);
    EXPECT_EQ(ActiveBrowseFolder, nullptr);
}

// A typed name is joined to the current folder before it is checked: "Other" is asked for as
// "C:\Discs\Other". A refusal must not change the folder, or "New" would be joined to the refused
// path.
TEST(RVBrowseFolder, TypedNameIsJoinedToTheFolderAndChecked)
{
    FormTest t;
    RVBrowseFolder browse;
    browse.Folder = "C:\\Discs";
    std::vector<std::string> asked;
    browse.TypedNameCheck = [&](const char* path) {
        asked.push_back(path);
        return std::string(path) == "C:\\Discs\\New";
    };
    t.AnswerFolder("Other");   // refused: the dialog stays open
    t.AnswerFolder("New");
    ASSERT_TRUE(browse.Execute());
    EXPECT_TRUE(browse.Accepted());
    EXPECT_EQ(browse.Folder.Str(), "C:\\Discs\\New");
    EXPECT_EQ(asked, (std::vector<std::string>{"C:\\Discs\\Other", "C:\\Discs\\New"}));
    // Both bits must be in the request although this test never sets Flags.
    EXPECT_EQ(t.FolderDialogs()[0].flags & 0x30u, 0x30u);
}

TEST(RVBrowseFolder, CancelClosesTheOpenDialog)
{
    FormTest t;
    RVBrowseFolder browse;
    // With no dialog open there is nothing to cancel, so the call returns false.
    EXPECT_FALSE(browse.Cancel());
    t.AnswerFolderWith([&](const FolderDialogRequest&) -> std::optional<std::string> {
        EXPECT_EQ(ActiveBrowseFolder, &browse);
        EXPECT_TRUE(browse.Cancel());
        // A folder is still returned after Cancel, and Execute must fail all the same: the cancel
        // outweighs the answer.
        return std::string("/");
    });
    EXPECT_FALSE(browse.Execute());
    EXPECT_EQ(ActiveBrowseFolder, nullptr);
    t.AnswerFolderCancel();
    // The same object can be run again after it was cancelled from code.
    EXPECT_FALSE(browse.Execute());
}

// Covers both kinds of entry. A link gives its URL as a path with %20 turned back into a space; an
// application gives the program from Exec without the quotes and the %f argument.
TEST(RVShellLink, ReadsTheTargetOfLinksAndPrograms)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "disc.desktop", "[Desktop Entry]\nType=Link\nName=Disc\nURL=file:///srv/discs/My%20Disc/DISCINFO.QMR\n"));
    ASSERT_TRUE(WriteFile(dir / "app.desktop", "[Desktop Entry]\nType=Application\nExec=\"/opt/hal verd/mirel\" %f\n"));
    ASSERT_TRUE(WriteFile(dir / "broken.desktop", "[Other]\nURL=file:///x\n"));
    // The shortcut is named, and gives its target, in Windows form.
    RVShellLink link(vcl::WindowsPath(dir / "disc.desktop").c_str());
    ASSERT_TRUE(link.Loaded());
    char path[260];
    ASSERT_TRUE(link.GetPath(path, sizeof path));
    EXPECT_EQ(path, vcl::WindowsPath("/srv/discs/My Disc/DISCINFO.QMR"));
    EXPECT_EQ(vcl::HostPath(path), "/srv/discs/My Disc/DISCINFO.QMR");
    // Five bytes hold four characters and the closing zero. A longer target is cut to fit, and the
    // call still succeeds.
    char small[5];
    ASSERT_TRUE(link.GetPath(small, sizeof small));
    EXPECT_EQ(std::string(small), std::string(path).substr(0, 4));
    // Here the shortcut is named by its host path, where the constructor above was given the
    // Windows form.
    ASSERT_TRUE(link.Load((dir / "app.desktop").c_str(), 0));
    link.GetPath(path, sizeof path);
    EXPECT_EQ(vcl::HostPath(path), "/opt/hal verd/mirel");
    EXPECT_FALSE(link.Load((dir / "broken.desktop").c_str(), 0));
    // A failed Load also drops the target read before; otherwise the path of app.desktop would
    // still come back.
    EXPECT_FALSE(link.GetPath(path, sizeof path));
    // Built from null the object is simply not loaded, and Load can be tried on it afterwards.
    RVShellLink none(nullptr);
    EXPECT_FALSE(none.Loaded());
    EXPECT_FALSE(none.Load((dir / "missing.desktop").c_str(), 0));
}

TEST(RVIcons, IconFilesGiveIconsByIndex)
{
    FormTest t;
    TempDir dir;
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(QString::fromStdString(dir / "disc.png")));
    auto icon = RVExtractProgramIcon(vcl::WindowsPath(dir / "disc.png").c_str(), 0);
    ASSERT_TRUE(icon);
    // Looks at a pixel inside the picture to prove that the icon was made from this file and is
    // not a stock one.
    EXPECT_EQ(icon->pixmap(32, 32).toImage().pixelColor(5, 5), QColor(Qt::green));
    // The file holds a single image, so index 2 gives no icon at all instead of falling back to
    // the first.
    EXPECT_FALSE(RVExtractProgramIcon((dir / "disc.png").c_str(), 2));
    EXPECT_FALSE(RVExtractProgramIcon((dir / "missing.png").c_str(), 0));
    auto associated = RVGetFileIcon((dir / "disc.png").c_str(), 0);
    ASSERT_TRUE(associated);
    // Asks for -16 where the call above passes 0; the icon that comes back may be at most 16
    // pixels wide.
    auto shell = RVGetFileIcon((dir / "disc.png").c_str(), -16);
    ASSERT_TRUE(shell);
    // An icon that lists no sizes counts as 16 wide here and passes.
    EXPECT_LE(shell->availableSizes().value(0, QSize(16, 16)).width(), 16);
}

} // namespace
