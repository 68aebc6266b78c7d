#pragma once
// What every command-line tool does the same way: -h or --help prints the usage and
// succeeds; wrong usage is one line on standard error and exit code 2; a failure is
// one line naming the file and the reason in plain words, and exit code 1.
#include <string>
#include <vector>

namespace tool {

enum ExitCode : int { kSuccess = 0, kFailure = 1, kWrongUsage = 2 };

// Names the program in its messages and keeps its usage text (whole lines, each
// ending in a newline).
void SetProgram(const char* name, const char* usage);
// True when an argument before "--" is -h or --help.
bool AsksForHelp(int argc, char** argv);
// The usage on standard output: kSuccess.
int Help();
// "NAME: what (NAME --help shows the usage)" on standard error: kWrongUsage.
int WrongUsage(const std::string& what);
// "NAME: file: reason" ("NAME: reason" without a file) on standard error: kFailure.
int Fail(const std::string& file, const std::string& reason);
// The same line for what the user should know while the tool goes on.
void Warn(const std::string& file, const std::string& reason);
// The same with the text of the calling thread's last error.
int FailWithLastError(const std::string& file);

// Whether a folder of the suite's state (root, named by the variable that sets it,
// such as HALVERD_MACHINE; what says what it holds) is a folder or can be made: false
// after a message naming it, as a file in its place would read as a store that holds
// nothing.
bool RootUsable(const std::string& root, const char* variable, const char* what);

// An argument that names an option ("-x", "--name"); a negative number does not.
bool IsOption(const std::string& arg);

// The command line of a tool that takes a command word first and --force as its one
// option.
struct CommandLine {
    std::string command;
    std::vector<std::string> args;   // after the command; all after "--" as they stand
    bool force = false;
};
// Reads it: -1 to go on, or the exit code to end with once help was printed or wrong
// usage (an unknown option, no command) was said.
int ReadCommandLine(int argc, char** argv, CommandLine& line);

// What a drive command says when the virtual drives it needs are not there: they
// come with the adapter, which vdrivectl start (or a program of the suite) starts.
inline constexpr const char* kAdapterNotRunning = "the virtual drive adapter is not running (vdrivectl start starts it)";
// And when its process is there but answers nothing within the time limit (it was
// stopped, or hangs); the limit is HALVERD_ADAPTER_WAIT milliseconds, 5 seconds unless set.
inline constexpr const char* kAdapterSilent =
    "the virtual drive adapter runs but does not answer: its process may be stopped or hung";

// The sizes of disc the tools make or write for: from the shortest track a disc takes
// to the most blocks a disc's block addresses reach.
inline constexpr long long kSmallestDiscBlocks = 300;
inline constexpr long long kLargestDiscBlocks = 0x7FFFFFFF;

// A whole decimal number within [low, high].
bool ParseNumber(const std::string& text, long long low, long long high, long long& value);

} // namespace tool
