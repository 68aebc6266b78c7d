/*
 * Starts programs and opens documents from Windows-style names and command lines, and answers with
 * a shell result code. ShellStart turns the names into host paths, checks the directory, then runs
 * the file if it is executable or else hands it to xdg-open. StartCommandLine splits off the
 * program and takes the same path. An argument written by QuoteArgument is read back unchanged by
 * SplitCommandLine when it follows the program part.
 */
#include "platform/vcl/shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/process.h"
#include "platform/vcl/paths.h"

namespace vcl {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The program part of a command line: up to white space, or between quotes.
size_t ReadProgram(const std::string& s, size_t i, std::string& program)
{
    // Backslashes are plain characters here, unlike in the arguments. A missing closing quote
    // takes the rest of the line, and text straight after a closing quote is left for the caller:
    // "a b"c gives the program a b, with c still to be read.
    program.clear();
    if (i < s.size() && s[i] == '"') {
        size_t end = s.find('"', i + 1);
        if (end == std::string::npos) end = s.size();
        program = s.substr(i + 1, end - i - 1);
        return end < s.size() ? end + 1 : end;
    }
    while (i < s.size() && !IsBlank(s[i])) program += s[i++];
    return i;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    // Directories can pass the X_OK test as well, hence the check for a regular file.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string FindOnPath(const std::string& name)
{
    // A name with a slash is tested as it stands and never searched for on PATH.
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // An empty entry, as in "/bin::/usr/bin", is skipped rather than taken as the current
        // directory.
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (IsExecutableFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    return {};
}

// The shell's codes have the numbers of the errors they stand for.
int ResultOf(platform::DWORD error)
{
    switch (error) {
    case platform::ERROR_PATH_NOT_FOUND: return SE_ERR_PNF;
    case platform::ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    case platform::ERROR_NOT_ENOUGH_MEMORY: return SE_ERR_OOM;
    // Errors without a code of their own are reported as file not found.
    default: return SE_ERR_FNF;
    }
}

int Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& directory, int* processId)
{
    platform::ProgramStart how;
    how.directory = directory;
    // A caller that wants no process id gets a detached program.
    how.detached = processId == nullptr;
    if (!platform::StartProgram(program, args, how, processId)) return ResultOf(platform::GetLastError());
    return SE_OK;
}

// An opener that has found the document's program either hands it on and ends, or
// runs it in its place; one that finds none, or whose program fails, ends at once.
constexpr platform::DWORD kOpenerVerdictMs = 1500;

int OpenerVerdict(const std::string& opener, const std::string& file, const std::string& directory)
{
    platform::ProgramStart how;
    how.directory = directory;
    int code = 0;
    // The argument list begins with the program's own name.
    if (!platform::StartDetachedForVerdict(opener, {"xdg-open", file}, how, kOpenerVerdictMs, code))
        return ResultOf(platform::GetLastError());
    // The opener's exit codes: 2 no such file, 3 no program for it, 4 its program failed.
    switch (code) {
    case 0: return SE_OK;
    case 2: return SE_ERR_FNF;
    case 3: return SE_ERR_ASSOCINCOMPLETE;
    // Code 4 and any unlisted code end up here.
    default: return SE_ERR_DDEFAIL;
    }
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& s)
{
    std::vector<std::string> args;
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i >= s.size()) return args;
    std::string program;
    // The program part follows its own simpler quoting rule, so it is read apart from the
    // arguments.
    i = ReadProgram(s, i, program);
    args.push_back(program);
    for (;;) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i >= s.size()) break;
        std::string arg;
        // Quotes may open in the middle of an argument, so a" "b is the single argument a b. An
        // unclosed quote runs to the end of the line.
        bool quoted = false;
        while (i < s.size()) {
            char c = s[i];
            if (IsBlank(c) && !quoted) break;
            if (c == '\\') {
                size_t k = 0;
                while (i < s.size() && s[i] == '\\') {
                    ++k;
                    ++i;
                }
                // Backslashes are special only before a quote, where each pair gives one. Two and
                // a quote give one backslash, and the quote is left for the next round to open or
                // close quoting; three and a quote give one backslash and a literal quote.
                if (i < s.size() && s[i] == '"') {
                    arg.append(k / 2, '\\');
                    if (k % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(k, '\\');
                }
            } else if (c == '"') {
                if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
                    arg += '"';   // "" inside quotes is one quote
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += c;
                ++i;
            }
        }
        // Added even when empty, so "" passes an empty argument.
        args.push_back(arg);
    }
    return args;
}

std::string QuoteArgument(const std::string& a)
{
    // An empty argument needs quotes or it would vanish from the line. Backslashes alone need
    // none, since no quote follows them.
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : a) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Doubles the pending backslashes and adds one to escape the quote: one backslash
            // before a quote becomes three.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string CommandLineProgram(const std::string& commandLine, std::string& rest)
{
    size_t i = 0;
    while (i < commandLine.size() && IsBlank(commandLine[i])) ++i;
    std::string program;
    i = ReadProgram(commandLine, i, program);
    while (i < commandLine.size() && IsBlank(commandLine[i])) ++i;
    // The rest stays unsplit, with its quotes, for ShellStart to split.
    rest = commandLine.substr(i);
    return program;
}

int ShellStart(const std::string& verb, const std::string& winFile, const std::string& parameters,
               const std::string& winDirectory, int show, int* processId)
{
    (void)verb;
    (void)show;
    std::string file = platform::ProgramFile(HostPath(winFile));
    std::string directory = HostPath(winDirectory);
    if (file.empty()) return SE_ERR_FNF;
    // An empty directory skips the check; one that is missing or is a file fails before anything
    // starts.
    if (!directory.empty()) {
        struct stat st {};
        if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return SE_ERR_PNF;
    }
    std::string program = FindOnPath(file);
    if (!program.empty()) {
        // The "x" takes the program's place, so the first parameter is read by the argument rules.
        // Parameters "a b" c give x, a b and c, and then the file's name replaces x.
        std::vector<std::string> args = SplitCommandLine("x " + parameters);
        args[0] = file;
        return Spawn(program, args, directory, processId);
    }
    // Web and mail addresses are not files, so they skip the existence test.
    bool address = file.find("://") != std::string::npos || file.rfind("mailto:", 0) == 0;
    struct stat st {};
    // ENOTDIR means that a part of the path before the last is not a directory.
    if (!address && stat(file.c_str(), &st) != 0) return errno == ENOTDIR ? SE_ERR_PNF : SE_ERR_FNF;
    std::string opener = FindOnPath("xdg-open");
    if (opener.empty()) return SE_ERR_NOASSOC;
    // With an id wanted, the caller gets the opener's own id and its exit code is not examined;
    // otherwise that code decides the result.
    if (processId) return Spawn(opener, {"xdg-open", file}, directory, processId);
    return OpenerVerdict(opener, file, directory);
}

int StartCommandLine(const std::string& commandLine, int show, int* processId)
{
    std::string rest;
    std::string program = CommandLineProgram(commandLine, rest);
    // The program may equally be a document or an address, because ShellStart falls back to the
    // opener.
    return ShellStart("open", program, rest, {}, show, processId);
}

} // namespace vcl
