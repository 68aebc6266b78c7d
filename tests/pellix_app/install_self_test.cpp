// A new pellix that a signed update unpacked installs the suite's newer files that lie
// beside it, all or none, and hands over to the installed copy.
#include "main_window_fixture.h"

#include "forms/statuswindow.h"
#include "common/signal.h"
#include "pellix/arguments.h"
#include "pellix/updatefiles.h"
#include "platform/fileversion.h"
#include "platform/vcl/paths.h"
#include "platform/winmsg.h"
#include "rvl/rvregistry.h"
#include "support/program_window.h"

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

using namespace pellixtest;
using halverd::test::ReadFile;
using halverd::test::WriteFile;

namespace {

// A file of a given build, as a program file carries its version.
std::string Versioned(const std::string& version)
{
    std::vector<unsigned char> block(platform::VersionBlockSize(version.size()));
    platform::WriteVersionBlock(version, block.data());
    std::string bytes(64, '\x7f');
    bytes.append(platform::kVersionMarker, sizeof platform::kVersionMarker);
    return bytes.append(block.begin(), block.end());
}

void Age(const std::string& path, std::chrono::hours age)
{
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
}

class InstallSelf : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        new_ = vcl::HostPath(pellix::TempFolder() + "\\KAVRIN");
        std::filesystem::create_directories(new_);
        std::filesystem::create_directories(install_);
        // The window this test drives is the installed one; the copies it installs are files.
        Open();
        RVRegistry2 key(platform::HKEY_LOCAL_MACHINE, "");
        ASSERT_TRUE(key.CreateKey("\\Software\\KAVRIN\\Halverd"));
        key.WriteString("InstallDirectory", pellix::SuitePath(install_).c_str());
    }
    // A program that writes the arguments it was started with beside the test's files.
    void Program(const std::string& path)
    {
        const std::string name = std::filesystem::path(path).filename().string();
        ASSERT_TRUE(WriteFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir_ / (name + ".args") + "'\n"));
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    }
    // The arguments a program was started with; empty when it was not started in time.
    std::string Started(const std::string& name)
    {
        const std::string record = dir_ / (name + ".args");
        for (int i = 0; i < 400 && !std::filesystem::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return ReadFile(record);
    }
    std::vector<std::string> Folder(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Self() const { return pellix::SuitePath(new_ + "/pellix"); }

    std::string new_;   // the update's unpack folder
    const std::string install_ = dir_ / "installed";
};

using SuiteWindow = halverd::test::ProgramWindow;

TEST_F(InstallSelf, ItsNewerFilesTakeTheirPlacesAndTheInstalledCopyStartsWithMirelAgain)
{
    Program(new_ + "/pellix");
    Program(new_ + "/mirel");
    ASSERT_TRUE(WriteFile(new_ + "/OSTREL.HLP", "new ostrel help"));
    ASSERT_TRUE(WriteFile(new_ + "/MIREL.HLP", "older mirel help"));
    Age(new_ + "/MIREL.HLP", std::chrono::hours(48));
    ASSERT_TRUE(WriteFile(install_ + "/mirel", "old mirel"));
    ASSERT_TRUE(WriteFile(install_ + "/OSTREL.HLP", "old ostrel help"));
    ASSERT_TRUE(WriteFile(install_ + "/MIREL.HLP", "installed mirel help"));
    for (const char* name : {"mirel", "OSTREL.HLP"})
        Age(install_ + "/" + name, std::chrono::hours(24));
    SuiteWindow mirel("KAVRIN Virtual Disc"), ostrel("KAVRIN Ostrel");

    EXPECT_TRUE(form_->IsInstalledCopyOlder(Self()));
    ASSERT_TRUE(form_->InstallSelf(Self()));
    ASSERT_TRUE(FormSplash);
    EXPECT_EQ(FormSplash->LabelMessage->Caption(), J("アップデート処理中です。"));
    EXPECT_EQ(ReadFile(install_ + "/pellix"), ReadFile(new_ + "/pellix"));
    EXPECT_EQ(ReadFile(install_ + "/mirel"), ReadFile(new_ + "/mirel"));
    EXPECT_EQ(ReadFile(install_ + "/OSTREL.HLP"), "new ostrel help");
    EXPECT_EQ(ReadFile(install_ + "/MIREL.HLP"), "installed mirel help");
    EXPECT_EQ(Folder(install_), (std::vector<std::string>{"MIREL.HLP", "OSTREL.HLP", "mirel", "pellix"}));
    // The new copy's folder keeps what it brought.
    EXPECT_EQ(Folder(new_), (std::vector<std::string>{"MIREL.HLP", "OSTREL.HLP", "mirel", "pellix"}));

    // mirel, which brings a newer copy, is asked to end and started again as a service;
    // the installed pellix starts and is told which copy installed it.
    for (int i = 0; i < 200 && mirel.received.empty(); ++i)
        t_.Pump();
    EXPECT_EQ(mirel.received, std::vector<platform::UINT>{platform::WM_QUERYENDSESSION});
    EXPECT_TRUE(ostrel.received.empty());
    EXPECT_EQ(Started("mirel"), "-RunService\n");
    EXPECT_EQ(Started("pellix"), "-Remove=" + Self() + "\n");
}

TEST_F(InstallSelf, EveryRunningOstrelIsAskedToEndWhenItBringsANewerOne)
{
    Program(new_ + "/pellix");
    Program(new_ + "/ostrel");
    ASSERT_TRUE(WriteFile(install_ + "/ostrel", "old ostrel"));
    Age(install_ + "/ostrel", std::chrono::hours(24));
    // ostrel's instances are found by their numbered windows; lurven brings nothing new.
    SuiteWindow first("KAVRIN Ostrel #0"), third("KAVRIN Ostrel #2"), lurven("KAVRIN Lurven");

    ASSERT_TRUE(form_->InstallSelf(Self()));
    EXPECT_EQ(ReadFile(install_ + "/ostrel"), ReadFile(new_ + "/ostrel"));
    for (int i = 0; i < 200 && (first.received.empty() || third.received.empty()); ++i)
        t_.Pump();
    EXPECT_EQ(first.received, std::vector<platform::UINT>{platform::WM_QUERYENDSESSION});
    EXPECT_EQ(third.received, std::vector<platform::UINT>{platform::WM_QUERYENDSESSION});
    EXPECT_TRUE(lurven.received.empty());
    EXPECT_EQ(Started("pellix"), "-Remove=" + Self() + "\n");
}

TEST_F(InstallSelf, AFileThatCannotTakeItsPlacePutsBackTheOthersAndStartsNothing)
{
    Program(new_ + "/pellix");
    ASSERT_TRUE(WriteFile(new_ + "/OSTREL.HLP", "new ostrel help"));
    ASSERT_TRUE(WriteFile(install_ + "/OSTREL.HLP", "old ostrel help"));
    Age(install_ + "/OSTREL.HLP", std::chrono::hours(24));
    // OSTREL.HLP comes after pellix; its old copy cannot be set aside.
    std::filesystem::create_directories(install_ + "/OSTREL.HLP.old/in-use");

    EXPECT_FALSE(form_->InstallSelf(Self()));
    ASSERT_TRUE(FormSplash);
    EXPECT_EQ(FormSplash->LabelMessage->Caption(), J("アップデート処理に失敗しました。"));
    EXPECT_EQ(Folder(install_), (std::vector<std::string>{"OSTREL.HLP", "OSTREL.HLP.old"}));
    EXPECT_EQ(ReadFile(install_ + "/OSTREL.HLP"), "old ostrel help");
    // The failure shows for 10 seconds.
    t_.Advance(9000);
    EXPECT_TRUE(FormSplash->isVisible());
    t_.Advance(1500);
    EXPECT_FALSE(FormSplash->isVisible());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "pellix.args"));
}

