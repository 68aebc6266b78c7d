/*
 * Brings the common unit up and down and holds the process-wide state behind it. InitCommonUnit
 * makes the strings first, because the keeper's constructor loads the language texts and then
 * fills SystemIniPath from them. ExitCommonUnit frees the strings but does not delete the keeper.
 * The remaining functions answer questions about platform, version and drives, wait, or switch the
 * screen saver flags, some of them remembering results in file-level variables.
 */
#include "common/keeper.h"

#include "common/langtext.h"
#include "common/statefiles.h"
#include "common/regvalues.h"
#include "common/signal.h"
#include "common/uihooks.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/msgbox.h"
#include "platform/sysinfo.h"
#include "rvl/rvpath.h"

#include <cstdlib>
#include <optional>
#include <cstring>
#include <vector>

std::function<std::unique_ptr<RVLog2>()> RVSystemKeeper::MakeLog;
std::function<void()> RVSystemKeeper::DeleteDriveList;

RVSystemKeeper* TheKeeper = nullptr;
RVPath* SystemIniPath = nullptr;
RVStr* ComputerName = nullptr;
std::thread::id MainThreadId;
platform::DWORD ProgramVersionWord = 0;

namespace {

platform::DWORD platformId = 0;
std::optional<std::string> fileVersion;
ScreenSaverState systemSavers;
ScreenSaverState keptSavers;
bool saversKept = false;

// Shown in English: without the language file there is no other text to show.
void RefuseStart(const std::string& text)
{
    Ui().StartupBox(text, "Halverd", platform::MB_OK | platform::MB_ICONERROR);
}

} // namespace

RVSystemKeeper::RVSystemKeeper()
{
    // The first keeper takes the global pointer; a later one leaves it, and the destructor clears
    // it only for its own object.
    if (!TheKeeper) TheKeeper = this;
    ready_ = LoadLanguage() && CheckNameTexts();
    std::string dir;
    if (SystemIniPath) {
        // Without the install folder the path is the bare file name.
        SystemIniPath->Clear();
        // The registry key is itself a language text, so the language must be loaded before this.
        if (common::ReadRegString(platform::HKEY_LOCAL_MACHINE, LangText(21), "InstallDirectory", dir) && !dir.empty())
            SystemIniPath->Assign(MachineStateFolder(dir));
        SystemIniPath->Append(LangText(32));
    }
    forms_ = Ui().MakeKeeperForms();
    log_ = MakeLog ? MakeLog() : std::make_unique<RVLog2>();
    // TheLog only borrows the log; log_ owns it, so the destructor clears TheLog before freeing
    // it.
    TheLog = log_.get();
}

RVSystemKeeper::~RVSystemKeeper()
{
    // Runs first, while the log and the forms still exist.
    if (DeleteDriveList) DeleteDriveList();
    if (TheLog == log_.get()) TheLog = nullptr;
    log_.reset();
    forms_.reset();
    if (TheKeeper == this) TheKeeper = nullptr;
}

bool CheckNameTexts()
{
    if (!LangLoaded()) return false;
    for (int n : {21, 22, 23, 26, 28, 29, 32}) {
        // A number absent from the language file yields an empty text too, so both cases are
        // refused here.
        if (!*LangTextRaw(n)) {
            RefuseStart("The language file does not name the program's settings and windows "
                        "(text " + std::to_string(n) + " is empty). Install the program again.");
            return false;
        }
    }
    return true;
}

bool InitCommonUnit()
{
    // WaitPumping pumps messages only on the thread recorded here.
    MainThreadId = std::this_thread::get_id();
    if (!ComputerName) ComputerName = new RVStr;
    if (!SystemIniPath) SystemIniPath = new RVPath;
    Ui().UnitStarting();
    // The constructor stores the new object in TheKeeper, so the result needs no variable.
    if (!TheKeeper) new RVSystemKeeper;
    return TheKeeper->Ready();
}

void ExitCommonUnit()
{
    Ui().UnitEnded();
    delete SystemIniPath;
    SystemIniPath = nullptr;
    delete ComputerName;
    ComputerName = nullptr;
}

bool TakeInstanceNumber()
{
    int n = ChooseInstanceNumber();
    if (n < 0) {
        RefuseStart("Sixteen copies of the program are already running. Close one of them and try again.");
        return false;
    }
    InstanceNumber = n;
    return true;
}

platform::DWORD GetPlatformId()
{
    // Zero means not yet known: a failed query is repeated on the next call, and until one
    // succeeds IsWin9x and IsWinNT both return false.
    if (!platformId) {
        platform::OsVersionInfo info;
        if (platform::GetVersionEx(&info)) platformId = info.platformId;
    }
    return platformId;
}

bool IsWin9x() { return GetPlatformId() == 1; }
bool IsWinNT() { return GetPlatformId() == 2; }

void SetProgramFileVersion(const std::string& text) { fileVersion = text; }

bool GetProgramVersion(int* major, int* minor, int* build)
{
    std::string text = fileVersion ? *fileVersion : std::string(RVGetFileVersion(nullptr).CStr());
    std::vector<int> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t dot = text.find('.', at);
        std::string field = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        fields.push_back(std::atoi(field.c_str()));
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    if (fields.empty()) return false;
    auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : 0; };
    // Major goes above the low byte, minor into it: 4.1 gives 0x401. A minor of 256 would be
    // stored as 0.
    ProgramVersionWord = static_cast<platform::DWORD>((field(0) & 0xFFFFFF) << 8 | (field(1) & 0xFF));
    if (major) *major = field(0);
    if (minor) *minor = field(1);
    // The build is the fourth field, so "4.1.9" reports 0.
    if (build) *build = fields.size() >= 4 ? fields[3] : 0;
    return true;
}

void WaitPumping(unsigned ms)
{
    if (std::this_thread::get_id() != MainThreadId || !Ui().HasMessageLoop()) {
        platform::Sleep(ms);
        return;
    }
    std::uint32_t start = platform::GetTickCount();
    do {
        Ui().ProcessMessages();
        platform::Sleep(10);
    } while (platform::GetTickCount() - start < ms && !Ui().Terminated());
}

ScreenSaverState& SystemScreenSaverState() { return systemSavers; }

void EnableScreenSaver(bool restore)
{
    // Only the first call takes the snapshot; otherwise a second switch-off would save the all-off
    // flags and restoring would bring those back. The snapshot stays after a restore until
    // ResetScreenSaverMemory.
    if (!saversKept) {
        keptSavers = systemSavers;
        saversKept = true;
    }
    if (restore)
        systemSavers = keptSavers;
    else
        systemSavers = ScreenSaverState{false, false, false};
}

void ResetScreenSaverMemory() { saversKept = false; }

bool IsCdromDrive(char letter)
{
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return false;
    // Bit 0 stands for A, so 'd' becomes 'D' and tests bit 3, mask 8.
    if (!(platform::GetLogicalDrives() & (1u << (letter - 'A')))) return false;
    char root[] = {letter, ':', '\\', 0};
    return platform::GetDriveType(root) == platform::DRIVE_CDROM;
}
