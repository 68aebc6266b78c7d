/*
 * Writes small folders into a temporary directory and checks what ValidateBuildSource makes of
 * them: whether the folder is accepted, the reason, the file it blames and the files it lists. The
 * first test runs a table in which each row has its own folder and its own BuildSource, so no row
 * sees another's files or results. The second shows a file's content deciding the kind where the
 * extension is not on the accepted list, and then checks the size estimate.
 */
#include "build_fixture.h"
#include "platform/winerror.h"
#include "virtual/buildsource.h"

using halverd::test::WriteFile;

namespace {

const char kAccepted[] = "wav;mp3;iso";

struct Folder {
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

Folder Numbered(const char* extension, int count)
{
    Folder f;
    // Counting from 100 keeps each name at three digits for the counts used here, so sorted order
    // is also numeric order.
    for (int i = 0; i < count; ++i)
        f.files.push_back("t" + std::to_string(100 + i) + "." + extension);
    return f;
}

TEST(BuildSource, WhatAFolderGivesAndWhyItIsRefused)
{
    struct Case {
        const char* what;
        Folder folder;
        bool ok;
        int reason;
        std::vector<std::string> files;
        std::string refused = "";   // the file named as one the suite cannot take
    };
    const std::vector<Case> cases = {
        {"98 MP3 files", Numbered("mp3", 98), true, 0, {}},
        {"99 MP3 files", Numbered("mp3", 99), false, BUILD_TOO_MANY_FILES, {}},
        {"99 WAV files pass", Numbered("wav", 99), true, 0, {}},
        {"100 WAV files", Numbered("wav", 100), false, BUILD_TOO_MANY_FILES, {}},
        {"INI and INF left out", {{"b.mp3", "desktop.ini", "a.MP3", "setup.INF"}, {}}, true, 0, {"a.MP3", "b.mp3"}},
        {"the disc's own folder", {{"a.mp3"}, {"Disc"}}, true, 0, {"a.mp3"}},
        {"another folder", {{"a.mp3"}, {"Other"}}, false, BUILD_SUBFOLDER, {}},
        {"kinds mixed", {{"a.mp3", "b.wav"}, {}}, false, BUILD_MIXED_EXTENSIONS, {}},
        {"no extension", {{"a.mp3", "README"}, {}}, false, BUILD_UNKNOWN_KIND, {}},
        {"kind not listed", {{"a.xyz"}, {}}, false, BUILD_UNKNOWN_KIND, {}},
        {"empty", {{}, {}}, false, 0, {}},
        // Names the suite cannot give the disc: refused by name, never left off it.
        {"a Latin-1 name", {{"a.mp3", "caf\xE9.mp3"}, {}}, false, BUILD_PATH_NOT_TAKEN, {}, "caf\xE9.mp3"},
        {"a path past 259 bytes", {{"a.mp3", std::string(240, 'b') + ".mp3"}, {}}, false, BUILD_PATH_NOT_TAKEN, {},
         std::string(240, 'b') + ".mp3"},
    };
    halverd::test::TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir / std::to_string(n++);
        // Made even for a row that lists nothing; otherwise the empty row would test an absent
        // folder.
        std::filesystem::create_directories(folder);
        for (const std::string& f : c.folder.files)
            ASSERT_TRUE(WriteFile(folder + "/" + f, "data"));
        for (const std::string& f : c.folder.folders)
            std::filesystem::create_directories(folder + "/" + f);
        BuildSource source;
        EXPECT_EQ(ValidateBuildSource(folder, "disc", false, kAccepted, source), c.ok);
        EXPECT_EQ(source.Reason, c.reason);
        // Path stays empty when the refusal blames no single file, as with too many files or mixed
        // extensions.
        EXPECT_EQ(source.Path, c.refused.empty() ? "" : folder + "/" + c.refused);
        if (!c.refused.empty()) {
            // The length tells the two refused names apart: 244 bytes for the long one, 8 for the
            // Latin-1 one.
            const std::uint32_t why = c.refused.size() > 200 ? std::uint32_t(platform::ERROR_FILENAME_EXCED_RANGE)
                                                             : std::uint32_t(platform::ERROR_NO_UNICODE_TRANSLATION);
            EXPECT_EQ(source.PathError, why);
        }
        if (!c.files.empty()) {
            EXPECT_EQ(source.Files, c.files);
        }
    }
}

TEST(BuildSource, ARiffFileOfAnyExtensionDecidesTheKindAndTheSizeIsEstimated)
{
    halverd::test::TempDir dir;
    // The listing is walked from its last name: b.snd decides.
    ASSERT_TRUE(WriteFile(dir / "a.snd", "anything"));
    ASSERT_TRUE(WriteFile(dir / "b.snd", "RIFF" + std::string(3000, 'x')));
    BuildSource source;
    ASSERT_TRUE(ValidateBuildSource(dir.path(), "disc", false, kAccepted, source));
    EXPECT_FALSE(source.HasWave);
    // The first two terms equal the file sizes rounded up to 2048: 3004 bytes give 4096 and 8
    // bytes give 2048.
    EXPECT_EQ(source.Estimate, 4096u + 2048u + 2 * 307200u + 614400u);
}

} // namespace
