/*
 * Tests ByteString from its storage up: text of up to 64 bytes lives inside the object, longer
 * text in a separate buffer. Many cases therefore sit on either side of 64 or cross it while
 * appending, replacing or moving. The rest fix the results at the edges of searching and slicing,
 * such as empty needles and positions at or past the end.
 */
#include "text/byte_string.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/bytes.h"

namespace {

// The temporary string is gone when this returns, so the result must hold its own copy of the
// bytes.
ByteString Filled(size_t n, char c = 'x') {
    return ByteString(Bytes(std::string(n, c)));
}

TEST(ByteString, StaysInlineUpTo64Bytes) {
    const ByteString at64 = Filled(64);
    EXPECT_TRUE(at64.IsInline());
    EXPECT_EQ(at64.Capacity(), 64u);
    const ByteString at65 = Filled(65);
    EXPECT_FALSE(at65.IsInline());
    EXPECT_EQ(at65.Capacity(), 65u);
    EXPECT_EQ(Str(at65), std::string(65, 'x'));
}

// Growth takes the larger of the needed size and twice the old length, not twice the capacity:
// 64+1 gives 128, 0+100 gives 100, and 60+70 gives 130 since 120 is too little. 10+10 still fits
// the inline 64.
TEST(ByteString, AppendGrowth) {
    struct Case {
        size_t initial, added, capacity;
    } cases[] = {{64, 1, 128}, {0, 100, 100}, {60, 70, 130}, {10, 10, 64}};
    for (const auto& c : cases) {
        ByteString text = Filled(c.initial, 'a');
        text.Append(Bytes(std::string(c.added, 'b')));
        EXPECT_EQ(text.Capacity(), c.capacity) << c.initial << "+" << c.added;
        EXPECT_EQ(Str(text), std::string(c.initial, 'a') + std::string(c.added, 'b'));
    }
}

// Growth near the top of a 32-bit capacity is capped, never wrapped below what is needed.
TEST(ByteString, GrownCapacityNearTheLimit) {
    const size_t kMost = UINT32_MAX;
    const struct {
        size_t needed, length;
        uint32_t capacity;
    } cases[] = {
        {65, 64, 128},
        {size_t{1} << 31, (size_t{1} << 31) - 1, UINT32_MAX - 1},
        {(size_t{1} << 31) + 1, size_t{1} << 31, UINT32_MAX},
        {(size_t{1} << 31) + 2, (size_t{1} << 31) + 1, UINT32_MAX},
        {kMost, kMost - 1, UINT32_MAX},
    };
    // Doubling 2^31 - 1 gives 2^32 - 2, which still fits. Doubling 2^31 would wrap to 0 in 32
    // bits, so the capacity stops at UINT32_MAX.
    for (const auto& c : cases)
        EXPECT_EQ(GrownCapacity(c.needed, c.length), c.capacity) << c.length;
    EXPECT_THROW(GrownCapacity(kMost + 1, kMost), StringTooLong);
}

// The appended range points into the text's own storage. From 40 bytes on the result outgrows that
// storage, so the old bytes must stay readable until they are copied.
TEST(ByteString, AppendOfItself) {
    for (size_t n : {3u, 40u, 64u, 100u}) {
        ByteString text = Filled(n, 'q');
        text.Append(text.Range());
        EXPECT_EQ(Str(text), std::string(2 * n, 'q')) << n;
    }
}

TEST(ByteString, SetEndBounds) {
    ByteString text;
    text.SetEnd(text.Begin() + text.Capacity());
    EXPECT_EQ(text.Length(), 64u);
    try {
        text.SetEnd(text.Begin() + text.Capacity() + 1);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "SetEnd out of range");
    }
    EXPECT_THROW(text.SetEnd(text.Begin() - 1), std::out_of_range);
}

