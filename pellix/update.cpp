// Self-update from the exchange server: a signed archive (or program) named by the
// login replaces the suite's files.
#include "pellix/client/client.h"
#include "pellix/client/signature.h"
#include "pellix/formmain.h"
#include "pellix/process.h"
#include "pellix/server/names.h"
#include "pellix/updatefiles.h"
#include "pellix/waits.h"
#include "forms/statuswindow.h"
#include "common/signal.h"
#include "platform/vcl/shell.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"

#include <QApplication>
#include <cstring>
#include <strings.h>

using namespace vcl;

namespace {

// The suite's programs that an update asks to end, by their hidden windows.
const struct {
    const char* file;
    const char* window;
} kRunningPrograms[] = {{"mirel", "KAVRIN Virtual Disc"},
                         {"ostrel", "KAVRIN Ostrel"},
                         {"lurven", "KAVRIN Lurven"},
                         {"pellix", kPellixWindowTitle}};

// Asks the suite's running programs that folder brings newer copies of to end; pellix
// only when it is asked for.
void AskNewerProgramsToEnd(const std::string& folder, const std::string& install, bool withPellix)
{
    // A program is asked only if its file in folder is newer than the installed one, so programs
    // the update does not touch keep running. The message is posted, so this returns without
    // waiting for them to end.
    for (const auto& program : kRunningPrograms)
        if ((withPellix || std::strcmp(program.file, "pellix") != 0) &&
            pellix::IsNewer(folder + "\\" + program.file, install + "\\" + program.file))
            for (platform::HWND window : FindProgramWindows(program.window))
                platform::PostMessage(window, platform::WM_QUERYENDSESSION, 0, 0);
}

// Where an update's archive is unpacked, once its signature was verified.
std::string UnpackFolder() { return pellix::TempFolder() + "\\KAVRIN"; }

// Looks at what follows the last dot, in any letter case: "setup.EXE" is a program,
// "setup.exe.zip" and a name without a dot are not.
bool IsProgramName(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && strcasecmp(name.c_str() + dot + 1, "exe") == 0;
}

} // namespace

// The suite's registry entry counts only if its folder exists; otherwise the folder of the running
// program is the answer. A valid entry is also copied to pellix's own key, so this lookup can
// write to the registry.
std::string TFormMain::GetInstallDirectory()
{
    std::string folder;
    RVRegistry2 suite(platform::HKEY_LOCAL_MACHINE, "\\Software\\KAVRIN\\Halverd");
    if (suite.ReadString("InstallDirectory", folder) && !folder.empty() && RVPathExists(folder.c_str(), 0x10)) {
        std::string kept;
        RVRegistry2 own(platform::HKEY_LOCAL_MACHINE, kPellixKey);
        own.ReadString("InstallDirectory", kept);
        // Written only when the two differ, so repeated lookups leave the registry alone.
        if (strcasecmp(kept.c_str(), folder.c_str()) != 0) {
            RVRegistry2 key(platform::HKEY_LOCAL_MACHINE, "");
            if (key.CreateKey(kPellixKey))
                key.WriteString("InstallDirectory", folder.c_str());
        }
        return folder;
    }
    return pellix::ProgramFolder();
}

// Fetches one file over a connection of its own and returns only when the transfer is over. With
// quiet, a failure shows no message and is told by the result alone.
bool TFormMain::DownloadFile(const std::string& name, const std::string& target, bool quiet)
{
    PELLIXP client(pellix::CurrentUser());
    if (!client.Connect(pellix::CurrentHost().c_str())) {
        if (!quiet)
            ShowError(client, pellix::JText("サーバに接続できません。"));
        return false;
    }
    PELLIXD item;
    item.Index = name;
    item.Path = target;
    if (!client.Recv(item)) {
        if (!quiet)
            ShowError(client, pellix::JText("データーを受信できません。"));
        return false;
    }
    SetStatus(pellix::JText("アップデートバイナリーを受信中です..."));
    std::uint32_t total = 0, done = 0;
    while (client.GetState() & PELLIXP::StatePending) {
        // A window that ends stops the download, or its end would wait for it.
        if (Ended())
            client.Cancel();
        client.GetProgress(total, done);
        ShowProgress(total, done, "RX");
        WaitTimerPaused(1000);
    }
    client.Disconnect();
    if (Application)
        Application->SetTitle(kProductName);
    // The loop also ends for a cancelled or failed transfer, so only StateDone counts as success.
    if (!(client.GetState() & PELLIXP::StateDone)) {
        if (!quiet)
            ShowError(client, pellix::JText("データーを受信できません。"));
        return false;
    }
    return true;
}

