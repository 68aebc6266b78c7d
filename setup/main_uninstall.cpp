// The uninstaller: the removal of the suite when setup runs as the uninstaller, and
// the commands it carries out on its timer.
#include "setup/main.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/leftovers.h"
#include "rvl/rvregistry.h"
#include "setup/mediaservice.h"
#include "setup/registration.h"
#include "setup/setuplib.h"
#include "setup/setupregistry.h"
#include "setup/uninstall.h"

// Serves both Cancel and Uninstall. Each step runs even when an earlier one failed, and the result
// is true only when all the steps joined into it succeeded.
bool TFormMain::RemoveInstallation(const std::string& installDirectory)
{
    // Everything the removal needs is read before anything is removed.
    EngineValues().installDirectory = installDirectory;
    std::string discFolder = RVRegistry(platform::HKEY_CURRENT_USER, "\\Software\\KAVRIN\\Halverd")
                                 .GetString("DefaultMirelPath")
                                 .CStr();
    if (discFolder.empty())
        discFolder = "C:\\MIREL";
    // What runs from the installed files stops before they go.
    bool all = StopRegisteredAdapter();
    // The call stands to the left of &&, so it is made whatever the earlier result was; the other
    // way round, one failure would skip the remaining steps.
    all = RunDeleteIcons() && all;
    all = RunCleanupRegistrys() && all;
    all = RunDeleteFiles() && all;
    all = UnregisterAdapter() && all;
    all = UnregisterMediaService() && all;
    // From here on the outcome no longer counts towards the result.
    UnregisterFileTypes();
    RemoveEmptyParents(installDirectory);
    RemoveManagerFiles(discFolder);
    RemoveEmptyKey(false, "\\Software\\KAVRIN");
    RemoveEmptyKey(true, "\\Software\\KAVRIN");
    // With the programs and the adapter stopped, their state files go too.
    platform::ClearLeftoverState();
    return all;
}

namespace {

std::string Jp(const char* utf8)
{
    return platform::Utf8ToAnsi(utf8);
}

} // namespace

void TFormMain::Uninstall()
{
    // Read before the question, which is asked in that language, and before RemoveInstallation
    // cleans the registry. A missing value leaves japanese_ unchanged.
    const std::string language =
        RVRegistry(platform::HKEY_LOCAL_MACHINE, EngineValues().registryBase.c_str()).GetString(kLanguageValue).CStr();
    if (!language.empty())
        japanese_ = language == "Japanese";
    SetToolkitTexts();
    const std::string question = japanese_ ? Jp("Pirsel をこのコンピュータから削除しますか?")
                                           : "Remove Pirsel from this computer?";
    if (MessageBox(nullptr, question, Caption(), MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
        return;
    std::string folder = InstalledFolder();
    if (folder.empty())
        folder = sourceFolder_;
    RVRegistry2 uninstall(platform::HKEY_LOCAL_MACHINE, "");
    if (uninstall.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", false))
        uninstall.DeleteKey(EngineValues().productName.c_str());
    noPreviousProgram_ = WaitForOldProgram();
    const std::string program = JoinPath(folder, mainProgram_);
    // Up to ten tries, a second apart, for a file that may still be held. The test comes first, so
    // the loop ends as soon as the program is gone; if it stays, the removal goes on without it.
    for (int i = 0; i < 10 && platform::GetFileAttributes(program) != platform::INVALID_FILE_ATTRIBUTES; ++i) {
        platform::DeleteFile(program);
        platform::Sleep(1000);
    }
    const bool whole = RemoveInstallation(folder);
    // The uninstall ends with a word on how it went.
    std::string said;
    if (japanese_)
        said = whole ? Jp("Pirsel を削除しました。") : Jp("Pirsel を削除しましたが、削除できなかったものがあります。");
    else
        said = whole ? "Pirsel has been removed." : "Pirsel has been removed, but some of it could not be.";
    MessageBox(nullptr, said, Caption(), MB_OK | (whole ? MB_ICONINFORMATION : MB_ICONWARNING));
}

// Tag counts the ticks. Counted from 0, ticks 0 to 15 only wait, 16 to 20 carry out the command
// and start the timer again, and 21 carries it out once more and ends the program. A file still in
// use at one tick can thus go at a later one.
void TFormMain::Timer1Timer(TObject*)
{
    const std::intptr_t tag = Timer1->Tag();
    if (tag > 15) {
        // Off while the command runs: RunDeleteFiles handles messages, and a tick arriving then
        // would start the command again.
        Timer1->SetEnabled(false);
        // args_ must hold at least the command here; a missing operand becomes an empty string.
        const std::string& command = args_[0];
        const std::string operand = args_.size() > 1 ? args_[1] : std::string();
        if (command == "Delete") {
            DeleteMatching(operand);
        } else if (command == "DeleteTree") {
            DeleteFolderTree(operand);
        } else if (command == "DeleteFiles") {
            EngineValues().installDirectory = InstalledFolder();
            if (!EngineValues().installDirectory.empty())
                RunDeleteFiles();
        }
        if (tag <= 20)
            Timer1->SetEnabled(true);
        else
            Application->Terminate();
    }
    Timer1->SetTag(tag + 1);
}
