// The time text of archive records, "Sat, 03 Feb 2001 04:05:06 +0000", written into a caller's
// fixed buffer. Each writer takes the free part of the buffer and returns it advanced past what it
// wrote. A separator ("," space ":" or the zone sign) without a free byte raises DataOverflow;
// names and numbers are cut silently where the room ends. Bytes written stay in the buffer.
#pragma once

#include <cstdint>

#include "base/buffer_errors.h"
#include "base/byte_range.h"
#include "base/debuggable_exception.h"
#include "time/calendar.h"

// A weekday index above 6.
QZ_DECLARE_EXCEPTION(InvalidDay, DebuggableException);

// "Sun".."Sat" for 0..6; raises InvalidDay above 6.
ConstByteRange DayOfWeekAbbreviation(uint32_t index);
// "Jan".."Dec" for 1..12; raises InvalidMonth otherwise.
ConstByteRange MonthAbbreviation(uint32_t month);

// An unsigned value in a base from 2 to 36 (digits 0-9 then a-z; other bases are taken as the
// nearest of those), most significant digit first, zero-filled on the left to `minWidth`. Holds at
// most 64 characters.
class NumberText {
public:
    static constexpr uint32_t kCapacity = 64;

    NumberText(uint32_t value, uint32_t base, uint32_t minWidth);
    ConstByteRange Range() const { return {begin, digits + kCapacity}; }

private:
    uint8_t digits[kCapacity];
    uint8_t* begin;
};

// The whole text: date, space, time of day, space, zone. Raises InvalidMonth for a month outside
// 1..12 before writing anything; other fields are written as they are (an hour of 25 as "25").
ByteRange FormatCalendarTime(ByteRange out, const CalendarTime& calendarTime);
// "Sat, 03 Feb 2001": the year at least 4 digits, all of them from 10000 on.
ByteRange FormatDate(ByteRange out, const CalendarTime& calendarTime);
// "04:05:06".
ByteRange FormatTimeOfDay(ByteRange out, const TimeOfDay& timeOfDay);
// "+0000", "-0500", "+0530"; seconds below a whole minute are dropped (-1 gives "-0000").
ByteRange FormatZoneOffset(ByteRange out, int32_t offsetSeconds);