// Downloads the file and its signature, checks them, and then either starts a program or unpacks
// an archive and replaces the installed files that are older. True means that a program was
// started or the files were replaced.
bool TFormMain::ReceiveUpdate(const std::string& fileName)
{
    // The server's name becomes a file of the temporary folder only as a plain name.
    if (!IsPlainFileName(fileName.c_str())) {
        ShowInfo(pellix::JText("データーを受信できません。"));
        return false;
    }
    const std::string temp = pellix::TempFolder();
    const std::string download = temp + "\\" + fileName;
    const std::string signature = download + ".sig";
    if (!DownloadFile(fileName, download, false))
        return false;
    // The signature is fetched quietly, since its absence is reported below together with a wrong
    // one. If the download fails, the check is skipped and the update counts as unsigned.
    const bool signedFile = DownloadFile(fileName + ".sig", signature, true) &&
                            pellix::IsSignedFile(download, signature, UpdateKey);
    LabelProgress->SetCaption(pellix::JText("受信完了"));
    PanelPosition->resize(PanelProgress->width(), PanelProgress->height());
    SetStatus(pellix::JText("アップデートの準備中です..."));
    if (!signedFile) {
        // Both files go before the message is shown, so a refused update does not lie in the
        // temporary folder while the box is open.
        pellix::DropFile(download);
        pellix::DropFile(signature);
        ShowInfo(pellix::JText("アップデートの署名を確認できません。アップデートは行いません。"));
        return false;
    }
    if (IsProgramName(fileName)) {
        // The download is not deleted on this path, because the started program runs from that
        // very file.
        ShellStart("open", download, "", "", SW_SHOWNORMAL);
        return true;
    }

    const std::string unpacked = UnpackFolder();
    if (!pellix::UnpackUpdate(download, unpacked)) {
        ShowInfo(pellix::JText("受信ファイルを展開できませんでした。"));
        return false;
    }
    pellix::DropFile(download);
    pellix::DropFile(signature);

    const std::string install = GetInstallDirectory();
    // This runs inside pellix itself, so pellix is not asked to end; InstallSelf asks it later,
    // from the unpacked copy.
    AskNewerProgramsToEnd(unpacked, install, false);
    std::vector<std::string> newer;
    for (const std::string& name : pellix::UpdateFileNames())
        if (pellix::IsNewer(unpacked + "\\" + name, install + "\\" + name))
            newer.push_back(name);
    const bool replaced = pellix::ReplaceFiles(newer, unpacked, install);
    // The unpacked files are dropped whether or not the replacing worked. The starters are looked
    // up in the same folder afterwards, so a name that is also in UpdateFileNames would no longer
    // be found there.
    pellix::DropFiles(unpacked, pellix::UpdateFileNames());
    if (!replaced) {
        ShowInfo(pellix::JText("アップデート処理に失敗しました。"));
        return false;
    }
    for (const std::string& name : pellix::UpdateStarters())
        if (RVPathExists((unpacked + "\\" + name).c_str(), 0)) {
            ShellStart("open", unpacked + "\\" + name, "", "", SW_SHOWNORMAL);
            // Only the first starter found is run; the order of UpdateStarters decides.
            break;
        }
    return true;
}

// A missing installed copy counts as older. With equal build numbers the installed copy is not
// older, so the same build gives no reason to install again.
bool TFormMain::IsInstalledCopyOlder(const std::string& self)
{
    const std::string installed = GetInstallDirectory() + "\\pellix";
    return !RVPathExists(installed.c_str(), 0) || RVGetBuildNumber(installed.c_str()) < RVGetBuildNumber(self.c_str());
}

bool TFormMain::InstallSelf(const std::string& self)
{
    const std::string install = GetInstallDirectory();
    // Splits the path at the last backslash: "C:\\Temp\\KAVRIN\\pellix" gives the folder
    // "C:\\Temp\\KAVRIN" and the name "pellix". Without a backslash the folder is empty and the
    // test below refuses.
    const std::size_t slash = self.rfind('\\');
    const std::string folder = self.substr(0, slash == std::string::npos ? 0 : slash);
    // Only a pellix that a signed update unpacked installs itself and what lies beside
    // it, so nothing unsigned takes the installed files' places; the installed copy has
    // nothing to install.
    if (install.empty() || slash == std::string::npos || strcasecmp(self.c_str() + slash + 1, "pellix") != 0 ||
        strcasecmp(folder.c_str(), UnpackFolder().c_str()) != 0 || strcasecmp(folder.c_str(), install.c_str()) == 0)
        return false;
    ShowSplashText(pellix::JText("アップデート処理中です。").c_str());
    // Asked before the programs are told to end; afterwards mirel might be gone and would not be
    // started again.
    const bool mirelRunning = pellix::IsMirelRunning();
    // Here the installed pellix is asked to end as well, since this copy runs from the unpack
    // folder and is about to replace it.
    AskNewerProgramsToEnd(folder, install, true);
    std::vector<std::string> newer;
    for (const std::string& name : pellix::StartupFileNames())
        if (pellix::IsNewer(folder + "\\" + name, install + "\\" + name))
            newer.push_back(name);
    if (!pellix::ReplaceFiles(newer, folder, install)) {
        ShowSplashTextFor(10, pellix::JText("アップデート処理に失敗しました。").c_str());
        return false;
    }
    if (mirelRunning)
        ShellStart("open", install + "\\mirel", "-RunService", "", SW_HIDE);
    // The installed pellix is given the path of this copy with -Remove. The path may contain
    // blanks, so the whole argument is quoted.
    ShellStart("open", install + "\\pellix", QuoteArgument("-Remove=" + self), "", SW_SHOWNORMAL);
    return true;
}
