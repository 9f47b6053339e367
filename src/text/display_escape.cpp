#include "text/display_escape.h"

#include "platform/utf8.h"

namespace {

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
        const Utf8Sequence sequence = DecodeUtf8(p, text.end);
        const size_t length = sequence.valid ? sequence.length : 0;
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
