#include "platform/vcl/shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/vcl/paths.h"

namespace vcl {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The program part of a command line: up to white space, or between quotes.
size_t ReadProgram(const std::string& s, size_t i, std::string& program)
{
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
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string FindOnPath(const std::string& name)
{
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (IsExecutableFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    return {};
}

int ResultOf(int err)
{
    switch (err) {
    case 0: return SE_OK;
    case ENOENT: return SE_ERR_FNF;
    case ENOTDIR: return SE_ERR_PNF;
    case EACCES: case EPERM: return SE_ERR_ACCESSDENIED;
    case ENOMEM: return SE_ERR_OOM;
    default: return SE_ERR_FNF;
    }
}

int Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& directory, int* processId)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return SE_ERR_OOM;
    bool detach = processId == nullptr;
    pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        return SE_ERR_OOM;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        if (detach) {
            setsid();
            pid_t grandchild = fork();
            if (grandchild < 0) _exit(127);
            if (grandchild > 0) _exit(0);
        }
        int err = 0;
        if (!directory.empty() && chdir(directory.c_str()) != 0) {
            err = errno;
        } else {
            execv(program.c_str(), argv.data());
            err = errno;
        }
        ssize_t ignored = write(report[1], &err, sizeof err);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    int err = 0;
    ssize_t n;
    do {
        n = read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n != static_cast<ssize_t>(sizeof err)) err = 0;   // the pipe closed on exec
    if (detach) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    } else if (err == 0) {
        *processId = pid;
    } else {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return ResultOf(err);
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& s)
{
    std::vector<std::string> args;
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i >= s.size()) return args;
    std::string program;
    i = ReadProgram(s, i, program);
    args.push_back(program);
    for (;;) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i >= s.size()) break;
        std::string arg;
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
        args.push_back(arg);
    }
    return args;
}

std::string QuoteArgument(const std::string& a)
{
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : a) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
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
    rest = commandLine.substr(i);
    return program;
}

int ShellStart(const std::string& verb, const std::string& winFile, const std::string& parameters,
               const std::string& winDirectory, int show, int* processId)
{
    (void)verb;
    (void)show;
    std::string file = HostPath(winFile);
    std::string directory = HostPath(winDirectory);
    if (file.empty()) return SE_ERR_FNF;
    if (!directory.empty()) {
        struct stat st {};
        if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return SE_ERR_PNF;
    }
    std::string program = FindOnPath(file);
    if (!program.empty()) {
        std::vector<std::string> args = SplitCommandLine("x " + parameters);
        args[0] = file;
        return Spawn(program, args, directory, processId);
    }
    bool address = file.find("://") != std::string::npos || file.rfind("mailto:", 0) == 0;
    struct stat st {};
    if (!address && stat(file.c_str(), &st) != 0) return errno == ENOTDIR ? SE_ERR_PNF : SE_ERR_FNF;
    std::string opener = FindOnPath("xdg-open");
    if (opener.empty()) return SE_ERR_NOASSOC;
    return Spawn(opener, {"xdg-open", file}, directory, processId);
}

int StartCommandLine(const std::string& commandLine, int show, int* processId)
{
    std::string rest;
    std::string program = CommandLineProgram(commandLine, rest);
    return ShellStart("open", program, rest, {}, show, processId);
}

} // namespace vcl
