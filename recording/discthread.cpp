/*
 * Runs a disc worker's Execute on its own thread and carries status, sense codes and messages back
 * to the caller. Resume starts it, SetDone signals the event WaitDone waits on, and EndThread asks
 * for a stop and joins. Nothing here interrupts Execute, so it has to look at Terminated itself.
 */
#include "recording/discthread.h"

#include "common/keeper.h"
#include "common/rvlog2.h"
#include "scsi/drives.h"

#include <cstdarg>
#include <cstdio>

std::function<std::shared_ptr<platform::ManualResetEvent>()> TDiscThread::MakeEvent = [] {
    return platform::CreateManualResetEvent(false);
};

TDiscThread::TDiscThread(bool timeCritical) : DoneEvent(MakeEvent()), timeCritical_(timeCritical) {}

TDiscThread::~TDiscThread()
{
    // A derived class has ended the thread already; this is the last guard.
    EndThread();
    if (DoneEvent)
        DoneEvent->Close();
}

void TDiscThread::Resume()
{
    if (started_)
        return;
    started_ = true;
    thread_ = std::thread([this] {
        if (timeCritical_)
            platform::SetCurrentThreadTimeCritical();
        Execute();
    });
}

void TDiscThread::EndThread()
{
    Terminate();
    if (thread_.joinable())
        thread_.join();
}

bool TDiscThread::WaitDone(std::uint32_t ms)
{
    // Without an event the answer is true at once, so a caller's wait loop cannot run forever.
    if (!DoneEvent)
        return true;
    return DoneEvent->Wait(ms) == platform::WaitResult::Signaled;
}

// The stop request and the started flag stay as they are, so this does not make a thread ready to
// run again.
void TDiscThread::ClearStatus()
{
    ThreadStatus = THREAD_NOT_STARTED;
    FirstSenseCode = 0;
    LastSenseCode = 0;
    BlocksDone = 0;
    if (DoneEvent)
        DoneEvent->Reset();
}

void TDiscThread::SetDone()
{
    if (DoneEvent)
        DoneEvent->Set();
}

void TDiscThread::SetSenseCode(std::uint32_t code)
{
    if (code == 0)
        return;
    if (FirstSenseCode == 0)
        FirstSenseCode = code;
    LastSenseCode = code;
}

bool TDiscThread::LockMessage(bool take)
{
    // The exchange returns the old value, and 0 means the lock was free. Releasing does not check
    // the holder, so only a caller that got true may release.
    if (take)
        return platform::InterlockedExchange(MessageFlag(), 1) == 0;
    MessageFlag().store(0);
    return true;
}

void TDiscThread::Report(const char* format, ...)
{
    if (!LockMessage(true))
        return;
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(Message, sizeof Message, format, args);
    va_end(args);
    LockMessage(false);
}

int TDiscThread::TransferBlocks(const RVDrive* drive, int blockSize)
{
    // 0x6000 is 24,576 bytes: 12 blocks of 2048 or 10 of 2352. Larger blocks still give 1.
    if (drive && blockSize > 0 && IsWinNT() && drive->IsDriveType(0x3F00))
        return std::max(1, 0x6000 / blockSize);
    return kXferBlocks;
}

void TDiscThread::BeginLogStretch(const char* note)
{
    if (!TheLog)
        return;
    TheLog->autoFlush = 0;
    TheLog->SetEcho(false, note);
}

void TDiscThread::EndLogStretch(const char* note)
{
    if (TheLog)
        TheLog->SetEcho(true, note);
}

void ThreadLog(const char* format, ...)
{
    if (!TheLog)
        return;
    std::va_list args;
    va_start(args, format);
    TheLog->VPrint(format, args);
    va_end(args);
}
