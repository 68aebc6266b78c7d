// A project file cut short: refused by name at every length the file can tell, as a
// file that is no project is, and never opened as a project with less in it; the whole
// file still opens.
#include "common/modes.h"
#include "common/pfile.h"
#include "common/projectsettings.h"
#include "disc/aitem.h"
#include "ostrel/formdataitem.h"
#include "ostrel/formmain.h"
#include "ostrel/formproject.h"
#include "ostrel/units.h"
#include "mainwindow_fixture.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace {

using halverd::test::HostOf;
using halverd::test::ReadFile;
using halverd::test::WriteFile;

class ProjectCut : public halverd::test::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        std::filesystem::create_directories(HostOf("C:\\Projects"));
    }
    // A project of the kind with a few items of each half it has, saved by the window.
    std::string SaveProject(std::int32_t kind, const std::string& name)
    {
        main_->SetProjectKind(kind);
        if (kind != KIND_AUDIO) {
            for (const char* file : {"notes.txt", "photos\\one.jpg", "photos\\two.jpg", "plan.txt"}) {
                const std::string host = HostOf(std::string("C:\\Src\\") + file);
                std::filesystem::create_directories(std::filesystem::path(host).parent_path());
                WriteFile(host, std::string(100, 'x'));
            }
            for (const char* item : {"C:\\Src\\notes.txt", "C:\\Src\\photos", "C:\\Src\\plan.txt"})
                EXPECT_TRUE(UnitData->DataItem->AddItemAtEnd(item, true)) << item;
        }
        if (kind != KIND_DATA) {
            std::strcpy(UnitAudio->Items.AlbumTitleE, "Album");
            std::strcpy(UnitAudio->Items.AlbumArtistE, "Band");
            for (int i = 0; i < 3; ++i) {
                AITEM item;
                item.Kind = AITEM_WAVE_FILE;
                std::snprintf(item.Path, sizeof item.Path, "C:\\Src\\tune%d.wav", i);
                WriteFile(HostOf(item.Path), "RIFF");   // the project looks only for the file
                std::snprintf(item.TitleE, sizeof item.TitleE, "Tune %d", i);
                std::snprintf(item.ArtistE, sizeof item.ArtistE, "Band");
                item.Length = 750 * (i + 1);
                UnitAudio->Items.AddItemCopy(item);
            }
        }
        const std::string path = "C:\\Projects\\" + name + ".QMP";
        t_.AnswerFile(path);
        EXPECT_TRUE(FormProject->SaveProject(false));
        return path;
    }
    // The saved bytes as the reader sees them.
    static std::string Plain(const std::string& bytes)
    {
        std::string text = bytes;
        if (!text.empty() && text[0] != '[')
            for (char& c : text)
                c = char(std::uint8_t(c) ^ PFILE::kMask);
        return text;
    }
    // Cut lengths that leave a file as whole as a shorter project: the kind's line alone
    // (what a hand-made project of that kind may hold), and a cut right before a track,
    // as the list of tracks has no count.
    static std::set<std::size_t> LengthsAWholeFileHas(const std::string& text)
    {
        std::set<std::size_t> lengths;
        const std::size_t head = text.find('\n') + 1;
        lengths.insert(text.find('\n', head) + 1);
        for (std::size_t at = text.find("\nAudioItem"); at != std::string::npos; at = text.find("\nAudioItem", at + 1)) {
            std::size_t key = at + 10;
            while (key < text.size() && std::isdigit(static_cast<unsigned char>(text[key])))
                ++key;
            if (text.compare(key, 5, "Type=") == 0)
                lengths.insert(at + 1);
        }
        return lengths;
    }
};

TEST_F(ProjectCut, AProjectFileCutShortIsRefusedByNameAndTheWholeFileOpens)
{
    const struct {
        std::int32_t kind;
        const char* name;
        bool cipher;
    } cases[] = {{KIND_DATA, "data", true}, {KIND_AUDIO, "audio", false}, {KIND_MIXED, "mixed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CipherProjectFileMode = c.cipher;
        const std::string whole = SaveProject(c.kind, c.name);
        const std::string bytes = ReadFile(HostOf(whole));
        ASSERT_GT(bytes.size(), 600u);
        const std::set<std::size_t> ambiguous = LengthsAWholeFileHas(Plain(bytes));
        EXPECT_EQ(ambiguous.size(), c.kind == KIND_DATA ? 1u : 4u) << "the kind's line, and before each track";
        const std::string caption = main_->Caption();
        const std::string cut = "C:\\Projects\\cut.QMP";
        std::string opened;
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            if (ambiguous.count(length))
                continue;
            WriteFile(HostOf(cut), bytes.substr(0, length));
            const std::size_t boxes = t_.Boxes().size();
            t_.AnswerBox(vcl::IDOK);
            if (main_->OpenProject(cut.c_str()) || t_.Boxes().size() != boxes + 1 ||
                t_.Boxes().back().text != "#2110 " + cut)
                opened += " " + std::to_string(length);
        }
        EXPECT_EQ(opened, "") << "cut lengths not refused with the cut's text, of " << bytes.size();
        EXPECT_EQ(main_->Caption(), caption) << "the project open before stays";
        EXPECT_EQ(ProjectMode, c.kind);

        main_->SetProjectKind(c.kind == KIND_AUDIO ? KIND_DATA : KIND_AUDIO);
        ASSERT_TRUE(main_->OpenProject(whole.c_str()));
        EXPECT_EQ(ProjectMode, c.kind);
        if (c.kind != KIND_AUDIO) {
            EXPECT_EQ(UnitData->Items.Count(), 3);
        }
        if (c.kind != KIND_DATA) {
            EXPECT_EQ(UnitAudio->Items.Count(), 3);
        }
    }
}

// Files this program's writer did not write may leave keys out and still open: the
// simplified writer's, which has no project name and no closing keys, and one made
// by hand with line feeds alone. A file that does not start as a project file is
// still no project.
TEST_F(ProjectCut, FilesOfOtherWritersOpenWithTheKeysTheyHave)
{
    WriteFile(HostOf("C:\\Src\\a.txt"), "a");
    const struct {
        const char* file;
        std::string text;
        bool opens;
    } cases[] = {
        {"simple.QMX",
         "[CONFIG]\r\nVersion=0x105\r\nBuild=7\r\nCloseDiscMode=0\r\nProjectMode=Data\r\nFileSystem=JOLIET\r\n"
         "DataItem0=C:\\Src\\a.txt\r\nDataItem0Type=File\r\n",
         true},
        {"hand.QMP", "[CONFIG]\nProjectMode=Data\nDataItem0=C:\\Src\\a.txt\n", true},
        {"other.QMP", "PROJECT\r\nProjectMode=Data\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string("C:\\Projects\\") + c.file;
        WriteFile(HostOf(path), c.text);
        if (!c.opens)
            t_.AnswerBox(vcl::IDOK);
        EXPECT_EQ(main_->OpenProject(path.c_str()), c.opens);
        if (c.opens) {
            EXPECT_EQ(UnitData->Items.Count(), 1);
        } else {
            EXPECT_EQ(t_.Boxes().back().text, "#2070 " + path);
        }
    }
}

} // namespace
