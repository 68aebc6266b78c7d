// setup: installs the suite from the folder it is started in, and as the uninstaller
// in the install folder removes it again.
#include "setup/main.h"

#include "platform/module.h"

#include <exception>

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    application.HandleStopSignals();
    try {
        std::string self;
        platform::GetProgramFileName(self);
        TFormMain form(nullptr, self, std::vector<std::string>(argv + 1, argv + argc));
        application.SetTitle(form.Caption());
        application.SetMainForm(&form);
        if (form.EndsWithoutWindow() && !form.Timer1->Enabled())
            return 0;
        application.SetShowMainForm(!form.EndsWithoutWindow());
        application.Run();
    } catch (const std::exception& e) {
        application.HandleException(e);
    }
    return 0;
}