TEST(ByteString, FindAndRFind) {
    const ByteString abcab(Bytes("abcab"));
    const ByteString one(Bytes("a"));
    const ByteString empty;
    EXPECT_EQ(one.Find(Bytes("ab"), 0), -1);
    EXPECT_EQ(abcab.Find(Bytes(""), 0), 0);
    EXPECT_EQ(empty.Find(Bytes("a"), 0), -1);
    EXPECT_EQ(empty.Find(Bytes(""), 0), 0);
    EXPECT_EQ(abcab.Find(Bytes("ab"), 0), 0);
    EXPECT_EQ(abcab.Find(Bytes("ab"), 1), 3);
    EXPECT_EQ(abcab.Find(Bytes("ab"), 2), 3);
    EXPECT_EQ(abcab.Find(Bytes("ab"), 4), -1);
    EXPECT_EQ(abcab.Find(Bytes("ab"), 6), -1);
    EXPECT_EQ(abcab.Find(Bytes("cz"), 0, 1), 2);  // only the first count bytes of the needle
    EXPECT_EQ(abcab.RFind(Bytes("ab"), ByteString::kAll, ByteString::kAll), 3);
    // The match at 3 lies beyond position 2, so the earlier one at 0 is found.
    EXPECT_EQ(abcab.RFind(Bytes("ab"), 2), 0);
    EXPECT_EQ(abcab.RFind(Bytes("zz")), -1);
    EXPECT_EQ(abcab.RFind(Bytes("")), 5);
    EXPECT_EQ(empty.RFind(Bytes("a")), -1);
    EXPECT_EQ(empty.RFind(Bytes("")), 0);
    EXPECT_EQ(one.RFind(Bytes("ab")), -1);
}

TEST(ByteString, Substring) {
    const ByteString text(Bytes("hello"));
    EXPECT_EQ(Str(text.Substring(1, 3)), "ell");
    EXPECT_EQ(Str(text.Substring(3, 100)), "lo");
    // Position 5 equals the length and gives an empty range at End(). Position 6 gives a null
    // begin, and so does position 0 of an empty text.
    const ConstByteRange atEnd = text.Substring(5, 1);
    EXPECT_TRUE(atEnd.IsEmpty());
    EXPECT_EQ(atEnd.begin, text.End());
    EXPECT_EQ(text.Substring(6, 1).begin, nullptr);
    EXPECT_EQ(ByteString().Substring(0, 1).begin, nullptr);
}

TEST(ByteString, Replace) {
    struct Case {
        std::string text;
        uint32_t pos, count;
        std::string replacement, expected;
    } cases[] = {
        {"abcdef", 2, 0, "XYZ", "abcdef"},  // count 0 changes nothing
        {"abcdef", 2, 1, "X", "abXdef"},
        {"abcdef", 1, 3, "", "aef"},
        {"abcdef", 1, 2, "12345", "a12345def"},
        {"abcdef", 5, 2, "X", "abcdef"},  // past the end
        {std::string(60, 'a'), 0, 1, std::string(10, 'b'),
         std::string(10, 'b') + std::string(59, 'a')},
    };
    // A count reaching past the end leaves the text unchanged instead of being clipped as in
    // Substring: 5 + 2 exceeds 6. The last case grows from 60 to 69 bytes and so leaves inline
    // storage.
    for (const auto& c : cases) {
        ByteString text(Bytes(c.text));
        text.Replace(c.pos, c.count, Bytes(c.replacement));
        EXPECT_EQ(Str(text), c.expected) << c.text << " " << c.pos << " " << c.count;
    }
}

TEST(ByteString, MoveLeavesSourceEmpty) {
    for (size_t n : {5u, 64u, 200u}) {
        ByteString source = Filled(n, 'm');
        ByteString target(static_cast<ByteString&&>(source));
        EXPECT_EQ(Str(target), std::string(n, 'm'));
        EXPECT_TRUE(source.IsEmpty());
        EXPECT_TRUE(source.IsInline());
        // The target of the assignment already has a separate buffer of 100 bytes, which must give
        // way to both inline and separately stored text.
        ByteString assigned = Filled(100, 'z');
        assigned = static_cast<ByteString&&>(target);
        EXPECT_EQ(Str(assigned), std::string(n, 'm'));
        EXPECT_TRUE(target.IsEmpty());
    }
}

// Subtracting these pointers gives -2, which as an unsigned length would be huge.
TEST(ByteString, RangeWithEndBeforeBeginIsEmpty) {
    const uint8_t data[2] = {1, 2};
    EXPECT_TRUE(ByteString(ConstByteRange(data + 2, data)).IsEmpty());
}

}  // namespace
