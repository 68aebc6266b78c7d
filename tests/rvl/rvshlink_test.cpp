/*
 * Checks the round trip between a link structure and a .desktop text file: the structure is
 * written, the raw text is compared, and the file is read back into a second structure. Put, Get
 * and Host from the fixture plant, fetch and translate the files behind the Windows paths used
 * here. The last test covers the desktop folder's path, which keeps its first value when the
 * environment changes later.
 */
#include "rvl/rvshlink.h"

#include "rvfs_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

using rvfstest::Get;
using rvfstest::Host;
using rvfstest::Put;
using ShellLink = rvfstest::Fixture;

TEST_F(ShellLink, WrittenShortcutReadsBack)
{
    // The name mixes spaces, quotes, backquotes, "$" and "%", so a slip in escaping or decoding
    // would show when the targets are compared below.
    Put("C:\\t\\Doc 'one' `$HOME` 100%.txt", "d");
    RVShellLinkData link;
    link.target = "C:\\t\\Doc 'one' `$HOME` 100%.txt";
    link.description = "A disc\nType=Application";
    link.iconFile = "C:\\t\\icon.ico";
    link.iconIndex = 3;
    ASSERT_TRUE(RVWriteShellLinkFile("C:\\t\\Disc.desktop", link));
    const std::string text = Get("C:\\t\\Disc.desktop");
    EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Link\n", 0), 0u) << text;
    EXPECT_NE(text.find("Name=Disc\n"), std::string::npos);
    // The description cannot start a line of its own.
    EXPECT_NE(text.find("Comment=A disc\\nType=Application\n"), std::string::npos) << text;

    RVShellLinkData back;
    // The letter case differs from the path written, so this also needs file names to match
    // without regard to case.
    ASSERT_TRUE(RVReadShellLinkFile("c:\\T\\disc.DESKTOP", back));
    EXPECT_EQ(back.target, link.target);
    EXPECT_EQ(back.description, link.description);
    EXPECT_EQ(back.iconFile, link.iconFile);
    EXPECT_EQ(back.iconIndex, 3);
}

TEST_F(ShellLink, ProgramsAreRunWithOneQuotedArgument)
{
    Put("C:\\t\\my $prog", "#!/bin/sh\n");
    // With the execute bit set the target is stored as an application with an Exec line, where the
    // plain document above became a link.
    ASSERT_EQ(chmod(Host("C:\\t\\my $prog").c_str(), 0755), 0);
    RVShellLinkData link;
    link.target = "C:\\t\\my $prog";
    ASSERT_TRUE(RVWriteShellLinkFile("C:\\t\\Prog.desktop", link));
    const std::string text = Get("C:\\t\\Prog.desktop");
    // Inside the quotes "$" is escaped for the launcher, and that backslash again
    // for the file's value syntax.
    EXPECT_NE(text.find("Type=Application\nExec=\"" + Host("C:\\t") + "/my \\\\$prog\"\n"), std::string::npos)
        << text;
    RVShellLinkData back;
    ASSERT_TRUE(RVReadShellLinkFile("C:\\t\\Prog.desktop", back));
    EXPECT_EQ(back.target, "C:\\t\\my $prog");
    EXPECT_TRUE(back.description.empty());
    EXPECT_TRUE(back.iconFile.empty());
}

TEST_F(ShellLink, ForeignEntriesAndBadFiles)
{
    // The target comes as a percent-encoded file URL here, so "%20" has to turn back into the
    // space of "a b".
    Put("C:\\t\\foreign.desktop",
        "# made elsewhere\n[Desktop Entry]\nType=Link\nURL=file://" + Host("C:\\t") + "/a%20b\nComment=Hello\n");
    RVShellLinkData back;
    ASSERT_TRUE(RVReadShellLinkFile("C:\\t\\foreign.desktop", back));
    EXPECT_EQ(back.target, "C:\\t\\a b");
    EXPECT_EQ(back.description, "Hello");
    Put("C:\\t\\plain.txt", "not an entry\n");
    EXPECT_FALSE(RVReadShellLinkFile("C:\\t\\plain.txt", back));
    EXPECT_FALSE(RVReadShellLinkFile("C:\\t\\missing.desktop", back));
    // The error code is read straight after the failing call, before another call can replace it.
    // A missing file and a missing folder give different codes.
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(RVWriteShellLinkFile("C:\\t\\nofolder\\x.desktop", RVShellLinkData()));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_PATH_NOT_FOUND);
}

TEST_F(ShellLink, DesktopPathIsKeptOnceRead)
{
    const std::string desktop = roots.scratch() + "/Desktop";
    setenv("HALVERD_DESKTOP", desktop.c_str(), 1);
    std::string win;
    ASSERT_TRUE(platform::HostToWinPath(desktop, win));
    EXPECT_STREQ(RVGetDesktopPath().CStr(), win.c_str());
    // The expected path stays the first one. This holds if nothing earlier in the process has
    // asked for the desktop path.
    setenv("HALVERD_DESKTOP", "/elsewhere", 1);
    EXPECT_STREQ(RVGetDesktopPath().CStr(), win.c_str());
    unsetenv("HALVERD_DESKTOP");
}

} // namespace
