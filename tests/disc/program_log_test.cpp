// What the formatter and the CD-TEXT codec write into the program log.
#include "common/rvlog2.h"
#include "disc/cdtext.h"
#include "formatter_fixture.h"

using namespace formatter_test;

namespace {

// A program log in a test folder, the program's log while it lives.
class TestLog {
public:
    // The file is opened before TheLog points at it, so code that logs through TheLog never meets
    // a log without a file. TheLog borrows the member and owns nothing, and the destructor sets it
    // to null rather than to an earlier log, so a test keeps one TestLog at a time.
    explicit TestLog(const std::string& folder) : host_(folder + "/program.log")
    {
        EXPECT_TRUE(log_.Open(Win(host_).c_str()));
        TheLog = &log_;
    }
    ~TestLog() { TheLog = nullptr; }
    // Flushes first because the file is read back by its path, apart from the open log, and lines
    // still buffered there would be missed.
    std::string Text()
    {
        log_.Flush();
        return ReadFile(host_);
    }
    RVLog2& Log() { return log_; }

private:
    std::string host_;
    RVLog2 log_;
};

// The line must reach its line end, with either ending, but may start anywhere, so text in front
// of it is allowed. "2 Files 32 Blocks write" would therefore also be found in "12 Files 32 Blocks
// write".
bool Has(const std::string& text, const std::string& line)
{
    return text.find(line + "\n") != std::string::npos || text.find(line + "\r\n") != std::string::npos;
}

} // namespace

TEST_F(FormatterTest, RunIsLoggedFromBannerToBanner)
{
    WorkedExample();
    Put("DOCS/old.bak", "b");
    TestLog log(out);
    TThreadCdfsFormatter f;
    // With bak excluded, old.bak shows up as an exception in the log and the totals stay at 2
    // files.
    f.ExcludedExtensions.Add("bak");
    ASSERT_EQ(Make(f, FS_JOLIET, out + "/logged.iso"), CDFS_DONE);
    const std::string text = log.Text();
    for (const std::string& line : std::vector<std::string>{
             "=====  CDFS Formatter loging start.          =====", "Message: (0%)#317", "Begin BuildEntryTable()",
          "Directory 0: @:\\ Offset=2 Parent=0", "Find target = " + Win(src + "/DOCS"), "Except extension item = old.bak",
          "## Total directory map --------------------------------------", "End BuildEntryTable()", "Format information.",
          "Total Blocks         = 32 Blocks", "Image filename [" + Win(out + "/logged.iso") + "]",
          "File 1/2: " + Win(src + "/a.txt") + " (5000)", "2 Files 32 Blocks write",
          "=====  CDFS Formatter loging end.            ====="})
        EXPECT_TRUE(Has(text, line)) << line << "\n---\n" << text;
    // A text that is not found gives npos, the largest position, which would pass as the
    // right-hand side here. The loop above has already shown that all four texts are present.
    EXPECT_LT(text.find("loging start."), text.find("Begin BuildEntryTable()"));
    EXPECT_LT(text.find("End BuildEntryTable()"), text.find("loging end."));
    EXPECT_EQ(log.Log().EchoPauseCount(), 0);   // the echo pause ends with the run
}

// The two names differ only in case and come from different folders, yet both are added at the
// root, where they collide. The numbers 0 and 1 follow the order of the Item calls.
TEST_F(FormatterTest, DuplicateRootFilesAreLoggedWithBothPaths)
{
    Put("x/a.txt", "a");
    Put("y/A.TXT", "b");
    Item("x/a.txt");
    Item("y/A.TXT");
    TestLog log(out);
    TThreadCdfsFormatter f;
    ASSERT_EQ(Make(f, FS_JOLIET, out + "/dup.iso"), CDFS_DUPLICATE_FILE);
    const std::string text = log.Text();
    EXPECT_NE(text.find("Duplicate file 0:" + Win(src + "/x/a.txt")), std::string::npos) << text;
    EXPECT_NE(text.find("vs 1:" + Win(src + "/y/A.TXT")), std::string::npos) << text;
}

TEST_F(FormatterTest, CdTextPacksAreDumpedWhenBuiltAndWhenRead)
{
    TestLog log(out);
    CDTEXT t;
    t.AlbumTitleE = "Album";
    t.TracksE.Get(0)->Title = "One";
    t.Normalize();
    std::vector<std::uint8_t> packs(CDTEXT_BUFFER);
    // Goes in as the room in the buffer and comes back as the bytes used, which size the reply
    // below.
    int size = CDTEXT_BUFFER;
    ASSERT_TRUE(t.BuildPacks(packs.data(), &size));
    std::vector<std::uint8_t> reply(4 + std::size_t(size));
    // The reply is a 4-byte head and then the packs. Its first two bytes hold, high byte first,
    // the length of what follows them: 36 bytes of packs give 38 in a reply of 40.
    reply[0] = std::uint8_t((size + 2) >> 8);
    reply[1] = std::uint8_t(size + 2);
    std::copy(packs.begin(), packs.begin() + size, reply.begin() + 4);
    CDTEXT back;
    back.ReadFromReply(reply.data(), int(reply.size()), 1, {false});
    const std::string text = log.Text();
    const auto built = text.find("Builted CD-Text data.");
    const auto read = text.find("Read CD-Text from disc.");
    ASSERT_NE(built, std::string::npos) << text;
    ASSERT_NE(read, std::string::npos) << text;
    // Both dumps start with the first pack: an album title pack of track 0.
    EXPECT_EQ(text.find("0000: 80 00 00 00", built), text.find("0000: 80 00 00 00") );
    // Searching from the second heading keeps the first dump from counting. It also proves that
    // the pattern occurs at all; without it the comparison above could match npos with npos.
    EXPECT_NE(text.find("0000: 80 00 00 00", read), std::string::npos) << text;
}

TEST_F(FormatterTest, CarriedSessionIsLogged)
{
    WorkedExample();
    TThreadCdfsFormatter first;
    ASSERT_EQ(Make(first, FS_JOLIET, out + "/s1.iso"), CDFS_DONE);
    // Only next.txt is left for the second run, so the a.txt expected in the log must come from
    // the carried session.
    items.Clear();
    Put("next.txt", "n");
    Item("next.txt");
    TestLog log(out);
    CdfsImageSession disc(Win(out + "/s1.iso"), 0, 400);
    TThreadCdfsFormatter second;
    second.AppendDrive = &disc;
    // The image holds a single session, and the log lines below show target 100 ending at session
    // 1.
    second.TargetSession = 100;
    ASSERT_EQ(Make(second, FS_JOLIET, out + "/s2.iso"), CDFS_DONE) << second.Message;
    const std::string text = log.Text();
    for (const std::string& line : std::vector<std::string>{
             "GetSessionInfo();[Target=100]", "Append file to " + Win(out + "/s1.iso"), "Append target session 1(Block 0)",
             "PVD Block = 16 Block", "Success: Read last session PVD.", "Next session start Block = 400",
             "MakeFlist(DOS, 2, 24, 2048);", "Original directory 0: @:\\ Block=24, size=2048",
             "===== Joliet Original disc directorys =====", "MakeFiles(Joliet)", "Original file 0: @:\\a.txt"})
        EXPECT_TRUE(Has(text, line)) << line << "\n---\n" << text;
}
