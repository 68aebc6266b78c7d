// Copying a disc folder and saving a disc as an ISO image, on the model's own.
#include "build_fixture.h"
#include "disc_fixture.h"
#include "virtual/Vdcls.h"
#include "virtual/copymirel.h"
#include "virtual/cvtiso.h"

#include <unistd.h>

using namespace disctest;
using halverd::test::ReadFile;
using halverd::test::TestRoots;
using halverd::test::WriteFile;

namespace {

// Block k of a stored track: its user data is k's pattern, everything around it 0xEE.
Bytes StoredBlocks(int count, int blockSize, int offset)
{
    // Filling with 0xEE first means that any sync, header or trailing bytes copied by mistake
    // differ from the expected user data.
    Bytes all(static_cast<std::size_t>(count) * blockSize, 0xEE);
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < 2048; ++i)
            all[static_cast<std::size_t>(k) * blockSize + offset + i] = static_cast<std::uint8_t>(k * 7 + i);
    return all;
}

// The same formula as in StoredBlocks, packed without gaps; the two must change together.
Bytes UserData(int count)
{
    Bytes all(static_cast<std::size_t>(count) * 2048);
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < 2048; ++i)
            all[static_cast<std::size_t>(k) * 2048 + i] = static_cast<std::uint8_t>(k * 7 + i);
    return all;
}

TEST(IsoExport, EveryBlockSizeGivesItsUserDataAndNothingElse)
{
    struct Case { std::uint8_t mode; int blockSize; int offset; };
    // 300 blocks: more than two runs of 128, the last one short.
    const Case cases[] = {{TRACK_MODE1, 2048, 0},       {TRACK_MODE1, 2352, 16},       {TRACK_MODE1, 2448, 16},
                          {TRACK_MODE2_FORM1, 2336, 8}, {TRACK_MODE2_FORM1, 2352, 24}, {TRACK_MODE2_FORM1, 2448, 24}};
    TestRoots roots;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockSize);
        // The number goes up only when the folder is written below, so disc name and folder name
        // share it.
        MirelHeader h = DataDisc("Raw" + std::to_string(n), 300);
        h.Tracks[0].Mode = c.mode;
        h.Tracks[0].BlockSize = static_cast<std::int16_t>(c.blockSize);
        const std::string folder =
            WriteDisc(roots.scratch() + "/Raw" + std::to_string(n++), h.Bytes(), StoredBlocks(300, c.blockSize, c.offset));
        RVQuarn disc;
        ASSERT_TRUE(disc.Load(folder));
        const std::string image = roots.scratch() + "/out.iso";
        std::vector<int> seen;
        // Progress is reported once for each run as a whole percentage: 128 of 300 blocks give 42,
        // 256 give 85 and 300 give 100. Returning true lets the export go on.
        ASSERT_EQ(ExportIsoImage(disc, image, [&](int p) { seen.push_back(p); return true; }), ISO_DONE);
        EXPECT_TRUE(ReadFile(image) == AsString(UserData(300)));
        EXPECT_EQ(seen, (std::vector<int>{42, 85, 100}));
    }
}

