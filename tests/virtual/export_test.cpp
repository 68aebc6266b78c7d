// Export archives: made, recognised, listed by lhasa, and imported into a disc that
// equals the original, with every name from outside kept inside the new folder.
#include "build_fixture.h"
#include "disc_fixture.h"
#include "platform/byteorder.h"
#include "platform/fs.h"
#include "platform/lha_archive.h"
#include "support/run_program.h"
#include "virtual/Vdcls.h"
#include "virtual/export.h"

using namespace buildtest;
using halverd::test::ReadFile;
using halverd::test::TestRoots;
using halverd::test::WriteFile;

namespace {

// Gives a test its scratch folder and the two steps the tests mostly start from: DataDisc writes a
// disc folder there and Export packs it into an archive. The archive is then read, altered or
// imported by the test itself. The member DataDisc hides the helper of the same name, which is why
// that one is called with disctest::.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override { UseTestTexts(); }

    // A disc of one data track in its header file, named name, in folder dir/name.
    std::string DataDisc(const std::string& name)
    {
        MirelHeader h = disctest::DataDisc(name, 300);
        disctest::Bytes blocks(300 * 2048);
        // The value mixes the block number with a count that does not line up with 2048, so a
        // block that moves is noticed: byte 0 is 0, byte 2048 is 1 + 40 = 41.
        for (std::size_t i = 0; i < blocks.size(); ++i)
            blocks[i] = static_cast<std::uint8_t>(i / 2048 + i % 251);
        return disctest::WriteDisc(dir + "/" + name, h.Bytes(), blocks);
    }
    std::string Export(const std::string& folder, const std::string& archive)
    {
        RVQuarn disc;
        // ASSERT macros return without a value and cannot be used in a function that returns a
        // string, so a failed load is noted and the call goes on.
        EXPECT_TRUE(disc.Load(folder)) << std::hex << disc.LastError();
        ArchiverRun run;
        EXPECT_EQ(ExportDisc(disc, archive, false, run), EXPORT_DONE) << run.Output;
        return archive;
    }

    TestRoots roots;
    std::string dir = roots.scratch();
};

TEST_F(ExportTest, ArchiveCarriesTheTrailerAndLhasaReadsIt)
{
    const std::string folder = DataDisc("Demo");
    std::filesystem::create_directories(dir + "/Export");
    const std::string archive = Export(folder, dir + "/Export/Demo.QMU");
    const std::string bytes = ReadFile(archive);
    ASSERT_GT(bytes.size(), 128u);
    // The trailer is the last 128 bytes: magic at 0, real size as a little-endian 64-bit number at
    // 16, name at 32. The gaps and the rest behind the name must be zero.
    const std::string trailer = bytes.substr(bytes.size() - 128);
    RVQuarn disc;
    ASSERT_TRUE(disc.Load(folder));
    EXPECT_EQ(trailer.substr(0, 4), "QMU0");
    EXPECT_EQ(trailer.substr(4, 12), std::string(12, '\0'));
    EXPECT_EQ(static_cast<std::int64_t>(platform::GetLe64(reinterpret_cast<const std::uint8_t*>(trailer.data()) + 16)),
              disc.GetRealBytes(0));
    EXPECT_EQ(trailer.substr(24, 8), std::string(8, '\0'));
    EXPECT_EQ(trailer.substr(32, 5), std::string("Demo\0", 5));
    EXPECT_EQ(trailer.substr(37), std::string(91, '\0'));

    // lhasa reads the archive data before the trailer.
    ASSERT_TRUE(WriteFile(dir + "/plain.lzh", bytes.substr(0, bytes.size() - 128)));
    std::string out;
    ASSERT_EQ(Shell("lhasa t " + Quote(dir + "/plain.lzh"), &out), 0) << out;
    std::filesystem::create_directories(dir + "/lhasa");
    ASSERT_EQ(Shell("cd " + Quote(dir + "/lhasa") + " && lhasa xq " + Quote(dir + "/plain.lzh"), &out), 0) << out;
    // For this disc, whose data is in its header file, the archive holds that file at its top,
    // without a Demo folder before it.
    EXPECT_TRUE(ReadFile(dir + "/lhasa/DISCINFO.QMR") == ReadFile(folder + "/DISCINFO.QMR"));
}

TEST_F(ExportTest, RecognisesExportArchivesOnly)
{
    ExportTrailer t;
    t.RealBytes = 5;
    t.Name = "Demo";
    const std::string trailer = disctest::AsString(t.Bytes());
    struct Case { const char* name; std::string bytes; bool is; };
    // Both the extension, in either case, and a full valid trailer at the end are needed: d is
    // shorter than 128 bytes and e has a good trailer under the wrong extension.
    const Case cases[] = {{"a.QMU", "lha data" + trailer, true},
                          {"b.qmu", "lha data" + trailer, true},
                          {"c.QMU", "lha data" + std::string(128, 'x'), false},
                          {"d.QMU", trailer.substr(0, 100), false},
                          {"e.LZH", "lha data" + trailer, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(dir + "/" + c.name, c.bytes));
        ExportTrailer read;
        EXPECT_EQ(ReadExportTrailer(dir + "/" + c.name, &read), c.is);
        if (c.is) {
            EXPECT_EQ(read.Name, "Demo");
            EXPECT_EQ(read.RealBytes, 5);
        }
    }
    std::string unterminated = trailer;
    std::fill(unterminated.begin() + 32, unterminated.begin() + 112, 'n');
    ASSERT_TRUE(WriteFile(dir + "/f.QMU", unterminated));
    EXPECT_FALSE(ReadExportTrailer(dir + "/f.QMU"));
}

