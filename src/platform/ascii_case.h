// The one ASCII case fold, for every layer: "A"-"Z" and "a"-"z" map to each other, every other
// unit (a byte, a UTF-16 unit, a code point) to itself. Names that compare without regard to
// case compare so.
#pragma once

template <typename Unit>
constexpr Unit AsciiLower(Unit c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Unit>(c + ('a' - 'A')) : c;
}

template <typename Unit>
constexpr Unit AsciiUpper(Unit c) {
    return c >= 'a' && c <= 'z' ? static_cast<Unit>(c - ('a' - 'A')) : c;
}
