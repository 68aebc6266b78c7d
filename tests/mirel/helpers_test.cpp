// mirel's own helpers and its versions of shared services: rounded division, folder
// trees, lines of a text, its run state beside a writer's request, and the status
// file emptied at its end.
#include "common/support/common_fixture.h"

#include "common/keeper.h"
#include "common/langtext.h"
#include "common/runstatus.h"
#include "common/signal.h"
#include "mirel/helpers.h"
#include "mirel/statusini.h"
#include "platform/profile.h"
#include "rvl/rvpath.h"

#include <filesystem>

namespace {

using halverd::test::HostOf;

// Gives each test a fresh language file, so the helpers that look texts up by number find known
// strings: 500 has three lines for the line test, and 28 is the same string as the mutex name
// taken in the status file test.
class Helpers_ : public halverd::test::CommonTest {
protected:
    void SetUp() override
    {
        CommonTest::SetUp();
        WriteLang("C:\\Suite\\bin\\ostrel.SOE", {{21, "\\Software\\KAVRIN\\Ostrel"},
                                                  {22, "\\Software\\KAVRIN\\Halverd"},
                                                  {28, "KAVRIN Ostrel"},
                                                  {152, ""},
                                                  {500, "first\nsecond\nthird"}});
        // The own run state is kept outside the fixture, so it is forgotten both before and after
        // a test; otherwise one test's state would carry into the next.
        ForgetOwnRunStatus();
    }
    void TearDown() override
    {
        ForgetOwnRunStatus();
        CommonTest::TearDown();
    }
};

// Reads one value back; the default "<missing>" tells an absent key from one that is present but
// empty.
std::string Ini(const char* section, const char* key, const std::string& file)
{
    char value[64] = {};
    platform::GetPrivateProfileString(section, key, "<missing>", value, sizeof value, file.c_str());
    return value;
}

} // namespace

TEST_F(Helpers_, DivideRoundedCountsAnyRestAsOne)
{
    // Halves round up: 1535/1024 is just under 1.5 and gives 1, 1536/1024 is exactly 1.5 and gives
    // 2. A quotient that would round to 0 still gives 1 unless the value itself is 0, as 1/1024
    // shows. The last case needs 64-bit operands.
    struct Case { std::int64_t value, divisor; int rounded; };
    for (Case c : {Case{0, 1024, 0}, Case{1, 1024, 1}, Case{1023, 1024, 1}, Case{1536, 1024, 2},
                   Case{1535, 1024, 1}, Case{5LL << 40, 1LL << 30, 5120}})
        EXPECT_EQ(DivideRounded(c.value, c.divisor), c.rounded) << c.value << "/" << c.divisor;
    EXPECT_EQ(DivideRoundedReal(1536.0, 1024.0), 2);
}

TEST_F(Helpers_, CreateFolderTreeMakesTheMissingPartsOnly)
{
    std::filesystem::create_directories(HostOf("C:\\one"));
    // False here means that nothing had to be made, as the folder already exists.
    EXPECT_FALSE(CreateFolderTree("C:\\one"));
    EXPECT_TRUE(CreateFolderTree("C:\\one\\two\\three"));
    EXPECT_TRUE(RVIsDirectory("C:\\one\\two\\three"));
}

TEST_F(Helpers_, LangTextLineCountsFromZero)
{
    EXPECT_STREQ(LangTextLine(500, 0), "first");
    EXPECT_STREQ(LangTextLine(500, 2), "third");
    // An index past the last line gives an empty string, not a null pointer.
    EXPECT_STREQ(LangTextLine(500, 3), "");
}

TEST_F(Helpers_, OwnStateNeverTakesTheRequestsPlace)
{
    CreateKey(22);
    ASSERT_TRUE(SetOwnRunStatus(RUNSTATUS_BACKGROUND));
    // A writer asks for a blank disc in drive 2.
    ASSERT_TRUE(SetMirelRunStatus(RUNSTATUS_REQ_BLANKDISC, 2));
    // mirel shows its windows meanwhile: its state waits for the request to be served.
    EXPECT_TRUE(SetOwnRunStatus(RUNSTATUS_ACTIVE));
    // The call above returned true, yet both reads still give the request with its drive 2 in the
    // upper half: the new state was only remembered, not written.
    EXPECT_EQ(GetMirelRunStatus(), 0x00021021u);
    EXPECT_EQ(GetOwnRunStatus(), 0x00021021u);
    // A request is not written over a request seen.
    EXPECT_FALSE(SetOwnRunStatus(RUNSTATUS_REQ_NEWDISC));
    // The refused request did not replace the remembered state, so restoring it now puts ACTIVE
    // where the request stood.
    EXPECT_EQ(OwnRunState(), RUNSTATUS_ACTIVE);
    EXPECT_TRUE(RestoreOwnRunStatus(OwnRunState()));
    EXPECT_EQ(GetMirelRunStatus(), RUNSTATUS_ACTIVE);
}

TEST_F(Helpers_, TheEndEmptiesTheStatusFileUnlessOstrelRuns)
{
    SystemIniPath = new RVPath("C:\\HALVERD.INI");
    const std::string file = "C:\\HALVERD.INI";
    // With counts of 2 and 1, sections are written up to and including the count itself, Drive0 to
    // Drive2 and Disc0 to Disc1; Drive3 lies one further.
    auto fill = [&] {
        WriteStatusCounts(2, 1);
        for (int i = 0; i <= 2; ++i) platform::WritePrivateProfileString(("Drive" + std::to_string(i)).c_str(), "Path", "x", file.c_str());
        for (int i = 0; i <= 1; ++i) platform::WritePrivateProfileString(("Disc" + std::to_string(i)).c_str(), "Path", "y", file.c_str());
        platform::WritePrivateProfileString("Drive3", "Path", "z", file.c_str());
    };
    fill();
    {
        // Holding this mutex makes Ostrel count as running, so the first call leaves the file
        // alone. The handle has to be closed before the second call, which is expected to empty
        // it.
        platform::HANDLE ostrel = nullptr;
        ASSERT_FALSE(CreateNamedMutex("KAVRIN Ostrel", &ostrel));
        EmptyStatusIniUnlessOstrelRuns();
        EXPECT_EQ(Ini("Drive0", "Path", file), "x");
        platform::CloseHandle(ostrel);
    }
    EmptyStatusIniUnlessOstrelRuns();
    for (const char* section : {"Drive0", "Drive1", "Drive2", "Disc0", "Disc1"})
        EXPECT_EQ(Ini(section, "Path", file), "<missing>") << section;
    EXPECT_EQ(Ini("Drive3", "Path", file), "z");   // beyond the count and its one more
    EXPECT_EQ(Ini("Common", "DriveCount", file), "0");
    EXPECT_EQ(Ini("Common", "DiscCount", file), "0");
    // The path is a global owned by this test, so it is reset to null and no later test meets a
    // dangling pointer.
    delete SystemIniPath;
    SystemIniPath = nullptr;
}
