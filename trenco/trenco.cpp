// trenco: turns CloneCD images into virtual discs, from one window.
#include "trenco/form1.h"
#include "platform/vcl/toolkittexts.h"

#include <exception>

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    // Its texts are Japanese: so are the toolkit's dialogs and buttons.
    vcl::SetToolkitLanguage("ja");
    try {
        TForm1 form(nullptr);
        application.SetTitle(form.Caption());
        application.SetMainForm(&form);
        application.Run();
    } catch (const std::exception& e) {
        application.HandleException(e);
    }
    return 0;
}
