#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, DecodesOneSequenceOrItsLongestValidBeginning) {
    struct Case {
        std::string bytes;
        uint32_t codePoint;
        size_t length;
        bool valid;
    };
    const Case cases[] = {
        {"a", 'a', 1, true},
        {"\xC3\xA9x", 0xE9, 2, true},
        {"\xE2\x82\xAC", 0x20AC, 3, true},
        {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
        {"\x80", 0, 1, false},              // a continuation byte alone
        {"\xC0\xAF", 0, 1, false},          // never a lead byte
        {"\xE0\x80\x80", 0, 1, false},      // overlong
        {"\xED\xA0\x80", 0, 1, false},      // a surrogate
        {"\xF4\x90\x80\x80", 0, 1, false},  // beyond U+10FFFF
        {"\xE2\x82", 0, 2, false},          // cut short at the end
        {"\xF0\x9F\x98x", 0, 3, false},     // cut short by another character
    };
    for (const Case& c : cases) {
        const auto* begin = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const Utf8Sequence sequence = DecodeUtf8(begin, begin + c.bytes.size());
        EXPECT_EQ(sequence.valid, c.valid) << c.bytes;
        EXPECT_EQ(sequence.length, c.length) << c.bytes;
        EXPECT_EQ(sequence.codePoint, c.codePoint) << c.bytes;
    }
}

}  // namespace
