/*
 * Scans path bytes for separators and wildcards; returned ranges point into the caller's text.
 */
#include "app/path_text.h"

ConstByteRange LastComponent(const ByteString& path) {
    const uint8_t* start = path.Begin();
    for (const uint8_t* p = path.Begin(); p != path.End(); ++p) {
        // So "a\b" gives "b", and "a\" an empty range.
        if (*p == '\\' || *p == '/') start = p + 1;
    }
    return {start, path.End()};
}

bool HasWildcard(ConstByteRange text) {
    for (const uint8_t* c = text.begin; c != text.end; ++c) {
        if (*c == '*' || *c == '?') return true;
    }
    return false;
}
