#pragma once
// The writer's forms in a test: the test language beside the program, its settings
// key, the start-up's text macros, a form stack, and the project settings of a fresh
// start.
#include "common/support/common_fixture.h"
#include "vcl/support/form_test.h"

#include <cstdint>
#include <string>

namespace halverd::test {

class OstrelTest : public CommonTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A setting of the program as the store holds it.
    static std::string Setting(const char* name);

    FormTest t_;
};

} // namespace halverd::test
