/*
 * Converts between calendar fields, moments and text in local time. LocalTm takes a moment apart
 * and MakeTime puts fields together for the date class and the combined class alike. The text
 * readers first set starting values, then overwrite the fields of the form they recognise by its
 * word count, separator or length. The date reader hands a text with a leading weekday to the
 * combined reader, which passes single words back to the date and time readers. The last function
 * keeps its own running clock, shared by all threads.
 */
#include "rvl/rvdate.h"

#include "platform/clock.h"
#include "platform/localeinfo.h"
#include "rvl/rvstr.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

std::tm LocalTm(std::time_t time)
{
    std::tm tm = {};
    localtime_r(&time, &tm);
    return tm;
}

std::time_t Now()
{
    return static_cast<std::time_t>(platform::WallClockSeconds());
}

std::time_t MakeTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Daylight saving is taken as off for every date, so with an unchanged standard offset
    // midnights lie exact multiples of 86400 seconds apart, which AddDays and DaysSince rely on.
    // mktime also carries over fields out of range: 32 January becomes 1 February.
    tm.tm_isdst = 0;
    return std::mktime(&tm);
}

// 38-99 are 1938-1999, 0-37 are 2000-2037.
int CompleteYear(int year)
{
    if (year < 0 || year >= 100)
        return year;
    return year >= 38 ? year + 1900 : year + 2000;
}

// Two bytes as two decimal digits, unchecked as the fixed-width forms have them.
int Pair(const char* p)
{
    return (p[0] - '0') * 10 + (p[1] - '0');
}

int Number(const char* text)
{
    return text != nullptr ? std::atoi(text) : 0;
}

bool IsLetter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// The month of a name; April is written both "Apl" (as older files have it) and "Apr".
int MonthOfName(const char* name)
{
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apl", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (strcasecmp(name, names[i]) == 0)
            return i + 1;
    // 0 means an unknown name; the whole word must match, so "December" gives 0 as well.
    return strcasecmp(name, "Apr") == 0 ? 4 : 0;
}

} // namespace

// ---- RVDate -----------------------------------------------------------------------

RVDate::RVDate()
{
    SetToday();
}

RVDate::RVDate(int y, int m, int d) : year(y), month(m), day(d) {}

void RVDate::Set(int y, int m, int d)
{
    year = y;
    month = m;
    day = d;
}

void RVDate::SetToday()
{
    RVDate::SetTime(Now());
}

