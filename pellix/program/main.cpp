// pellix: the exchange program. The main window, its hidden signalling window and the
// name-service client live as long as the program.
#include "common/gui/formdummy.h"
#include "common/gui/keeper_forms.h"
#include "common/signal.h"
#include "pellix/client/nameservice.h"
#include "pellix/formmain.h"
#include "platform/vcl/application.h"

#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    InstallCommonGui();
    vcl::TApplication application(argc, argv);
    // Its destructor withdraws the own server's name, after the windows are gone.
    PELLIXNSC nameService;
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        auto mainForm = std::make_unique<TFormMain>(nullptr, args);
        application.SetMainForm(mainForm.get());
        if (!mainForm->HandedOver()) {
            TFormDummy dummy(mainForm.get(), kPellixWindowTitle);
            application.Run();
        }
        application.SetMainForm(nullptr);
    } catch (const std::exception& e) {
        application.HandleException(e);
    }
    return 0;
}
