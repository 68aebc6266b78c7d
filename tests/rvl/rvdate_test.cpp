/*
 * Checks the date and time classes against a clock the tests set by hand, so that "today" and
 * "now" have known values. Ymd and Hms turn results into unpadded text, which the parse tables
 * compare with what they expect. The date separator is process-wide state that also decides the
 * order of the fields, so the fixture resets it after its tests. The last test resets both the
 * separator and the environment variable itself, as it does not use the fixture.
 */
#include "rvl/rvdate.h"

#include "platform/clock.h"
#include "platform/localeinfo.h"

#include "local_time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

std::string Ymd(const RVDate& d)
{
    char text[40];
    std::snprintf(text, sizeof text, "%d-%d-%d", d.year, d.month, d.day);
    return text;
}

std::string Hms(const RVTime& t)
{
    char text[40];
    std::snprintf(text, sizeof text, "%d:%d:%d", t.hour, t.minute, t.second);
    return text;
}

// "Now" is 2026-03-15 08:09:10 local time for these tests.
struct DateTest : ::testing::Test {
    // The wall time is given in milliseconds, so the seconds of LocalTime are multiplied by 1000.
    platform::ScopedManualClock clock{1000, LocalTime(2026, 3, 15, 8, 9, 10) * 1000LL};
    void TearDown() override { platform::SetDateSeparator(0); }
};

TEST_F(DateTest, TodayAndNowComeFromTheClock)
{
    EXPECT_EQ(Ymd(RVDate()), "2026-3-15");
    EXPECT_EQ(Hms(RVTime()), "8:9:10");
    RVDateTime now;
    EXPECT_STREQ(now.Format(), "2026-03-15 08:09:10");
    EXPECT_STREQ(now.Format("%d/%m/%Y"), "15/03/2026");
}

// The separator brings its own field order: a dot puts the day first, a slash the month and a
// hyphen the year.
TEST_F(DateTest, FormatFollowsTheLocaleSeparator)
{
    char buffer[80];
    platform::SetDateSeparator('.');
    EXPECT_STREQ(RVFormatDateTime(buffer, 2001, 12, 5, 10, 20, 30), "05.12.2001 10:20:30");
    platform::SetDateSeparator('/');
    EXPECT_STREQ(RVFormatDateTime(buffer, 2001, 12, 5, 10, 20, 30), "12/05/2001 10:20:30");
    platform::SetDateSeparator('-');
    EXPECT_STREQ(RVFormatDateTime(buffer, 2001, 12, 5, 10, 20, 30), "2001-12-05 10:20:30");
}

TEST_F(DateTest, FormattedDatesReadBackInEveryLocale)
{
    char buffer[80];
    // No layout is asserted for the space; it only has to survive formatting and reading back.
    for (char separator : {'.', '/', '-', ' '}) {
        platform::SetDateSeparator(separator);
        RVDateTime back(RVFormatDateTime(buffer, 2001, 12, 5, 10, 20, 30));
        EXPECT_EQ(Ymd(back), "2001-12-5") << separator;
        EXPECT_EQ(Hms(back), "10:20:30") << separator;
    }
}

TEST_F(DateTest, DateParseTable)
{
    struct Case {
        const char* text;
        const char* date;
    };
    // Two-digit years up to 37 fall in the 2000s and 38 in the 1900s. H adds 1988, so H13 is 2001,
    // and S adds 1925, so S64 is 1989. Parts left out come from the clock: "1205" takes its year,
    // "7" its year and month. Text that cannot be read, such as the five digits of "12345", gives
    // today.
    const Case cases[] = {
        {"2001-12-05", "2001-12-5"},   {"12/05/2001", "2001-12-5"},  {"01-12-05", "2001-12-5"},
        {"H13/4/1", "2001-4-1"},       {"S64.1.7", "1989-1-7"},      {"h13-4-1", "2001-4-1"},
        {"011205", "2001-12-5"},       {"991205", "1999-12-5"},      {"20011205", "2001-12-5"},
        {"1205", "2026-12-5"},         {"7", "2026-3-7"},            {"12345", "2026-3-15"},
        {"05.12.2001", "2001-12-5"},   {"2001.12.05", "2001-12-5"},  {"13/05/2001", "2013-5-2001"},
        {"12/05", "2026-12-5"},        {"13.05", "2026-5-13"},       {"Wed, 05 Dec 2001 10:20:30", "2001-12-5"},
        {"abc", "2026-3-15"},          {"", "2026-3-15"},            {"37-1-2", "2037-1-2"},
        {"38/1/2", "1938-1-2"},
    };
    for (const Case& c : cases) {
        // Starting from 1-1-1 shows that Parse itself puts in today when the text is unreadable; a
        // date left untouched would print as 1-1-1.
        RVDate date(1, 1, 1);
        date.Parse(c.text);
        EXPECT_EQ(Ymd(date), c.date) << c.text;
    }
}

