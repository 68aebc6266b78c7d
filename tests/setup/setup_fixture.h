#pragma once
// The installer's parts against fresh roots: an install source folder and the
// desktop's data folder of the test's own, the script written as setup.txt there.
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/vcl/paths.h"
#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"
#include "setup/setuplib.h"
#include "setup/setupthread.h"
#include "support/scoped_env.h"
#include "support/test_roots.h"

#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utime.h>

namespace setuptest {

using halverd::test::ReadFile;
using halverd::test::ScopedEnv;
using halverd::test::TestRoots;
using halverd::test::WriteFile;

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(Host("source"));
        SetScriptFolder(Win("source"));
        EngineValues() = SetupValues{};
        EngineValues().srcDirectory = Win("source");
        EngineValues().installDirectory = "C:\\Program Files\\KAVRIN\\Pirsel";
        EngineValues().applicationName = "Pirsel";
        EngineValues().productName = "Pirsel";
        EngineValues().registryBase = "\\SoftWare\\KAVRIN\\Halverd";
        RVResetSystemCaches();
    }
    void TearDown() override
    {
        ForgetSetupScript();
        SetScriptFolder("");
    }
    std::string Host(const std::string& name) const { return roots.scratch() + "/" + name; }
    std::string Win(const std::string& name) const { return vcl::WindowsPath(Host(name)); }
    // The host path of the stand-in computer's C: drive.
    std::string Drive(const std::string& rest) const { return roots.machine() + "/c/" + rest; }
    std::string Installed(const std::string& name) const { return Drive("Program Files/KAVRIN/Pirsel/" + name); }

    void Script(const std::string& text)
    {
        ASSERT_TRUE(WriteFile(Host("source/setup.txt"), text));
        ForgetSetupScript();
    }
    // A source file with its last-write time, seconds since 1970.
    void Source(const std::string& name, const std::string& bytes, long when = 1'600'000'000)
    {
        ASSERT_TRUE(WriteFile(Host("source/" + name), bytes));
        SetTime(Host("source/" + name), when);
    }
    static void SetTime(const std::string& host, long when)
    {
        struct utimbuf times{when, when};
        ::utime(host.c_str(), &times);
    }
    static bool Exists(const std::string& host) { return std::filesystem::exists(host); }
    // Every entry below a host folder, relative to it.
    static std::set<std::string> Tree(const std::string& host)
    {
        std::set<std::string> names;
        if (std::filesystem::exists(host))
            for (const auto& e : std::filesystem::recursive_directory_iterator(host))
                names.insert(std::filesystem::relative(e.path(), host).string());
        return names;
    }
    // Runs a step through the worker as the window does.
    bool Run(TThreadSetup& thread, int step)
    {
        EXPECT_TRUE(thread.Request(step));
        EXPECT_TRUE(thread.WaitIdle(20000));
        return thread.Success();
    }
    static std::vector<std::string> Texts(TThreadSetup& thread)
    {
        std::vector<std::string> texts;
        for (std::string t = thread.TakeMessage(); !t.empty(); t = thread.TakeMessage())
            texts.push_back(t);
        return texts;
    }

    TestRoots roots;
    ScopedEnv dataHome{"XDG_DATA_HOME", roots.scratch() + "/xdg"};
};

} // namespace setuptest
