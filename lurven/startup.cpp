/*
 * Runs the program from its arguments to its exit code. LurvenMain sets up the application, the
 * wiring and the common unit, then lets only one copy go on: a second one is refused or hands its
 * file to the running window through HandOver. The forms live between CreateLurvenForms and
 * DeleteLurvenForms, and the published run status follows them. Each way out releases the keeper
 * before the common unit.
 */
#include "lurven/startup.h"

#include "common/cmdline.h"
#include "forms/formdummy.h"
#include "forms/program_wiring.h"
#include "forms/selectdrive_form.h"
#include "forms/versiondialog.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/runstatus.h"
#include "common/settings.h"
#include "common/signal.h"
#include "common/uihooks.h"
#include "lurven/configmirel.h"
#include "lurven/formmain.h"
#include "lurven/makemirel.h"
#include "lurven/pictures.h"
#include "lurven/radiobox.h"
#include "lurven/writedisc.h"
#include "platform/kernelobj.h"
#include "platform/msgbox.h"
#include "platform/vcl/application.h"
#include "rvl/rvregistry.h"

#include <memory>

namespace {

std::unique_ptr<TFormDummy> dummy;

int Refuse(int text)
{
    // The result serves as the exit code of the refused start.
    Ui().StartupBox(LangText(text), LangText(14),
                    platform::MB_SETFOREGROUND | platform::MB_SYSTEMMODAL | platform::MB_ICONERROR);
    return 1;
}

// Another copy runs: it takes the file of this start, or only comes forward.
int HandOver(const std::vector<std::string>& params)
{
    // The other copy may hold the mutex without having a main window to be found; this start is
    // then refused.
    platform::HWND running = platform::FindWindow("TFormMain", LangText(14));
    if (!running)
        return Refuse(134);
    const std::string file = HandOverCandidate(params);
    if (file.empty()) {
        platform::PostMessage(running, WM_LURVEN_ACTIVATE, 0, 0);
        return 0;
    }
    return PostWithAtom(running, WM_LURVEN_OPENFILES, 0, file) ? 0 : Refuse(134);
}

} // namespace

void CreateLurvenForms(const std::vector<std::string>& params)
{
    RegisterLurvenPictures();
    // The main form comes first because it owns the forms below and receives the end of their
    // work.
    auto* main = new TFormMain(params);
    if (vcl::Application)
        vcl::Application->SetMainForm(main);
    // The result of new is not kept: the forms are reached through global pointers, as the
    // constructors of TFormRadioBox and TFormMakeMirel set them, and DeleteLurvenForms deletes
    // through those.
    new TFormSelectDrive(main);
    new TFormRadioBox(main);
    new TFormConfigMirel(main);
    (new TFormWriteDisc(main))->OnEnd = [](bool success) {
        if (FormMain)
            FormMain->EndWrite(success);
    };
    (new TFormMakeMirel(main))->OnEnd = [](bool success) {
        if (FormMain)
            FormMain->EndMakeMirel(success);
    };
    dummy = std::make_unique<TFormDummy>(main, LangText(29));
}

void DeleteLurvenForms()
{
    // Runs against the order of creation, with the owner, FormMain, last.
    dummy.reset();
    delete FormMakeMirel;
    delete FormWriteDisc;
    delete FormConfigMirel;
    delete FormRadioBox;
    delete FormSelectDrive;
    // Unset before the delete, so the application is not left with a pointer to a deleted form.
    if (vcl::Application)
        vcl::Application->SetMainForm(nullptr);
    delete FormMain;
}

int LurvenMain(int argc, char** argv)
{
    const std::vector<std::string> params = ParamsFromArguments(argc, argv);
    for (const std::string& p : params) {
        // Found anywhere within a parameter, so "-CustomX" switches the mode on too.
        if (p.find("-Custom") != std::string::npos)
            CustomMode = true;
        if (p.find("-Debug") != std::string::npos)
            DebugMode = true;
    }
    vcl::TApplication application(argc, argv);
    // A stop request ends the program cleanly from here on, the close question included.
    application.HandleStopSignals();
    InstallProgramWiring(RVLog2::LurvenBanner);
    SettingsKeyText = 23;
    // Without the program's title in the language texts there is nothing to show, so the start
    // ends without a message box.
    if (!InitCommonUnit() || !*LangText(14)) {
        SetLurvenRunStatus(RUNSTATUS_FAILED);
        delete TheKeeper;
        ExitCommonUnit();
        return 1;
    }
    RVSetProgramSettingsKey(LangText(23));
    application.SetTitle(LangText(14));

    int refusal = 0;
    platform::HANDLE own = nullptr;
    if (GetMirelRunStatus() == RUNSTATUS_ACTIVE)
        refusal = 130;
    else if (platform::MutexExists(LangText(28)))
        refusal = 315;
    // A refusal skips the creation of the mutex. Otherwise a true result is taken to mean that
    // another copy holds the name.
    if (refusal || CreateNamedMutex(LangText(29), &own)) {
        const int code = refusal ? Refuse(refusal) : HandOver(params);
        if (own)
            platform::CloseHandle(own);
        delete TheKeeper;
        ExitCommonUnit();
        return code;
    }

    try {
        CreateLurvenForms(params);
        SetLurvenRunStatus(RUNSTATUS_ACTIVE);
        // A stop request may have come while the forms were being made; the message loop is then
        // not entered.
        if (!application.Terminated())
            application.Run();
    } catch (const std::exception& e) {
        // The program goes on to the normal teardown below, so the forms and the run status are
        // put in order after an exception too.
        application.HandleException(e);
    }
    DeleteLurvenForms();
    SetLurvenRunStatus(RUNSTATUS_STOPPED);
    delete TheKeeper;
    ExitCommonUnit();
    // Released last, so a new start still meets the mutex while this one is clearing up.
    if (own)
        platform::CloseHandle(own);
    return 0;
}
