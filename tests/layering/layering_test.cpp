// The layers of the tree: every #include points down, the model holds no Qt
// GUI header, and the command-line programs load no Qt GUI library.
#include "support/run_capture.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using halverd::test::BinaryDir;
using halverd::test::RunCapture;
using halverd::test::SourceDir;

// Each module with the modules it may include directly; what those may include is
// allowed too. The GUI half (forms layer, class-library windows, the shared forms) sits
// above the model, the programs above it all.
const std::map<std::string, std::vector<std::string>> Below = {
    {"platform", {}},
    {"rvl", {"platform"}},
    {"common", {"rvl", "platform/vcl/core"}},
    {"disc", {"common"}},
    {"disc/formatter", {"disc"}},
    {"scsi", {"disc"}},
    {"virtual/format", {"common"}},
    {"virtual", {"virtual/format", "scsi", "disc/formatter"}},
    {"driver", {"virtual/format"}},
    {"morvid", {"driver", "scsi"}},
    {"gavlin", {"morvid"}},
    {"pellix/server", {"common"}},
    {"pellix/client", {"pellix/server"}},
    {"recording", {"virtual", "driver"}},
    {"mediainfo", {"virtual", "pellix/server"}},
    {"platform/vcl/core", {"platform"}},
    {"platform/vcl", {"platform/vcl/core"}},
    {"rvl/gui", {"rvl", "platform/vcl"}},
    {"forms", {"recording", "rvl/gui", "gavlin", "pellix/client", "mediainfo"}},
    {"programs", {"forms"}},
};

// The model: modules that a program without a display uses.
const std::set<std::string> Model = {"platform", "platform/vcl/core", "rvl", "common", "disc", "disc/formatter", "scsi",
                                     "virtual/format", "virtual", "driver", "morvid", "gavlin",
                                     "pellix/server", "pellix/client", "recording", "mediainfo"};

const std::vector<std::string> Programs = {"ostrel", "mirel", "lurven", "pellix", "sorvane", "trenco", "setup"};

// Tools, tests and benchmarks stand above all and are not checked.
// Build trees (build, build-*) are skipped by name.
const std::vector<std::string> Unchecked = {"tools", "tests", "bench", "lang", "docs", "scripts", "cmake"};

bool StartsWithFolder(const std::string& path, const std::string& folder)
{
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

// The module a source path or an include path belongs to; "" for one outside the tree.
std::string ModuleOf(const std::string& path)
{
    std::string best;
    for (const auto& [module, below] : Below)
        if (StartsWithFolder(path, module) && module.size() > best.size())
            best = module;
    if (best.empty() || best == "pellix")
        for (const auto& program : Programs)
            if (StartsWithFolder(path, program) && !StartsWithFolder(path, "pellix/server"))
                return "programs";
    return best;   // a daemon's main() belongs with its frame

}

std::set<std::string> Allowed(const std::string& module)
{
    std::set<std::string> seen = {module};
    std::vector<std::string> todo = {module};
    while (!todo.empty()) {
        const std::string next = todo.back();
        todo.pop_back();
        for (const auto& lower : Below.at(next))
            if (seen.insert(lower).second)
                todo.push_back(lower);
    }
    return seen;
}

struct Include {
    std::string file;   // relative to the source tree
    int line;
    std::string target; // as written between the quotes or brackets
    bool system;
};

std::vector<Include> IncludesOfTree()
{
    static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> result;
    const fs::path top = SourceDir();
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), top).generic_string();
        if (it->is_directory()) {
            const bool skip = rel[0] == '.' || rel.rfind("build", 0) == 0 || std::any_of(Unchecked.begin(), Unchecked.end(),
                                                            [&](const std::string& u) { return rel == u; });
            if (skip)
                it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (ext != ".h" && ext != ".cpp")
            continue;
        std::ifstream in(it->path());
        std::string text;
        int number = 0;
        while (std::getline(in, text)) {
            ++number;
            std::smatch m;
            if (std::regex_search(text, m, directive))
                result.push_back({rel, number, m[2].str(), m[1].str() == "<"});
        }
    }
    return result;
}

// Splits a list the build joined with '|'.
std::vector<std::string> SplitList(const std::string& joined)
{
    std::vector<std::string> items;
    std::stringstream list(joined);
    std::string item;
    while (std::getline(list, item, '|'))
        if (!item.empty())
            items.push_back(item);
    return items;
}

// The folders of Qt's core module headers, from the build (a header found there is
// not a GUI header).
std::vector<fs::path> QtCoreFolders()
{
    std::vector<fs::path> folders;
    for (const auto& item : SplitList(HALVERD_QTCORE_INCLUDES))
        if (fs::path(item).filename() == "QtCore")
            folders.emplace_back(item);
    return folders;
}

