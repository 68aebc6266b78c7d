/*
 * Loads magazine files, ini-style texts with the extension .qmg, into an RVQuarn and checks what
 * the record then shows. The fixture writes member discs and texts under one scratch root, and the
 * tests read back members, title, version and summed sizes. A section yields a member only if its
 * path leads to a disc, so the discs are made before the load. Later tests use texts that stop
 * early, name another computer, carry a wrong key or hold extreme values.
 */
#include <gtest/gtest.h>

#include "blank_disc.h"
#include "platform/fs.h"
#include "support/scoped_env.h"
#include "support/test_roots.h"
#include "virtual/quarns.h"

#include <cstdlib>
#include <filesystem>
#include <string>

using halverd::test::TestRoots;
using halverd::test::WriteFile;

namespace {

class Magazine : public ::testing::Test {
protected:
    // Returns the disc's folder as a host path, fit both for a Path= line and for comparison with
    // Folder().
    std::string MakeDisc(const std::string& name, std::int32_t blocks = 0)
    {
        return disctest::MakeBlankDisc(roots.scratch(), name, blocks);
    }

    // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = roots.scratch() + "/" + name;
        EXPECT_TRUE(WriteFile(path, text));
        return path;
    }

    // The count is what the text claims, whatever number of sections follows. The extra text
    // starts on a fresh line, so it can open a section at once.
    static std::string Header(int count, const std::string& extra = "")
    {
        return "[Common]\r\nKey=KAVRIN Virtual disc magazine.\r\nName=Stack\r\nCount=" + std::to_string(count) +
               "\r\n" + extra;
    }

    TestRoots roots{"TESTPC"};
};

} // namespace

TEST_F(Magazine, LoadsItsMembersAsOneRecord)
{
    const std::string one = MakeDisc("One"), two = MakeDisc("Two", 400000);
    // The second member is named by its Windows path, yet its Folder() below must come back as the
    // host path.
    std::string twoWin;
    ASSERT_TRUE(platform::HostToWinPath(two, twoWin));
    const std::string path = Write("stack.qmg", Header(2) + "[Disc000]\r\nPath=" + one + "\r\n[Disc001]\r\nPath=" +
                                                    twoWin + "\r\n");
    EXPECT_TRUE(IsMagazineFile(path));
    RVQuarn magazine;
    ASSERT_TRUE(magazine.Load(path));
    EXPECT_TRUE(magazine.IsMagazine());
    EXPECT_EQ(magazine.Folder(), path);
    EXPECT_EQ(magazine.DiscName(), "Stack");
    // The text has no Version line, so 28 is the value a magazine gets without one.
    EXPECT_EQ(magazine.Version, 28);
    EXPECT_EQ(magazine.GetCdType(), DISC_KIND_MAGAZINE);
    ASSERT_EQ(magazine.Members()->Count(), 2);
    EXPECT_EQ(magazine.Members()->Get(0)->DiscName(), "One");
    EXPECT_EQ(magazine.Members()->Get(1)->Folder(), two);
    EXPECT_EQ(magazine.GetRealBytes(0),
              magazine.Members()->Get(0)->RealBytes() + magazine.Members()->Get(1)->RealBytes());
    EXPECT_TRUE(magazine.IsAvailable());
    EXPECT_TRUE(magazine.Refresh(true));
    EXPECT_EQ(magazine.DiscName(), "Stack");
    EXPECT_TRUE(magazine.IsAt(path));

    // A list holds it as one entry, and copies keep the members.
    RVQuarns list;
    RVQuarn* entry = list.Add(path);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Members()->Count(), 2);
    RVQuarns copy;
    copy.Assign(list);
    EXPECT_EQ(copy.Get(0)->Members()->Count(), 2);
    // The lookup gives back the very entry that Add() returned, so taking a copy of the list has
    // not moved it.
    EXPECT_EQ(list.FindByPath(path), entry);

    // Both member discs are still on disk; losing the magazine file alone makes the record
    // unavailable.
    std::filesystem::remove(path);
    EXPECT_FALSE(magazine.IsAvailable());
}

TEST_F(Magazine, TheListEndsAtTheFirstSectionWithoutAPath)
{
    const std::string one = MakeDisc("One"), two = MakeDisc("Two");
    // Count says 5, but Disc001 has no Path, so reading ends there and the good Disc002 is not
    // reached: one member. The upper-case extension is accepted too.
    const std::string path = Write("stack.QMG", Header(5) + "[Disc000]\r\nPath=" + one +
                                                    "\r\n[Disc001]\r\nName=x\r\n[Disc002]\r\nPath=" + two + "\r\n");
    RVQuarn magazine;
    ASSERT_TRUE(magazine.Load(path));
    EXPECT_EQ(magazine.Members()->Count(), 1);
}

