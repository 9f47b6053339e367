/*
 * Keeps up to 64 units inside the object and longer contents in one owned heap block. Allocate,
 * copy assignment and a growing Append build a separate string first and adopt it through
 * MoveFrom, so a failed allocation leaves the target as it was. Whether a block gets freed is
 * decided by begin_ alone, so begin_, end_ and capacity_ must change together.
 */
#include "text/inline_string.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

// Length 64 with needed 65 gives 128; length 100 with needed 300 gives 300, as doubling would fall
// short.
uint32_t GrownCapacity(size_t needed, size_t length) {
    constexpr size_t kMost = UINT32_MAX;
    if (needed > kMost) throw StringTooLong();
    // Doubling is capped rather than wrapped: past 2^31 units twice the length no longer fits.
    const size_t doubled = length > kMost / 2 ? kMost : 2 * length;
    return static_cast<uint32_t>(std::max({needed, doubled, size_t{kInlineStringUnits}}));
}

template <typename Unit>
InlineString<Unit>::InlineString(BasicRange<const Unit> range) : InlineString() {
    const size_t n = range.Length();
    if (n > UINT32_MAX) throw StringTooLong();
    if (n > kInlineCapacity) {
        begin_ = new Unit[n];
        capacity_ = static_cast<uint32_t>(n);
    }
    if (n != 0) std::memcpy(begin_, range.begin, n * sizeof(Unit));
    end_ = begin_ + n;
}

template <typename Unit>
InlineString<Unit>& InlineString<Unit>::operator=(const InlineString& other) {
    if (this != &other) {
        InlineString copy(other);
        MoveFrom(copy);
    }
    return *this;
}

template <typename Unit>
InlineString<Unit>& InlineString<Unit>::operator=(InlineString&& other) noexcept {
    if (this != &other) MoveFrom(other);
    return *this;
}

template <typename Unit>
InlineString<Unit> InlineString<Unit>::WithCapacity(uint32_t capacity) {
    InlineString result;
    if (capacity > kInlineCapacity) {
        result.begin_ = result.end_ = new Unit[capacity];
        result.capacity_ = capacity;
    }
    return result;
}

template <typename Unit>
void InlineString<Unit>::MoveFrom(InlineString& other) noexcept {
    // Frees the old block before reading the source, so other must not be this string; move
    // assignment checks for that.
    Release();
    if (other.IsInline()) {
        std::memcpy(inline_, other.inline_, sizeof inline_);
        begin_ = inline_;
        // The units now sit at another address, so the end is rebuilt from the length.
        end_ = inline_ + (other.end_ - other.begin_);
        capacity_ = kInlineCapacity;
    } else {
        begin_ = other.begin_;
        end_ = other.end_;
        capacity_ = other.capacity_;
    }
    // Without this the source's destructor would free the block that has just changed hands.
    other.begin_ = other.end_ = other.inline_;
    other.capacity_ = kInlineCapacity;
}

template <typename Unit>
void InlineString<Unit>::Allocate(uint32_t length, uint32_t capacityRequest) {
    InlineString fresh = WithCapacity(std::max({capacityRequest, kInlineCapacity, length}));
    fresh.end_ = fresh.begin_ + length;
    MoveFrom(fresh);
}

template <typename Unit>
void InlineString<Unit>::Append(BasicRange<const Unit> range) {
    const size_t add = range.Length();
    if (add == 0) return;
    const size_t length = Length();
    const size_t n = length + add;
    if (n <= capacity_) {
        std::memmove(end_, range.begin, add * sizeof(Unit));  // the range may lie in this string
        SetEnd(begin_ + n);
        return;
    }
    InlineString bigger = WithCapacity(GrownCapacity(n, length));
    // The old block lives until MoveFrom, so a range inside this string is still readable here.
    std::memcpy(bigger.begin_, begin_, length * sizeof(Unit));
    std::memcpy(bigger.begin_ + length, range.begin, add * sizeof(Unit));
    bigger.end_ = bigger.begin_ + n;
    MoveFrom(bigger);
}

template <typename Unit>
void InlineString<Unit>::SetEnd(Unit* newEnd) {
    if (newEnd < begin_ || newEnd > begin_ + capacity_) {
        throw std::out_of_range("SetEnd out of range");
    }
    end_ = newEnd;
}

template <typename Unit>
void InlineString<Unit>::Reset() {
    Release();
    begin_ = end_ = inline_;
    capacity_ = kInlineCapacity;
}

// The member definitions are visible only here, so another Unit type must be instantiated here to
// link.
template class InlineString<uint8_t>;
template class InlineString<WCHAR>;
