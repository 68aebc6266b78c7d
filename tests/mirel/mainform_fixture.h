#pragma once
// TFormMain in this process over the real adapter daemon (the 9x flavour, which takes
// requests again right after a mount), with three virtual drives and discs made from
// small ISO images; the tests call what the main timer would.
#include "mirel_test_lang.h"

#include "forms/formstack2.h"
#include "forms/program_wiring.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "mirel/helpers.h"
#include "mirel/mainform.h"
#include "platform/adapterstart.h"
#include "platform/cdfs.h"
#include "platform/clock.h"
#include "platform/daemon.h"
#include "platform/drives.h"
#include "platform/profile.h"
#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"
#include "scsi/aspicommands.h"
#include "scsi/cdfsservice.h"
#include "scsi/drives.h"
#include "support/run_capture.h"
#include "support/scoped_env.h"
#include "vcl/support/form_test.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

// Tests of a disc's files as the programs see them need the system's CD file system.
#define SKIP_WITHOUT_CD_FILE_SYSTEM()                                                                        \
    do {                                                                                                     \
        if (const std::string why = platform::cdfs::Unavailable(); !why.empty())                            \
            GTEST_SKIP() << "the CD file system cannot run here: " << why;                                   \
    } while (false)

namespace mireltest {

using halverd::test::FormTest;
using halverd::test::HostOf;
using halverd::test::Quote;
using halverd::test::RunCapture;

class MainForm_ : public MirelLangTest {
protected:
    void SetUp() override
    {
        MirelLangTest::SetUp();
        if (HasFatalFailure()) return;
        // A test before this one may have read the platform's version as NT.
        RVResetSystemCaches();
        std::filesystem::create_directories(HostOf("C:\\Halverd"));
        RVRegistry2 machine(platform::HKEY_LOCAL_MACHINE, nullptr);
        ASSERT_TRUE(machine.OpenKey(platform::HKEY_LOCAL_MACHINE, "\\Software\\KAVRIN\\Halverd", true));
        machine.WriteString("InstallDirectory", "C:\\Halverd");
        ASSERT_NE(platform::StartVirtualAdapter(20000), platform::AdapterStart::NotStarted);
        ASSERT_TRUE(platform::AdapterServing());
        t = std::make_unique<FormTest>();
        // The adapter loads discs in its own time: the waits run on the real clock.
        platform::SetClockSource(nullptr);
        vcl::SetClockTimers(false);
        SettingsKeyText = 22;
        InstallProgramWiring(RVLog2::MirelBanner);
        ASSERT_TRUE(InitCommonUnit());
        RVSetProgramSettingsKey(LangText(22));
        SetOwnRunStatus(RUNSTATUS_BACKGROUND);
        form = new TFormMain({"-RunService"});
        ASSERT_FALSE(form->Terminating());
        form->Timer->SetEnabled(false);   // the tests call what the timer would
        ASSERT_EQ(form->Drives().Count(), 3);
    }
    void TearDown() override
    {
        delete form;
        ExitCommonUnit();   // frees the form stack InitCommonUnit made
        RemoveProgramWiring();
        SettingsKeyText = 21;
        ForgetOwnRunStatus();
        t.reset();
        for (const char* name : {"morvid", "gavlin"})
            if (platform::DWORD pid = platform::FindDaemon(name)) platform::StopDaemon(pid, 30000);
        CommonTest::TearDown();
        RVResetSystemCaches();
    }

    // A closed disc holding a small ISO image, put on the rack.
    RVQuarn* Disc(const std::string& name) { return form->Discs().Add(DiscFolder(name)); }
    // A closed disc whose image holds these files (name, bytes) only.
    RVQuarn* DiscWith(const std::string& name, const std::map<std::string, std::string>& files)
    {
        return form->Discs().Add(DiscFolder(name, files));
    }
    // The same disc folder (host path), not on the rack.
    std::string DiscFolder(const std::string& name, const std::map<std::string, std::string>& files = {})
    {
        const std::string src = roots_.scratch() + "/" + name + " files";
        std::filesystem::create_directories(src);
        if (files.empty()) halverd::test::WriteFile(src + "/readme.txt", "on " + name + "\n");
        for (const auto& [file, bytes] : files) {
            std::filesystem::create_directories(std::filesystem::path(src + "/" + file).parent_path());
            halverd::test::WriteFile(src + "/" + file, bytes);
        }
        const std::string iso = roots_.scratch() + "/" + name + ".iso";
        const std::string folder = roots_.scratch() + "/discs/" + name;
        std::filesystem::create_directories(roots_.scratch() + "/discs");
        int code = -1;
        std::string out = RunCapture("xorriso -as mkisofs -quiet " + std::string(files.empty() ? "" : "-J ") + "-V " +
                                         Quote(name) + " -o " + Quote(iso) + " " + Quote(src) + " 2>&1",
                                     &code);
        EXPECT_EQ(code, 0) << out;
        out = RunCapture(std::string(VDISC_PATH) + " image " + Quote(folder) + " " + Quote(iso) + " 2>&1", &code);
        EXPECT_EQ(code, 0) << out;
        return folder;
    }
    std::string Status(const char* section, const char* key)
    {
        char value[300] = {};
        platform::GetPrivateProfileString(section, key, "<missing>", value, sizeof value, "C:\\Halverd\\HALVERD.INI");
        return value;
    }
    RVQuarnd* Drive(int i) { return form->Drives().Get(i); }
    // The Windows form of a host path: the drive Z: stands for the host's root.
    static std::string WinForm(std::string host)
    {
        std::replace(host.begin(), host.end(), '/', '\\');
        return "Z:" + host;
    }
    // The folder the system's CD file system shows the drive's disc at, once the
    // drive table names it and it shows the file first.
    std::string Mounted(RVQuarnd* drive, const std::string& first)
    {
        const char letter = static_cast<char>(drive->Drive()->Letter());
        const std::string folder = CdFileSystem::DriveFolder(letter);
        for (int waited = 0; waited < 30000; waited += 10) {
            platform::DriveEntry row;
            if (platform::LookupDrive(letter, row) && row.folder == folder &&
                std::filesystem::exists(folder + "/" + first))
                return folder;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the disc in " << letter << ": does not show " << first;
        return folder;
    }
    // Block 16 of the drive's disc through the SCSI layer begins with the ISO 9660 mark.
    bool ReadsIso(RVQuarnd* drive)
    {
        std::uint8_t block[2048] = {};
        for (int i = 0; i < 40; ++i) {
            if (AspiRead(drive->Drive()->DeviceId, 16, 1, block, sizeof block) == 0)
                return std::memcmp(block + 1, "CD001", 5) == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }
    // One second of the main timer, which the tests run by hand.
    void Tick()
    {
        form->Timer->SetEnabled(true);
        form->TimerTimer(form->Timer);
        form->Timer->SetEnabled(false);
    }
    void EmptyDrives()
    {
        for (int i = 0; i < form->Drives().Count(); ++i) form->MountDisc(nullptr, Drive(i));
    }

    halverd::test::ScopedEnv morvid{"HALVERD_MORVID", MORVID_PATH};
    halverd::test::ScopedEnv gavlin{"HALVERD_GAVLIN", GAVLIN_PATH};
    // On the 9x platform a drive takes requests again right after a mount, so the road
    // is walked without the NT adapter's ten-second pauses.
    halverd::test::ScopedEnv platform9x{"HALVERD_PLATFORM", "9x"};
    std::unique_ptr<FormTest> t;
    TFormMain* form = nullptr;
};


} // namespace mireltest
