#pragma once
// The time_t of a local date and time, daylight saving decided by the system.
#include <ctime>

inline std::time_t LocalTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    std::tm tm = {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}
