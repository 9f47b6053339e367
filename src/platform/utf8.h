// The one UTF-8 decoder, for every layer: a valid sequence is the shortest form of a code point
// up to U+10FFFF that is no surrogate.
#pragma once

#include <cstddef>
#include <cstdint>

struct Utf8Sequence {
    uint32_t codePoint;  // 0 when not valid
    size_t length;
    bool valid;
};

// The sequence that starts at `at` (before end): a valid one, 1 to 4 bytes; else the longest
// beginning of a valid one found there, at least 1 byte (what one replacement character stands
// for).
Utf8Sequence DecodeUtf8(const uint8_t* at, const uint8_t* end);
