#pragma once
// The dialogs' side of a disc worker thread: the waiting loop that shows its progress
// and message and passes on a cancel, and the error boxes of a failed thread.
#include <cstdint>
#include <string>

class TDiscThread;
class TThreadReadCd;
class TThreadVerifyCd;
class TThreadWriteCd;

// What a dialog shows while its thread runs; every call comes on the waiting thread.
class DiscThreadView {
public:
    virtual ~DiscThreadView() = default;
    // Blocks done so far, every 300 ms.
    virtual void Progress(std::int32_t blocksDone) {}
    // The thread's message; an empty one asks for the dialog's own progress line.
    virtual void ShowMessage(const char* text) {}
    // True once the user asked to stop (the dialog's modal result is Cancel).
    virtual bool CancelRequested() { return false; }
    // The thread was asked to stop: the dialog disables its Cancel button.
    virtual void Cancelling() {}
};

// Waits for a resumed thread 300 ms at a time, showing its state between the waits
// and pumping messages for 100 ms; a cancel, or the application ending, terminates
// the thread once. Returns the thread's status.
std::uint32_t WaitDiscThread(TDiscThread& thread, DiscThreadView& view);

// A thread waited for by another thread: no view, and no messages pumped.
void WaitDiscThreadQuietly(TDiscThread& thread);

// The error box of a failed thread (a status without bit 0x8000 shows nothing);
// true when a box was shown.
bool ShowReadStatus(const TThreadReadCd& thread);
bool ShowWriteStatus(const TThreadWriteCd& thread);
bool ShowVerifyStatus(const TThreadVerifyCd& thread);

// The language text and its arguments the box of a failed status shows: kind 'r'
// read, 'w' write, 'v' verify. Empty for a status that shows nothing. disc, when
// known, is the folder of the virtual disc written.
std::string StatusText(char kind, std::uint32_t status, std::uint32_t firstSense, const std::string& file,
                       const std::string& disc = {});