TEST(IsoExport, RefusedAndCancelledExportsLeaveTheOldFile)
{
    TestRoots roots;
    const std::string image = roots.scratch() + "/kept.iso";
    ASSERT_TRUE(WriteFile(image, "an older image"));
    MirelHeader h = DataDisc("Cancel", 300);
    const std::string folder = WriteDisc(roots.scratch() + "/Cancel", h.Bytes(), StoredBlocks(300, 2048, 0));
    RVQuarn disc;
    ASSERT_TRUE(disc.Load(folder));
    // The callback refuses at its first call, so the export ends early and must not have touched
    // the older file.
    EXPECT_EQ(ExportIsoImage(disc, image, [](int) { return false; }), ISO_CANCELLED);
    EXPECT_EQ(ReadFile(image), "an older image");

    struct Case { const char* what; std::uint8_t mode; int tracks; IsoExportResult result; };
    const Case cases[] = {{"audio", TRACK_AUDIO, 1, ISO_NOT_PLAIN_DATA},
                          {"Mode 2 formless", TRACK_MODE2, 1, ISO_NOT_PLAIN_DATA},
                          {"Form 2", TRACK_MODE2_FORM2, 1, ISO_NOT_PLAIN_DATA},
                          {"two tracks", TRACK_MODE1, 2, ISO_NOT_ONE_TRACK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MirelHeader other = DataDisc("Other", 300);
        other.Tracks[0].Mode = c.mode;
        other.TrackCount = static_cast<std::uint8_t>(c.tracks);
        // The check needs the header alone, so these rows write no disc.
        EXPECT_EQ(CheckIsoExport(other), c.result);
    }
    // No staging folder is left beside the image.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(roots.scratch()))
        left.push_back(e.path().filename());
    // A directory listing has no fixed order, so it is sorted before comparing.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Cancel", "kept.iso"}));
}

// What remains of a copy that fails on its way: nothing, and the source as it was.
TEST(CopyMirel, AFailedOrCancelledCopyLeavesNoTarget)
{
    TestRoots roots;
    const std::string source = roots.scratch() + "/Disc";
    ASSERT_TRUE(WriteFile(source + "/DISCINFO.QMR", AsString(DataDisc("Disc", 1).Bytes()) + std::string(2048, 'd')));
    // One megabyte of readable data beside the bad file, so that the copy has real work besides
    // the file it fails on.
    ASSERT_TRUE(WriteFile(source + "/DISCDATA/a.bin", buildtest::RandomBytes(1 << 20, 4)));
    // A link to nothing: a file of the disc that cannot be read.
    ASSERT_EQ(::symlink((source + "/gone").c_str(), (source + "/DISCDATA/z.bin").c_str()), 0);
    TThreadCopyMirel failing;
    // Source and Target are set before Resume, because the thread works from them once it runs.
    failing.Source = source;
    failing.Target = roots.scratch() + "/Copy";
    failing.Resume();
    failing.WaitFor();
    EXPECT_EQ(failing.Status, COPY_CANT_OPEN_SOURCE);
    EXPECT_EQ(failing.FailedPath(), source + "/DISCDATA/z.bin");
    EXPECT_FALSE(std::filesystem::exists(roots.scratch() + "/Copy"));
    EXPECT_TRUE(std::filesystem::exists(source + "/DISCDATA/a.bin"));

    // Takes the bad link away, so the next copy can end early only because it was cancelled.
    ASSERT_EQ(::unlink((source + "/DISCDATA/z.bin").c_str()), 0);
    TThreadCopyMirel cancelled;
    cancelled.Source = source;
    cancelled.Target = roots.scratch() + "/Copy";
    // Terminating before the thread starts makes the result certain; a later call would race with
    // the copy.
    cancelled.Terminate();
    cancelled.Resume();
    cancelled.WaitFor();
    EXPECT_EQ(cancelled.Status, COPY_CANCELLED);
    EXPECT_FALSE(std::filesystem::exists(roots.scratch() + "/Copy"));

    TThreadCopyMirel existing;
    existing.Source = source;
    // The target already exists, and it is the source itself. Clearing up after this failure must
    // not remove a folder that the copy did not make, which the last check shows.
    existing.Target = source;
    existing.Resume();
    existing.WaitFor();
    EXPECT_EQ(existing.Status, COPY_CANT_CREATE_TARGET);
    EXPECT_TRUE(std::filesystem::exists(source + "/DISCINFO.QMR"));
}

// The copy walks the host's tree, where the suite's 259-byte paths and code page do not
// bind: a tree deeper than those paths and a name from an older Latin-1 system arrive
// whole.
TEST(CopyMirel, TreesPastTheSuitesPathsAndOldNamesAreCopiedWhole)
{
    TestRoots roots;
    const std::string source = roots.scratch() + "/Disc";
    ASSERT_TRUE(WriteFile(source + "/DISCINFO.QMR", AsString(DataDisc("Disc", 1).Bytes()) + std::string(2048, 'd')));
    std::string deep = "/DISCDATA";
    // Each level adds 9 bytes, the numbers being padded to two digits: 32 * 9 = 288, and 297 with
    // the DISCDATA part.
    for (int i = 1; i <= 32; ++i)
        deep += (i < 10 ? "/folder0" : "/folder") + std::to_string(i);
    // Makes sure that the tree really is past 259 bytes, however short the scratch path is.
    ASSERT_GT(source.size() + deep.size(), 300u);
    ASSERT_TRUE(WriteFile(source + deep + "/bottom.txt", "bottom"));
    ASSERT_TRUE(WriteFile(source + "/DISCDATA/caf\xE9.txt", "caf"));
    TThreadCopyMirel copy;
    copy.Source = source;
    copy.Target = roots.scratch() + "/Copy";
    copy.Resume();
    copy.WaitFor();
    // On failure this names the file that stopped the copy, and the reads below are skipped.
    ASSERT_EQ(copy.Status, COPY_DONE) << copy.FailedPath();
    EXPECT_EQ(ReadFile(copy.Target + deep + "/bottom.txt"), "bottom");
    EXPECT_EQ(ReadFile(copy.Target + "/DISCDATA/caf\xE9.txt"), "caf");
}

TEST(CopyMirel, AnEmptyDiscShowsAWholeCopy)
{
    // The thread is never started; Percent works from Total and Copied alone. With nothing to copy
    // it gives 100 rather than dividing by zero, and 100 of 400 gives 25.
    TThreadCopyMirel empty;
    EXPECT_EQ(empty.Percent(), 100);
    empty.Total = 400;
    empty.Copied = 100;
    EXPECT_EQ(empty.Percent(), 25);
}

} // namespace
