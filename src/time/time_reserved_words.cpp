/*
 * Supplies the constant table that turns a word of time text into the symbol and value the parser
 * hands in. Weekdays, months and the longer zone names get values the semantic actions use, while
 * single letters are LetterZone, a symbol whose rule has no action. A new word must go in at its
 * sorted place, or bisection can miss it and its neighbours, and kTimeReservedWordCount must rise
 * with it.
 */
#include "time/time_reserved_words.h"

#include "time/time_parser_symbols.h"

namespace {

// Zone values are seconds with east positive, so "est" is -5 * 3600 = -18000 and "edt", an hour
// further east, is -14400.
constexpr int32_t kHour = 3600;

// Sorted in ascending byte order; a word that is a prefix of another comes first.
constexpr TimeReservedWord kWords[kTimeReservedWordCount + 1] = {
    {"a", {LetterZone, 1 * kHour}},
    {"apr", {MonthWord, 4}},
    {"aug", {MonthWord, 8}},
    {"b", {LetterZone, 2 * kHour}},
    {"c", {LetterZone, 3 * kHour}},
    {"cdt", {ZoneWord, -5 * kHour}},
    {"cst", {ZoneWord, -6 * kHour}},
    {"d", {LetterZone, 4 * kHour}},
    {"dec", {MonthWord, 12}},
    {"e", {LetterZone, 5 * kHour}},
    {"edt", {ZoneWord, -4 * kHour}},
    {"est", {ZoneWord, -5 * kHour}},
    {"f", {LetterZone, 6 * kHour}},
    {"feb", {MonthWord, 2}},
    {"fri", {DayOfWeekWord, 5}},
    {"g", {LetterZone, 7 * kHour}},
    {"gmt", {ZoneWord, 0}},
    {"h", {LetterZone, 8 * kHour}},
    {"i", {LetterZone, 9 * kHour}},
    {"jan", {MonthWord, 1}},
    {"jul", {MonthWord, 7}},
    {"jun", {MonthWord, 6}},
    {"k", {LetterZone, 10 * kHour}},
    {"l", {LetterZone, 11 * kHour}},
    {"m", {LetterZone, 12 * kHour}},
    {"mar", {MonthWord, 3}},
    {"may", {MonthWord, 5}},
    {"mdt", {ZoneWord, -6 * kHour}},
    {"mon", {DayOfWeekWord, 1}},
    {"mst", {ZoneWord, -7 * kHour}},
    {"n", {LetterZone, -1 * kHour}},
    {"nov", {MonthWord, 11}},
    {"o", {LetterZone, -2 * kHour}},
    {"oct", {MonthWord, 10}},
    {"p", {LetterZone, -3 * kHour}},
    {"pdt", {ZoneWord, -7 * kHour}},
    {"pst", {ZoneWord, -8 * kHour}},
    {"q", {LetterZone, -4 * kHour}},
    {"r", {LetterZone, -5 * kHour}},
    {"s", {LetterZone, -6 * kHour}},
    {"sat", {DayOfWeekWord, 6}},
    {"sep", {MonthWord, 9}},
    {"sun", {DayOfWeekWord, 0}},
    {"t", {LetterZone, -7 * kHour}},
    {"thu", {DayOfWeekWord, 4}},
    {"tue", {DayOfWeekWord, 2}},
    {"u", {LetterZone, -8 * kHour}},
    {"ut", {ZoneWord, 0}},
    {"v", {LetterZone, -9 * kHour}},
    {"w", {LetterZone, -10 * kHour}},
    {"wed", {DayOfWeekWord, 3}},
    {"x", {LetterZone, -11 * kHour}},
    {"y", {LetterZone, -12 * kHour}},
    {"z", {LetterZone, 0}},
    {nullptr, {0, 0}},
};

}  // namespace

// The table has static storage, so the pointer stays valid for the whole process.
const TimeReservedWord* TimeReservedWords() {
    return kWords;
}
