// The one UTF-8 decoder: a valid sequence is the shortest form of a code point up to U+10FFFF
// that is no surrogate.
#pragma once

#include <cstddef>
#include <cstdint>

// The length (1 to 4) of the valid sequence that starts at `at` (before end), its code point in
// codePoint; 0 when none starts there, codePoint then untouched.
size_t DecodeUtf8(const uint8_t* at, const uint8_t* end, uint32_t& codePoint);