TEST_F(Magazine, MembersOnAnotherComputerAreReadByTheirHeaderOnly)
{
    const std::string net = roots.scratch() + "/net";
    // With this set, \\OTHER\DISCS\Far is found at OTHER/DISCS/Far below the net folder. It has to
    // be in place before the magazine is loaded.
    halverd::test::ScopedEnv env("HALVERD_NET", net);
    std::filesystem::create_directories(net + "/OTHER/DISCS");
    RVQuarn far;
    ASSERT_TRUE(far.Create(net + "/OTHER/DISCS", "Far", 0));
    // The sizes of the far member come from its section: 5000 is taken as it stands and -7 becomes
    // 0. Nothing exists for NOBODY, so that section adds no member.
    const std::string path = Write("net.qmg", Header(2) +
                                                  "[Disc000]\r\nPath=\\\\OTHER\\DISCS\\Far\r\nTotalBytes=5000\r\n"
                                                  "RealBytes=-7\r\n[Disc001]\r\nPath=\\\\NOBODY\\X\\Y\r\n");
    RVQuarn magazine;
    ASSERT_TRUE(magazine.Load(path));
    ASSERT_EQ(magazine.Members()->Count(), 1);
    const RVQuarn* member = magazine.Members()->Get(0);
    EXPECT_EQ(member->DiscName(), "Far");
    EXPECT_EQ(member->TotalBytes(), 5000);
    EXPECT_EQ(member->RealBytes(), 0);
    EXPECT_EQ(member->Owner(), "OTHER");
    EXPECT_EQ(magazine.TotalBytes(), 5000);
}

TEST_F(Magazine, ForeignOrHostileFilesAreRefused)
{
    const std::string one = MakeDisc("One");
    const std::string body = Header(1) + "[Disc000]\r\nPath=" + one + "\r\n";
    // The extension decides first, whatever the content.
    EXPECT_FALSE(IsMagazineFile(Write("stack.ini", body)));
    RVQuarn notMagazine;
    EXPECT_FALSE(notMagazine.Load(roots.scratch() + "/stack.ini"));
    EXPECT_FALSE(notMagazine.IsMagazine());

    // The key lacks the closing full stop that Header() writes; a near match is still refused.
    const std::string wrongKey = Write("wrong.qmg", "[Common]\r\nKey=KAVRIN Virtual disc magazine\r\nCount=1\r\n");
    EXPECT_FALSE(IsMagazineFile(wrongKey));
    RVQuarn refused;
    EXPECT_FALSE(refused.LoadMagazine(wrongKey));
    // A refused load leaves an empty member list, not a null one.
    ASSERT_NE(refused.Members(), nullptr);
    EXPECT_EQ(refused.Members()->Count(), 0);

    // The explicit length keeps the zero bytes; without it the string would end at its first byte
    // and be empty.
    EXPECT_FALSE(IsMagazineFile(Write("binary.qmg", std::string("\0\x01\xff[Common\n\0Key=", 14))));
    EXPECT_FALSE(IsMagazineFile(roots.scratch() + "/missing.qmg"));
    EXPECT_FALSE(IsMagazineFile(""));
}

TEST_F(Magazine, HostileContentStaysBounded)
{
    const std::string one = MakeDisc("One");
    const std::string self = roots.scratch() + "/self.qmg";
    // A magazine naming itself, a huge count, an over-long name and a silly version.
    const std::string text = "[Common]\r\nKey=KAVRIN Virtual disc magazine.\r\nName=" + std::string(300, 'N') +
                             "\r\nVersion=99999\r\nCount=2147483647\r\n[Disc000]\r\nPath=" + self +
                             "\r\n[Disc001]\r\nPath=" + one + "\r\n[Disc002]\r\nPath=" + one +
                             "\r\n[Disc003]\r\nPath=" + roots.scratch() + "/nothing\r\n";
    ASSERT_TRUE(WriteFile(self, text));
    RVQuarn magazine;
    ASSERT_TRUE(magazine.Load(self));
    // Four sections give two members, and the claimed count of 2147483647 does not matter.
    EXPECT_EQ(magazine.Members()->Count(), 2);
    EXPECT_EQ(magazine.DiscName(), std::string(79, 'N'));
    // 99999 does not fit a 16-bit version, and the record shows 28, as it does when no version is
    // given.
    EXPECT_EQ(magazine.Version, 28);
}
