// Every text number the programs ask for by number is in the language file each
// program loads, so that no dialog shows a caption, button or message the file lacks.
#include <gtest/gtest.h>

#include "support/test_roots.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

using halverd::test::ReadFile;

namespace {

namespace fs = std::filesystem;

// Number -> text of a built language file (records: number, length, shifted bytes, NUL).
std::map<int, std::string> Texts(const std::string& file)
{
    const std::string data = ReadFile(file);
    std::map<int, std::string> texts;
    for (std::size_t at = 0; at + 4 <= data.size();) {
        auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
        const int number = byte(at) | byte(at + 1) << 8;
        const std::size_t length = byte(at + 2) | byte(at + 3) << 8;
        std::string text;
        for (std::size_t i = 0; i < length && at + 4 + i < data.size(); ++i)
            text += static_cast<char>((byte(at + 4 + i) - i) & 0xFF);
        texts[number] = text;
        at += 4 + length + 1;
    }
    return texts;
}

struct Use {
    int number;
    std::string where;
};

// The numbers a folder's sources pass to the text functions as literals.
std::vector<Use> UsesIn(const std::string& folder)
{
    static const std::regex call(R"(\b(?:LangText|LangTextF|LangTextRaw)\(\s*(\d+)\b)");
    static const std::regex table(R"(\bX\(\s*\w+,\s*(\d+)(?:,\s*(\d+),\s*\d+\))?)");
    std::vector<Use> uses;
    for (const auto& entry : fs::recursive_directory_iterator(halverd::test::SourceDir() + "/" + folder)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        const std::string source = ReadFile(entry.path().string());
        for (std::sregex_iterator m(source.begin(), source.end(), call), end; m != end; ++m)
            uses.push_back({std::stoi((*m)[1].str()), entry.path().filename().string()});
        // ostrel's menu tables: X(name, caption text, ...), X(name, caption, hint, glyph).
        if (folder != "ostrel")
            continue;
        for (std::sregex_iterator m(source.begin(), source.end(), table), end; m != end; ++m)
            for (int group : {1, 2})
                if ((*m)[group].matched && std::stoi((*m)[group].str()) != 0)
                    uses.push_back({std::stoi((*m)[group].str()), entry.path().filename().string()});
    }
    return uses;
}

// Texts whose absence means "none" on purpose: a landing list the user may supply,
// the title of a window that only some installations have.
const std::set<int> kOptional = {180, 1173};

} // namespace

TEST(TextNumbers, EveryNumberTheProgramsUseHasAText)
{
    const std::string bin = halverd::test::BinaryDir() + "/bin/";
    const std::map<std::string, std::map<int, std::string>> files = {
        {"ostrel", Texts(bin + "ostrel.SOE")}, {"mirel", Texts(bin + "mirel.SOE")}, {"lurven", Texts(bin + "lurven.SOE")}};
    for (const auto& [program, texts] : files)
        ASSERT_GT(texts.size(), 500u) << program;

    // A program's own folder answers to its own file; the shared layers to all three.
    const std::map<std::string, std::vector<std::string>> readers = {
        {"ostrel", {"ostrel"}},
        {"mirel", {"mirel"}},
        {"lurven", {"lurven"}},
        {"common", {"ostrel", "mirel", "lurven"}},
        {"disc", {"ostrel", "mirel", "lurven"}},
        {"forms", {"ostrel", "mirel", "lurven"}},
        {"recording", {"ostrel", "mirel", "lurven"}},
        {"scsi", {"ostrel", "mirel", "lurven"}},
        {"virtual", {"ostrel", "mirel", "lurven"}},
    };
    std::size_t checked = 0;
    for (const auto& [folder, programs] : readers)
        for (const Use& use : UsesIn(folder)) {
            if (kOptional.count(use.number))
                continue;
            ++checked;
            for (const std::string& program : programs) {
                const auto& texts = files.at(program);
                const auto found = texts.find(use.number);
                // Present; some are empty on purpose (152, the empty value).
                EXPECT_TRUE(found != texts.end())
                    << "text " << use.number << " (" << folder << "/" << use.where << ") is missing from " << program;
            }
        }
    EXPECT_GT(checked, 1000u);
}

// The drive object picks its IDE position text by arithmetic (first + position).
TEST(TextNumbers, IdePositionTextsAreTheirOwnInTheWriters)
{
    const std::string bin = halverd::test::BinaryDir() + "/bin/";
    for (const char* program : {"ostrel.SOE", "lurven.SOE"}) {
        const auto texts = Texts(bin + program);
        std::set<std::string> distinct;
        for (int number = 1047; number <= 1052; ++number) {
            ASSERT_TRUE(texts.count(number)) << program << " " << number;
            EXPECT_EQ(texts.at(number).find('%'), std::string::npos) << program << " " << number;
            distinct.insert(texts.at(number));
        }
        EXPECT_EQ(distinct.size(), 6u) << program;
    }
}

// Column headings split at ";" match the columns the lists fill: the audio track list
// shows number, source, kind, length, CD-TEXT and gap; the source tracks number,
// length and kind.
TEST(TextNumbers, TrackListHeadingsHaveOneColumnPerShownValue)
{
    const auto texts = Texts(halverd::test::BinaryDir() + "/bin/ostrel.SOE");
    auto columns = [&](int number) {
        std::vector<std::string> parts;
        std::string text = texts.at(number);
        for (std::size_t at = 0;;) {
            const std::size_t semi = text.find(';', at);
            parts.push_back(text.substr(at, semi == std::string::npos ? std::string::npos : semi - at));
            if (semi == std::string::npos)
                return parts;
            at = semi + 1;
        }
    };
    const std::vector<std::string> tracks = columns(367);
    ASSERT_EQ(tracks.size(), 6u);
    EXPECT_EQ(tracks[1], "Source");
    EXPECT_EQ(tracks[3], "Length");
    EXPECT_EQ(columns(368).size(), 3u);
}

// A count a text shows reads right for one as for many, and no text the programs
// show, numbered or written into the code, is misspelt.
TEST(TextNumbers, CountsReadRightAndNoShownTextIsMisspelt)
{
    const auto texts = Texts(halverd::test::BinaryDir() + "/bin/ostrel.SOE");
    for (int number : {1257}) {
        ASSERT_TRUE(texts.count(number)) << number;
        char one[256];
        std::snprintf(one, sizeof one, texts.at(number).c_str(), 1);
        EXPECT_EQ(std::string(one).find("1 tracks"), std::string::npos) << number << ": " << one;
    }
    const std::vector<std::string> misspelt = {"Begining"};
    const std::string bin = halverd::test::BinaryDir() + "/bin/";
    for (const char* program : {"ostrel.SOE", "mirel.SOE", "lurven.SOE"})
        for (const auto& [number, text] : Texts(bin + program))
            for (const std::string& word : misspelt)
                EXPECT_EQ(text.find(word), std::string::npos) << program << " " << number << ": " << text;
    for (const char* folder : {"ostrel", "lurven", "mirel", "recording", "forms"})
        for (const auto& entry : fs::recursive_directory_iterator(halverd::test::SourceDir() + "/" + folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".cpp")
                continue;
            const std::string source = ReadFile(entry.path().string());
            for (const std::string& word : misspelt)
                EXPECT_EQ(source.find("\"" + word), std::string::npos) << entry.path().filename() << ": " << word;
        }
}
