/*
 * Converts between microsecond counts and wall-clock fields. Going to the calendar, it starts from
 * 1970 and adds first the UTC seconds, then the zone's offset. Going back, it builds local
 * microseconds from the day number and time of day, then takes the offset away. The first way uses
 * offsetSeconds and the second offsetMicroseconds, so a round trip needs the two to agree.
 */
#include "time/time_conversion.h"

#include <limits>

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMicrosecondsPerSecond = 1000000;

// Signed arithmetic that wraps instead of overflowing.
int64_t WrapAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t WrapMultiply(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// Floor division by a positive divisor.
int64_t FloorDivide(int64_t value, int64_t divisor) {
    // Division truncates toward zero, so a negative remainder means one less: -1 second by 86400
    // gives q = 0, remainder -1, hence day -1.
    const int64_t q = value / divisor;
    return value % divisor < 0 ? q - 1 : q;
}

}  // namespace

void AddSeconds(CalendarTime& calendarTime, int64_t seconds) {
    const int64_t days = FloorDivide(seconds, kSecondsPerDay);
    // From the remainder, not from days * 86400, which leaves the range within a day of INT64_MIN.
    const int64_t remainder = seconds % kSecondsPerDay;
    const auto rest = static_cast<uint32_t>(remainder < 0 ? remainder + kSecondsPerDay : remainder);
    AddDays(calendarTime.date, static_cast<uint32_t>(days));
    TimeOfDay& t = calendarTime.timeOfDay;
    const uint32_t ofDay = t.hour * 3600u + t.minute * 60u + t.second;
    // At most one midnight is crossed, as rest is below a day. For 23:00:00 plus 7200, 82800 +
    // 7200 reaches 86400, so the date moves on and 79200 seconds are subtracted, leaving 01:00:00.
    if (ofDay + rest >= kSecondsPerDay) {
        AddDays(calendarTime.date, 1);
        SubtractSecondsFromTimeOfDay(t, static_cast<uint32_t>(kSecondsPerDay) - rest);
    } else {
        AddSecondsToTimeOfDay(t, rest);
    }
}

CalendarTime CalendarTimeFromTime(Time time, const TimeZone& zone) {
    CalendarTime result;
    result.date = Date{1, 1, 1970};
    AddSeconds(result, time / kMicrosecondsPerSecond);
    AddSeconds(result, zone.offsetSeconds);
    result.zone = zone;
    return result;
}

Time TimeFromCalendarTime(const CalendarTime& c) {
    const int64_t days = static_cast<int64_t>(DayNumber(c.date)) - kDayNumberOf1970;
    const TimeOfDay& t = c.timeOfDay;
    const int64_t ofDay = t.hour * 3600 + t.minute * 60 + t.second;
    const int64_t local = WrapAdd(WrapMultiply(days, kSecondsPerDay * kMicrosecondsPerSecond),
                                  ofDay * kMicrosecondsPerSecond);
    return WrapAdd(local, WrapMultiply(c.zone.offsetMicroseconds, -1));
}

Time TruncateToEvenSecond(Time time) {
    constexpr int64_t kLowest = std::numeric_limits<int64_t>::min() / kMicrosecondsPerSecond;
    int64_t seconds = FloorDivide(time, kMicrosecondsPerSecond);
    seconds -= seconds & 1;  // two's complement: also the even second below for negatives
    // The bottom time, -9223372036854775808, floors to second -9223372036855 and then to
    // -9223372036856, whose microseconds would not fit; adding 2 gives -9223372036854, which does.
    if (seconds < kLowest) seconds += 2;
    return seconds * kMicrosecondsPerSecond;
}
