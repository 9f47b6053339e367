// FixedText<N>: a text of at most N bytes stored inside the object, always followed by two zero
// bytes so that it reads as a zero-terminated string. DecimalText and HexText render 32-bit
// numbers into such texts without touching the heap.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/buffer_errors.h"
#include "base/byte_range.h"

template <uint32_t N>
class FixedText {
public:
    FixedText() { chars[0] = chars[1] = 0; }
    // Throws ConstDataCapacityExceeded for more than N bytes.
    explicit FixedText(ConstByteRange text) { Assign(text); }

    // Copies the bytes; throws ConstDataCapacityExceeded for more than N bytes, leaving this
    // text unchanged.
    void Assign(ConstByteRange text) {
        const size_t n = text.Length();
        if (n > N) throw ConstDataCapacityExceeded();
        if (n > 0) std::memmove(chars, text.begin, n);
        length = static_cast<uint32_t>(n);
        chars[n] = 0;
        chars[n + 1] = 0;
    }
    FixedText& operator=(ConstByteRange text) {
        Assign(text);
        return *this;
    }

    uint32_t Length() const { return length; }
    ConstByteRange Range() const { return {chars, chars + length}; }
    const char* CString() const { return reinterpret_cast<const char*>(chars); }

private:
    uint32_t length = 0;
    uint8_t chars[N + 2];
};

// Decimal digits of value, padded with leading zeros to minDigits. Throws
// ConstDataCapacityExceeded when minDigits exceeds 10.
FixedText<10> DecimalText(uint32_t value, uint32_t minDigits = 1);
// Lower-case hexadecimal digits of value, no prefix, padded with leading zeros to minDigits.
// Throws ConstDataCapacityExceeded when minDigits exceeds 8.
FixedText<8> HexText(uint32_t value, uint32_t minDigits = 1);
