// Ending the suite's running programs before their files are replaced.
#include "setup/main.h"

#include "common/signal.h"
#include "platform/vcl/shell.h"
#include "platform/winmsg.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"
#include "setup/setuplib.h"

namespace {

// The suite's programs by the titles of the windows they are found by, mirel first.
const char* const kSuiteWindows[] = {"KAVRIN Virtual Disc", "KAVRIN Ostrel", "KAVRIN Lurven", "KAVRIN Pellix Xfer"};

bool Exists(const std::string& path)
{
    return RVPathExists(path.c_str(), 0);
}

} // namespace

bool CloseSuitePrograms(const std::string& installerFolder)
{
    bool mirel = false;
    for (const char* title : kSuiteWindows) {
        // Every running ostrel ends, each of its numbered instances.
        std::vector<platform::HWND> windows = FindProgramWindows(title);
        if (windows.empty())
            if (platform::HWND window = platform::FindWindow(nullptr, title)) windows.push_back(window);
        if (!windows.empty() && title == kSuiteWindows[0])
            mirel = true;
        for (platform::HWND window : windows)
            platform::PostMessage(window, platform::WM_QUERYENDSESSION, 0, 0);
    }
    if (mirel && RVIsNt4OrLater()) {
        std::string service = JoinPath(installerFolder, "sorvane");
        if (!Exists(service)) {
            RVRegistry base(platform::HKEY_LOCAL_MACHINE, EngineValues().registryBase.c_str());
            service = JoinPath(base.GetString("InstallDirectory").CStr(), "sorvane");
        }
        if (Exists(service))
            vcl::ShellStart("", service, "stop", "", vcl::SW_SHOWMINIMIZED);
    }
    return mirel;
}