TEST_F(ExportTest, ImportGivesTheSameDiscUnderAFreeName)
{
    const std::string folder = DataDisc("Demo");
    const std::string archive = Export(folder, dir + "/Demo.QMU");
    // Occupies the name Demo, so the free name is the next one, Demo-2.
    std::filesystem::create_directories(dir + "/in/Demo");
    const std::string name = FreeImportName(dir + "/in", "Demo", nullptr);
    EXPECT_EQ(name, "Demo-2");
    std::string made;
    ArchiverRun run;
    ASSERT_EQ(ImportArchive(archive, dir + "/in", name, made, run), EXPORT_DONE) << run.Output;
    EXPECT_EQ(made, dir + "/in/Demo-2");
    DiscInfo original = Info(folder), imported = Info(made);
    EXPECT_EQ(imported.Header.DiscName(), "Demo-2");
    // Import writes the new name into the header. With the old name put back, the two headers must
    // compare equal.
    imported.Header.SetDiscName("Demo");
    EXPECT_TRUE(imported.Header == original.Header);
    // The first 4096 bytes hold the header with its changed name, so the comparison starts behind
    // them.
    EXPECT_TRUE(ReadFile(made + "/DISCINFO.QMR").substr(4096) == ReadFile(folder + "/DISCINFO.QMR").substr(4096));
    EXPECT_TRUE(std::filesystem::exists(archive)) << "the user's archive stays";
}

TEST_F(ExportTest, ADiscOfFileTracksTravelsWithItsFiles)
{
    ASSERT_TRUE(WriteFile(dir + "/src/a.dat", RandomBytes(70000, 1)));
    ASSERT_TRUE(WriteFile(dir + "/src/b.dat", "second"));
    ASSERT_EQ(RunBuild(dir + "/Files", {dir + "/src/a.dat", dir + "/src/b.dat"}, 2, "Files"), BUILD_DONE);
    const std::string archive = Export(dir + "/Files", dir + "/Files.QMU");
    std::string out;
    const std::string bytes = ReadFile(archive);
    ASSERT_TRUE(WriteFile(dir + "/plain.lzh", bytes.substr(0, bytes.size() - 128)));
    ASSERT_EQ(Shell("lhasa l " + Quote(dir + "/plain.lzh"), &out), 0);
    // Here the names start with the disc's folder, unlike in the archive of a disc that has its
    // data in the header file.
    EXPECT_NE(out.find("Files/DISCINFO.QMR"), std::string::npos) << out;
    EXPECT_NE(out.find("a.dat"), std::string::npos) << out;

    // The sources are gone on the other computer: only what the archive brings counts.
    std::filesystem::remove_all(dir + "/src");
    std::filesystem::remove_all(dir + "/Files");
    std::filesystem::create_directories(dir + "/other");
    std::string made;
    ArchiverRun run;
    ASSERT_EQ(ImportArchive(archive, dir + "/other", "", made, run), EXPORT_DONE) << run.Output;
    DiscInfo info = Info(made);
    ASSERT_EQ(info.Header.TrackCount, 3);
    // Two files gave three tracks, with a.dat as track 1. The records no longer name the removed
    // sources but the copies in the new folder's DISCDATA.
    EXPECT_EQ(info.AltPaths[1], Win(made + "/DISCDATA/a.dat"));
    EXPECT_EQ(info.AltPaths[2], Win(made + "/DISCDATA/b.dat"));
    EXPECT_TRUE(ReadFile(made + "/DISCDATA/a.dat") == RandomBytes(70000, 1));
    EXPECT_EQ(ReadFile(made + "/DISCDATA/b.dat"), "second");
}

