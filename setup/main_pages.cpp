// The wizard's pages: navigation, the install steps on the copying page, the finish
// page and Cancel.
#include "setup/main.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/vcl/shell.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"
#include "setup/registration.h"
#include "setup/setuplib.h"
#include "setup/setupthread.h"

namespace {

std::string Jp(const char* utf8)
{
    return platform::Utf8ToAnsi(utf8);
}

bool Exists(const std::string& path)
{
    return platform::GetFileAttributes(path) != platform::INVALID_FILE_ATTRIBUTES;
}

// The body runs before the time is checked, so even 0, as RunDeleteIcons passes it, handles the
// waiting messages once and sleeps 10 ms. Subtracting unsigned ticks keeps the elapsed time right
// when the counter wraps past its maximum.
void PumpMessagesFor(unsigned ms)
{
    const std::uint32_t start = platform::GetTickCount();
    do {
        Application->ProcessMessages();
        platform::Sleep(10);
    } while (platform::GetTickCount() - start < ms);
}

} // namespace

// Waits for the program of an earlier installation to let go of its file, moving the bar and
// handling messages meanwhile. The result is true only when no such file is known or left: one
// that was released but still exists gives false, and Button2Click then does not start the new
// program at the finish.
bool TFormMain::WaitForOldProgram()
{
    CloseSuitePrograms(sourceFolder_);
    RVRegistry previous(platform::HKEY_LOCAL_MACHINE, GetCommonValue("RegistryBase").c_str());
    const std::string folder = previous.GetString("InstallDirectory").CStr();
    const std::string program = folder.empty() ? std::string() : JoinPath(folder, mainProgram_);
    for (int i = 0; i < 25 && !program.empty() && Exists(program); ++i) {
        // Share mode 0 with read and write access fails while another process holds the file open,
        // so a valid handle means the old program has released it. The loop gives up after 25
        // rounds of about 500 ms, some 12.5 seconds.
        platform::HANDLE file = platform::CreateFile(program, platform::GENERIC_READ | platform::GENERIC_WRITE,
                                                     0, platform::OPEN_EXISTING);
        if (file != platform::INVALID_HANDLE_VALUE) {
            platform::CloseHandle(file);
            break;
        }
        ProgressBar->StepBy(1);
        PumpMessagesFor(500);
    }
    for (int i = 0; i < 5; ++i) {
        ProgressBar->StepBy(1);
        PumpMessagesFor(500);
    }
    return program.empty() || !Exists(program);
}

// Hands one step to the worker thread and keeps the window alive until the thread is idle again. A
// refused request returns false and leaves failure_ as it was; when the step itself fails,
// failure_ takes the thread's reason, which Button2Click shows.
bool TFormMain::RunStep(int step, int weight, unsigned wait, unsigned pause)
{
    const int start = ProgressBar->Position();
    if (!thread_->Request(step))
        return false;
    while (!thread_->WaitIdle(wait)) {
        thread_->TakeMessage();
        // The step fills its weight of the bar in proportion to the count: starting at 10 with
        // weight 30, 5 of 20 items give 10 + 5 * 30 / 20 = 17. The lower bound of 1 avoids a
        // division by zero while the total is 0.
        ProgressBar->SetPosition(start + thread_->Count() * weight / std::max(1, thread_->Total()));
        PumpMessagesFor(pause);
    }
    if (!thread_->Success())
        failure_ = thread_->Failure();
    return thread_->Success();
}

// After the step come its weight on the bar, the wait for the idle thread and the pause for
// messages between two waits. The four steps of Install add up to 30 + 10 + 20 + 20 = 80.
bool TFormMain::RunCopyFiles() { return RunStep(StepCopyFiles, 10, 500, 100); }
bool TFormMain::RunMoveFiles() { return RunStep(StepMoveFiles, 30, 500, 100); }
bool TFormMain::RunDeleteFiles() { return RunStep(StepDeleteFiles, 20, 400, 500); }
bool TFormMain::RunSetupRegistrys() { return RunStep(StepSetupRegistrys, 20, 400, 100); }
bool TFormMain::RunCreateIcons() { return RunStep(StepCreateIcons, 20, 500, 500); }
bool TFormMain::RunDeleteIcons() { return RunStep(StepDeleteIcons, 20, 500, 0); }

bool TFormMain::RunCleanupRegistrys() { return RunStep(StepCleanupRegistrys, 20, 500, 500); }

// The install steps, then what the installer itself registers: the adapter and the
// file types. The first that fails ends the installation.
bool TFormMain::Install()
{
    // Set before the first step, so that Cancel after a failed step removes what the earlier ones
    // placed.
    installStarted_ = true;
    if (!(RunMoveFiles() && RunCopyFiles() && RunSetupRegistrys() && RunCreateIcons()))
        return false;
    if (!RegisterAdapter()) {
        failure_ = "adapter not registered";
        return false;
    }
    if (!RegisterFileTypes(JoinPath(EngineValues().installDirectory, mainProgram_))) {
        failure_ = "file types not registered";
        return false;
    }
    // The uninstaller speaks the language the suite was installed in.
    RVRegistry2 base(platform::HKEY_LOCAL_MACHINE, "");
    if (base.CreateKey(EngineValues().registryBase.c_str()))
        base.WriteString(kLanguageValue, japanese_ ? "Japanese" : "English");
    return true;
}

