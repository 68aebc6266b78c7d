#pragma once
// mirel's start: the single-instance rule with the hand-over to a running copy, and
// the options of its command line.
#include <string>
#include <vector>

// What the start-up check decided: go on, or end the process with a code.
struct StartDecision {
    bool run = false;
    int exitCode = 0;
};

// The mutexes of the three programs, the hand-over and the run states, in the order
// of the start-up; a refusal is shown as a system-modal box. The command line is the
// arguments joined by blanks, as the system hands it over.
StartDecision StartUpCheck(const std::vector<std::string>& args);
// True when a running copy took the request (a disc, an archive, "-Exit",
// "-RunService"). exitCode becomes 1 for a disc that finds no drive there, which the
// running copy says.
bool HandOverToRunningCopy(const std::vector<std::string>& args, int* exitCode = nullptr);

// The options after a "-", compared case-sensitively.
struct MirelOptions {
    bool development = false, custom = false, special = false, debug = false;
    bool quiet = false, formulate = false;
    bool specialSeen = false;
    std::string logPath;   // "Log=" or "Log" (beside the program)
    bool log = false;
};
MirelOptions ParseOptions(const std::vector<std::string>& args, const std::string& programPath);

// The mutex of text 26, kept from the start-up check to the end of the process.
void ReleaseOwnMutex();
