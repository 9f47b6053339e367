/*
 * Writes calendar times as mail-style date lines into a caller's buffer and checks the text, the
 * behaviour when room runs out and the errors for bad fields. FormatCalendarTime returns the
 * unused rest of the buffer, so the text is whatever lies before its begin. The name tables and
 * the number rendering are also tested by themselves.
 */
#include "time/time_formatter.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes.h"
#include "time/time_conversion.h"

namespace {

TimeZone Zone(int32_t offset) {
    return TimeZone{offset, int64_t{offset} * 1000000};
}

// Formats into exactly `room` free bytes; the text is what lies before the returned begin.
std::string Format(const CalendarTime& c, size_t room = 255) {
    // The room asked for must not exceed these 255 bytes, as the range is built from it unchecked.
    uint8_t buffer[255];
    const ByteRange out = FormatCalendarTime(ByteRange(buffer, buffer + room), c);
    EXPECT_LE(out.begin, buffer + room);
    return Str(ConstByteRange(buffer, out.begin));
}

TEST(TimeFormatter, Texts) {
    struct Case {
        Time time;
        int32_t offset;
        const char* text;
    } cases[] = {
        {981173106000000, 0, "Sat, 03 Feb 2001 04:05:06 +0000"},
        {-11644473600000000, 0, "Mon, 01 Jan 1601 00:00:00 +0000"},
        {0, 0, "Thu, 01 Jan 1970 00:00:00 +0000"},
        {-30641760000000000, 0, "Tue, 01 Jan 0999 00:00:00 +0000"},
        {253402300800000000, 0, "Sat, 01 Jan 10000 00:00:00 +0000"},
        {981173106000000, -18000, "Fri, 02 Feb 2001 23:05:06 -0500"},
        {981173106000000, 19800, "Sat, 03 Feb 2001 09:35:06 +0530"},
        {981173106000000, -1, "Sat, 03 Feb 2001 04:05:05 -0000"},
    };
    // The zone prints as hours and minutes, so 19800 seconds gives +0530. An offset of -1 moves
    // the clock to 04:05:05 but rounds to no minutes, and its sign remains as -0000. Years are
    // padded to four digits and may grow wider.
    for (const auto& c : cases) {
        EXPECT_EQ(Format(CalendarTimeFromTime(c.time, Zone(c.offset))), c.text) << c.time;
    }
    // Out-of-range fields are written as they are, up to the widest 32-bit zone.
    CalendarTime odd{Date{1, 1, 2001}, TimeOfDay{25, 61, 99}, Zone(INT32_MIN)};
    // INT32_MIN seconds is 596523 hours and 14 minutes, printed side by side. The weekday still
    // follows from the date alone.
    EXPECT_EQ(Format(odd), "Mon, 01 Jan 2001 25:61:99 -59652314");
}

TEST(TimeFormatter, RoomRunningOut) {
    // The full line takes 31 bytes. Its first 27, up to and including the sign, must fit or
    // DataOverflow is thrown; the zone digits after it are cut to the room left.
    const CalendarTime time = CalendarTimeFromTime(981173106000000, Zone(0));
    struct Case {
        size_t room;
        const char* text;  // null: DataOverflow
    } cases[] = {
        {31, "Sat, 03 Feb 2001 04:05:06 +0000"},
        {30, "Sat, 03 Feb 2001 04:05:06 +000"},
        {27, "Sat, 03 Feb 2001 04:05:06 +"},
        {26, nullptr},
        {3, nullptr},
        {0, nullptr},
    };
    for (const auto& c : cases) {
        uint8_t buffer[31] = {};
        const ByteRange out(buffer, buffer + c.room);
        if (c.text == nullptr) {
            EXPECT_THROW(FormatCalendarTime(out, time), DataOverflow) << c.room;
        } else {
            EXPECT_EQ(Format(time, c.room), c.text) << c.room;
        }
    }
}

TEST(TimeFormatter, TablesNumbersAndInvalidFields) {
    EXPECT_EQ(Str(DayOfWeekAbbreviation(0)), "Sun");
    EXPECT_EQ(Str(DayOfWeekAbbreviation(6)), "Sat");
    // Weekdays are indexed from 0 to 6, months from 1 to 12, so both 0 and 13 are refused as
    // months.
    EXPECT_THROW(DayOfWeekAbbreviation(7), InvalidDay);
    EXPECT_EQ(Str(MonthAbbreviation(12)), "Dec");
    EXPECT_THROW(MonthAbbreviation(0), InvalidMonth);
    EXPECT_THROW(MonthAbbreviation(13), InvalidMonth);

    // A minimum of 0 digits still yields "0" rather than an empty text.
    EXPECT_EQ(Str(NumberText(0, 10, 0).Range()), "0");
    EXPECT_EQ(Str(NumberText(4294967295u, 10, 2).Range()), "4294967295");
    EXPECT_EQ(Str(NumberText(255, 16, 4).Range()), "00ff");
    EXPECT_EQ(Str(NumberText(35, 36, 1).Range()), "z");
    // The requested minimum of 1000 digits is capped at 64 instead of raising an error.
    EXPECT_EQ(NumberText(1, 10, 1000).Range().Length(), 64u);

    // A bad month raises before a byte is written.
    uint8_t buffer[40] = {};
    CalendarTime bad{Date{1, 13, 2001}, {}, {}};
    EXPECT_THROW(FormatCalendarTime(ByteRange(buffer, buffer + 40), bad), InvalidMonth);
    // The buffer started out zeroed, so a zero first byte shows that not even the weekday was
    // written.
    EXPECT_EQ(buffer[0], 0);
}

}  // namespace
