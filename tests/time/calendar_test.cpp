/*
 * Checks date arithmetic on a calendar whose day 0 is 1 January of year 0, along with validity
 * tests and time-of-day wraparound. Dates are turned into day numbers and back, first from a table
 * and then over a wide sweep.
 */
#include "time/calendar.h"

#include <gtest/gtest.h>

namespace {

Date D(uint32_t year, uint32_t month, uint8_t day) {
    return Date{day, month, year};
}

// Year 0 counts as a leap year, so 1 January of year 1 is day 366. Weekdays run from 0 for Sunday:
// day 0 is a Saturday, hence 6.
TEST(Calendar, DayNumbersAndWeekdays) {
    struct Case {
        Date date;
        uint32_t dayNumber, weekday;
    } cases[] = {
        {D(0, 1, 1), 0, 6},          {D(1, 1, 1), 366, 1},          {D(1970, 1, 1), 719528, 4},
        {D(2001, 2, 3), 730884, 6},  {D(0, 2, 29), 59, 2},          {D(0, 3, 1), 60, 3},
        {D(2000, 2, 29), 730544, 2}, {D(9999, 12, 31), 3652424, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DayNumber(c.date), c.dayNumber) << c.date.year << "-" << c.date.month;
        EXPECT_EQ(DayOfWeek(c.date), c.weekday) << c.date.year << "-" << c.date.month;
        const Date back = DateFromDayNumber(c.dayNumber);
        EXPECT_EQ(back.year, c.date.year);
        EXPECT_EQ(back.month, c.date.month);
        EXPECT_EQ(back.day, c.date.day);
    }
}

TEST(Calendar, DayNumberInverseEverywhere) {
    // The bound is one past 9999-12-31, day 3652424. Steps of 7 keep the sweep to 521775 dates.
    for (uint32_t n = 0; n < 3652425; n += 7) {
        const Date d = DateFromDayNumber(n);
        ASSERT_TRUE(IsValidDate(d)) << n;
        ASSERT_EQ(DayNumber(d), n);
    }
}

TEST(Calendar, Validity) {
    EXPECT_FALSE(IsValidDate(D(2001, 2, 29)));
    EXPECT_FALSE(IsValidDate(D(1900, 2, 29)));
    EXPECT_TRUE(IsValidDate(D(2000, 2, 29)));
    EXPECT_TRUE(IsValidDate(D(2001, 2, 28)));
    EXPECT_FALSE(IsValidDate(D(2001, 1, 0)));
    EXPECT_FALSE(IsValidDate(D(2001, 13, 1)));
    EXPECT_FALSE(IsValidDate(D(2001, 0, 1)));
    EXPECT_TRUE(IsValidTimeOfDay({23, 59, 59}));
    EXPECT_FALSE(IsValidTimeOfDay({24, 0, 0}));
    EXPECT_FALSE(IsValidTimeOfDay({0, 0, 60}));
    // An impossible month throws here, while IsValidDate merely answers false for it.
    EXPECT_THROW(DaysInMonth(13, false), InvalidMonth);
    EXPECT_THROW(DayOfWeek(D(2001, 0, 1)), InvalidMonth);
}

TEST(Calendar, TimeOfDayArithmetic) {
    TimeOfDay t{23, 59, 59};
    AddSecondsToTimeOfDay(t, 2);
    // Two seconds past 23:59:59 is 00:00:01; the carry into the next day is dropped.
    EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, 1);
    SubtractSecondsFromTimeOfDay(t, 2);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 59);
}

}  // namespace
