// Runs that end in an error, on-the-fly list files, and sessions carried forward.
#include "disc/zvfile.h"
#include "formatter_fixture.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

using namespace formatter_test;

namespace {

// The stream a list file describes, as the recorder reads it.
std::string ReadBack(const std::string& listFile)
{
    // Reads in 64 KiB chunks until a read comes up short, which marks the end. A stream that is an
    // exact multiple of 65536 bytes takes one more read, which returns 0, appends nothing and ends
    // the loop.
    ZvFile z;
    EXPECT_TRUE(z.Open(Win(listFile).c_str()));
    EXPECT_EQ(z.SourceKind, ZV_ONTHEFLY);
    std::string all, chunk(65536, '\0');
    for (;;) {
        const std::uint32_t n = z.Read(chunk.data(), std::uint32_t(chunk.size()));
        // Append only the n bytes just read: the chunk keeps its full length, so after a short
        // read its tail still holds the previous chunk's bytes.
        all.append(chunk, 0, n);
        if (n < chunk.size()) break;
    }
    return all;
}

} // namespace

TEST_F(FormatterTest, OnTheFlyListReadsBackAsThePlainImage)
{
    // Most sizes leave a partly filled last block: 5000 bytes take three blocks of 2048 with 1144
    // bytes of padding, 4095 bytes take two with a single byte of padding. The boot image fills
    // exactly 720. Padding missing from the list would shift all that follows it.
    Put("a.txt", Pattern(5000, 1));
    Put("small.txt", Pattern(4095, 2));
    Put("DOCS/b.txt", Pattern(100, 3));
    Put("DOCS/big.bin", Pattern(300000, 4));
    Put("boot.img", Pattern(1474560, 5));
    Item("a.txt");
    Item("small.txt");
    Item("DOCS");
    // A named string, because BootImage is given a bare pointer; the text has to stay alive
    // through both runs.
    const std::string boot = Win(src + "/boot.img");
    TThreadCdfsFormatter plain;
    plain.BootImage = boot.c_str();
    ASSERT_EQ(Make(plain, FS_JOLIET, out + "/plain.iso"), CDFS_DONE);
    TThreadCdfsFormatter list;
    list.BootImage = boot.c_str();
    list.OnTheFly = true;
    ASSERT_EQ(Make(list, FS_JOLIET, out + "/list.otf"), CDFS_DONE);
    // The list run plans the same number of blocks as the plain one but counts none as written.
    EXPECT_EQ(list.BlocksWritten, 0);
    EXPECT_EQ(list.TotalBlocks, plain.TotalBlocks);
    const std::string image = ReadFile(out + "/plain.iso");
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary images of well over a
    // megabyte each.
    EXPECT_TRUE(ReadBack(out + "/list.otf") == image);
    EXPECT_LT(ReadFile(out + "/list.otf").size(), image.size());
    // The size must be known right after opening, before anything is read, and is in bytes: blocks
    // times 2048.
    ZvFile z(Win(out + "/list.otf").c_str());
    EXPECT_EQ(z.Size(), std::uint32_t(plain.TotalBlocks) * 2048);
}

// The records of the worked example: structures inline, a.txt named, b.txt inline.
TEST_F(FormatterTest, OnTheFlyRecordsFollowTheImageOrder)
{
    WorkedExample();
    TThreadCdfsFormatter f;
    f.OnTheFly = true;
    ASSERT_EQ(Make(f, FS_JOLIET, out + "/example.otf"), CDFS_DONE);
    const std::string data = ReadFile(out + "/example.otf");
    // The explicit length of 25 keeps the closing zero byte in the comparison; a plain C string
    // would end before it.
    ASSERT_EQ(data.substr(0, 25), std::string("KAVRIN On the fly file\n\x1a\0", 25));
    EXPECT_EQ(Le32At(data, 264), 614400u);
    std::vector<std::string> records;
    // The list has a 520-byte header, then records that each begin with a 520-byte header of their
    // own: a name at offset 0 and a 64-bit little-endian count at 264. A nonzero count means that
    // many data bytes follow inline. The first record, at 520 with count 32768, puts the next at
    // 520 + 520 + 32768 = 33808. The walk ends when less than a full record header remains.
    for (std::size_t at = 520; at + 520 <= data.size();) {
        const std::uint64_t count = Le32At(data, at + 264) | (std::uint64_t(Le32At(data, at + 268)) << 32);
        if (count) {
            records.push_back(std::to_string(count));
            at += 520 + count;
        } else {
            // With a count of zero nothing follows the header, and a name tells a file reference
            // from an empty record. Only the last path component is kept, so the expected list
            // does not depend on where the test folder lies.
            records.push_back(data[at] ? "file " + LastComponentOf(data.c_str() + at) : "empty");
            at += 520;
        }
    }
    // The six inline records before a.txt add up to 53248 bytes, or 26 blocks, so a.txt starts at
    // block 26.
    const std::vector<std::string> expected = {"32768", "8192", "4096", "4096", "2048", "2048", "file a.txt",
                                               "2048", "2048", "2048", "2048", "2048", "548864"};
    EXPECT_EQ(records, expected);
}

