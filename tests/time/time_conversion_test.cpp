/*
 * Moves between Time, a count of microseconds, and calendar fields with a zone offset, and tests
 * the second-level arithmetic beneath. Results are compared as text built by the Text helper, so a
 * mismatch prints readable dates. Tables cover chosen edges such as leap days, negative times and
 * the ends of the 64-bit range. A long sweep then converts times to calendar form and back under
 * several offsets.
 */
#include "time/time_conversion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

CalendarTime At(uint32_t year, uint32_t month, uint8_t day, uint8_t h, uint8_t m, uint8_t s,
                int32_t offset = 0) {
    // The zone holds its offset twice, in seconds and in microseconds, and the two must agree.
    // Widening before the multiplication matters: 3600 * 1000000 already exceeds 32 bits.
    return CalendarTime{Date{day, month, year}, TimeOfDay{h, m, s},
                        TimeZone{offset, int64_t{offset} * 1000000}};
}

std::string Text(const CalendarTime& c) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u %d", c.date.year, c.date.month,
                  c.date.day, c.timeOfDay.hour, c.timeOfDay.minute, c.timeOfDay.second,
                  c.zone.offsetSeconds);
    return text;
}

// From noon on 31 January, 86400 + 43200 seconds is a day and a half, which ends at midnight on 2
// February. The zone offset is carried through untouched.
TEST(TimeConversion, AddSeconds) {
    struct Case {
        CalendarTime from;
        int64_t seconds;
        CalendarTime to;
    } cases[] = {
        {At(2001, 12, 31, 23, 59, 59), 1, At(2002, 1, 1, 0, 0, 0)},
        {At(2001, 3, 1, 0, 0, 0), -1, At(2001, 2, 28, 23, 59, 59)},
        {At(2000, 3, 1, 0, 0, 0), -1, At(2000, 2, 29, 23, 59, 59)},
        {At(2001, 1, 31, 12, 0, 0), 86400 + 43200, At(2001, 2, 2, 0, 0, 0)},
        {At(1970, 1, 1, 0, 0, 0), -86400 * 365 - 1, At(1968, 12, 31, 23, 59, 59)},
        {At(2001, 2, 3, 4, 5, 6, 3600), 0, At(2001, 2, 3, 4, 5, 6, 3600)},
    };
    for (const auto& c : cases) {
        CalendarTime t = c.from;
        AddSeconds(t, c.seconds);
        EXPECT_EQ(Text(t), Text(c.to)) << Text(c.from) << " + " << c.seconds;
    }
}

// At the ends of the range: the days move as the wrapping date arithmetic says, the time of day
// by the floor remainder, without signed overflow.
TEST(TimeConversion, AddSecondsAtTheEndsOfTheRange) {
    // INT64_MAX is 106751991167300 days and 55807 seconds, or 15:30:07. INT64_MIN lies 55808
    // seconds below the negative of those days, so the floor takes one day more and leaves 86400 -
    // 55808 = 30592 seconds, or 08:29:52. Adding 55807 reaches the last second of that day, and
    // one more starts the next.
    const struct {
        int64_t seconds;
        int64_t days;
        TimeOfDay ofDay;
    } cases[] = {
        {INT64_MIN, -106751991167301, {8, 29, 52}},
        {INT64_MIN + 55807, -106751991167301, {23, 59, 59}},
        {INT64_MIN + 55808, -106751991167300, {0, 0, 0}},
        {INT64_MAX, 106751991167300, {15, 30, 7}},
    };
    for (const auto& c : cases) {
        CalendarTime t = At(2001, 1, 1, 0, 0, 0);
        AddSeconds(t, c.seconds);
        CalendarTime expected = At(2001, 1, 1, c.ofDay.hour, c.ofDay.minute, c.ofDay.second);
        // The cast keeps the day count modulo 2^32, the same wrapping the date arithmetic applies.
        AddDays(expected.date, static_cast<uint32_t>(c.days));
        EXPECT_EQ(Text(t), Text(expected)) << c.seconds;
    }
}

