/*
 * Walks the text one UTF-8 sequence at a time and appends each either unchanged or as hex escapes.
 * A valid character is copied or escaped whole, while an invalid byte is escaped alone and
 * decoding resumes at the byte after it.
 */
#include "text/display_escape.h"

namespace {

bool InRange(const uint8_t* p, const uint8_t* end, uint8_t low, uint8_t high) {
    // The bound is tested before the byte is read, so a sequence cut off by the end of the text
    // counts as invalid.
    return p < end && *p >= low && *p <= high;
}

// The length of the valid UTF-8 sequence at p (shortest form, no surrogates, at most U+10FFFF),
// or 0.
size_t SequenceLength(const uint8_t* p, const uint8_t* end) {
    // Reads without a bound check: p must lie before end.
    const uint8_t lead = *p;
    if (lead < 0x80) return 1;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) return InRange(p + 1, end, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F would
        // encode a surrogate.
        const uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
        const uint8_t high = lead == 0xED ? 0x9F : 0xBF;
        return InRange(p + 1, end, low, high) && InRange(p + 2, end, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // After F0, a second byte below 90 would be an overlong form; after F4, one above 8F would
        // pass U+10FFFF.
        const uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
        const uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
        return InRange(p + 1, end, low, high) && InRange(p + 2, end, 0x80, 0xBF) &&
                       InRange(p + 3, end, 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    return 0;
}

void AppendEscape(ByteString& out, uint8_t byte) {
    static const char kDigits[] = "0123456789abcdef";
    const uint8_t escape[4] = {'\\', 'x', static_cast<uint8_t>(kDigits[byte >> 4]),
                               static_cast<uint8_t>(kDigits[byte & 0xF])};
    out.Append(ConstByteRange(escape, escape + 4));
}

}  // namespace

ByteString EscapeForDisplay(ConstByteRange text, bool escapeBackslash) {
    ByteString out;
    for (const uint8_t* p = text.begin; p < text.end;) {
        const size_t length = SequenceLength(p, text.end);
        // C2 85 is a valid sequence but a C1 control, so it becomes "\xc2\x85"; C2 A9 is copied.
        if (length == 0 || *p < 0x20 || *p == 0x7F || (length == 2 && *p == 0xC2 && p[1] < 0xA0)) {
            // A C1 control shows as both its bytes.
            const size_t count = length == 0 ? 1 : length;
            for (size_t i = 0; i < count; ++i) AppendEscape(out, p[i]);
            p += count;
        } else if (*p == '\\' && escapeBackslash) {
            out.Append(CStringRange("\\\\"));
            ++p;
        } else {
            out.Append(ConstByteRange(p, p + length));
            p += length;
        }
    }
    return out;
}
