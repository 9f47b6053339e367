// Non-owning views over bytes and UTF-16 code units: a pair of pointers.
// A view never owns what it points at and is valid only while the viewed storage is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/ascii_case.h"
#include "platform/win32.h"

template <typename T>
struct BasicRange {
    T* begin = nullptr;
    T* end = nullptr;

    constexpr BasicRange() = default;
    constexpr BasicRange(T* b, T* e) : begin(b), end(e) {}
    // A mutable view converts to a read-only one.
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    constexpr BasicRange(const BasicRange<U>& other) : begin(other.begin), end(other.end) {}

    // end - begin when end lies after begin, else 0.
    constexpr size_t Length() const { return end > begin ? static_cast<size_t>(end - begin) : 0; }
    constexpr bool IsEmpty() const { return !(begin < end); }
};

using ByteRange = BasicRange<uint8_t>;
using ConstByteRange = BasicRange<const uint8_t>;
using WideRange = BasicRange<WCHAR>;
using ConstWideRange = BasicRange<const WCHAR>;

// The bytes of a zero-terminated C string, terminator excluded; null gives the null range.
inline ConstByteRange CStringRange(const char* text) {
    if (text == nullptr) return {};
    const char* end = text;
    while (*end != 0) ++end;
    return {reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(end)};
}

// Byte-wise equality; two empty ranges are equal.
inline bool EqualBytes(ConstByteRange a, ConstByteRange b) {
    const size_t n = a.Length();
    if (n != b.Length()) return false;
    for (size_t i = 0; i < n; ++i) {
        if (a.begin[i] != b.begin[i]) return false;
    }
    return true;
}

// Byte-wise equality under the ASCII case fold.
inline bool EqualBytesIgnoringAsciiCase(ConstByteRange a, ConstByteRange b) {
    const size_t n = a.Length();
    if (n != b.Length()) return false;
    for (size_t i = 0; i < n; ++i) {
        if (AsciiLower(a.begin[i]) != AsciiLower(b.begin[i])) return false;
    }
    return true;
}
