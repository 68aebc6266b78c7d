// TStringList: the VCL's defaults (case-blind search, CR LF text) and sorted lists.
#include <gtest/gtest.h>

#include "platform/vcl/core/stringlist.h"
#include "support/test_roots.h"

using vcl::TStringList;

namespace {

TEST(StringList, CaseBlindIndexOfAndValues)
{
    TStringList list;
    list.Add("Drive=D");
    list.Add("Speed=8");
    EXPECT_EQ(list.IndexOf("SPEED=8"), 1);
    EXPECT_EQ(list.Values("drive"), "D");
    // Changes the line in place: "Speed=8" becomes "Speed=16" and stays at index 1.
    list.SetValues("Speed", "16");
    EXPECT_EQ(list[1], "Speed=16");
    // An empty value removes the whole line, so only the drive is left.
    list.SetValues("Speed", "");
    EXPECT_EQ(list.Count(), 1);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("drive=d"), -1);
}

TEST(StringList, TextSplitsAnyLineEndAndJoinsWithCrLf)
{
    TStringList list;
    // CR LF counts as one line end, not two, so no empty line appears between "a" and "b". Text()
    // also ends the last line with CR LF.
    list.SetText("a\r\nb\nc\rd");
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\nd\r\n");
}

TEST(StringList, SortedListKeepsOrderAndRefusesDuplicates)
{
    TStringList list;
    list.SetSorted(true);
    // "apple" equals "Apple" when case is ignored, so the second one is dropped and the first
    // spelling stays.
    for (const char* s : {"pear", "Apple", "fig", "apple"}) list.Add(s);
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"Apple", "fig", "pear"}));
    EXPECT_EQ(list.IndexOf("FIG"), 1);
    // With duplicates accepted a second "fig" goes in, making 4.
    list.SetDuplicates(vcl::dupAccept);
    list.Add("fig");
    EXPECT_EQ(list.Count(), 4);
}

TEST(StringList, ObjectsAndFiles)
{
    halverd::test::TempDir dir;
    TStringList list;
    int x = 0;
    list.AddObject("one", &x);
    // Inserting in front moves "one" to index 1, and its object must move with it.
    list.Insert(0, "zero");
    EXPECT_EQ(list.GetObject(1), &x);
    ASSERT_TRUE(list.SaveToFile(dir / "l.txt"));
    EXPECT_EQ(halverd::test::ReadFile(dir / "l.txt"), "zero\r\none\r\n");
    TStringList back;
    ASSERT_TRUE(back.LoadFromFile(dir / "l.txt"));
    EXPECT_EQ(back.ToVector(), list.ToVector());
    EXPECT_FALSE(back.LoadFromFile(dir / "missing"));
}

} // namespace
