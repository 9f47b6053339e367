/*
 * Exercises WideString storage growth, zero termination and the free functions that compare, join
 * and replace text. Helpers W and S carry char16_t literals into WCHAR ranges and back.
 */
#include "text/wide_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ConstWideRange W(const std::u16string& text) {
    const auto* begin = reinterpret_cast<const WCHAR*>(text.data());
    // The range borrows the storage of text. A temporary passed to W lives to the end of the full
    // expression, so use the range within that same statement.
    return {begin, begin + text.size()};
}

std::u16string S(const WideString& text) {
    return std::u16string(text.Begin(), text.Begin() + text.Length());
}

TEST(WideString, CapacityRules) {
    EXPECT_TRUE(WideString(W(std::u16string(64, u'x'))).IsInline());
    const WideString heap(W(std::u16string(65, u'x')));
    EXPECT_EQ(heap.Capacity(), 65u);
    WideString grown(W(std::u16string(64, u'a')));
    grown.Append(W(u"b"));
    // Appending to a full 64-unit string reserves 128 units, whereas constructing from 65 units
    // takes exactly 65.
    EXPECT_EQ(grown.Capacity(), 128u);
    EXPECT_EQ(S(grown), std::u16string(64, u'a') + u"b");
}

TEST(WideString, MakeZeroTerminated) {
    WideString full(W(std::u16string(64, u'x')));
    const WideString terminated = MakeZeroTerminated(static_cast<WideString&&>(full));
    // A full buffer has no room for the zero, so capacity rises by one while the length stays 64.
    EXPECT_EQ(terminated.Capacity(), 65u);
    EXPECT_EQ(terminated.Length(), 64u);
    EXPECT_EQ(terminated.Begin()[64], 0);
    WideString shorter(W(u"abc"));
    const WideString inPlace = MakeZeroTerminated(static_cast<WideString&&>(shorter));
    // Three units leave room, so the zero is written without growing.
    EXPECT_EQ(inPlace.Capacity(), 64u);
    EXPECT_EQ(S(inPlace), u"abc");
    EXPECT_EQ(inPlace.Begin()[3], 0);
}

TEST(WideString, EqualConcatenateReplaceAll) {
    EXPECT_TRUE(Equal(ConstWideRange(), ConstWideRange()));
    EXPECT_FALSE(Equal(ConstWideRange(), W(u"a")));
    EXPECT_TRUE(Equal(W(u"ab"), W(u"ab")));
    EXPECT_FALSE(Equal(W(u"ab"), W(u"ac")));
    EXPECT_EQ(S(Concatenate(W(u"ab"), W(u"cd"))), u"abcd");
    EXPECT_EQ(S(ReplaceAll(W(u"a/b/c"), W(u"/"), W(u"\\"))), u"a\\b\\c");
    EXPECT_EQ(S(ReplaceAll(W(u"abc"), W(u"/"), W(u"\\"))), u"abc");
    // Matches do not overlap: the search resumes after the replaced pair, giving two replacements
    // rather than three.
    EXPECT_EQ(S(ReplaceAll(W(u"aaaa"), W(u"aa"), W(u"b"))), u"bb");
    // An empty pattern matches nothing, and the text is returned unchanged.
    EXPECT_EQ(S(ReplaceAll(W(u"abc"), ConstWideRange(), W(u"x"))), u"abc");
    // A pattern longer than the text, or than what follows the last match.
    EXPECT_EQ(S(ReplaceAll(W(u"ab"), W(u"abc"), W(u"x"))), u"ab");
    EXPECT_EQ(S(ReplaceAll(W(u"abcab"), W(u"abc"), W(u"x"))), u"xab");
    const std::u16string longText(300, u'/');
    EXPECT_EQ(S(ReplaceAll(W(longText), W(u"/"), W(u"ab"))).size(), 600u);
}

}  // namespace
