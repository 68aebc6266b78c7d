#pragma once
// Scoped switches of the class library's global modes for a test.
#include "platform/codepage.h"
#include "rvl/rvstr.h"

namespace rvltest {

// Runs a test in the Japanese code page, so that lead bytes count.
struct Japanese {
    Japanese() { platform::SetSystemCodePage(platform::CP_JAPANESE); }
    ~Japanese() { platform::SetSystemCodePage(0); }
};

struct NextVersion {
    explicit NextVersion(bool on) : saved(NextVersionMode.load()) { NextVersionMode = on; }
    ~NextVersion() { NextVersionMode = saved; }
    bool saved;
};

} // namespace rvltest