TEST_F(InstallSelf, OnlyANewerPellixThatAnUpdateUnpackedInstallsItself)
{
    const struct {
        const char* installed;   // nullptr: none
        const char* self;
        bool older;
    } builds[] = {
        {nullptr, "0.1.0.5", true}, {"0.1.0.4", "0.1.0.5", true}, {"0.1.0.5", "0.1.0.5", false}, {"0.1.0.9", "0.1.0.5", false}};
    for (const auto& c : builds) {
        std::filesystem::remove(install_ + "/pellix");
        if (c.installed) {
            ASSERT_TRUE(WriteFile(install_ + "/pellix", Versioned(c.installed)));
        }
        ASSERT_TRUE(WriteFile(new_ + "/pellix", Versioned(c.self)));
        EXPECT_EQ(form_->IsInstalledCopyOlder(Self()), c.older) << (c.installed ? c.installed : "none");
    }

    // The installed copy, a program that is not pellix, and a pellix started from
    // anywhere else than the update's folder install nothing.
    std::filesystem::remove(install_ + "/pellix");
    Program(install_ + "/pellix");
    ASSERT_TRUE(WriteFile(new_ + "/OSTREL.HLP", "new ostrel help"));
    const std::string elsewhere = dir_ / "unpacked-by-hand";
    Program(elsewhere + "/pellix");
    ASSERT_TRUE(WriteFile(elsewhere + "/OSTREL.HLP", "new ostrel help"));
    EXPECT_FALSE(form_->InstallSelf(pellix::SuitePath(install_ + "/pellix")));
    EXPECT_FALSE(form_->InstallSelf(pellix::SuitePath(new_ + "/pellix_tests")));
    EXPECT_FALSE(form_->InstallSelf(pellix::SuitePath(elsewhere + "/pellix")));
    EXPECT_EQ(Folder(install_), std::vector<std::string>{"pellix"});
    EXPECT_FALSE(FormSplash && FormSplash->isVisible());
}

} // namespace
