// The zone bytes of a start: the formatter's byte counts west (it negates it into the
// disc), the volume dates' byte counts east as ISO 9660 wants, so Japan is +36 there.
#include "common/projectsettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

struct ZoneCase {
    const char* tz;
    int east;
};

class ZoneBytes : public ::testing::TestWithParam<ZoneCase> {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_)
            saved_ = old;
    }
    void TearDown() override
    {
        if (had_)
            ::setenv("TZ", saved_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    bool had_ = false;
    std::string saved_;
};

TEST_P(ZoneBytes, VolumeDatesCountEastFormatterWest)
{
    ::setenv("TZ", GetParam().tz, 1);
    ::tzset();
    EXPECT_EQ(LocalZoneQuarters(), GetParam().east);
    EXPECT_EQ(SystemBiasQuarters(), -GetParam().east);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZoneBytes,
                         ::testing::Values(ZoneCase{"JST-9", 36}, ZoneCase{"EST5", -20}, ZoneCase{"UTC0", 0},
                                           ZoneCase{"IST-5:30", 22}));

} // namespace
