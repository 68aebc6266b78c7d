#pragma once
// Running a shell command of the test's own making (a peer tool, a script) and
// taking what it printed.
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace halverd::test {

// One word for the shell, whatever it holds.
inline std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The command's whole standard output; its exit code in *code (-1 when it did not
// end by exiting or could not be started).
inline std::string RunCapture(const std::string& command, int* code = nullptr)
{
    std::string out;
    if (code)
        *code = -1;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    if (code)
        *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

} // namespace halverd::test
