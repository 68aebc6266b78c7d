#pragma once
// Runs the built scsitool as a user would; its exit code, and its output (both
// streams) in output.
#include "support/run_capture.h"

#include <string>

inline int RunTool(const std::string& arguments, std::string& output)
{
    int code = -1;
    output = halverd::test::RunCapture(std::string(SCSITOOL_PATH) + " " + arguments + " 2>&1", &code);
    return code;
}