TEST_F(DateTest, TimeParseTable)
{
    struct Case {
        const char* text;
        const char* time;
    };
    // One digit is an hour, four are hour and minute, six add the seconds. Three digits or four
    // parts give midnight, not the 8:9:10 that the time starts with.
    const Case cases[] = {{"1020", "10:20:0"},  {"7", "7:0:0"},          {"102", "0:0:0"},
                          {"102030", "10:20:30"}, {"10:20:30", "10:20:30"}, {"10:20", "10:20:0"},
                          {"", "0:0:0"},         {"1:2:3:4", "0:0:0"}};
    for (const Case& c : cases) {
        RVTime time;
        time.Parse(c.text);
        EXPECT_EQ(Hms(time), c.time) << c.text;
    }
}

TEST_F(DateTest, DateTimeParseTable)
{
    struct Case {
        const char* text;
        const char* date;
        const char* time;
    };
    // Unlike RVTime::Parse, unreadable text leaves both halves at the clock's now. Runs of 12 and
    // 14 digits are read, with a year of two or four digits, but one of 10 is not. The unknown
    // month "Xyz" keeps the clock's March while day, year and time are still taken.
    const Case cases[] = {
        {"Wed, 05 Dec 2001 10:20:30", "2001-12-5", "10:20:30"},
        {"Thu, 05 Apr 2001 10:20:30", "2001-4-5", "10:20:30"},   // "Apr" is April too
        {"Thu, 05 Apl 2001 10:20:30", "2001-4-5", "10:20:30"},
        {"Thu, 05 Xyz 01 10:20", "2001-3-5", "10:20:0"},         // an unknown month stays
        {"Dec 05 2001 10:20:30", "2001-12-5", "10:20:30"},
        {"20011205102030", "2001-12-5", "10:20:30"},
        {"011205102030", "2001-12-5", "10:20:30"},
        {"2001-12-05 10:20:30", "2001-12-5", "10:20:30"},
        {"2001120510", "2026-3-15", "8:9:10"},
        {"hello", "2026-3-15", "8:9:10"},
        {"a b c", "2026-3-15", "8:9:10"},
    };
    for (const Case& c : cases) {
        RVDateTime dt(c.text);
        EXPECT_EQ(Ymd(dt), c.date) << c.text;
        EXPECT_EQ(Hms(dt), c.time) << c.text;
    }
}

TEST_F(DateTest, ArithmeticAndComparison)
{
    RVDate date(2001, 12, 31);
    date.AddDays(1);
    EXPECT_EQ(Ymd(date), "2002-1-1");
    // From January 1, 31 days back is December 1 and 61 is November 1, so 60 gives November 2.
    date.AddDays(-60);
    EXPECT_EQ(Ymd(date), "2001-11-2");
    EXPECT_EQ(RVDate(2002, 1, 1).DaysSince(RVDate(2001, 12, 1)), 31);
    EXPECT_TRUE(RVDate(2001, 12, 31).IsBefore(RVDate(2002, 1, 1)));
    EXPECT_FALSE(RVDate(2002, 1, 1).IsBefore(RVDate(2002, 1, 1)));
    EXPECT_TRUE(RVDate(2002, 1, 1).IsAtOrBefore(RVDate(2002, 1, 1)));
    EXPECT_TRUE(RVDate(2002, 2, 1).Equals(RVDate(2002, 2, 1)));
    // This date lies past January 2038, where a signed 32-bit time_t ends.
    RVDateTime dt(LocalTime(2040, 6, 7, 1, 2, 3));
    EXPECT_STREQ(dt.Format(), "2040-06-07 01:02:03");
    EXPECT_EQ(RVDate(2040, 6, 7).Year(), 2040);
}

TEST_F(DateTest, CurrentTimeCountsTicksWithoutAskingTheClockAgain)
{
    // Only whole seconds count: 2500 ms add 2, and the 3500 ms reached further down add 3.
    const std::time_t first = RVCurrentTime();
    clock->Advance(2500);
    EXPECT_EQ(RVCurrentTime(), first + 2);
    clock->SetWallMs(0);   // the wall clock jumping does not matter
    clock->Advance(1000);
    EXPECT_EQ(RVCurrentTime(), first + 3);
}

} // namespace

namespace {

TEST(DateSeparator, FromTheEnvironmentElseTheCLocale)
{
    // Zero removes a separator set by the program. One that is set wins over the environment, as
    // the hyphen does over the dot below, and the variable wins over the locale.
    platform::SetDateSeparator(0);
    unsetenv("HALVERD_DATESEP");
    EXPECT_EQ(platform::GetDateSeparator(), '/');   // the C locale writes %m/%d/%y
    // Takes effect on the next call, so the variable must not be remembered from an earlier one.
    setenv("HALVERD_DATESEP", ".", 1);
    EXPECT_EQ(platform::GetDateSeparator(), '.');
    platform::SetDateSeparator('-');
    EXPECT_EQ(platform::GetDateSeparator(), '-');
    platform::SetDateSeparator(0);
    unsetenv("HALVERD_DATESEP");
}

} // namespace
