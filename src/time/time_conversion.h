// Moving between a `Time` (microseconds since 1970-01-01 UTC) and a `CalendarTime` (a zone's wall
// clock). All arithmetic is 64-bit and wraps; nothing here checks ranges or validates fields.
#pragma once

#include <cstdint>

#include "time/calendar.h"

// Moves the date and time of day by `seconds` (either sign); the zone is unchanged.
void AddSeconds(CalendarTime& calendarTime, int64_t seconds);

// The wall clock of the instant in `zone`, in whole seconds: the microseconds below a second are
// dropped toward zero (-1 gives 1970-01-01 00:00:00, -1000001 gives 1969-12-31 23:59:59).
CalendarTime CalendarTimeFromTime(Time time, const TimeZone& zone);

// The instant of a wall clock: its UTC time minus zone.offsetMicroseconds. Raises InvalidMonth for
// a month outside 1..12; other fields are used as they are.
Time TimeFromCalendarTime(const CalendarTime& calendarTime);

// The even whole second at or below the time (FAT's 2-second resolution), also before 1970.
// Within two seconds of the bottom of the range, where no such second exists, the one above.
Time TruncateToEvenSecond(Time time);
