/*
 * Converts between calendar dates and day numbers, and shifts times of day within a single day.
 * Date arithmetic goes through the day number: AddDays converts, adds and converts back. The month
 * tables describe a common year, with the leap day added or removed around them.
 */
#include "time/calendar.h"

namespace {

constexpr uint32_t kDaysInMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr uint32_t kDaysBeforeMonth[13] = {0,   0,   31,  59,  90,  120, 151,
                                           181, 212, 243, 273, 304, 334};

void CheckMonth(uint32_t month) {
    if (month < 1 || month > 12) throw InvalidMonth();
}

uint32_t DaysBeforeYear(uint32_t year) {
    if (year == 0) return 0;
    const uint32_t y = year - 1;
    // For 1970, y is 1969: 719050 + 492 - 19 + 4 + 1 = 719528.
    return 365 * year + y / 4 - y / 100 + y / 400 + 1;  // + 1: the leap day of year 0
}

uint32_t SecondsOfDay(const TimeOfDay& t) {
    return t.hour * 3600u + t.minute * 60u + t.second;
}

void SetSecondsOfDay(TimeOfDay& t, uint32_t seconds) {
    t.hour = static_cast<uint8_t>(seconds / 3600);
    t.minute = static_cast<uint8_t>(seconds / 60 % 60);
    t.second = static_cast<uint8_t>(seconds % 60);
}

}  // namespace

bool IsLeapYear(uint32_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

uint32_t DaysBeforeMonth(uint32_t month, bool leap) {
    CheckMonth(month);
    return kDaysBeforeMonth[month] + (leap && month > 2 ? 1 : 0);
}

uint32_t DaysInMonth(uint32_t month, bool leap) {
    CheckMonth(month);
    return month == 2 && leap ? 29 : kDaysInMonth[month];
}

uint32_t MonthFromDayOfYear(uint32_t dayOfYear, bool leap) {
    // Folds leap years onto the common table: February 29 is day 59 and becomes 58, still
    // February; March 1 is day 60 and becomes 59, the first of March.
    if (leap && dayOfYear >= 59) --dayOfYear;
    for (uint32_t m = 1; m <= 11; ++m) {
        if (dayOfYear < kDaysBeforeMonth[m + 1]) return m;
    }
    return 12;
}

uint32_t DayNumber(const Date& date) {
    return DaysBeforeYear(date.year) + DaysBeforeMonth(date.month, IsLeapYear(date.year)) +
           date.day - 1;
}

Date DateFromDayNumber(uint32_t n) {
    // These steps even out the leap days so that dividing by 365 gives the year. For n = 719528, m
    // runs 719527, 719523, 719542, 719050, and 719050 / 365 = 1970. Day 0 is held at 0 to avoid
    // wrapping.
    uint32_t m = n > 0 ? n - 1 : 0;
    m -= m / 146097;
    m += m / 36524;
    m -= m / 1461;
    Date date;
    date.year = m / 365;
    const uint32_t dayOfYear = n - DaysBeforeYear(date.year);
    const bool leap = IsLeapYear(date.year);
    date.month = MonthFromDayOfYear(dayOfYear, leap);
    date.day = static_cast<uint8_t>(dayOfYear - DaysBeforeMonth(date.month, leap) + 1);
    return date;
}

uint32_t DayOfWeek(const Date& date) {
    // Day 0 is a Saturday, hence the 6; 719528 gives 4, a Thursday.
    return (DayNumber(date) + 6) % 7;
}

void AddDays(Date& date, uint32_t days) {
    date = DateFromDayNumber(DayNumber(date) + days);
}

bool IsValidDate(const Date& date) {
    // Must come first, because DaysInMonth throws for a bad month.
    if (date.month < 1 || date.month > 12 || date.day < 1) return false;
    return date.day <= DaysInMonth(date.month, IsLeapYear(date.year));
}

bool IsValidTimeOfDay(const TimeOfDay& t) {
    return t.hour < 24 && t.minute < 60 && t.second < 60;
}

void AddSecondsToTimeOfDay(TimeOfDay& t, uint32_t seconds) {
    SetSecondsOfDay(t, (SecondsOfDay(t) + seconds % 86400) % 86400);
}

void SubtractSecondsFromTimeOfDay(TimeOfDay& t, uint32_t seconds) {
    // Adding a day first keeps the unsigned difference from wrapping: 00:00:10 less 20 seconds is
    // 86390, or 23:59:50. The date is not adjusted, so a caller must handle the crossing of
    // midnight.
    SetSecondsOfDay(t, (SecondsOfDay(t) + 86400 - seconds % 86400) % 86400);
}
