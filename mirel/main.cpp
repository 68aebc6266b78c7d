// mirel: the virtual disc manager. Starts the virtual drive adapter when it does not
// serve yet (as the driver would be there), checks that it may run, lives as a hidden
// main form with its signalling window until that form closes or the session ends.
#include "forms/program_wiring.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "mirel/helpers.h"
#include "mirel/mainform.h"
#include "mirel/startup.h"
#include "mirel/statusini.h"
#include "platform/adapterstart.h"
#include "platform/delayedops.h"
#include "platform/vcl/application.h"
#include "platform/vcl/display.h"
#include "rvl/rvregistry.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr unsigned kAdapterWaitMs = 15000;

} // namespace

int main(int argc, char** argv)
{
    std::string why;
    if (!vcl::DisplayAvailable(why)) {
        std::fprintf(stderr, "mirel: %s\n", why.c_str());
        return 1;
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    vcl::TApplication application(argc, argv);
    application.HandleStopSignals();
    InstallProgramWiring(RVLog2::MirelBanner);
    SettingsKeyText = 22;
    if (!InitCommonUnit()) {
        ExitCommonUnit();
        return 1;
    }
    RVSetProgramSettingsKey(LangText(22));
    StartDecision decision = StartUpCheck(args);
    if (!decision.run) {
        delete TheKeeper;
        ExitCommonUnit();
        return decision.exitCode;
    }
    platform::CarryOutDelayedFileOperations();   // what the last restart would have done, before the driver starts
    std::string adapterWhy;
    if (const auto start = platform::StartVirtualAdapter(kAdapterWaitMs, &adapterWhy);
        start == platform::AdapterStart::NotStarted || start == platform::AdapterStart::Ended)
        std::fprintf(stderr, "mirel: the virtual drive adapter %s could not be started%s\n",
                     platform::AdapterDaemonPath().c_str(), adapterWhy.empty() ? "" : (": " + adapterWhy).c_str());
    application.SetShowMainForm(false);
    try {
        auto* form = new TFormMain(args);
        if (!form->Terminating()) application.Run();
        delete form;
    } catch (const std::exception& e) {
        application.HandleException(e);
    }
    RestoreOwnRunStatus(RUNSTATUS_STOPPED);
    delete TheKeeper;
    ExitCommonUnit();
    ReleaseOwnMutex();
    return 0;
}
