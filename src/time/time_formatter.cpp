/*
 * Builds the date text piece by piece in the caller's buffer. The helpers take the free range by
 * reference and move its begin past what they write, while the public writers take it by value and
 * return what is left, so each call must be given the result of the one before. Numbers are first
 * laid out in a NumberText, then copied.
 */
#include "time/time_formatter.h"

#include <algorithm>

namespace {

constexpr char kWeekdays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The three letters without the terminating zero; the range points into the static tables, so it
// stays valid.
ConstByteRange Abbreviation(const char (&name)[4]) {
    const auto* begin = reinterpret_cast<const uint8_t*>(name);
    return {begin, begin + 3};
}

void PutSeparator(ByteRange& out, char byte) {
    if (!(out.begin < out.end)) throw DataOverflow();
    *out.begin++ = static_cast<uint8_t>(byte);
}

void PutText(ByteRange& out, ConstByteRange text) {
    // With two bytes free, "2001" is cut to "20" and the next separator raises.
    const size_t n = std::min(out.Length(), text.Length());
    std::copy(text.begin, text.begin + n, out.begin);
    out.begin += n;
}

void PutNumber(ByteRange& out, uint32_t value, uint32_t minWidth) {
    // The range points into the temporary NumberText, which lives until PutText has returned.
    PutText(out, NumberText(value, 10, minWidth).Range());
}

}  // namespace

ConstByteRange DayOfWeekAbbreviation(uint32_t index) {
    if (index > 6) throw InvalidDay();
    return Abbreviation(kWeekdays[index]);
}

ConstByteRange MonthAbbreviation(uint32_t month) {
    if (month < 1 || month > 12) throw InvalidMonth();
    return Abbreviation(kMonths[month - 1]);
}

NumberText::NumberText(uint32_t value, uint32_t base, uint32_t minWidth) {
    base = std::clamp<uint32_t>(base, 2, 36);
    minWidth = std::min(minWidth, kCapacity);
    uint8_t* const end = digits + kCapacity;
    // Digits are written backward from the end, lowest first, so no reversal is needed. The value
    // 5 in base 10 with width 2 puts '5', then a '0' before it. Even base 2 needs only 32 digits,
    // so the 64 bytes suffice.
    begin = end;
    do {
        const uint32_t digit = value % base;
        *--begin = static_cast<uint8_t>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value != 0);
    while (end - begin < static_cast<ptrdiff_t>(minWidth)) *--begin = '0';
}

ByteRange FormatCalendarTime(ByteRange out, const CalendarTime& calendarTime) {
    out = FormatDate(out, calendarTime);
    PutSeparator(out, ' ');
    out = FormatTimeOfDay(out, calendarTime.timeOfDay);
    PutSeparator(out, ' ');
    return FormatZoneOffset(out, calendarTime.zone.offsetSeconds);
}

ByteRange FormatDate(ByteRange out, const CalendarTime& calendarTime) {
    const Date& date = calendarTime.date;
    // Both names are looked up before the first byte is written, so a bad month raises with the
    // buffer untouched.
    const ConstByteRange weekday = DayOfWeekAbbreviation(DayOfWeek(date));
    const ConstByteRange month = MonthAbbreviation(date.month);
    PutText(out, weekday);
    PutSeparator(out, ',');
    PutSeparator(out, ' ');
    PutNumber(out, date.day, 2);
    PutSeparator(out, ' ');
    PutText(out, month);
    PutSeparator(out, ' ');
    PutNumber(out, date.year, 4);
    return out;
}

ByteRange FormatTimeOfDay(ByteRange out, const TimeOfDay& timeOfDay) {
    PutNumber(out, timeOfDay.hour, 2);
    PutSeparator(out, ':');
    PutNumber(out, timeOfDay.minute, 2);
    PutSeparator(out, ':');
    PutNumber(out, timeOfDay.second, 2);
    return out;
}

ByteRange FormatZoneOffset(ByteRange out, int32_t offsetSeconds) {
    const bool negative = offsetSeconds < 0;
    PutSeparator(out, negative ? '-' : '+');
    // Unsigned negation: also right for the most negative offset.
    const uint32_t a =
        negative ? 0u - static_cast<uint32_t>(offsetSeconds) : static_cast<uint32_t>(offsetSeconds);
    PutNumber(out, a / 3600, 2);
    // Whole minutes less those of the whole hours: 19800 gives 330 - 300 = 30, after the hours 05.
    PutNumber(out, a / 60 - 60 * (a / 3600), 2);
    return out;
}
