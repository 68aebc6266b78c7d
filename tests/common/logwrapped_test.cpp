// Texts of message boxes written to the program log, wrapped at 78 columns.
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "common/support/common_fixture.h"
#include "platform/codepage.h"

#include <filesystem>
#include <string>
#include <vector>

using halverd::test::HostOf;
using halverd::test::LogBody;

namespace {

constexpr const char* kLog = "C:\\Logs\\boxes.LOG";

class MsgBox_ : public halverd::test::CommonTest {
protected:
    void SetUp() override
    {
        CommonTest::SetUp();
        std::filesystem::create_directories(HostOf("C:\\Logs"));
    }
};

TEST_F(MsgBox_, LogWrappedKeepsLineFeedsAndDoubleBytePairs)
{
    RVLog2 log;
    TheLog = &log;
    ASSERT_TRUE(log.Open(kLog));
    LogWrapped("first line\nsecond line\n", "Note");
    // 77 single bytes, then a double-byte pair that brings the count above 77: the
    // pair stays whole on the first line.
    const std::string wide = std::string(77, 'w') + "\x82\xA0" + "tail";
    platform::SetSystemCodePage(platform::CP_JAPANESE);
    LogWrapped(wide.c_str());
    platform::SetSystemCodePage(0);
    log.Close();
    TheLog = nullptr;
    EXPECT_EQ(LogBody(kLog), (std::vector<std::string>{"Note: first line", "      second line", std::string(77, 'w') + "\x82\xA0",
                                                  "tail"}));
}

TEST_F(MsgBox_, LogWrappedWithoutALogDoesNothing)
{
    TheLog = nullptr;
    LogWrapped("nowhere", "Error");
    SUCCEED();
}

} // namespace
