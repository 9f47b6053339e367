// Parses each input as time text. A text that parses must name a valid date and time of day,
// convert to a point in time as the extractor converts it, and read back the same after being
// written out again (with a zone offset below 100 hours).
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "time/calendar.h"
#include "time/time_conversion.h"
#include "time/time_formatter.h"
#include "time/time_parser.h"

namespace {

constexpr int32_t kHundredHours = 100 * 3600;

bool Same(const CalendarTime& a, const CalendarTime& b) {
    return a.date.year == b.date.year && a.date.month == b.date.month && a.date.day == b.date.day &&
           a.timeOfDay.hour == b.timeOfDay.hour && a.timeOfDay.minute == b.timeOfDay.minute &&
           a.timeOfDay.second == b.timeOfDay.second &&
           a.zone.offsetSeconds == b.zone.offsetSeconds &&
           a.zone.offsetMicroseconds == b.zone.offsetMicroseconds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CalendarTime parsed;
    try {
        parsed = ParseTimeText(ConstByteRange(data, data + size));
    } catch (const ParsingFailure&) {
        return 0;
    } catch (const StackFull&) {
        return 0;
    } catch (const InvalidTime&) {
        return 0;
    } catch (const std::exception& failure) {
        Unexpected(failure);
    }
    if (!IsValidDate(parsed.date)) Fault("accepted an invalid date");
    if (!IsValidTimeOfDay(parsed.timeOfDay)) Fault("accepted an invalid time of day");
    try {
        TruncateToEvenSecond(TimeFromCalendarTime(parsed));

        // Offsets are taken unchecked ("+9979" is 99 hours and 79 minutes); one of 100 hours or
        // more is written with 3 hour digits, which no text may have, so the zone is left at 0.
        CalendarTime written = parsed;
        if (written.zone.offsetSeconds <= -kHundredHours ||
            written.zone.offsetSeconds >= kHundredHours) {
            written.zone = TimeZone();
        }
        uint8_t text[64];
        const ByteRange rest = FormatCalendarTime(ByteRange(text, text + sizeof text), written);
        const CalendarTime again = ParseTimeText(ConstByteRange(text, rest.begin));
        if (!Same(written, again)) Fault("written text reads back differently");
    } catch (const std::exception& failure) {
        Unexpected(failure);
    }
    return 0;
}
