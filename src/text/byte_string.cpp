#include "text/byte_string.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

ByteString::ByteString() : begin_(inline_), end_(inline_), capacity_(kInlineCapacity) {}

ByteString::ByteString(ConstByteRange range) : ByteString() {
    const size_t n = range.Length();
    if (n > kInlineCapacity) AllocateEmpty(static_cast<uint32_t>(n));
    if (n != 0) std::memcpy(begin_, range.begin, n);
    end_ = begin_ + n;
}

ByteString::ByteString(const ByteString& other) : ByteString(other.Range()) {}

ByteString::ByteString(ByteString&& other) noexcept : ByteString() { MoveFrom(other); }

ByteString& ByteString::operator=(const ByteString& other) {
    if (this != &other) Assign(other.Range());
    return *this;
}

ByteString& ByteString::operator=(ByteString&& other) noexcept {
    if (this != &other) MoveFrom(other);
    return *this;
}

ByteString::~ByteString() {
    if (!IsInline()) delete[] begin_;
}

void ByteString::AllocateEmpty(uint32_t capacity) {
    // Only called on an empty inline string.
    if (capacity > kInlineCapacity) {
        begin_ = new uint8_t[capacity];
        capacity_ = capacity;
    }
    end_ = begin_;
}

void ByteString::MoveFrom(ByteString& other) noexcept {
    if (!IsInline()) delete[] begin_;
    if (other.IsInline()) {
        std::memcpy(inline_, other.inline_, kInlineCapacity);
        begin_ = inline_;
        end_ = inline_ + (other.end_ - other.begin_);
        capacity_ = kInlineCapacity;
    } else {
        begin_ = other.begin_;
        end_ = other.end_;
        capacity_ = other.capacity_;
    }
    other.begin_ = other.end_ = other.inline_;
    other.capacity_ = kInlineCapacity;
}

void ByteString::Allocate(uint32_t length, uint32_t capacityRequest) {
    ByteString fresh;
    fresh.AllocateEmpty(std::max({capacityRequest, kInlineCapacity, length}));
    fresh.end_ = fresh.begin_ + length;
    MoveFrom(fresh);
}

void ByteString::Assign(ConstByteRange range) {
    ByteString copy(range);
    MoveFrom(copy);
}

void ByteString::Append(ConstByteRange range) {
    const size_t add = range.Length();
    if (add == 0) return;
    const size_t length = Length();
    const size_t n = length + add;
    if (n <= capacity_) {
        std::memmove(end_, range.begin, add);  // the range may overlap this string
        SetEnd(begin_ + n);
        return;
    }
    const size_t grown = std::max({n, 2 * length, static_cast<size_t>(kInlineCapacity)});
    ByteString bigger;
    bigger.AllocateEmpty(static_cast<uint32_t>(grown));
    std::memcpy(bigger.begin_, begin_, length);
    std::memcpy(bigger.begin_ + length, range.begin, add);
    bigger.end_ = bigger.begin_ + n;
    MoveFrom(bigger);
}

void ByteString::SetEnd(uint8_t* newEnd) {
    if (newEnd < begin_ || newEnd > begin_ + capacity_) throw std::out_of_range("SetEnd out of range");
    end_ = newEnd;
}

void ByteString::Reset() {
    if (!IsInline()) delete[] begin_;
    begin_ = end_ = inline_;
    capacity_ = kInlineCapacity;
}

namespace {
bool MatchAt(const uint8_t* text, const uint8_t* needle, size_t k) {
    return std::memcmp(text, needle, k) == 0;
}
}  // namespace

int32_t ByteString::Find(ConstByteRange needle, uint32_t pos, uint32_t count) const {
    const size_t c = Length();
    const size_t d = needle.Length();
    if (c == 0 || d == 0) return d == 0 ? 0 : -1;
    if (pos > c) return -1;
    const size_t k = std::min<size_t>(d, count);
    if (pos + k > c) return -1;
    for (size_t i = pos; i + k <= c; ++i) {
        if (MatchAt(begin_ + i, needle.begin, k)) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t ByteString::RFind(ConstByteRange needle, uint32_t pos, uint32_t count) const {
    const size_t c = Length();
    const size_t d = needle.Length();
    if (c == 0) return d != 0 ? -1 : 0;
    if (d == 0) return static_cast<int32_t>(c);
    const size_t k = std::min<size_t>(d, count);
    if (k > c) return -1;
    for (size_t i = std::min<size_t>(c - k, pos) + 1; i-- > 0;) {
        if (MatchAt(begin_ + i, needle.begin, k)) return static_cast<int32_t>(i);
    }
    return -1;
}

ConstByteRange ByteString::Substring(uint32_t pos, uint32_t count) const {
    const uint32_t length = Length();
    if (length == 0 || pos > length) return {};
    const uint32_t n = std::min(count, length - pos);
    return {begin_ + pos, begin_ + pos + n};
}

void ByteString::Replace(uint32_t pos, uint32_t count, ConstByteRange replacement) {
    const size_t length = Length();
    if (count == 0 || static_cast<size_t>(pos) + count > length) return;
    const size_t r = replacement.Length();
    const size_t m = length - count + r;
    if (m > capacity_) {
        const size_t grown = std::max({m, 2 * length, static_cast<size_t>(kInlineCapacity)});
        ByteString bigger;
        bigger.AllocateEmpty(static_cast<uint32_t>(grown));
        std::memcpy(bigger.begin_, begin_, pos);
        std::memcpy(bigger.begin_ + pos, replacement.begin, r);
        std::memcpy(bigger.begin_ + pos + r, begin_ + pos + count, length - pos - count);
        bigger.end_ = bigger.begin_ + m;
        MoveFrom(bigger);
        return;
    }
    // Keep a copy when the replacement lies inside the part that moves.
    ByteString saved(replacement);
    std::memmove(begin_ + pos + r, begin_ + pos + count, length - pos - count);
    if (r != 0) std::memcpy(begin_ + pos, saved.begin_, r);
    SetEnd(begin_ + m);
}
