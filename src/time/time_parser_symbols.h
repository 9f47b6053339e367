// The grammar symbols of time text. Terminals 0-11 are what the lexer reports; 12-16 and 18 are
// built by the parser's rules. 18 also marks the end of every rule in the rule tree.
#pragma once

#include <cstdint>

enum TimeSymbol : int32_t {
    DayOfWeekWord = 0,  // value: day of week, 0 Sunday
    MonthWord = 1,      // value: month 1-12
    Number1 = 2,        // numerals by digit count; value: the number
    Number2 = 3,
    Number3 = 4,
    Number4 = 5,
    ZoneWord = 6,    // value: zone offset in seconds, east positive
    LetterZone = 7,  // single-letter military zone
    Comma = 8,
    Colon = 9,
    Plus = 10,
    Minus = 11,
    HourMinute = 12,
    ClockTime = 13,
    MonthYear = 14,
    DayMonthYear = 15,
    DateSpec = 16,
    TimeText = 18,
};

// Symbols that may begin a rule: 0 to 17.
constexpr int32_t kRootSymbolCount = 18;
