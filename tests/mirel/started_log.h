#pragma once
// What outside programs were started with: a stand-in program writes each argument it
// gets as a line of a log, which the test reads back once the lines have arrived.
#include "support/run_capture.h"
#include "support/test_roots.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace mireltest {

class StartedLog {
public:
    explicit StartedLog(std::string path) : log_(std::move(path)) {}
    // The stand-in program at path; its path.
    std::string Recorder(const std::string& path) const
    {
        halverd::test::WriteFile(path, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> " + halverd::test::Quote(log_) +
                                           "; done\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    // The lines logged, waiting up to 10 s for at least that many.
    std::vector<std::string> Logged(std::size_t lines) const
    {
        std::vector<std::string> seen;
        for (int i = 0; i < 100; ++i) {
            seen.clear();
            std::ifstream in(log_);
            for (std::string line; std::getline(in, line);) seen.push_back(line);
            if (seen.size() >= lines) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return seen;
    }
    const std::string& Path() const { return log_; }

private:
    std::string log_;
};

} // namespace mireltest
