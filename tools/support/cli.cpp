/*
 * Splits a tool's arguments into a command and its words, and gives messages and exit codes one
 * form. SetProgram must run first, since help and errors print the name and usage it stores. The
 * reporting functions that return int hand back the exit code, so a caller can report and leave in
 * one statement.
 */
#include "tools/support/cli.h"
#include "platform/hostfs.h"
#include "tools/support/output.h"

#include "platform/roots.h"
#include "platform/winerror.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tool {

namespace {

// Only the pointers are kept, so the caller's strings must outlive every later message.
const char* programName = "";
const char* programUsage = "";

} // namespace

void SetProgram(const char* name, const char* usage)
{
    programName = name;
    programUsage = usage;
    // Library work that makes its output beside its place (an export, a copy) tells
    // what it keeps there the way the tools' staged outputs do.
    platform::hostfs::SetUnprovenNotice(TellUnproven);
}

// Runs ahead of parsing, so "--bad -h" shows the help instead of an unknown option error.
bool AsksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
            return true;
    }
    return false;
}

int Help()
{
    std::fputs(programUsage, stdout);
    return kSuccess;
}

int WrongUsage(const std::string& what)
{
    std::fprintf(stderr, "%s: %s (%s --help shows the usage)\n", programName, what.c_str(), programName);
    return kWrongUsage;
}

int Fail(const std::string& file, const std::string& reason)
{
    Warn(file, reason);
    return kFailure;
}

void Warn(const std::string& file, const std::string& reason)
{
    if (file.empty())
        std::fprintf(stderr, "%s: %s\n", programName, reason.c_str());
    else
        std::fprintf(stderr, "%s: %s: %s\n", programName, file.c_str(), reason.c_str());
}

int FailWithLastError(const std::string& file) { return Fail(file, platform::ErrorText(platform::GetLastError())); }

bool RootUsable(const std::string& root, const char* variable, const char* what)
{
    if (platform::EnsureDirectory(root))
        return true;
    // The comma drops Fail's exit code, which as a bool would read as true if nonzero.
    return Fail("", std::string(what) + " " + root + " (" + variable + ") is not a folder and cannot be made"), false;
}

bool IsOption(const std::string& arg)
{
    // "-5" and a lone "-" count as words, so a negative number reaches the command's own range
    // check.
    return arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]));
}

// Returns -1 when the command should run; zero or more is the exit code to leave with.
int ReadCommandLine(int argc, char** argv, CommandLine& line)
{
    if (AsksForHelp(argc, argv))
        return Help();
    line = CommandLine {};
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            // Words after "--" are taken as they stand, even "--force".
            words.insert(words.end(), argv + i + 1, argv + argc);
            break;
        }
        if (a == "--force")
            line.force = true;
        else if (IsOption(a))
            return WrongUsage("unknown option " + a);
        else
            words.push_back(a);
    }
    if (words.empty())
        return WrongUsage("no command given");
    line.command = words[0];
    line.args.assign(words.begin() + 1, words.end());
    return -1;
}

bool ParseNumber(const std::string& text, long long low, long long high, long long& value)
{
    // strtoll sets errno on overflow but never clears it, so an older error would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    // The value is written even on failure: "12x" returns false and leaves 12.
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && !text.empty() && *end == '\0' && value >= low && value <= high;
}

} // namespace tool
