#pragma once
// Programs that run until they are told to stop: the adapter daemons and the exchange
// server without a window. A stop request (the end request a stopping program or the
// system sends, an interrupt from the terminal, the loss of the terminal) reaches one
// waiting thread, as a console control handler gets it, and never stops another
// thread in the middle of its work. A daemon names itself in a pid file under
// RuntimeRoot(), so that a program can find it by its name and end it.
#include "platform/winerror.h"

#include <cstdint>
#include <string>

namespace platform {

// Keeps stop requests for WaitForStopRequest, from the calling thread and every thread
// it starts afterwards: call it before any other thread runs. A peer that goes away,
// and a file grown past the size the process may write, show as a failed write from
// then on, never as the end of the program.
void HoldStopRequests();
// Blocks until a stop request arrives or RaiseStopRequest is called.
void WaitForStopRequest();
// Ends this process's WaitForStopRequest; from any thread.
void RaiseStopRequest();
// Lets this process keep at least needed files open, raising its own limit as far as
// the system's allows; false when even that is lower. allowed: the limit now.
bool RaiseOpenFileLimit(std::uint64_t needed, std::uint64_t& allowed);
// For a program that polls between pieces of work (after HoldStopRequests): takes a
// stop request that has arrived, without waiting; true when there was one.
bool TakeStopRequest();
// A stop request has arrived and waits to be taken (after HoldStopRequests): a wait
// that would hold the program up ends for it and leaves it to be taken.
bool StopRequestPending();
// Ends the process as the stop request taken last would have ended it, had nobody
// held it: for a program that has cleaned up after it.
[[noreturn]] void EndForStopRequest();

// RuntimeRoot()/<name>.pid naming this process; RemovePidFile takes it away again.
bool WritePidFile(const std::string& name);
void RemovePidFile(const std::string& name);
// The id of the process the pid file of that name names, while it lives; else 0.
DWORD FindDaemon(const std::string& name);
// The host path of the program file the process runs (as it was started, also when
// the file has been deleted since); empty when it cannot be told.
std::string DaemonImagePath(DWORD processId);
// Sends the process a stop request and waits for its end: false (ERROR_TIMEOUT) when
// it still runs after timeoutMs.
bool StopDaemon(DWORD processId, DWORD timeoutMs);

} // namespace platform
