#include "mirel/startup.h"

#include "forms/logowindow.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/regvalues.h"
#include "common/statefiles.h"
#include "common/signal.h"
#include "common/uihooks.h"
#include "mirel/helpers.h"
#include "mirel/pictures.h"
#include "platform/atoms.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/kernelobj.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/userpath.h"
#include "platform/vcl/paths.h"
#include "rvl/rvpath.h"
#include "virtual/export.h"
#include "virtual/format/disc_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

platform::HANDLE ownMutex = nullptr;

std::string JoinArgs(const std::vector<std::string>& args)
{
    std::string line;
    for (const auto& a : args) line += (line.empty() ? "" : " ") + a;
    return line;
}

void Refuse(const std::string& text)
{
    Ui().StartupBox(text, LangMacro('M'),
                    platform::MB_OK | platform::MB_ICONERROR | platform::MB_SYSTEMMODAL | platform::MB_SETFOREGROUND);
}

void Refuse(int text) { Refuse(std::string(LangText(text))); }

bool IsExistingFile(const std::string& path) { return !path.empty() && RVPathExists(path.c_str(), 0); }

// An end asked for is done once the running copy has let go of its name: a start
// right after the command then finds no copy on its way out to hand over to. While
// only a copy on its way out is waited for (its run state already stopped), one that
// shows itself running ends the wait too.
bool WaitForRunningCopyToEnd(bool onlyWhileStopped = false)
{
    constexpr std::uint32_t kEndWaitMs = 50000;
    const std::uint32_t begin = platform::GetTickCount();
    while (platform::MutexExists(LangText(26))) {
        if (platform::GetTickCount() - begin >= kEndWaitMs) return false;
        if (onlyWhileStopped && GetOwnRunStatus() != RUNSTATUS_STOPPED) return false;
        platform::Sleep(100);
    }
    return true;
}

// The running copy works in a folder of its own: a host path relative to the second
// start's folder goes over whole.
std::string FromThisFolder(const std::string& path)
{
    if (path.empty() || path[0] == '/' || vcl::IsWindowsFormName(path)) return path;
    std::error_code failed;
    std::filesystem::path whole = std::filesystem::absolute(path, failed).lexically_normal();
    if (failed) return path;
    if (!whole.has_filename() && whole.has_parent_path()) whole = whole.parent_path();
    return whole.string();
}

// The running copy is hidden or in the background: bring it forward and wait a little
// for it to show itself.
void BringRunningCopyForward(RUNSTATUS state)
{
    std::unique_ptr<TFormLogo> logo;
    if (state != RUNSTATUS_ACTIVE) {
        logo = MakeLogoWindow();
        WaitPumping(5000);
        PostToMirel(WM_SUITE, SUITE_SHOW, 0);
    }
    std::int64_t start = platform::WallClockSeconds();
    while (platform::WallClockSeconds() - start < 3 && GetMirelRunStatus() != RUNSTATUS_ACTIVE)
        platform::Sleep(300);
}

// A word of the command line as the host path it names: "~" stands for the user's
// home even where no shell expanded it, and a relative path is taken from here.
std::string ArgumentPath(const std::string& word)
{
    if (vcl::IsWindowsFormName(word)) return vcl::HostPath(word);
    if (!word.empty() && word[0] == '~') return vcl::HostPath(platform::UserToWinPath(word));
    return FromThisFolder(word);
}

// Whether each drive of the running copy holds a disc, none of them the one at
// hostPath, as the manager status file it keeps says.
bool EveryDriveHoldsAnother(const std::string& hostPath)
{
    std::string install;
    if (!common::ReadRegString(platform::HKEY_LOCAL_MACHINE, LangText(22), "InstallDirectory", install) || install.empty())
        return false;
    RVPath file(MachineStateFolder(install).c_str());
    file.Append(LangText(32));
    char drives[16] = {};
    platform::GetPrivateProfileString("Common", "DriveCount", "0", drives, sizeof drives, file.CStr());
    const int count = std::atoi(drives);
    std::error_code error;
    for (int i = 0; i < count; ++i) {
        char held[300] = {};
        const std::string section = "Drive" + std::to_string(i);
        platform::GetPrivateProfileString(section.c_str(), "Path", "", held, sizeof held, file.CStr());
        const std::string host = vcl::IsWindowsFormName(held) ? vcl::HostPath(held) : std::string(held);
        if (host.empty() || std::filesystem::equivalent(host, hostPath, error)) return false;
    }
    return count > 0;
}

bool CanBeHandedOver(const std::string& hostPath) { return IsHalverdFolder(hostPath) || ReadExportTrailer(hostPath); }

// Why the paths of a second start's command line were not handed over; empty when it
// names none.
std::string WhyNotHandedOver(const std::vector<std::string>& args)
{
    for (const auto& word : args) {
        if (word.empty() || word[0] == '-') continue;
        const std::string path = ArgumentPath(word);
        const std::string win = vcl::WindowsPath(path);
        if (!RVPathExists(win.c_str(), 0) && !RVPathExists(win.c_str(), platform::FILE_ATTRIBUTE_DIRECTORY))
            return LangTextF(1592, path.c_str());
        if (!CanBeHandedOver(path)) return LangTextF(1571, path.c_str());
    }
    return {};
}

