#pragma once
// The tools as a user meets them: each run in a working folder of its own, with fresh
// state roots, and what the folder holds afterwards compared with what it held.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/test_roots.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tooltest {

using halverd::test::ProgramRun;
using halverd::test::ReadFile;
using halverd::test::RunProgram;
using halverd::test::WriteFile;

// Every entry below a folder, hidden ones included: files with their contents,
// folders as "/".
inline std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(e.path(), folder).string();
        entries[name] = e.is_directory() ? "/" : ReadFile(e.path().string());
    }
    return entries;
}

inline int Lines(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

class ToolTest : public ::testing::Test {
protected:
    // Runs a tool in the working folder.
    ProgramRun Run(const std::string& program, const std::vector<std::string>& args)
    {
        return RunProgram(program, args, work.path());
    }
    std::string At(const std::string& name) const { return work / name; }

    halverd::test::TestRoots roots;
    halverd::test::TempDir work{"halverd-tool"};
};

// The same with the adapter daemon running for the test's roots.
class AdapterTest : public ToolTest {
protected:
    void SetUp() override
    {
        const ProgramRun run = Run(VDRIVECTL_PROGRAM, {"start"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        started = true;
    }
    void TearDown() override
    {
        if (started)
            Run(VDRIVECTL_PROGRAM, {"stop"});
    }
    bool started = false;
};

} // namespace tooltest
