#pragma once
// Run states of the programs ("RunStatus" under each program's settings key) and
// the requests a writer leaves in mirel's value, written under the cross-process
// lock "KAVRIN Orvel Locked process.".
#include "platform/winerror.h"

using RUNSTATUS = platform::DWORD;

enum : RUNSTATUS {
    RUNSTATUS_STOPPED = 0,
    RUNSTATUS_FAILED = 1,
    RUNSTATUS_HIDDEN = 17,
    RUNSTATUS_BACKGROUND = 18,
    RUNSTATUS_ACTIVE = 19,
    RUNSTATUS_REQUEST = 0x1000,
    RUNSTATUS_REQ_BLANKDISC = 0x1021,
    RUNSTATUS_REQ_NEWDISC = 0x1022,
    RUNSTATUS_REQ_SELECTDISC = 0x1023,
    RUNSTATUS_REQ_OPENDISC = 0x1024,
    RUNSTATUS_REQ_RELOADDISC = 0x1025,
};

inline constexpr const char* kRunStatusLockName = "KAVRIN Orvel Locked process.";
inline constexpr unsigned kRunStatusRetryMs = 200;
inline constexpr unsigned kRunStatusGiveUpMs = 5000;

// "RunStatus" of the key under HKEY_CURRENT_USER; 0 when missing or unreadable.
RUNSTATUS ReadRunStatus(const char* keyPath);
// Writes under the lock; a request is refused for a program that is not running and
// waits (200 ms steps, 5000 ms at most) while an earlier request is pending.
bool WriteRunStatus(const char* keyPath, RUNSTATUS value);
// Takes (lock set) or releases the run-state lock. The hold belongs to the thread
// that took it: that thread cannot take it twice, and no other thread releases it.
bool LockRunStatus(bool lock, unsigned timeoutMs);

bool SetOstrelRunStatus(RUNSTATUS code, unsigned drive = 0);
bool SetMirelRunStatus(RUNSTATUS code, unsigned drive = 0);
bool SetLurvenRunStatus(RUNSTATUS code, unsigned drive = 0);
RUNSTATUS GetOstrelRunStatus();
RUNSTATUS GetMirelRunStatus();
RUNSTATUS GetLurvenRunStatus();
// ostrel's last own value; cleared for tests.
RUNSTATUS LastOwnRunStatus();
void ResetLastOwnRunStatus();

// mirel shows itself (run state 19) and still runs: its start-up mutex (text 26)
// exists. A 19 left behind by a mirel that ended abnormally does not count.
bool IsMirelActive();
