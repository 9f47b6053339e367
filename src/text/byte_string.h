// ByteString: an owning byte string (UTF-8 text or raw bytes) with 64 bytes of storage inside the
// object (see InlineString), and the searches and edits the system makes on texts.
#pragma once

#include <cstdint>

#include "text/inline_string.h"

class ByteString : public InlineString<uint8_t> {
public:
    // Largest start position or count: "as far as the string or the needle reaches".
    static constexpr uint32_t kAll = 0xFFFFFFFFu;

    ByteString() = default;
    explicit ByteString(ConstByteRange range) : InlineString(range) {}
    explicit ByteString(const char* text) : InlineString(CStringRange(text)) {}

    // Replaces the content by a copy of the range (which may point into this string).
    void Assign(ConstByteRange range);

    // Index of the first occurrence of the first min(needle length, count) needle bytes at or
    // after pos; 0 for an empty needle; -1 when absent.
    int32_t Find(ConstByteRange needle, uint32_t pos = 0, uint32_t count = kAll) const;
    // Index of the last occurrence starting at or before pos; -1 when absent.
    int32_t RFind(ConstByteRange needle, uint32_t pos = kAll, uint32_t count = kAll) const;
    // View of min(count, length - pos) bytes from pos; the null range when the string is empty
    // or pos exceeds the length.
    ConstByteRange Substring(uint32_t pos, uint32_t count = kAll) const;
    // Replaces count bytes at pos; unchanged when count is 0 or pos + count exceeds the length.
    void Replace(uint32_t pos, uint32_t count, ConstByteRange replacement);

    friend bool operator==(const ByteString& a, const ByteString& b) {
        return EqualBytes(a.Range(), b.Range());
    }
};
