/*
 * Implements comparison, joining, replacement and zero termination of UTF-16 text. Joining and
 * replacing feed pieces to a UStringBuilder, which appends them to one string; Begin must come
 * before the pieces because it discards earlier content, and Take comes last because it moves the
 * text out.
 */
#include "text/wide_string.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

WideString MakeZeroTerminated(WideString&& text) {
    const uint32_t length = text.Length();
    // A full string has no room for the zero: 63 inline units keep their storage, while 64 are
    // copied into a block of 65. The zero is not counted in Length().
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
    // The test for 0 keeps memcmp away from the possibly null pointers of empty ranges.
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
    // Compared as a count: p + k would point past the end of a text shorter than the pattern.
    for (const WCHAR* p = from; static_cast<size_t>(end - p) >= k; ++p) {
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
            // Continues behind the match in the source, so inserted text is not searched again:
            // replacing "aa" in "aaa" leaves the last "a" alone.
            position = found + pattern.Length();
            found = position < text.end ? Search(position, text.end, pattern) : nullptr;
        }
    }
    // Adds the rest after the last match, which is the whole text when nothing matched or the
    // pattern is empty.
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
