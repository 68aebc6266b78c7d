#pragma once
// The headless exchange-server program, run as a child process of a test.
#include "support/child_process.h"

#include <cstdint>
#include <string>

namespace pellixtest {

struct RunningTool {
    halverd::test::Child child;
    std::uint16_t port = 0;   // 0 when the program did not come up
};

// Starts the program on a folder, listening on a free port.
RunningTool StartTool(const std::string& folder);

// Whether a test may give a program a file system of its own (user and mount
// namespaces, as unshare makes them).
bool CanMountPrivately();
// Starts the program on an existing folder that it alone sees as a file system of
// that many bytes (a tmpfs in a mount namespace of its own).
RunningTool StartToolOnASmallDisk(const std::string& folder, std::uint64_t bytes);

} // namespace pellixtest
