#pragma once
// The common fixture's program folder with mirel's test language file (text n reads
// "#n", mirel's own numbers included).
#include "common/support/common_fixture.h"

#include <gtest/gtest.h>

namespace mireltest {

class MirelLangTest : public halverd::test::CommonTest {
protected:
    void SetUp() override
    {
        CommonTest::SetUp();
        const std::string bytes = halverd::test::ReadFile(halverd::test::BinaryDir() + "/lang/test-mirel.SOE");
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(halverd::test::WriteFile(halverd::test::HostOf("C:\\Suite\\bin\\ostrel.SOE"), bytes));
    }
};

} // namespace mireltest
