#include "text/fixed_text.h"

namespace {

// Digits from the least significant end into a 20-byte text, then copied into the result, whose
// smaller capacity rejects an over-large minimum.
template <uint32_t N>
FixedText<N> NumberText(uint32_t value, uint32_t base, uint32_t minDigits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    constexpr uint32_t kWork = 20;
    if (minDigits > kWork) throw ConstDataCapacityExceeded();
    uint8_t digits[kWork];
    uint8_t* first = digits + kWork;
    do {
        *--first = static_cast<uint8_t>(kDigits[value % base]);
        value /= base;
    } while (value != 0);
    while (digits + kWork - first < static_cast<ptrdiff_t>(minDigits)) *--first = '0';
    const FixedText<kWork> work(ConstByteRange(first, digits + kWork));
    return FixedText<N>(work.Range());
}

}  // namespace

FixedText<10> DecimalText(uint32_t value, uint32_t minDigits) {
    return NumberText<10>(value, 10, minDigits);
}

FixedText<8> HexText(uint32_t value, uint32_t minDigits) {
    return NumberText<8>(value, 16, minDigits);
}
