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

} // namespace pellixtest
