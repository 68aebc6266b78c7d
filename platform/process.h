#pragma once
// Starting another program and waiting for it to end, as CreateProcess and a wait on
// its process handle do: the program is named by its Windows path and inherits the
// caller's environment and open handles.
#include "platform/winerror.h"

#include <string>
#include <vector>

namespace platform {

class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // False with the reason in GetLastError (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED).
    bool Start(const std::string& winPath);
    // WAIT_OBJECT_0 (0) once the program has ended, else WAIT_TIMEOUT (258).
    DWORD Wait(DWORD timeoutMs);
    bool Running() const { return pid_ > 0 && !ended_; }
    // Takes over a child this process started (a process id StartProgram gave).
    void Adopt(int processId);
    // Ends the program as TerminateProcess does and waits up to timeoutMs for its end;
    // false (ERROR_TIMEOUT) when it still runs.
    bool Terminate(DWORD timeoutMs);
    int ExitCode() const { return exitCode_; }

private:
    int pid_ = 0;
    bool ended_ = false;
    int exitCode_ = 0;
};

// How StartProgram starts a program: what CreateProcess takes as its creation flags,
// working folder and standard handles.
struct ProgramStart {
    std::string directory;   // working folder (host path); empty: the caller's
    // DETACHED_PROCESS: a session of its own that outlives the caller; nobody waits for it.
    bool detached = false;
    // Not empty: standard input and output are empty and standard error is appended to
    // this host file (created for the owner alone), as a service's are.
    std::string errorLog;
    // "NAME=value" entries added to (or replacing those of) the caller's environment.
    std::vector<std::string> environment;
};

// The host file of a program named as Windows names it: "prog.EXE" is the file "prog"
// when only that exists, since programs here carry no extension. Other names, and
// bare names looked for on PATH, unchanged.
std::string ProgramFile(const std::string& hostPath);

// Starts program (a host path, or a bare name looked for on PATH) with args, args[0]
// being the name it is called by. Returns once the program runs or failed to start:
// false with ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND (a missing working folder),
// ERROR_ACCESS_DENIED or ERROR_NOT_ENOUGH_MEMORY. A program not detached is the
// caller's child, its id given in processId; the caller collects its end. A detached
// one's id is given too (0 when unknown), for WaitForProcessEnd.
bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                  const ProgramStart& how, int* processId = nullptr);

// Starts program detached, as StartProgram does, and waits up to verdictMs for it to
// end by itself, as a desktop's opener does once it has handed a document on or found
// nothing to hand it to: exitCode is its exit code when it ended by then (128 + the
// signal that ended it), 0 while it runs on. False when it could not be started.
bool StartDetachedForVerdict(const std::string& program, const std::vector<std::string>& args,
                             const ProgramStart& how, DWORD verdictMs, int& exitCode);

// Waits for the end of any process of this user, the caller's child or not, as a wait
// on its process handle does: true once it has ended (also when it had before the
// call), false when it still runs after timeoutMs. The wait is on the end itself, not
// on the suite's clock.
bool WaitForProcessEnd(int processId, DWORD timeoutMs);

} // namespace platform
