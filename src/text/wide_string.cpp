#include "text/wide_string.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

WideString::WideString() : begin_(inline_), end_(inline_), capacity_(kInlineCapacity) {}

WideString::WideString(ConstWideRange range) : WideString() {
    const size_t n = range.Length();
    if (n > kInlineCapacity) AllocateEmpty(static_cast<uint32_t>(n));
    if (n != 0) std::memcpy(begin_, range.begin, n * sizeof(WCHAR));
    end_ = begin_ + n;
}

WideString::WideString(const WideString& other) : WideString(other.Range()) {}

WideString::WideString(WideString&& other) noexcept : WideString() { MoveFrom(other); }

WideString& WideString::operator=(const WideString& other) {
    if (this != &other) {
        WideString copy(other);
        MoveFrom(copy);
    }
    return *this;
}

WideString& WideString::operator=(WideString&& other) noexcept {
    if (this != &other) MoveFrom(other);
    return *this;
}

WideString::~WideString() {
    if (!IsInline()) delete[] begin_;
}

void WideString::AllocateEmpty(uint32_t capacity) {
    if (capacity > kInlineCapacity) {
        begin_ = new WCHAR[capacity];
        capacity_ = capacity;
    }
    end_ = begin_;
}

void WideString::MoveFrom(WideString& other) noexcept {
    if (!IsInline()) delete[] begin_;
    if (other.IsInline()) {
        std::memcpy(inline_, other.inline_, sizeof inline_);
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

void WideString::Allocate(uint32_t length, uint32_t capacityRequest) {
    WideString fresh;
    fresh.AllocateEmpty(std::max({capacityRequest, kInlineCapacity, length}));
    fresh.end_ = fresh.begin_ + length;
    MoveFrom(fresh);
}

void WideString::Append(ConstWideRange range) {
    const size_t add = range.Length();
    if (add == 0) return;
    const size_t length = Length();
    const size_t n = length + add;
    if (n <= capacity_) {
        std::memmove(end_, range.begin, add * sizeof(WCHAR));
        SetEnd(begin_ + n);
        return;
    }
    const size_t grown = std::max({n, 2 * length, static_cast<size_t>(kInlineCapacity)});
    WideString bigger;
    bigger.AllocateEmpty(static_cast<uint32_t>(grown));
    std::memcpy(bigger.begin_, begin_, length * sizeof(WCHAR));
    std::memcpy(bigger.begin_ + length, range.begin, add * sizeof(WCHAR));
    bigger.end_ = bigger.begin_ + n;
    MoveFrom(bigger);
}

void WideString::SetEnd(WCHAR* newEnd) {
    if (newEnd < begin_ || newEnd > begin_ + capacity_) throw std::out_of_range("SetEnd out of range");
    end_ = newEnd;
}

WideString MakeZeroTerminated(WideString&& text) {
    const uint32_t length = text.Length();
    if (length < text.Capacity()) {
        WideString result(static_cast<WideString&&>(text));
        result.Begin()[length] = 0;
        return result;
    }
    WideString result;
    result.Allocate(length, length + 1);
    std::memcpy(result.Begin(), text.Begin(), length * sizeof(WCHAR));
    result.Begin()[length] = 0;
    return result;
}

bool Equal(ConstWideRange a, ConstWideRange b) {
    const size_t n = a.Length();
    if (n != b.Length()) return false;
    return n == 0 || std::memcmp(a.begin, b.begin, n * sizeof(WCHAR)) == 0;
}

WideString Concatenate(ConstWideRange a, ConstWideRange b) {
    UStringBuilder<UTF16> builder(static_cast<uint32_t>(a.Length() + b.Length()));
    builder.Begin();
    builder.Receive(a.begin, a.end);
    builder.Receive(b.begin, b.end);
    builder.End();
    return builder.Take();
}

namespace {
const WCHAR* Search(const WCHAR* from, const WCHAR* end, ConstWideRange pattern) {
    const size_t k = pattern.Length();
    for (const WCHAR* p = from; p + k <= end; ++p) {
        if (std::memcmp(p, pattern.begin, k * sizeof(WCHAR)) == 0) return p;
    }
    return nullptr;
}
}  // namespace

WideString ReplaceAll(ConstWideRange text, ConstWideRange pattern, ConstWideRange replacement) {
    UStringBuilder<UTF16> builder(256);
    builder.Begin();
    const WCHAR* position = text.begin;
    if (!text.IsEmpty() && !pattern.IsEmpty()) {
        const WCHAR* found = Search(position, text.end, pattern);
        while (found != nullptr) {
            builder.Receive(position, found);
            builder.Receive(replacement.begin, replacement.end);
            position = found + pattern.Length();
            found = position < text.end ? Search(position, text.end, pattern) : nullptr;
        }
    }
    builder.Receive(position, text.end);
    builder.End();
    return builder.Take();
}

void UStringBuilder<UTF16>::Begin() {
    text.Allocate(0, std::max(sizeHint, WideString::kInlineCapacity));
}

void UStringBuilder<UTF16>::Receive(const WCHAR* begin, const WCHAR* end) {
    text.Append(ConstWideRange(begin, end));
}