void RVDate::SetTime(std::time_t time)
{
    const std::tm tm = LocalTm(time);
    Set(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::time_t RVDate::ToTime() const
{
    return MakeTime(year, month, day, 0, 0, 0);
}

// Counts from standard-time midnight, so in summer the sum reads as an hour past midnight and
// still falls on the wanted day. On an RVDateTime only the date moves: the base versions are
// called, and the time of day stays.
void RVDate::AddDays(int n)
{
    RVDate::SetTime(RVDate::ToTime() + static_cast<std::time_t>(n) * 86400);
}

bool RVDate::Equals(const RVDate& other) const
{
    return year == other.year && month == other.month && day == other.day;
}

bool RVDate::IsBefore(const RVDate& other) const
{
    if (year != other.year)
        return year < other.year;
    if (month != other.month)
        return month < other.month;
    return day < other.day;
}

int RVDate::DaysSince(const RVDate& other) const
{
    return static_cast<int>((RVDate::ToTime() - other.RVDate::ToTime()) / 86400);
}

void RVDate::Parse(const char* text)
{
    SetToday();
    if (text == nullptr || *text == '\0')
        return;
    // A weekday such as "Wed," opens the internet form; only the date part of the result is
    // copied.
    if (IsLetter(text[0]) && std::strlen(text) >= 4 && text[3] == ',') {
        RVDateTime whole(text);
        Assign(whole);
        return;
    }
    const RVTokens tokens(text, "-/.");
    const char* afterDigits = text;
    while (std::isdigit(static_cast<unsigned char>(*afterDigits)))
        ++afterDigits;
    const char separator = *afterDigits;
    const int first = Number(tokens.Token(0));

    if (tokens.Count() >= 3) {
        const char* head = tokens.Token(0);
        if (IsLetter(head[0])) {
            // A Japanese era: Heisei counts from 1989, Showa from 1926.
            int y = std::atoi(head + 1);
            const char era = static_cast<char>(std::toupper(static_cast<unsigned char>(head[0])));
            // Year 13 of Heisei is 13 + 1988 = 2001, year 60 of Showa is 60 + 1925 = 1985; numbers
            // of 100 or more are taken as written.
            if (era == 'H' && y < 100)
                y += 1988;
            else if (era == 'S' && y < 100)
                y += 1925;
            Set(y, Number(tokens.Token(1)), Number(tokens.Token(2)));
        } else if (separator == '.') {
            // Day first, as dates with "." are written here; a leading year of three
            // or more digits still reads year first.
            if (std::strlen(head) >= 3)
                Set(first, Number(tokens.Token(1)), Number(tokens.Token(2)));
            else
                Set(Number(tokens.Token(2)), Number(tokens.Token(1)), first);
        } else if (separator == '-' || first > 12 || first == 0) {
            // "2001/12/05" is year first like "2001-12-05", since no month is above 12; a leading
            // 0 is the year 2000.
            Set(first, Number(tokens.Token(1)), Number(tokens.Token(2)));
        } else {
            Set(Number(tokens.Token(2)), first, Number(tokens.Token(1)));
        }
    } else if (tokens.Count() == 2) {
        // Two numbers keep today's year. A dotted pair with more than 12 in front must start with
        // the day: "25.12" is 25 December.
        if (separator == '.' && first > 12)
            Set(year, Number(tokens.Token(1)), first);
        else
            Set(year, first, Number(tokens.Token(1)));
    } else if (tokens.Count() == 1) {
        const char* t = tokens.Token(0);
        // Digits alone are told apart by length: "5" changes only the day, "1205" month and day,
        // "011205" and "20011205" the whole date. Other lengths leave today.
        switch (std::strlen(t)) {
        case 1:
        case 2:
            day = Number(t);
            break;
        case 4:
            Set(year, Pair(t), Pair(t + 2));
            break;
        case 6:
            Set(Pair(t), Pair(t + 2), Pair(t + 4));
            break;
        case 8:
            Set(Pair(t) * 100 + Pair(t + 2), Pair(t + 4), Pair(t + 6));
            break;
        default:
            break;
        }
    }
    // Two-digit years from all the forms above are completed here: "98-12-05" ends as 1998.
    year = CompleteYear(year);
}

// ---- RVTime -----------------------------------------------------------------------

RVTime::RVTime()
{
    SetNow();
}

void RVTime::Set(int h, int m, int s)
{
    hour = h;
    minute = m;
    second = s;
}

void RVTime::SetNow()
{
    const std::tm tm = LocalTm(Now());
    Set(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void RVTime::Parse(const char* text)
{
    // Unlike the date, a time that fits no form becomes midnight, not now.
    Set(0, 0, 0);
    const RVTokens tokens(text, ':');
    if (tokens.Count() == 3) {
        Set(Number(tokens.Token(0)), Number(tokens.Token(1)), Number(tokens.Token(2)));
    } else if (tokens.Count() == 2) {
        Set(Number(tokens.Token(0)), Number(tokens.Token(1)), 0);
    } else if (tokens.Count() == 1) {
        const char* t = tokens.Token(0);
        // "10" is an hour, "1020" is 10:20:00 and "102030" is 10:20:30; three digits leave
        // midnight.
        const std::size_t length = std::strlen(t);
        if (length <= 2)
            hour = Number(t);
        else if (length >= 4)
            Set(Pair(t), Pair(t + 2), length == 6 ? Pair(t + 4) : 0);
    }
}

// ---- RVDateTime -------------------------------------------------------------------

RVDateTime::RVDateTime() = default;   // the bases start at today and now

RVDateTime::RVDateTime(std::time_t time)
{
    SetTime(time);
}

RVDateTime::RVDateTime(const char* text)
{
    Parse(text);
}

void RVDateTime::SetNow()
{
    // One clock reading feeds both halves, so date and time cannot fall on different sides of
    // midnight.
    SetTime(Now());
}

void RVDateTime::SetTime(std::time_t time)
{
    const std::tm tm = LocalTm(time);
    RVDate::Set(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    RVTime::Set(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::time_t RVDateTime::ToTime() const
{
    return MakeTime(year, month, day, hour, minute, second);
}

const char* RVDateTime::Format(const char* format)
{
    if (format == nullptr) {
        std::snprintf(text_, sizeof text_, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
        return text_;
    }
    const std::tm tm = LocalTm(ToTime());
    // strftime gives 0 when the text does not fit and then leaves the buffer undefined, so the
    // text is emptied.
    if (std::strftime(text_, sizeof text_, format, &tm) == 0)
        text_[0] = '\0';
    return text_;
}

void RVDateTime::Parse(const char* text)
{
    SetNow();
    const RVTokens words(text, " ");
    const int count = words.Count();
    if (count > 3 && IsLetter(words.Token(0)[0])) {
        // The internet form: month, day, year, time; with a weekday first
        // ("Wed, 05 Dec 2001 10:20:30") the day comes before the month.
        const char* head = words.Token(0);
        // With the weekday, the day is word 1, the month word 2, the year word 3 and the time word
        // 4; without it, "Dec 05 2001 10:20:30" has the year at 2 and the time at 3.
        const bool weekday = count == 5 && std::strlen(head) >= 4 && head[3] == ',';
        const int at = weekday ? 1 : 0;
        const char* monthWord = words.Token(weekday ? 2 : 0);
        const char* dayWord = words.Token(1);
        year = CompleteYear(Number(words.Token(at + 2)));
        if (const int m = MonthOfName(monthWord); m != 0)
            month = m;
        day = Number(dayWord);
        RVTime::Parse(words.Token(at + 3));
    } else if (count == 2) {
        RVDate::Parse(words.Token(0));
        RVTime::Parse(words.Token(1));
    } else if (count == 1 && std::isdigit(static_cast<unsigned char>(words.Token(0)[0]))) {
        const char* t = words.Token(0);
        const std::size_t length = std::strlen(t);
        // "20011205102030" is 5 December 2001, 10:20:30; twelve digits are the same with a
        // two-digit year. Other lengths leave now.
        if (length == 14) {
            RVDate::Set(Pair(t) * 100 + Pair(t + 2), Pair(t + 4), Pair(t + 6));
            RVTime::Set(Pair(t + 8), Pair(t + 10), Pair(t + 12));
        } else if (length == 12) {
            RVDate::Set(CompleteYear(Pair(t)), Pair(t + 2), Pair(t + 4));
            RVTime::Set(Pair(t + 6), Pair(t + 8), Pair(t + 10));
        }
    }
}

// ---- free functions ---------------------------------------------------------------

char* RVFormatDateTime(char* buffer, int year, int month, int day, int hour, int minute, int second)
{
    if (buffer == nullptr)
        return buffer;
    // Wide enough for any six numbers.
    const std::size_t size = 80;
    // Six 32-bit numbers of up to 11 characters, five separators and the terminator take at most
    // 72 of the 80 bytes.
    switch (platform::GetDateSeparator()) {
    case '.':
        std::snprintf(buffer, size, "%02d.%02d.%04d %02d:%02d:%02d", day, month, year, hour, minute, second);
        break;
    case '/':
        std::snprintf(buffer, size, "%02d/%02d/%04d %02d:%02d:%02d", month, day, year, hour, minute, second);
        break;
    default:
        std::snprintf(buffer, size, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
        break;
    }
    return buffer;
}

std::time_t RVCurrentTime()
{
    static std::mutex lock;
    static bool started = false;
    static std::time_t firstTime = 0;
    static std::uint64_t firstTick = 0;
    // The first caller sets the start values, so the check and the setting must happen under one
    // lock.
    std::lock_guard<std::mutex> guard(lock);
    if (!started) {
        firstTime = Now();
        firstTick = platform::GetTickCount64();
        started = true;
    }
    const std::uint64_t tick = platform::GetTickCount64();
    // Whole seconds are added, rounded down: 2999 ticks after the start give 2. The comparison
    // keeps the unsigned subtraction from wrapping.
    return firstTime + static_cast<std::time_t>(tick > firstTick ? (tick - firstTick) / 1000 : 0);
}