TEST_F(ExportTest, NamesFromOutsideStayInsideTheNewFolder)
{
    // A disc whose record names a file of this computer, and a trailer that names a path.
    const std::string folder = DataDisc("Spy");
    ASSERT_TRUE(WriteFile(dir + "/secret.txt", "secret"));
    MirelHeader h = disctest::DataDisc("Spy", 300);
    h.Tracks[0].Storage = STORAGE_ALT_FILE;
    disctest::Bytes record(2048);
    VDAltRecord(Win(dir + "/secret.txt")).Write(record.data());
    // Replaces the disc made above: the record takes the place right behind the header, where the
    // blocks were, and names a file outside the disc folder.
    disctest::WriteDisc(folder, h.Bytes(), record);
    // With a DISCDATA folder the archive takes the disc folder alone.
    ASSERT_TRUE(WriteFile(folder + "/DISCDATA/other.txt", "other"));
    const std::string spy = Export(folder, dir + "/Spy.QMU");
    std::filesystem::create_directories(dir + "/in");
    std::string made;
    ArchiverRun run;
    EXPECT_EQ(ImportArchive(spy, dir + "/in", "", made, run), IMPORT_FOREIGN_FILE);
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/in"));

    std::string bytes = ReadFile(Export(DataDisc("Plain"), dir + "/Plain.QMU"));
    // None of these is a plain folder name: a parent path, a backslash, a drive and the parent
    // itself. The empty name argument makes the import take the one from the trailer.
    for (const char* bad : {"../escape", "a\\b", "C:", ".."}) {
        SCOPED_TRACE(bad);
        ExportTrailer t;
        t.Name = bad;
        const std::string forged = bytes.substr(0, bytes.size() - 128) + disctest::AsString(t.Bytes());
        ASSERT_TRUE(WriteFile(dir + "/forged.QMU", forged));
        EXPECT_EQ(ImportArchive(dir + "/forged.QMU", dir + "/in", "", made, run), IMPORT_BAD_NAME);
        EXPECT_TRUE(std::filesystem::is_empty(dir + "/in"));
        // This is where ../escape would land when joined to the in folder.
        EXPECT_FALSE(std::filesystem::exists(dir + "/escape"));
    }
}

TEST_F(ExportTest, AFailedImportLeavesNothingBehind)
{
    const std::string bytes = ReadFile(Export(DataDisc("Cut"), dir + "/Cut.QMU"));
    // Damaged in the middle, the trailer whole.
    std::string damaged = bytes;
    // XOR with 0x33 changes each of these 200 bytes. The last 128 stay intact, so the damage lies
    // in the archive data and not in the part that identifies the file.
    for (std::size_t i = 200; i < 400; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x33);
    ASSERT_TRUE(WriteFile(dir + "/damaged.QMU", damaged));
    std::filesystem::create_directories(dir + "/in");
    std::string made;
    ArchiverRun run;
    // Which error comes out is left open; what counts is that made stays empty and no folder
    // remains.
    EXPECT_NE(ImportArchive(dir + "/damaged.QMU", dir + "/in", "", made, run), EXPORT_DONE);
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/in"));
    // Cut short, the trailer lost with its end.
    ASSERT_TRUE(WriteFile(dir + "/cut.QMU", bytes.substr(0, bytes.size() / 2)));
    // Half the file has lost the trailer, so this stops at recognition.
    EXPECT_EQ(ImportArchive(dir + "/cut.QMU", dir + "/in", "", made, run), IMPORT_NOT_AN_ARCHIVE);
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/in"));
}

TEST_F(ExportTest, OnlyAReceivedTemporaryArchiveMayBeRemoved)
{
    std::string temp;
    ASSERT_TRUE(platform::GetTempPath(temp));
    std::string tempHost;
    ASSERT_TRUE(platform::WinToHostPath(temp, tempHost));
    struct Case { std::string path; bool removable; };
    // Folder and name must both fit: temp.QMU lies in the temporary folder under an ordinary name,
    // and $backup.QMU begins with a dollar but lies elsewhere.
    const Case cases[] = {{tempHost + "/$temp$$$.QMU", true},
                          {tempHost + "/@TEMP01.QMU", true},
                          {tempHost + "/temp.QMU", false},
                          {dir + "/$backup.QMU", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(WriteFile(c.path, "x"));
        EXPECT_EQ(IsReceivedTemporaryArchive(c.path), c.removable);
        std::filesystem::remove(c.path);
    }
}

TEST_F(ExportTest, TheToolExportsAndImports)
{
    const std::string folder = DataDisc("Tool");
    auto vdisc = [](const std::vector<std::string>& args) { return halverd::test::RunProgram(VDISC_PROGRAM, args); };
    // The target has no extension, so the tool adds .qmu in lower case.
    auto run = vdisc({"export", folder, dir + "/Tool"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Archive=" + dir + "/Tool.qmu\n");
    // The suite finds names ignoring case: another case of the archive's name is the
    // same archive, refused without --force and read by import.
    EXPECT_EQ(vdisc({"export", folder, dir + "/Tool.QMU"}).exitCode, 1);
    // On a file system that tells the two spellings apart, this shows that the refused export made
    // no second file.
    EXPECT_FALSE(std::filesystem::exists(dir + "/Tool.QMU"));
    std::filesystem::create_directories(dir + "/in");
    run = vdisc({"import", dir + "/Tool.QMU", dir + "/in"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Folder=" + dir + "/in/Tool\n");
    // The folder Tool exists by now, and a second import takes the next free name instead of
    // failing.
    run = vdisc({"import", dir + "/Tool.QMU", dir + "/in"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Folder=" + dir + "/in/Tool-2\n");
    EXPECT_TRUE(ReadFile(dir + "/in/Tool/DISCINFO.QMR") == ReadFile(folder + "/DISCINFO.QMR"));
}

} // namespace