// A plain start while the running copy is on its way out (ended from its window or
// tray a moment ago) waits for it and runs in its place; handle then holds the name.
// A start naming something still goes to a copy that runs.
bool TookOverFromEndingCopy(const std::vector<std::string>& args, platform::HANDLE& handle)
{
    if (!args.empty() || GetOwnRunStatus() != RUNSTATUS_STOPPED) return false;
    if (handle) platform::CloseHandle(handle);
    handle = nullptr;
    return WaitForRunningCopyToEnd(true) && !CreateNamedMutex(LangText(26), &handle);
}

} // namespace

StartDecision StartUpCheck(const std::vector<std::string>& args)
{
    if (!*LangText(22)) {
        SetOwnRunStatus(RUNSTATUS_FAILED);
        return {false, 1};
    }
    SetLangMacro('X', LangText(19));
    SetLangMacro('D', LangText(17));
    SetLangMacro('E', LangText(14));
    SetLangMacro('C', LangText(15));
    SetLangMacro('V', LangText(16));
    SetLangMacro('P', LangText(5));
    SetLangMacro('M', LangText(16));
    if (platform::MutexExists(LangText(28))) {
        Refuse(131);
        return {false, 1};
    }
    if (platform::MutexExists(LangText(29))) {
        Refuse(132);
        return {false, 1};
    }
    platform::HANDLE handle = nullptr;
    if (CreateNamedMutex(LangText(26), &handle) && !TookOverFromEndingCopy(args, handle)) {
        if (handle) platform::CloseHandle(handle);
        int handedOverCode = 0;
        if (HandOverToRunningCopy(args, &handedOverCode)) return {false, handedOverCode};
        if (const std::string why = WhyNotHandedOver(args); !why.empty()) {
            Refuse(why);
            return {false, 1};
        }
        RUNSTATUS state = GetOwnRunStatus();
        if (state == RUNSTATUS_HIDDEN || state == RUNSTATUS_BACKGROUND) {
            if (platform::MutexExists(LangText(28))) {
                Refuse(131);
                return {false, 1};
            }
            BringRunningCopyForward(state);
            return {false, 1};
        }
        if (state == RUNSTATUS_ACTIVE) Refuse(79);
        return {false, 1};
    }
    ownMutex = handle;
    for (const auto& a : args)
        if (a.find("-Exit") != std::string::npos) return {false, 0};
    SetOwnRunStatus(RUNSTATUS_BACKGROUND);
    return {true, 0};
}

bool HandOverToRunningCopy(const std::vector<std::string>& args, int* exitCode)
{
    platform::HWND running = FindMirelWindow();
    std::string candidate;
    std::string whole = JoinArgs(args);
    if (IsExistingFile(whole)) candidate = whole;
    for (std::size_t i = 0; candidate.empty() && i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "-RunService") return true;
        if (word == "-Exit") {
            if (!running || !platform::PostMessage(running, platform::WM_QUERYENDSESSION, 0, 0)) continue;
            if (!WaitForRunningCopyToEnd()) {
                std::fprintf(stderr, "mirel: the running copy was asked to end and has not ended yet\n");
                if (exitCode) *exitCode = 1;
            }
            return true;
        }
        if (CanBeHandedOver(ArgumentPath(word))) candidate = ArgumentPath(word);
    }
    if (candidate.empty()) return false;
    if (!running || !PostWithAtom(running, WM_MIREL_OPENFILE, 0, FromThisFolder(candidate))) return false;
    // The running copy says why a disc finds no drive; this start ends as refused.
    if (exitCode && IsHalverdFolder(candidate) && EveryDriveHoldsAnother(candidate)) *exitCode = 1;
    return true;
}

MirelOptions ParseOptions(const std::vector<std::string>& args, const std::string& programPath)
{
    MirelOptions o;
    for (const auto& arg : args) {
        std::string a = arg.substr(0, 259);
        if (a.empty() || a[0] != '-') continue;
        std::string text = a.substr(1);
        if (text == "Development") o.development = true;
        else if (text == "Custom") o.custom = true;
        else if (text == "Special") o.special = o.specialSeen = true;
        else if (text == "Normal") o.special = false, o.specialSeen = true;
        else if (text == "Debug") o.debug = true;
        else if (text.rfind("Log=", 0) == 0) o.log = true, o.logPath = text.substr(4);
        else if (text == "Log") o.log = true, o.logPath = programPath;
        else if (text == "RunService") o.quiet = true;
        else if (text.rfind("For", 0) == 0) o.formulate = true;
    }
    return o;
}

void ReleaseOwnMutex()
{
    if (ownMutex) platform::CloseHandle(ownMutex);
    ownMutex = nullptr;
}