// One row of the failure table. setUp takes the base fixture because FormatterFailures is declared
// further down and itself needs this type as its parameter; the lambdas cast back down, which is
// valid since the test passes itself.
struct FailureCase {
    const char* name;
    int status;
    const char* message;   // how the last message starts
    // Whether the output file exists after the run. It separates failures found before the output
    // is created, such as a bad boot image, from those found later.
    bool outputCreated;
    std::uint8_t fileSystem;
    std::function<void(FormatterTest&, TThreadCdfsFormatter&)> setUp;
    // GoogleTest finds this by argument lookup and prints the case's name where it would otherwise
    // dump the struct's bytes.
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class FormatterFailures : public FormatterTest, public ::testing::WithParamInterface<FailureCase> {
public:
    // Owns the boot image path that the formatter points to. A string local to setUp would be
    // destroyed before Make runs and leave BootImage dangling.
    std::string keep;
};

TEST_P(FormatterFailures, EndWithTheirStatus)
{
    const FailureCase& c = GetParam();
    TThreadCdfsFormatter f;
    c.setUp(*this, f);
    const std::string image = out + "/fail.iso";
    EXPECT_EQ(Make(f, c.fileSystem, image), c.status) << f.Message;
    // rfind with position 0 can match only at the very start, so this is a prefix test. An empty
    // prefix, as in the cancelled case, accepts whatever message there is.
    EXPECT_EQ(std::string(f.Message).rfind(c.message, 0), 0u) << f.Message;
    struct stat st{};
    EXPECT_EQ(::stat(image.c_str(), &st) == 0, c.outputCreated);
    // A cancelled run is checked only for the existence of its output; the other failures must
    // leave the created file at zero length.
    if (c.outputCreated && c.status != CDFS_CANCELLED) {
        EXPECT_EQ(st.st_size, 0) << "nothing is written before planning ends";
    }
}

// The empty first argument leaves the instantiation without a prefix. The lambda at the end makes
// each row's name part of the test name, so names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    , FormatterFailures,
    ::testing::Values(
        // The host file is named as the user knows it.
        FailureCase{"MissingBootImage", CDFS_NOT_FOUND, "Error: File /", false, FS_JOLIET,
                    [](FormatterTest& test, TThreadCdfsFormatter& f) {
                        auto& self = static_cast<FormatterFailures&>(test);
                        // A valid item is added so that the boot image is the only thing that can
                        // fail the run.
                        self.Put("a.txt", "a");
                        self.Item("a.txt");
                        self.keep = Win(self.out + "/nowhere.img");
                        f.BootImage = self.keep.c_str();
                    }},
        FailureCase{"BootImageNotAFloppy", CDFS_NOT_FOUND, "Error: File /", false, FS_JOLIET,
                    [](FormatterTest& test, TThreadCdfsFormatter& f) {
                        auto& self = static_cast<FormatterFailures&>(test);
                        self.Put("a.txt", "a");
                        // The file exists, but its 12 bytes are no floppy image; it is refused
                        // with the same status as a missing one.
                        self.Put("notes.txt", "twelve bytes");
                        self.Item("a.txt");
                        self.keep = Win(self.src + "/notes.txt");
                        f.BootImage = self.keep.c_str();
                    }},
        // Only the primary tree is tested, where Joliet and DOS images have unique 8.3 names.
        FailureCase{"DuplicateRootFolders", CDFS_DUPLICATE_DIR, "#319 ", true, FS_ROMEO,
                    [](FormatterTest& test, TThreadCdfsFormatter&) {
                        auto& self = static_cast<FormatterFailures&>(test);
                        // Items go into the root under their last path component, so these two
                        // folders from different parents meet there with names that differ only in
                        // case.
                        self.Put("x/DOCS/a", "a");
                        self.Put("y/docs/b", "b");
                        self.Item("x/DOCS");
                        self.Item("y/docs");
                    }},
        FailureCase{"DuplicateRootFiles", CDFS_DUPLICATE_FILE, "#321 ", true, FS_JOLIET,
                    [](FormatterTest& test, TThreadCdfsFormatter&) {
                        auto& self = static_cast<FormatterFailures&>(test);
                        // Root files clash even in a Joliet run, where the two names still differ
                        // in case.
                        self.Put("x/a.txt", "a");
                        self.Put("y/A.TXT", "b");
                        self.Item("x/a.txt");
                        self.Item("y/A.TXT");
                    }},
        FailureCase{"Cancelled", CDFS_CANCELLED, "", true, FS_JOLIET,
                    [](FormatterTest& test, TThreadCdfsFormatter& f) {
                        auto& self = static_cast<FormatterFailures&>(test);
                        self.Put("a.txt", "a");
                        self.Item("a.txt");
                        // Terminate comes before Make, so the request has to survive the start of
                        // the run. The output file is created all the same.
                        f.Terminate();
                    }},
        FailureCase{"FileOf4GiB", CDFS_FILE_TOO_LARGE, "Error: File ", true, FS_JOLIET,
                    [](FormatterTest& test, TThreadCdfsFormatter&) {
                        auto& self = static_cast<FormatterFailures&>(test);
                        self.Dir("big");
                        // The file is sparse and takes almost no disk space. Its 4294967296 bytes
                        // are one more than a 32-bit size can hold, and would wrap to 0. The
                        // folder is made first because truncate makes none.
                        Shell("truncate -s 4G " + Quote(self.src + "/big/huge.bin"));
                        self.Put("big/after.txt", "after");
                        self.Item("big");
                    }},
        // A root item whose source went away since it was added is named, never left
        // out of a disc that then says it was written.
        FailureCase{"VanishedRootFile", CDFS_NOT_FOUND, "Error: File ", true, FS_JOLIET,
                    [](FormatterTest& test, TThreadCdfsFormatter&) {
                        auto& self = static_cast<FormatterFailures&>(test);
                        self.Put("kept.txt", "k");
                        self.Put("gone.bin", "g");
                        self.Item("kept.txt");
                        self.Item("gone.bin");
                        // Deleted only after it was added as an item, so it is the run that finds
                        // it gone.
                        std::remove((self.src + "/gone.bin").c_str());
                    }},
        FailureCase{"VanishedRootFolder", CDFS_NOT_FOUND, "Error: File ", true, FS_ISO9660,
                    [](FormatterTest& test, TThreadCdfsFormatter&) {
                        auto& self = static_cast<FormatterFailures&>(test);
                        self.Put("kept.txt", "k");
                        self.Put("Gone/inner.txt", "i");
                        self.Item("kept.txt");
                        self.Item("Gone");
                        // The folder goes with its contents, while kept.txt stays valid: the run
                        // must fail although there is still something to write.
                        std::filesystem::remove_all(self.src + "/Gone");
                    }},
        FailureCase{"RootFileOf4GiB", CDFS_FILE_TOO_LARGE, "Error: File ", true, FS_JOLIET,
                    [](FormatterTest& test, TThreadCdfsFormatter&) {
                        auto& self = static_cast<FormatterFailures&>(test);
                        // No Put runs in this case, so the source folder itself has to be made
                        // before truncate can create a file in it.
                        self.Dir("");
                        // One byte over 4 GiB: cut to 32 bits this size would be 1, and the file
                        // would pass for a tiny one. Here the file is a root item, not one found
                        // inside a folder.
                        Shell("truncate -s 4294967297 " + Quote(self.src + "/huge.bin"));
                        self.Item("huge.bin");
                    }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(FormatterTest, OutputThatCannotBeCreatedFailsWith6)
{
    Put("a.txt", "a");
    Item("a.txt");
    TThreadCdfsFormatter f;
    // Neither parent folder exists, and the formatter is expected to fail, not to create them.
    EXPECT_EQ(Make(f, FS_JOLIET, out + "/missing/folder/x.iso"), CDFS_CANT_CREATE);
    EXPECT_NE(std::string(f.Message).find("Can't create"), std::string::npos);
}

// One process-wide flag guards every formatter's message.
TEST_F(FormatterTest, HeldMessageLockKeepsReportsOut)
{
    Put("a.txt", "a");
    Item("a.txt");
    TThreadCdfsFormatter f;
    ASSERT_TRUE(TThreadCdfsFormatter::LockMessage(true));
    // The lock does not nest: taking it again fails even for the code that already holds it.
    EXPECT_FALSE(TThreadCdfsFormatter::LockMessage(true));
    // EXPECT, not ASSERT, from here to the release: leaving early would keep the flag set for
    // later tests in the same process. The run itself succeeds; only its messages are dropped.
    EXPECT_EQ(Make(f, FS_JOLIET, out + "/a.iso"), CDFS_DONE);
    EXPECT_STREQ(f.Message, "");
    TThreadCdfsFormatter::LockMessage(false);
    f.Report("now stored");
    EXPECT_STREQ(f.Message, "now stored");
}

// A second session at block 400 lists the first session's files beside its own;
// a replacing item takes the place of the earlier entry of its name.
TEST_F(FormatterTest, SecondSessionCarriesTheFirstForward)
{
    WorkedExample();
    TThreadCdfsFormatter first;
    ASSERT_EQ(Make(first, FS_JOLIET, out + "/s1.iso"), CDFS_DONE);

    // The second run must get only the new items; the first session's files have to come from the
    // disc.
    items.Clear();
    Put("new/new file.txt", Pattern(3000, 7));
    Put("new/More Docs/c.txt", Pattern(10, 8));
    Put("v2/a.txt", Pattern(2500, 9));
    Item("new/new file.txt");
    Item("new/More Docs");
    // Without the flag this a.txt would meet the carried one under the same name.
    Item("v2/a.txt")->Flags |= DITEM_REPLACE;
    // The last argument is the block where the next session begins. It must lie past the end of
    // the first image, as the gap is filled with zeros below.
    CdfsImageSession disc(Win(out + "/s1.iso"), 0, 400);
    TThreadCdfsFormatter second;
    second.AppendDrive = &disc;
    // The disc has one session, so a target of 100 is beyond it; the run still carries that
    // session forward.
    second.TargetSession = 100;
    ASSERT_EQ(Make(second, FS_JOLIET, out + "/s2.iso"), CDFS_DONE) << second.Message;
    EXPECT_EQ(second.StartBlock, 400);

    // s2.iso holds only its own blocks, while its addresses count from the start of the disc. The
    // first image is therefore padded to 400 * 2048 = 819200 bytes, so that the second lands at
    // block 400.
    std::string combined = ReadFile(out + "/s1.iso");
    combined.resize(400 * 2048, '\0');
    combined += ReadFile(out + "/s2.iso");
    ASSERT_TRUE(WriteFile(out + "/disc.iso", combined));
    // Load the tree whose descriptors belong to the session at block 400, not those of the first
    // session.
    const std::string indev = "xorriso -load sbsector 400 -joliet on -indev " + Quote(out + "/disc.iso");
    EXPECT_EQ(Lines(Shell(indev + " -find /")),
              (std::set<std::string>{"'/'", "'/a.txt'", "'/DOCS'", "'/DOCS/b.txt'", "'/new file.txt'",
                                     "'/More Docs'", "'/More Docs/c.txt'"}));
    const std::string x = out + "/x";
    // xorriso copies files out to the host only with osirrox switched on.
    Shell(indev + " -osirrox on -extract / " + Quote(x));
    // Size and seed tell the sources apart: a.txt is the 2500-byte replacement, not the 5000-byte
    // original, while b.txt with seed 2 comes from the first session.
    EXPECT_TRUE(ReadFile(x + "/a.txt") == Pattern(2500, 9));
    EXPECT_TRUE(ReadFile(x + "/DOCS/b.txt") == Pattern(100, 2));
    EXPECT_TRUE(ReadFile(x + "/new file.txt") == Pattern(3000, 7));
    EXPECT_TRUE(ReadFile(x + "/More Docs/c.txt") == Pattern(10, 8));
    // The primary tree links the same way.
    EXPECT_EQ(Lines(Shell("isoinfo -T 400 -f -i " + Quote(out + "/disc.iso"))),
              (std::set<std::string>{"/A.TXT", "/DOCS", "/DOCS/B.TXT", "/NEWFIL~1.TXT", "/MOREDO~1", "/MOREDO~1/C.TXT"}));
    EXPECT_TRUE(Shell("isoinfo -T 400 -i " + Quote(out + "/disc.iso") + " -x /A.TXT") == Pattern(2500, 9));
}

TEST_F(FormatterTest, IsoSessionBecomesJolietInTheNextSession)
{
    // The first session has no Joliet names, so its files appear in the new Joliet tree under
    // their primary names, A.TXT and DOCS/B.TXT, beside next.txt in its own case.
    WorkedExample();
    TThreadCdfsFormatter first;
    ASSERT_EQ(Make(first, FS_ISO9660, out + "/s1.iso"), CDFS_DONE);
    items.Clear();
    Put("next.txt", "n");
    Item("next.txt");
    CdfsImageSession disc(Win(out + "/s1.iso"), 0, 350);
    TThreadCdfsFormatter second;
    second.AppendDrive = &disc;
    second.TargetSession = 1;
    ASSERT_EQ(Make(second, FS_JOLIET, out + "/s2.iso"), CDFS_DONE) << second.Message;
    std::string combined = ReadFile(out + "/s1.iso");
    combined.resize(350 * 2048, '\0');
    combined += ReadFile(out + "/s2.iso");
    ASSERT_TRUE(WriteFile(out + "/disc.iso", combined));
    const std::string indev = "xorriso -load sbsector 350 -joliet on -indev " + Quote(out + "/disc.iso");
    EXPECT_EQ(Lines(Shell(indev + " -find / -type f")),
              (std::set<std::string>{"'/A.TXT'", "'/DOCS/B.TXT'", "'/next.txt'"}));
    Shell(indev + " -osirrox on -extract / " + Quote(out + "/x"));
    EXPECT_TRUE(ReadFile(out + "/x/DOCS/B.TXT") == Pattern(100, 2));
}

TEST_F(FormatterTest, SessionRefusals)
{
    WorkedExample();
    TThreadCdfsFormatter joliet;
    ASSERT_EQ(Make(joliet, FS_JOLIET, out + "/j.iso"), CDFS_DONE);
    {
        CdfsImageSession disc(Win(out + "/j.iso"), 0, 400);
        TThreadCdfsFormatter f;
        f.AppendDrive = &disc;
        f.TargetSession = 1;
        // The reverse of going from ISO to Joliet: a plain ISO session cannot continue a Joliet
        // one.
        EXPECT_EQ(Make(f, FS_ISO9660, out + "/n.iso"), CDFS_INCOMPATIBLE_SESSION);
        EXPECT_STREQ(f.Message, LangText(337));
    }
    {
        // blank owns the session object and has to outlive Make, as the formatter gets only the
        // raw pointer.
        auto blank = CdfsImageSession::Blank();
        TThreadCdfsFormatter f;
        f.AppendDrive = blank.get();
        f.TargetSession = 2;
        EXPECT_EQ(Make(f, FS_JOLIET, out + "/n.iso"), CDFS_BLANK_DISC);
    }
    {
        auto blank = CdfsImageSession::Blank();
        TThreadCdfsFormatter f;
        f.AppendDrive = blank.get();
        // On a blank disc, target 2 is an error, but 100 starts a fresh disc at block 0.
        f.TargetSession = 100;
        EXPECT_EQ(Make(f, FS_JOLIET, out + "/fresh.iso"), CDFS_DONE);
        EXPECT_EQ(f.StartBlock, 0);
        EXPECT_EQ(Lines(Shell("xorriso -joliet on -indev " + Quote(out + "/fresh.iso") + " -find / -type f")),
                  (std::set<std::string>{"'/a.txt'", "'/DOCS/b.txt'"}));
    }
}

// Images made before the primary descriptor dropped the Joliet escape are still read
// as what they are and carried forward; the session added to them has it no more.
TEST_F(FormatterTest, SessionsOfTheOldFormWithTheEscapeInThePrimaryDescriptor)
{
    WorkedExample();
    // Makes an image with the formatter, then patches it into the old form. The lambda must return
    // void, since the ASSERT macros leave it with a bare return.
    auto oldForm = [&](std::uint8_t fileSystem, const std::string& path) {
        TThreadCdfsFormatter f;
        ASSERT_EQ(Make(f, fileSystem, path), CDFS_DONE);
        std::string data = ReadFile(path);
        // Volume descriptors start at block 16, and type byte 1 marks the primary one. In block 16
        // the patch goes to byte 16 * 2048 + 88 = 32856, where a supplementary descriptor keeps
        // its Joliet escape. Three bytes replace three, so nothing moves.
        for (int block : {16, 17})
            if (data[block * 2048] == 1)
                data.replace(block * 2048 + 88, 3, "%/@");
        ASSERT_TRUE(WriteFile(path, data));
    };
    oldForm(FS_JOLIET, out + "/j.iso");
    oldForm(FS_DOS, out + "/d.iso");
    {
        CdfsImageSession disc(Win(out + "/d.iso"), 0, 400);
        // The escape in the primary descriptor must not make a DOS image pass for Joliet. The
        // refusal below also gives text 335, not the 337 of a Joliet session.
        EXPECT_EQ(disc.FileSystemType(1), FS_DOS);
        TThreadCdfsFormatter f;
        f.AppendDrive = &disc;
        f.TargetSession = 1;
        EXPECT_EQ(Make(f, FS_ISO9660, out + "/n.iso"), CDFS_INCOMPATIBLE_SESSION);
        EXPECT_STREQ(f.Message, LangText(335));
    }
    items.Clear();
    Put("next.txt", "n");
    Item("next.txt");
    CdfsImageSession disc(Win(out + "/j.iso"), 0, 400);
    EXPECT_EQ(disc.FileSystemType(1), FS_JOLIET);
    TThreadCdfsFormatter second;
    second.AppendDrive = &disc;
    second.TargetSession = 1;
    ASSERT_EQ(Make(second, FS_JOLIET, out + "/s2.iso"), CDFS_DONE) << second.Message;
    const std::string added = ReadFile(out + "/s2.iso");
    // Offsets here are within s2.iso itself: its block 16 is block 416 of the combined disc.
    EXPECT_EQ(added.substr(16 * 2048 + 88, 3), std::string(3, '\0'));
    std::string combined = ReadFile(out + "/j.iso");
    combined.resize(400 * 2048, '\0');
    combined += added;
    ASSERT_TRUE(WriteFile(out + "/disc.iso", combined));
    EXPECT_EQ(Lines(Shell("isoinfo -J -T 400 -f -i " + Quote(out + "/disc.iso"))),
              (std::set<std::string>{"/a.txt", "/DOCS", "/DOCS/b.txt", "/next.txt"}));
}

namespace {

// An earlier session whose recording stopped before block end: what lies from there
// on was never written (zeros here).
class CutShortSession : public CdfsImageSession {
public:
    CutShortSession(const std::string& image, int next, int end) : CdfsImageSession(image, 0, next), end_(end) {}
    // The session number is ignored, as the image holds a single session. The value is the first
    // block not written.
    int SessionEnd(int) override { return end_; }

private:
    int end_;
};

// Gives path, full size and bytes kept, as in "\a.txt 5000 2048", with a mark for folders, so that
// a whole record compares as one string.
std::string Described(const TThreadCdfsFormatter::UnwrittenFile& u)
{
    return u.Path + " " + std::to_string(u.Size) + " " + std::to_string(u.Kept) + (u.Folder ? " folder" : "");
}

} // namespace

// The worked example's Joliet session (a.txt at blocks 26-28, DOCS at 29 and 30, b.txt
// at 31) carried forward after its recording stopped at a given block: what was not
// written whole is cut or left out in both trees, and named; a session written whole
// is carried as it is.
TEST_F(FormatterTest, ASessionCutShortCarriesOnlyWhatWasWritten)
{
    WorkedExample();
    TThreadCdfsFormatter first;
    ASSERT_EQ(Make(first, FS_JOLIET, out + "/s1.iso"), CDFS_DONE);
    const std::string whole = ReadFile(out + "/s1.iso");
    items.Clear();
    const struct Case {
        // First block not written. With 31, b.txt at block 31 is lost whole; with 30, the DOCS
        // folder at block 30 is lost; with 27, only block 26 of a.txt survives, so 2048 of its
        // 5000 bytes are kept.
        int end;
        // A folder that is left out stands for its contents: b.txt gets no entry of its own when
        // DOCS goes.
        std::set<std::string> unwritten;
        std::set<std::string> joliet, primary;   // files of the new session
        std::size_t aBytes;
    } cases[] = {
        {34, {}, {"'/a.txt'", "'/DOCS/b.txt'"}, {"/A.TXT", "/DOCS", "/DOCS/B.TXT"}, 5000},
        {31, {"\\DOCS\\b.txt 100 0"}, {"'/a.txt'"}, {"/A.TXT", "/DOCS"}, 5000},
        // The primary DOCS written, its Joliet twin not: both go.
        {30, {"\\DOCS 2048 0 folder"}, {"'/a.txt'"}, {"/A.TXT"}, 5000},
        {27, {"\\a.txt 5000 2048", "\\DOCS 2048 0 folder"}, {"'/a.txt'"}, {"/A.TXT"}, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("written up to block " + std::to_string(c.end));
        // Everything from the end block on becomes zeros while the file keeps its full length, so
        // the loss shows only in the contents and in SessionEnd.
        std::string cut = whole.substr(0, std::size_t(c.end) * 2048);
        cut.resize(whole.size(), '\0');
        ASSERT_TRUE(WriteFile(out + "/cut.iso", cut));
        CutShortSession disc(Win(out + "/cut.iso"), 400, c.end);
        TThreadCdfsFormatter second;
        second.AppendDrive = &disc;
        second.TargetSession = 1;
        // Lost files do not fail the run: it ends as done, and UnwrittenFiles tells what was
        // dropped or shortened.
        ASSERT_EQ(Make(second, FS_JOLIET, out + "/s2.iso"), CDFS_DONE) << second.Message;
        // A set, so the order in which the formatter reports the losses does not matter.
        std::set<std::string> named;
        for (const auto& u : second.UnwrittenFiles)
            named.insert(Described(u));
        EXPECT_EQ(named, c.unwritten);

        std::string combined = cut;
        combined.resize(400 * 2048, '\0');
        combined += ReadFile(out + "/s2.iso");
        ASSERT_TRUE(WriteFile(out + "/disc.iso", combined));
        const std::string indev = "xorriso -load sbsector 400 -joliet on -indev " + Quote(out + "/disc.iso");
        EXPECT_EQ(Lines(Shell(indev + " -find / -type f")), c.joliet);
        EXPECT_EQ(Lines(Shell("isoinfo -T 400 -f -i " + Quote(out + "/disc.iso"))), c.primary);
        // A folder for each case, so files extracted in an earlier round cannot pass for this
        // one's.
        const std::string x = out + "/x" + std::to_string(c.end);
        Shell(indev + " -osirrox on -extract / " + Quote(x));
        // A cut file must really be shorter, not filled up with zeros to its old size.
        EXPECT_TRUE(ReadFile(x + "/a.txt") == Pattern(5000, 1).substr(0, c.aBytes)) << "what was written, as written";
    }
}
