#pragma once
// The GUI half's tests: the core's test program folder, with the form stack's
// announcements off (as in every program but ostrel) and the forms of the
// application services.
#include "common/support/common_fixture.h"
#include "vcl/support/form_test.h"

#include <string>

namespace halverd::test {

class CommonGuiTest : public CommonTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Forms of the application services: the test language file (which names the
// settings key), the application titled "Ostrel", a form stack and a "C:\Logs"
// folder for logs.
class CommonFormTest : public CommonGuiTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Where the grab of a form goes to be looked at.
    static std::string GrabPath(const std::string& name);

    FormTest t_;
};

} // namespace halverd::test
