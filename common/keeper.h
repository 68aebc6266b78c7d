#pragma once
// The application keeper and the start-up services of ostrel, mirel and lurven.
//
// The keeper is made once at start-up (after the application object exists) and
// brackets the program log and the status window; the first language text request
// happens in its constructor.
#include "common/rvlog2.h"
#include "platform/winerror.h"
#include "rvl/rvpath.h"
#include "rvl/rvstr.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

class KeeperForms;

class RVSystemKeeper {
public:
    // Maker of the log; unset makes the program log of the common unit. The status
    // window comes from the forms (common/uihooks.h).
    static std::function<std::unique_ptr<RVLog2>()> MakeLog;
    // Deletes the drive list when the keeper ends; unset does nothing.
    static std::function<void()> DeleteDriveList;

    RVSystemKeeper();
    ~RVSystemKeeper();
    RVSystemKeeper(const RVSystemKeeper&) = delete;
    RVSystemKeeper& operator=(const RVSystemKeeper&) = delete;

    // False when the language file was missing or lacks the program's names; the
    // program must not start then (settings and single-instance checks hang on them).
    bool Ready() const { return ready_; }

private:
    bool ready_ = false;
    std::unique_ptr<KeeperForms> forms_;
    std::unique_ptr<RVLog2> log_;
};

extern RVSystemKeeper* TheKeeper;
// InstallDirectory (HKEY_LOCAL_MACHINE, key text 21) followed by text 32.
extern RVPath* SystemIniPath;
extern RVStr* ComputerName;
extern std::thread::id MainThreadId;
extern platform::DWORD ProgramVersionWord;

// Start-up of the common unit: the strings, the form stack, then the keeper. False
// (after telling the user) when the program cannot start.
bool InitCommonUnit();
// Deletes the form stack and the strings; the keeper is the main form's to delete.
void ExitCommonUnit();

// The texts the programs use as names must be there, or the start is refused.
bool CheckNameTexts();
// Takes the ostrel instance number; a 17th copy is refused with a message.
bool TakeInstanceNumber();

platform::DWORD GetPlatformId();
bool IsWin9x();
bool IsWinNT();

// The program's "FileVersion" text ("major.minor.x.build") comes from its version
// block; SetProgramFileVersion replaces it (tests).
void SetProgramFileVersion(const std::string& text);
bool GetProgramVersion(int* major, int* minor, int* build);

// Waits, handling the window messages on the main thread (10 ms steps, at least one
// pass, ends early when the application terminates); a plain sleep elsewhere and in
// a program without forms.
void WaitPumping(unsigned ms);

// The screen saver and power saving (switched off while a disc is written).
struct ScreenSaverState {
    bool screenSaver = true;
    bool lowPower = true;
    bool powerOff = true;
};
ScreenSaverState& SystemScreenSaverState();   // the stand-in of the system's flags
void EnableScreenSaver(bool restore);
void ResetScreenSaverMemory();

bool IsCdromDrive(char letter);
