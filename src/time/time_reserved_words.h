// The reserved words of time text: day-of-week, month and zone names, each standing for a grammar
// symbol and a value. Looked up in lower case by bisection.
#pragma once

#include <cstddef>
#include <cstdint>

#include "time/lexemes.h"

struct TimeParsingAction {
    int32_t symbol;  // a TimeSymbol
    int32_t value;
};

using TimeReservedWord = ReservedWordEntry<TimeParsingAction>;

constexpr size_t kTimeReservedWordCount = 54;

// The table, sorted by CompareWord, words of 1 to 3 lower-case letters; the entry at
// kTimeReservedWordCount is the terminating one with a null word.
const TimeReservedWord* TimeReservedWords();
