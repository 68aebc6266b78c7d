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
#include "platform/clock.h"
#include "platform/daemon.h"
#include "platform/drives.h"
#include "platform/profile.h"
#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"
#include "scsi/drives.h"
#include "support/run_capture.h"
#include "support/scoped_env.h"
#include "vcl/support/form_test.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <algorithm>
#include <filesystem>
#include <memory>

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
    // The same disc folder (host path), not on the rack.
    std::string DiscFolder(const std::string& name)
    {
        const std::string src = roots_.scratch() + "/" + name + " files";
        std::filesystem::create_directories(src);
        halverd::test::WriteFile(src + "/readme.txt", "on " + name + "\n");
        const std::string iso = roots_.scratch() + "/" + name + ".iso";
        const std::string folder = roots_.scratch() + "/discs/" + name;
        std::filesystem::create_directories(roots_.scratch() + "/discs");
        int code = -1;
        std::string out = RunCapture("xorriso -as mkisofs -quiet -V " + Quote(name) + " -o " + Quote(iso) + " " +
                                         Quote(src) + " 2>&1", &code);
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
    // The folder the drive's letter stands for, as the disc's root.
    std::string Root(RVQuarnd* drive, const std::string& name)
    {
        const std::string folder = roots_.scratch() + "/" + name;
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(platform::SetDrive(static_cast<char>(drive->Drive()->Letter()), platform::DRIVE_CDROM, folder));
        return folder;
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
