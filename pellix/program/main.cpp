// pellix: the exchange program. The main window, its hidden signalling window and the
// name-service client live as long as the program.
#include "forms/formdummy.h"
#include "forms/keeper_forms.h"
#include "common/signal.h"
#include "pellix/client/nameservice.h"
#include "pellix/formmain.h"
#include "pellix/server/service.h"
#include "pellix/process.h"
#include "platform/vcl/application.h"

#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    InstallCommonGui();
    vcl::TApplication application(argc, argv);
    // The own server stops after its name is withdrawn, which happens after the windows are gone.
    PELLIXPSD ownService;
    PELLIXNSC nameService;
    pellix::SetOwnServer(&ownService, &nameService);
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        auto mainForm = std::make_unique<TFormMain>(nullptr, args);
        application.SetMainForm(mainForm.get());
        if (!mainForm->HandedOver()) {
            TFormDummy dummy(mainForm.get(), kPellixWindowTitle);
            application.Run();
        }
        application.SetMainForm(nullptr);
        pellix::SetOwnServer(nullptr, nullptr);
    } catch (const std::exception& e) {
        application.HandleException(e);
    }
    return 0;
}
