/*
 * Searches compare the needle at one start position after another; edits either work in place or
 * build a second string and move it in. Building aside keeps the old bytes readable until the new
 * content is complete, which matters when the argument is a view into the same string.
 */
#include "text/byte_string.h"

#include <algorithm>
#include <cstring>

void ByteString::Assign(ConstByteRange range) {
    ByteString copy(range);
    MoveFrom(copy);
}

namespace {
bool MatchAt(const uint8_t* text, const uint8_t* needle, size_t k) {
    return std::memcmp(text, needle, k) == 0;
}
}  // namespace

int32_t ByteString::Find(ConstByteRange needle, uint32_t pos, uint32_t count) const {
    const size_t c = Length();
    const size_t d = needle.Length();
    // An empty needle gives 0 whatever pos is, even beyond the end.
    if (c == 0 || d == 0) return d == 0 ? 0 : -1;
    if (pos > c) return -1;
    const size_t k = std::min<size_t>(d, count);
    if (pos + k > c) return -1;
    for (size_t i = pos; i + k <= c; ++i) {
        if (MatchAt(Begin() + i, needle.begin, k)) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t ByteString::RFind(ConstByteRange needle, uint32_t pos, uint32_t count) const {
    const size_t c = Length();
    const size_t d = needle.Length();
    if (c == 0) return d != 0 ? -1 : 0;
    // Unlike Find, an empty needle is found at the end of the string, again without regard to pos.
    if (d == 0) return static_cast<int32_t>(c);
    const size_t k = std::min<size_t>(d, count);
    if (k > c) return -1;
    // i is unsigned, so it starts one too high and is lowered in the test, which lets index 0 be
    // tried and the loop still end. For "ab" in "abcab", c - k is 3, so i starts at 4 and 3 is
    // tried first.
    for (size_t i = std::min<size_t>(c - k, pos) + 1; i-- > 0;) {
        if (MatchAt(Begin() + i, needle.begin, k)) return static_cast<int32_t>(i);
    }
    return -1;
}

ConstByteRange ByteString::Substring(uint32_t pos, uint32_t count) const {
    const uint32_t length = Length();
    if (length == 0 || pos > length) return {};
    // Comparing with length - pos avoids the sum pos + count, which would wrap for kAll.
    const uint32_t n = std::min(count, length - pos);
    return {Begin() + pos, Begin() + pos + n};
}

void ByteString::Replace(uint32_t pos, uint32_t count, ConstByteRange replacement) {
    const size_t length = Length();
    if (count == 0 || static_cast<size_t>(pos) + count > length) return;
    const size_t r = replacement.Length();
    const size_t m = length - count + r;
    const size_t tail = length - pos - count;
    if (m > Capacity()) {
        ByteString bigger;
        // Requests at least twice the old length, so repeated growth does not reallocate each
        // time: 100 bytes growing to 108 ask for 200.
        bigger.Allocate(static_cast<uint32_t>(m),
                        static_cast<uint32_t>(std::max({m, 2 * length, size_t{kInlineCapacity}})));
        std::memcpy(bigger.Begin(), Begin(), pos);
        std::memcpy(bigger.Begin() + pos, replacement.begin, r);
        std::memcpy(bigger.Begin() + pos + r, Begin() + pos + count, tail);
        MoveFrom(bigger);
        return;
    }
    // Keep a copy when the replacement lies inside the part that moves.
    const ByteString saved(replacement);
    // The tail moves before the replacement is written, which would otherwise overwrite it when r
    // exceeds count. Replacing "c" in "abcde" by "XY" moves "de" from 3 to 4, then writes at 2.
    std::memmove(Begin() + pos + r, Begin() + pos + count, tail);
    if (r != 0) std::memcpy(Begin() + pos, saved.Begin(), r);
    SetEnd(Begin() + m);
}
