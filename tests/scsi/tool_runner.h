#pragma once
// Runs the built scsitool as a user would; its exit code, and its output (both
// streams) in output.
#include <cstdio>
#include <string>
#include <sys/wait.h>

inline int RunTool(const std::string& arguments, std::string& output)
{
    std::string command = std::string(SCSITOOL_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    output.clear();
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