// Fractions are cut toward zero before the split into days: -1 microsecond still shows as 1970,
// while -1000001 is one whole second before it. The offset is added for display and taken off
// again on the way back, so time 0 at +3600 reads 01:00 and returns 0.
TEST(TimeConversion, CalendarTimeAndBack) {
    struct Case {
        Time time;
        int32_t offset;
        CalendarTime calendar;
        Time back;  // whole seconds, truncated toward zero
    } cases[] = {
        {981173106000000, 0, At(2001, 2, 3, 4, 5, 6), 981173106000000},
        {981173106999999, 0, At(2001, 2, 3, 4, 5, 6), 981173106000000},
        {0, 3600, At(1970, 1, 1, 1, 0, 0, 3600), 0},
        {0, -18000, At(1969, 12, 31, 19, 0, 0, -18000), 0},
        {-1, 0, At(1970, 1, 1, 0, 0, 0), 0},
        {-1000001, 0, At(1969, 12, 31, 23, 59, 59), -1000000},
        {-11644473600000000, 0, At(1601, 1, 1, 0, 0, 0), -11644473600000000},
        {-62167219200000000, 0, At(0, 1, 1, 0, 0, 0), -62167219200000000},
        {253402300800000000, 0, At(10000, 1, 1, 0, 0, 0), 253402300800000000},
    };
    for (const auto& c : cases) {
        const CalendarTime calendar =
            CalendarTimeFromTime(c.time, TimeZone{c.offset, c.offset * 1000000LL});
        EXPECT_EQ(Text(calendar), Text(c.calendar)) << c.time;
        EXPECT_EQ(TimeFromCalendarTime(calendar), c.back) << c.time;
    }
    // The month is checked on the way back, since a calendar time can be filled in by hand.
    EXPECT_THROW(TimeFromCalendarTime(At(2001, 13, 1, 0, 0, 0)), InvalidMonth);
}

TEST(TimeConversion, RoundTripOverTheWholeCalendar) {
    // Besides whole hours these include a half-hour zone and an offset of a single second. The
    // sweep starts one day into year 0, so the most negative offset, five hours, cannot push the
    // local date before that year.
    const int32_t offsets[] = {0, 3600, -18000, 19800, -1};
    // From year 0 to about year 11000, in steps that visit every second of the minute and many
    // times of day, on both sides of 1970.
    for (Time t = -62167219200000000 + 86400000000; t < 285000000000000000;
         t += 397 * 86400000000 + 3733000001) {
        for (const int32_t offset : offsets) {
            const CalendarTime c = CalendarTimeFromTime(t, TimeZone{offset, offset * 1000000LL});
            // Dividing and multiplying again drops the microseconds toward zero, matching what the
            // calendar form can hold.
            ASSERT_EQ(TimeFromCalendarTime(c), t / 1000000 * 1000000) << t << " " << offset;
        }
    }
}

TEST(TimeConversion, TruncateToEvenSecond) {
    struct Case {
        Time time, even;
    } cases[] = {
        {981173107999999, 981173106000000},
        {981173106000000, 981173106000000},
        {1, 0},
        {1999999, 0},
        {2000000, 2000000},
        {-1, -2000000},
        {-1000000, -2000000},
        {-2000000, -2000000},
        {-2000001, -4000000},
        {-11644473599000001, -11644473600000000},
        {INT64_MIN, -9223372036854000000},
        {INT64_MAX, 9223372036854000000},
    };
    // Here rounding goes down, not toward zero: -1 becomes -2000000. INT64_MIN is the exception,
    // because the even second below it does not fit in 64 bits, so the nearest one above is
    // expected.
    for (const auto& c : cases) EXPECT_EQ(TruncateToEvenSecond(c.time), c.even) << c.time;
}

}  // namespace
