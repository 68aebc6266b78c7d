/*
 * Runs the steps of the setup script on a worker thread, one at a time. Request puts a step number
 * into request_ and wakes Execute, which hands it to RunStep and sets StepIdle again once the step
 * has ended. Texts and the failure reason pass between the threads under lock_, while the counts
 * and flags are atomics read without it.
 */
#include "setup/setupthread.h"

#include "platform/clock.h"
#include "platform/vcl/application.h"
#include "rvl/rvsys.h"
#include "setup/setuplib.h"

TThreadSetup::TThreadSetup() : TThread(true)
{
    // Started only here, when the members that Execute waits on have been initialised.
    Resume();
}

TThreadSetup::~TThreadSetup()
{
    {
        // Setting the flag under the lock keeps it from falling between the worker's test and its
        // wait, where the wake-up would be lost.
        std::lock_guard<std::mutex> hold(lock_);
        Terminate();
    }
    requested_.notify_all();
    WaitFor();
}

bool TThreadSetup::Request(int step)
{
    std::lock_guard<std::mutex> hold(lock_);
    int idle = StepIdle;
    if (!request_.compare_exchange_strong(idle, step))
        return false;
    requested_.notify_all();
    return true;
}

bool TThreadSetup::WaitIdle(unsigned ms)
{
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it is
    // 32.
    const std::uint32_t start = platform::GetTickCount();
    while (request_ != StepIdle && platform::GetTickCount() - start < ms) {
        if (vcl::Application)
            vcl::Application->ProcessMessages();
        platform::Sleep(10);
    }
    return request_ == StepIdle;
}

std::string TThreadSetup::TakeMessage()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (texts_.empty())
        return {};
    std::string text = texts_.front();
    texts_.pop_front();
    return text;
}

std::string TThreadSetup::Failure() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return failure_;
}

void TThreadSetup::Execute()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock_);
            requested_.wait(hold, [this] { return Terminated() || request_ != StepIdle; });
            if (Terminated())
                return;
        }
        RunStep(request_);
        // Cleared only after the step, so whoever sees idle finds success_ and failure_ settled.
        request_ = StepIdle;
    }
}

bool TThreadSetup::RunStep(int step)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        failure_.clear();
    }
    switch (step) {
    case StepCopyFiles: return CopyFiles();
    case StepMoveFiles: return MoveFiles();
    case StepDeleteFiles: return DeleteFiles();
    case StepSetupRegistrys: return SetupRegistrys();
    case StepCleanupRegistrys: return CleanupRegistrys();
    case StepCreateIcons: return CreateIcons();
    case StepDeleteIcons: return DeleteIcons();
    default: return false;
    }
}

void TThreadSetup::AddText(const std::string& text)
{
    std::lock_guard<std::mutex> hold(lock_);
    texts_.push_back(text);
}

bool TThreadSetup::Fail(const std::string& reason)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (failure_.empty())
        failure_ = reason;
    success_ = false;
    return false;
}

void TThreadSetup::BeginStep(const char* section, std::vector<std::string>& lines, const char* title)
{
    success_ = true;
    GetScriptSection(section, lines);
    count_ = 0;
    // At least 1 even for an empty section, so count over total never divides by zero.
    total_ = std::max<int>(1, static_cast<int>(lines.size()));
    if (title != nullptr)
        AddText(title);
}

bool TThreadSetup::Applies(const std::string& line)
{
    if (line.size() < 3)
        return false;
    const bool edition = line[0] == 'a' || line[0] == kEditionCode;
    // A line starting "a9" applies to either edition but only on Windows 9x, "an" only on other
    // systems, "aa" on both.
    const bool system = line[1] == 'a' || (line[1] == '9' ? RVIsWin9x() : line[1] == 'n' && !RVIsWin9x());
    return edition && system;
}
