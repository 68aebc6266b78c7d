#pragma once
// Program log tests: the test language file (the log window keeps its settings under
// the key text 21 names), the program's file (its time goes into the log's header),
// a "C:\Logs" folder and the program's version 2.1.0.57.
#include "common/support/common_fixture.h"

namespace halverd::test {

class LogTest : public CommonTest {
protected:
    void SetUp() override;
};

} // namespace halverd::test
