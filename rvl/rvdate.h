#pragma once
// The class library's calendar types: a local date, a time of day, both together
// with a text form, and the date and time written in the order of the user's locale.
// They read dates and times from several common text forms; nothing is rejected: a
// text that fits no form leaves the starting values (today or now).
#include <ctime>

class RVDate {
public:
    RVDate();   // today
    RVDate(int year, int month, int day);

    void Set(int year, int month, int day);
    void SetToday();
    void Assign(const RVDate& other) { *this = other; }
    // The local date of a moment.
    void SetTime(std::time_t time);
    // Local midnight of the date, daylight saving taken as not in effect.
    std::time_t ToTime() const;
    void AddDays(int n);
    bool Equals(const RVDate& other) const;
    bool IsBefore(const RVDate& other) const;
    bool IsAtOrBefore(const RVDate& other) const { return IsBefore(other) || Equals(other); }
    // Whole days from the other date to this one.
    int DaysSince(const RVDate& other) const;
    void Parse(const char* text);

    int Year() const { return year; }
    int Month() const { return month; }
    int Day() const { return day; }

    int year = 0;
    int month = 0;
    int day = 0;
};

class RVTime {
public:
    RVTime();   // now
    void Set(int hour, int minute, int second);
    void SetNow();
    void Parse(const char* text);

    int hour = 0;
    int minute = 0;
    int second = 0;
};

class RVDateTime : public RVDate, public RVTime {
public:
    enum : int { TextSize = 128 };

    RVDateTime();   // now
    explicit RVDateTime(std::time_t time);
    explicit RVDateTime(const char* text);

    void SetNow();
    void SetTime(std::time_t time);
    std::time_t ToTime() const;
    // strftime of the local time with a format; without one "yyyy-mm-dd hh:mm:ss".
    // The text lives in the object.
    const char* Format(const char* format = nullptr);
    void Parse(const char* text);

private:
    char text_[TextSize] = {};
};

// The date and time in the order of the locale's date separator: "." day first,
// "/" month first, any other year first. The buffer holds at least 80 bytes.
char* RVFormatDateTime(char* buffer, int year, int month, int day, int hour, int minute, int second);

// The current time from the first reading of the clock and the ticks since, so that
// it never asks the clock again.
std::time_t RVCurrentTime();
