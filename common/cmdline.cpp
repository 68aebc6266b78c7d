/*
 * Turns host arguments into the Windows paths the program works with, and picks out of such
 * parameters the file to hand over.
 */
#include "common/cmdline.h"

#include "platform/fs.h"
#include "rvl/rvpath.h"

std::vector<std::string> ParamsFromArguments(int argc, char** argv)
{
    std::vector<std::string> params;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string win;
        if (!arg.empty() && arg[0] != '-' && arg.find('=') == std::string::npos && platform::HostToWinPath(arg, win) &&
            RVPathExists(win.c_str(), 0))
            arg = win;
        params.push_back(arg.substr(0, 259));
    }
    return params;
}

std::string HandOverCandidate(const std::vector<std::string>& params)
{
    // An unquoted path with spaces arrives in pieces, so "C:\My" and "disc.iso" are tried as
    // "C:\My disc.iso" before each piece alone.
    std::string whole;
    for (const std::string& p : params)
        whole += (whole.empty() ? "" : " ") + p;
    auto isFile = [](const std::string& path) {
        return !path.empty() && RVPathExists(path.c_str(), 0) && !RVIsDirectory(path.c_str());
    };
    if (isFile(whole))
        return whole;
    for (const std::string& p : params)
        if (isFile(p))
            return p;
    return {};
}
