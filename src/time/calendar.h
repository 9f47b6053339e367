// Points in time and the proleptic Gregorian calendar. `Time` counts microseconds since
// 1970-01-01 00:00:00 UTC; `CalendarTime` is a zone's wall clock. Day numbers count days since
// 0000-01-01 (day 0). Arithmetic wraps; nothing checks ranges unless stated.
#pragma once

#include <cstdint>

#include "base/debuggable_exception.h"

using Time = int64_t;

struct Date {
    uint8_t day = 0;     // 1..31
    uint32_t month = 0;  // 1..12
    uint32_t year = 0;   // year 0 is the year before year 1
};

struct TimeOfDay {
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
};

struct TimeZone {
    int32_t offsetSeconds = 0;       // wall clock ahead of UTC, east positive
    int64_t offsetMicroseconds = 0;  // always offsetSeconds * 1000000 where the system builds one
};

struct CalendarTime {
    Date date;
    TimeOfDay timeOfDay;
    TimeZone zone;
};

// A month outside 1..12.
QZ_DECLARE_EXCEPTION(InvalidMonth, DebuggableException);

constexpr uint32_t kDayNumberOf1970 = 719528;

bool IsLeapYear(uint32_t year);
// Days of the year before the 1st of the month. Raises InvalidMonth.
uint32_t DaysBeforeMonth(uint32_t month, bool leap);
// Raises InvalidMonth.
uint32_t DaysInMonth(uint32_t month, bool leap);
// The month 1..12 holding the 0-based day of the year.
uint32_t MonthFromDayOfYear(uint32_t dayOfYear, bool leap);
// Raises InvalidMonth for a month outside 1..12.
uint32_t DayNumber(const Date& date);
Date DateFromDayNumber(uint32_t dayNumber);
// 0 Sunday .. 6 Saturday. Raises InvalidMonth.
uint32_t DayOfWeek(const Date& date);
void AddDays(Date& date, uint32_t days);
// Never raises.
bool IsValidDate(const Date& date);
bool IsValidTimeOfDay(const TimeOfDay& t);
void AddSecondsToTimeOfDay(TimeOfDay& t, uint32_t seconds);
void SubtractSecondsFromTimeOfDay(TimeOfDay& t, uint32_t seconds);