void TFormMain::Button2Click(TObject*)
{
    TPanel* page = VisiblePage();
    if (page == PanelWellCome) {
        ShowPage(PanelLicense);
        Button2->SetEnabled(CheckBoxLicense->Checked());
    } else if (page == PanelLicense) {
        ShowPage(PanelUserData);
        Button1->SetEnabled(true);
        Button2->SetEnabled(!EditOwner->Text().empty());
        noPreviousProgram_ = WaitForOldProgram();
    } else if (page == PanelUserData) {
        ShowPage(PanelInstallDirectory);
    } else if (page == PanelInstallDirectory) {
        SetupValues& v = EngineValues();
        v.installDirectory = EditInstallDirectory->Text();
        v.owner = EditOwner->Text();
        v.organization = EditOrganization->Text();
        ShowPage(PanelCopyFile);
        // RunStep handles messages while it waits, so a click could start a second handler during
        // Install; all three buttons are off until it returns.
        Button1->SetEnabled(false);
        Button2->SetEnabled(false);
        Button3->SetEnabled(false);
        installed_ = Install();
        for (std::string text = thread_->TakeMessage(); !text.empty(); text = thread_->TakeMessage())
            MemoCopyFile->Lines().Add(text);
        Button3->SetEnabled(!installed_);
        Button2->SetEnabled(true);
        if (!installed_)
            MemoCopyFile->Lines().Add(failure_);
        ShowPage(PanelFinish);
        SetTexts();
    } else if (page == PanelFinish) {
        Hide();
        Button2->SetEnabled(false);
        if (installed_ && noPreviousProgram_)
            vcl::ShellStart("", JoinPath(EngineValues().installDirectory, mainProgram_), "", "",
                            vcl::SW_SHOWMINIMIZED);
        closing_ = true;
        Close();
    }
}

void TFormMain::Button1Click(TObject*)
{
    TPanel* page = VisiblePage();
    if (page == PanelUserData) {
        ShowPage(PanelLicense);
        // Going back withdraws the consent: the box must be ticked again before Button2 is
        // enabled.
        CheckBoxLicense->SetChecked(false);
        Button1->SetEnabled(false);
        Button2->SetEnabled(false);
    } else if (page == PanelInstallDirectory) {
        ShowPage(PanelUserData);
        Button2->SetEnabled(!EditOwner->Text().empty());
    }
}

void TFormMain::CheckBoxLicenseClick(TObject*)
{
    Button2->SetEnabled(CheckBoxLicense->Checked());
}

void TFormMain::EditOwnerKeyUp(TObject*, Word&, TShiftState)
{
    Button2->SetEnabled(!EditOwner->Text().empty());
}

void TFormMain::Button0Click(TObject*)
{
    japanese_ = !japanese_;
    SetTexts();
}

void TFormMain::ButtonInstallDirectoryClick(TObject*)
{
    std::string start = EditInstallDirectory->Text();
    // The dialog opens at the nearest folder that exists: for C:\Apps\Disc\Suite with only C:\Apps
    // present, the loop drops Suite, then Disc. A path without a backslash becomes empty, which
    // ends the loop.
    while (!start.empty() && !RVIsDirectory(start.c_str())) {
        const std::size_t slash = start.rfind('\\');
        start = slash == std::string::npos ? std::string() : start.substr(0, slash);
    }
    RVBrowseFolder browse(this);
    browse.Caption = japanese_ ? Jp("インストール先の設定").c_str() : "";
    browse.Title = japanese_ ? Jp("インストールするディレクトリを選んでください。").c_str() : "";
    browse.Flags = RVBrowseFolder::BIF_RETURNONLYFSDIRS | RVBrowseFolder::BIF_STATUSTEXT;
    browse.Folder = start.c_str();
    if (!browse.Execute())
        return;
    std::string chosen = browse.Folder.CStr();
    if (RVIsDirectory(chosen.c_str()))
        chosen = JoinPath(chosen, EngineValues().applicationName);
    EditInstallDirectory->SetText(chosen);
}

// Cancel takes away what the installation placed so far, and nothing else.
void TFormMain::Button3Click(TObject*)
{
    const std::string question = japanese_ ? Jp("インストールは完了していません。\nここでインストールを中断しますか?")
                                           : "The installation is not complete.\nDo you want to stop it here?";
    if (MessageBox(this, question, Caption(), MB_YESNO | MB_DEFBUTTON2) != IDYES)
        return;
    // installStarted_ is set by Install, so cancelling on an earlier page removes nothing. The
    // window closes whatever RemoveInstallation returns.
    if (installStarted_)
        RemoveInstallation(EngineValues().installDirectory);
    closing_ = true;
    Close();
}
