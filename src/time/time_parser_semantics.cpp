/*
 * Collects the parts of a time from a small value stack that the parser fills with token values.
 * Each action reads its operands from the top, stores them in date, timeOfDay or zone and drops
 * them, so the next action finds its own operands on top. The results are meaningful only after a
 * complete parse, since Reset leaves the old ones in place.
 */
#include "time/time_parser_semantics.h"

void TimeAutomaton::Reset() {
    valueCount = 0;
    zoneSet = false;
    zoneMarked = false;
    // A text without a weekday never runs CheckDayOfWeek and has to pass as matching.
    dayOfWeekMatches = true;
}

void TimeAutomaton::PushValue(int32_t value) {
    if (valueCount == kValueStackSize) throw StackFull();
    valueStack[valueCount++] = value;
}

int32_t& TimeAutomaton::Value(int fromTop) {
    const int index = valueCount - 1 - fromTop;
    if (index < 0) {
        // Cleared on each use because AddNineteenHundred writes through the returned reference.
        outside = 0;
        return outside;
    }
    return valueStack[index];
}

void TimeAutomaton::Drop(int count) {
    valueCount = count < valueCount ? valueCount - count : 0;
}

void TimeAutomaton::AddNineteenHundred() {
    int32_t& top = Value(0);
    top = static_cast<int32_t>(static_cast<uint32_t>(top) + 1900u);
}

void TimeAutomaton::SetDate() {
    // For "Sat, 03 Feb 2001" the stack holds 6, 3, 2, 2001; dropping three leaves the 6 for
    // CheckDayOfWeek.
    date.day = static_cast<uint8_t>(Value(2));
    date.month = static_cast<uint32_t>(Value(1));
    date.year = static_cast<uint32_t>(Value(0));
    Drop(3);
}

void TimeAutomaton::CheckDayOfWeek() {
    // DayOfWeek refuses a month outside 1-12; such a date is no date and fails later anyway.
    const bool monthValid = date.month >= 1 && date.month <= 12;
    dayOfWeekMatches = monthValid && static_cast<int64_t>(DayOfWeek(date)) == Value(0);
    Drop(1);
}

void TimeAutomaton::SetTimeOfDayWithSeconds() {
    timeOfDay.hour = static_cast<uint8_t>(Value(2));
    timeOfDay.minute = static_cast<uint8_t>(Value(1));
    timeOfDay.second = static_cast<uint8_t>(Value(0));
    Drop(3);
}

void TimeAutomaton::SetTimeOfDay() {
    timeOfDay.hour = static_cast<uint8_t>(Value(1));
    timeOfDay.minute = static_cast<uint8_t>(Value(0));
    timeOfDay.second = 0;
    Drop(2);
}

void TimeAutomaton::SetZoneSeconds(int64_t seconds) {
    zone.offsetSeconds = static_cast<int32_t>(seconds);
    // Widened before multiplying: -18000 seconds is -18000000000 microseconds, beyond 32 bits.
    zone.offsetMicroseconds = static_cast<int64_t>(zone.offsetSeconds) * 1000000;
    zoneSet = true;
}

void TimeAutomaton::SetZoneOffset() {
    SetZoneSeconds(Value(0));
    Drop(1);
}

namespace {

// hhmm as seconds, with floored division and modulo.
int64_t HhmmSeconds(int64_t v) {
    int64_t hours = v / 100;
    int64_t minutes = v % 100;
    if (minutes < 0) {
        minutes += 100;
        --hours;
    }
    return minutes * 60 + hours * 3600;
}

}  // namespace

void TimeAutomaton::SetZoneEast() {
    SetZoneSeconds(HhmmSeconds(Value(0)));
    Drop(1);
}

void TimeAutomaton::SetZoneWest() {
    // Negated after the conversion: 530 gives 19800 and so -19800. Converting -530 would floor to
    // -6 hours and 70 minutes, which is -17400.
    SetZoneSeconds(-HhmmSeconds(Value(0)));
    Drop(1);
}

void TimeAutomaton::SetMarkedZoneOffset() {
    SetZoneOffset();
    zoneMarked = true;
}