bool IsQtCoreHeader(const std::string& name, const std::vector<fs::path>& coreFolders)
{
    const std::string bare = name.rfind("QtCore/", 0) == 0 ? name.substr(7) : name;
    for (const auto& folder : coreFolders)
        if (fs::exists(folder / bare))
            return true;
    return false;
}

TEST(Layering, EveryModuleOfTheTreeIsKnown)
{
    std::set<std::string> unknown;
    for (const auto& include : IncludesOfTree())
        if (ModuleOf(include.file).empty())
            unknown.insert(include.file.substr(0, include.file.find('/')));
    EXPECT_TRUE(unknown.empty()) << "folders the layering does not place: "
                                 << testing::PrintToString(unknown);
}

TEST(Layering, NoIncludePointsUp)
{
    std::vector<std::string> faults;
    for (const auto& include : IncludesOfTree()) {
        if (include.system)
            continue;
        const std::string from = ModuleOf(include.file);
        const std::string to = ModuleOf(include.target);
        if (from.empty() || to.empty())
            continue;   // a header beside the file, or outside the tree
        if (!Allowed(from).count(to))
            faults.push_back(include.file + ":" + std::to_string(include.line) + " (" + from + ") includes "
                             + include.target + " (" + to + ")");
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " includes point up the layers:\n"
                                << testing::PrintToString(faults);
}

TEST(Layering, TheModelIncludesNoQtGuiHeader)
{
    const auto coreFolders = QtCoreFolders();
    ASSERT_FALSE(coreFolders.empty()) << "the build did not say where Qt's core headers are";
    std::vector<std::string> faults;
    for (const auto& include : IncludesOfTree()) {
        if (!include.system || !Model.count(ModuleOf(include.file)))
            continue;
        if (include.target[0] != 'Q')
            continue;
        if (!IsQtCoreHeader(include.target, coreFolders))
            faults.push_back(include.file + ":" + std::to_string(include.line) + " includes <" + include.target
                             + ">");
    }
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
}

TEST(Layering, TheRulesThemselvesPointDown)
{
    // Walking the table from any module must never come back to it.
    for (const auto& [module, below] : Below)
        for (const auto& lower : below) {
            ASSERT_TRUE(Below.count(lower)) << module << " names unknown " << lower;
            EXPECT_FALSE(Allowed(lower).count(module)) << module << " and " << lower << " form a cycle";
        }
    EXPECT_FALSE(Allowed("disc").count("platform/vcl"));
    EXPECT_TRUE(Allowed("forms").count("platform"));
}

TEST(Layering, CommandLineProgramsLoadNoQtGuiLibrary)
{
    const auto programs = SplitList(HALVERD_COMMAND_LINE_PROGRAMS);
    ASSERT_GE(programs.size(), 5u) << "the tools are not built";
    for (const auto& program : programs) {
        int code = -1;
        const std::string libraries = RunCapture("ldd '" + program + "' 2>&1", &code);
        ASSERT_EQ(code, 0) << program << ": " << libraries;
        for (const char* gui : {"libQt6Widgets", "libQt6Gui"})
            EXPECT_EQ(libraries.find(gui), std::string::npos) << program << " loads " << gui;
    }
}

// The tree's words are its own developer's: no comment or note points at a design
// document's numbered sections, and a test run's leftovers stay out of the tree.
TEST(TreeRules, SpeaksAsItsOwnDeveloper)
{
    static const std::regex pointer(R"(\b(the|a|its|this|that|each|every|whose)\s+Parts?('s)?\b|\bParts?\s+\d+\.\d+)");
    const fs::path top = SourceDir();
    std::vector<std::string> faults;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), top).generic_string();
        if (it->is_directory()) {
            if (rel[0] == '.' || rel.rfind("build", 0) == 0 || rel == "Testing")
                it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (ext != ".h" && ext != ".cpp" && ext != ".md" && ext != ".txt" && ext != ".cmake" && ext != ".sh")
            continue;
        std::ifstream in(it->path());
        std::string text;
        for (int number = 1; std::getline(in, text); ++number)
            // The cheap look first: the regular expression is slow over the whole tree.
            if (text.find("Part") != std::string::npos && std::regex_search(text, pointer))
                faults.push_back(rel + ":" + std::to_string(number) + ": " + text);
    }
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);

    int code = -1;
    const std::string tracked = RunCapture("git -C '" + top.string() + "' ls-files Testing 2>/dev/null", &code);
    if (code == 0)
        EXPECT_EQ(tracked, "") << "a test run's leftovers are committed";
    const std::string ignored = RunCapture("git -C '" + top.string() + "' check-ignore -q --no-index Testing/x 2>/dev/null", &code);
    if (code == 0 || code == 1)
        EXPECT_EQ(code, 0) << "a test run's leftovers (Testing/) are not ignored";
}

} // namespace
