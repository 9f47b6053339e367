#include "text/utf8.h"

namespace {

bool IsContinuation(const uint8_t* at, const uint8_t* end, uint8_t low = 0x80,
                    uint8_t high = 0xBF) {
    return at < end && *at >= low && *at <= high;
}

}  // namespace

size_t DecodeUtf8(const uint8_t* at, const uint8_t* end, uint32_t& codePoint) {
    const uint8_t lead = at[0];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (!IsContinuation(at + 1, end)) return 0;
        codePoint = (lead & 0x1Fu) << 6 | (at[1] & 0x3Fu);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        // E0 needs A0 and up (no overlong form), ED at most 9F (no surrogate).
        const uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
        const uint8_t high = lead == 0xED ? 0x9F : 0xBF;
        if (!IsContinuation(at + 1, end, low, high) || !IsContinuation(at + 2, end)) return 0;
        codePoint = (lead & 0x0Fu) << 12 | (at[1] & 0x3Fu) << 6 | (at[2] & 0x3Fu);
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // F0 needs 90 and up (no overlong form), F4 at most 8F (nothing beyond U+10FFFF).
        const uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
        const uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
        if (!IsContinuation(at + 1, end, low, high) || !IsContinuation(at + 2, end) ||
            !IsContinuation(at + 3, end)) {
            return 0;
        }
        codePoint =
            (lead & 0x07u) << 18 | (at[1] & 0x3Fu) << 12 | (at[2] & 0x3Fu) << 6 | (at[3] & 0x3Fu);
        return 4;
    }
    return 0;
}
