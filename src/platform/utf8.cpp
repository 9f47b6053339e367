/*
 * Decodes one sequence per call: the lead byte sets how many continuation bytes follow and narrows
 * the range of the first, then a loop folds in six bits from each.
 */
#include "platform/utf8.h"

Utf8Sequence DecodeUtf8(const uint8_t* at, const uint8_t* end) {
    const uint8_t lead = at[0];
    if (lead < 0x80) return {lead, 1, true};
    size_t needed = 0;
    uint32_t value = 0;
    uint8_t low = 0x80, high = 0xBF;  // the allowed range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        value = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        value = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        // 80 to C1 and F5 to FF begin no valid sequence; C0 and C1 could only start overlong
        // forms.
        return {0, 1, false};
    }
    size_t taken = 1;
    for (size_t k = 0; k < needed; ++k) {
        if (at + taken >= end) return {0, taken, false};
        const uint8_t c = at[taken];
        // The byte that does not fit is left uncounted, so it can start the next sequence: E2 82
        // 41 gives length 2.
        if (c < (k == 0 ? low : 0x80) || c > (k == 0 ? high : 0xBF)) return {0, taken, false};
        // E2 82 AC: 2, then 0x82, then 0x20AC.
        value = value << 6 | (c & 0x3Fu);
        ++taken;
    }
    return {value, taken, true};
}
