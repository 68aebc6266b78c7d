#include "mirel/startup.h"

#include "forms/logowindow.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/signal.h"
#include "common/uihooks.h"
#include "mirel/helpers.h"
#include "mirel/pictures.h"
#include "platform/atoms.h"
#include "platform/clock.h"
#include "platform/kernelobj.h"
#include "platform/msgbox.h"
#include "platform/vcl/paths.h"
#include "rvl/rvpath.h"
#include "virtual/format/disc_folder.h"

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

void Refuse(int text)
{
    Ui().StartupBox(LangText(text), LangMacro('M'),
                    platform::MB_OK | platform::MB_ICONERROR | platform::MB_SYSTEMMODAL | platform::MB_SETFOREGROUND);
}

bool IsExistingFile(const std::string& path) { return !path.empty() && RVPathExists(path.c_str(), 0); }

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
    if (CreateNamedMutex(LangText(26), &handle)) {
        if (handle) platform::CloseHandle(handle);
        if (HandOverToRunningCopy(args)) return {false, 0};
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

bool HandOverToRunningCopy(const std::vector<std::string>& args)
{
    platform::HWND running = FindMirelWindow();
    std::string candidate;
    std::string whole = JoinArgs(args);
    if (IsExistingFile(whole)) candidate = whole;
    for (std::size_t i = 0; candidate.empty() && i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "-RunService") return true;
        if (word == "-Exit") {
            if (running && platform::PostMessage(running, platform::WM_QUERYENDSESSION, 0, 0)) return true;
            continue;
        }
        if (IsHalverdFolder(vcl::HostPath(word))) candidate = word;
    }
    if (candidate.empty()) return false;
    return running && PostWithAtom(running, WM_MIREL_OPENFILE, 0, FromThisFolder(candidate));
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
