/*
 * Checks how RVLog names, rotates, buffers and reopens log files in a scratch folder. Create
 * starts a fresh log and first moves a non-empty old one to the next free backup name, while Open
 * adds to the log that is there. Written text waits in memory until a flush, a close or a full
 * buffer, so the tests do one of these before they compare bytes on disk. The path outlives Close,
 * and a later Create or Open with null uses it again.
 */
#include "rvl/rvlog.h"

#include "platform/fs.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

using halverd::test::ReadFile;
using halverd::test::TestRoots;
using halverd::test::WriteFile;

namespace {

struct LogTest : ::testing::Test {
    TestRoots roots;
    std::string hostDir = roots.scratch() + "/P";
    std::string dir;   // Windows form

    void SetUp() override
    {
        ASSERT_TRUE(WriteFile(hostDir + "/.keep", ""));
        ASSERT_TRUE(platform::HostToWinPath(hostDir, dir));
    }
    bool Exists(const std::string& name)
    {
        struct stat st;
        return stat((hostDir + "/" + name).c_str(), &st) == 0;
    }
    void Put(const std::string& name, const std::string& text) { ASSERT_TRUE(WriteFile(hostDir + "/" + name, text)); }
    std::string Get(const std::string& name) { return ReadFile(hostDir + "/" + name); }
};

TEST(RVLogBackupName, CountsInDigitsThenLetters)
{
    struct Case {
        int n;
        const char* name;
    };
    // The number is written as two digits in base 36: 35 is 0Z, 36 carries to 10, and 1295 = 35 *
    // 36 + 35 is ZZ, the last name there is.
    const Case cases[] = {{0, "C:\\P\\prog.~00"},  {9, "C:\\P\\prog.~09"},   {10, "C:\\P\\prog.~0A"},
                          {35, "C:\\P\\prog.~0Z"}, {36, "C:\\P\\prog.~10"},  {1295, "C:\\P\\prog.~ZZ"}};
    for (const Case& c : cases)
        EXPECT_EQ(RVLog::BackupName("C:\\P\\prog.log", c.n), c.name) << c.n;
    // Without an extension the suffix is appended, and a dot in a folder name does not count as
    // one.
    EXPECT_EQ(RVLog::BackupName("C:\\P\\LOGFILE", 0), "C:\\P\\LOGFILE.~00");
    EXPECT_EQ(RVLog::BackupName("C:\\My.Dir\\LOGFILE", 0), "C:\\My.Dir\\LOGFILE.~00");
}

TEST_F(LogTest, CreateKeepsThePreviousLogUnderTheNextFreeBackupName)
{
    Put("prog.log", "old text\n");
    Put("prog.~00", "0");
    Put("prog.~01", "1");
    RVLog log;
    // The program's path is accepted and its extension becomes .log. As ~00 and ~01 are taken, the
    // old text goes to ~02.
    ASSERT_TRUE(log.Create((dir + "\\prog.exe").c_str()));
    EXPECT_STREQ(log.FileName().CStr(), (dir + "\\prog.log").c_str());
    EXPECT_EQ(Get("prog.~02"), "old text\n");
    log.Write("new\n");
    log.Write("line");
    // The log is still open here, so without the flush the file could not be compared yet.
    EXPECT_TRUE(log.Flush());
    EXPECT_EQ(Get("prog.log"), "new\nline");
    EXPECT_EQ(Get("prog.~00"), "0");
}

TEST_F(LogTest, RotationPastNineGoesToLettersAndOn)
{
    RVLog log;
    const std::string path = dir + "\\prog.log";
    // Each Create moves the previous run's text away, so run i - 1 ends up in backup i - 1. The
    // first run finds no log and makes no backup.
    for (int i = 0; i <= 11; ++i) {
        ASSERT_TRUE(log.Create(path.c_str()));
        log.Write(("run " + std::to_string(i)).c_str());
        log.Close();
    }
    // Twelve runs: eleven backups .~00 to .~0A, the newest log still open as prog.log.
    EXPECT_EQ(Get("prog.~09"), "run 9");
    EXPECT_EQ(Get("prog.~0A"), "run 10");
    EXPECT_FALSE(Exists("prog.~0B"));
    EXPECT_EQ(Get("prog.log"), "run 11");

    // Takes the names from ~0B to ~0Z, so that the next free number is 36, written ~10.
    for (int n = 11; n < 36; ++n)
        Put(RVLog::BackupName("prog", n), "x");
    ASSERT_TRUE(log.Create(nullptr));   // the stored path
    EXPECT_EQ(Get("prog.~10"), "run 11");
}

TEST_F(LogTest, EmptyLogIsReplacedWithoutABackup)
{
    Put("prog.log", "");
    RVLog log;
    ASSERT_TRUE(log.Create((dir + "\\prog.log").c_str()));
    EXPECT_FALSE(Exists("prog.~00"));
    EXPECT_TRUE(log.IsOpen());
}

TEST_F(LogTest, WhenNoBackupNameIsFreeThePreviousLogIsKept)
{
    // Takes all 1296 names, from ~00 to ~ZZ.
    for (int n = 0; n < 36 * 36; ++n)
        Put(RVLog::BackupName("prog", n), "b");
    Put("prog.log", "precious\n");
    RVLog log;
    // With nowhere to move the old log, Create still succeeds but adds to it, so both texts end up
    // in prog.log.
    ASSERT_TRUE(log.Create((dir + "\\prog.log").c_str()));
    log.Write("next\n");
    log.Close();
    EXPECT_EQ(Get("prog.log"), "precious\nnext\n");
    EXPECT_EQ(Get("prog.~ZZ"), "b");
}

TEST_F(LogTest, LogBesideAProgramInADottedFolder)
{
    // The dot in the folder must not be taken for the start of the extension, either for the log's
    // name or for its backup's.
    const std::string dotted = hostDir + "/My.Dir";
    ASSERT_TRUE(WriteFile(dotted + "/.keep", ""));
    ASSERT_TRUE(WriteFile(dotted + "/prog.log", "old"));
    RVLog log;
    ASSERT_TRUE(log.Create((dir + "\\My.Dir\\prog.exe").c_str()));
    EXPECT_STREQ(log.FileName().CStr(), (dir + "\\My.Dir\\prog.log").c_str());
    EXPECT_EQ(ReadFile(dotted + "/prog.~00"), "old");
}

TEST_F(LogTest, OpenAppendsAndReopensTheStoredLog)
{
    Put("app.log", "one\n");
    RVLog log;
    EXPECT_FALSE(log.Open(nullptr));   // nothing stored yet
    // The stored name keeps the case of the call, yet the text goes into the existing app.log,
    // because file names are matched without regard to case.
    ASSERT_TRUE(log.Open((dir + "\\APP.EXE").c_str()));
    EXPECT_STREQ(log.FileName().CStr(), (dir + "\\APP.log").c_str());
    log.Write("two\n");
    EXPECT_TRUE(log.Open(log.FileName().CStr()));   // the same log: nothing changes
    log.Write("three\n");
    log.Close();
    // On a closed log Flush reports failure while Write drops its text silently; "lost" is absent
    // from the final file.
    EXPECT_FALSE(log.Flush());
    log.Write("lost\n");
    ASSERT_TRUE(log.Open(nullptr));
    log.Write("four\n");
    log.Close();
    EXPECT_EQ(Get("app.log"), "one\ntwo\nthree\nfour\n");

    // A log that cannot be opened leaves the object closed; Open forgets the path,
    // Create keeps the one it had.
    ASSERT_TRUE(log.Create((dir + "\\app.log").c_str()));
    // The folder does not exist, so the log cannot be made. The log opened just before is given up
    // all the same.
    EXPECT_FALSE(log.Create((dir + "\\missing\\x.log").c_str()));
    EXPECT_STREQ(log.FileName().CStr(), (dir + "\\app.log").c_str());
    EXPECT_FALSE(log.Open((dir + "\\missing\\x.log").c_str()));
    EXPECT_TRUE(log.FileName().IsEmpty());
}

TEST_F(LogTest, TextsGatherUntilFlushedOrTheBufferFills)
{
    RVLog log;
    ASSERT_TRUE(log.Create((dir + "\\buf.log").c_str()));
    log.Write("held\n");
    // The file exists since Create, but the text is still only in memory.
    EXPECT_EQ(Get("buf.log"), "");
    EXPECT_TRUE(log.Flush());
    EXPECT_EQ(Get("buf.log"), "held\n");
    // A text of exactly the buffer's size reaches the file without a flush.
    const std::string big(RVLog::BufferSize, 'x');
    log.Write(big.c_str());
    EXPECT_EQ(Get("buf.log"), "held\n" + big);
    log.Write("tail");
    // Close writes out what is still held, so the tail needs no flush of its own.
    log.Close();
    EXPECT_EQ(Get("buf.log"), "held\n" + big + "tail");
}

} // namespace
