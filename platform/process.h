#pragma once
// Starting another program and waiting for it to end, as CreateProcess and a wait on
// its process handle do: the program is named by its Windows path and inherits the
// caller's environment and open handles.
#include "platform/winerror.h"

#include <string>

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
    int ExitCode() const { return exitCode_; }

private:
    int pid_ = 0;
    bool ended_ = false;
    int exitCode_ = 0;
};

} // namespace platform
