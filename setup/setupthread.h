#pragma once
// TThreadSetup: the worker that runs one step of the setup script at a time while the
// window waits and moves its progress bar. The window requests a step, polls the
// counts and takes the progress texts; the worker clears the request when done.
#include "platform/vcl/thread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

enum SetupStep : int {
    StepIdle = 0,
    StepCopyFiles = 1,
    StepMoveFiles = 2,
    StepDeleteFiles = 3,
    StepSetupRegistrys = 4,
    StepCleanupRegistrys = 5,
    StepCreateIcons = 6,
    StepDeleteIcons = 7,
};

class TThreadSetup : public vcl::TThread {
public:
    // Created and started at once; idle until a step is requested.
    TThreadSetup();
    ~TThreadSetup() override;

    // False while a step still runs.
    bool Request(int step);
    // Handles window messages until the step has ended or ms have passed; true when idle.
    bool WaitIdle(unsigned ms);
    // The oldest progress text, empty when none is left.
    std::string TakeMessage();
    // Runs a step on the calling thread (the worker's body uses it too).
    bool RunStep(int step);

    int Count() const { return count_; }
    int Total() const { return total_; }
    bool Success() const { return success_; }
    // What made the last step fail, empty when it succeeded.
    std::string Failure() const;

protected:
    void Execute() override;

private:
    bool CopyFiles();
    bool MoveFiles();
    bool DeleteFiles();
    bool SetupRegistrys();
    bool CleanupRegistrys();
    bool CreateIcons();
    bool DeleteIcons();

    void AddText(const std::string& text);
    // Marks the step failed with the reason; false, for the step to return.
    bool Fail(const std::string& reason);
    // Collects the section and sets the total; count and success start over.
    void BeginStep(const char* section, std::vector<std::string>& lines, const char* title);
    // Whether a file line applies to this edition and system.
    static bool Applies(const std::string& line);
    // The start menu folder of the suite; false (step failed) when there is none.
    bool ShortcutFolder(std::string& folder);

    mutable std::mutex lock_;
    std::condition_variable requested_;
    std::deque<std::string> texts_;
    std::string failure_;
    std::atomic<int> request_{StepIdle};
    std::atomic<int> total_{1};
    std::atomic<int> count_{0};
    std::atomic<bool> success_{false};
};
