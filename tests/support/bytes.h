// Small helpers for tests that compare bytes.
#pragma once

#include <string>
#include <vector>

#include "text/byte_string.h"

// The range points into text and owns nothing, so text must outlive it. A temporary string passed
// here lasts only until the end of the calling expression.
inline ConstByteRange Bytes(const std::string& text) {
    const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
    return {begin, begin + text.size()};
}

inline std::string Str(ConstByteRange range) {
    return std::string(reinterpret_cast<const char*>(range.begin), range.Length());
}

inline std::string Str(const ByteString& text) {
    return Str(text.Range());
}

inline std::u16string U16(const WCHAR* begin, const WCHAR* end) {
    return std::u16string(begin, end);
}
