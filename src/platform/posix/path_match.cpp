// PathMatchSpecW: '*' any run of units, '?' exactly one, ASCII letters without case; several
// patterns may be given, separated by ';'. A trailing ".*" also matches a name without a dot, so
// "*.*" matches every name.
#include "platform/ascii_case.h"
#include "platform/win32.h"

namespace {

// Matches name[0, nameEnd) against pattern[0, patternEnd).
bool Match(const WCHAR* name, const WCHAR* nameEnd, const WCHAR* pattern, const WCHAR* patternEnd) {
    // Iterative wildcard match with backtracking to the last '*'.
    const WCHAR* starPattern = nullptr;
    const WCHAR* starName = nullptr;
    while (true) {
        if (pattern != patternEnd && *pattern == u'*') {
            starPattern = ++pattern;
            starName = name;
            continue;
        }
        if (name == nameEnd) {
            // The rest of the pattern may still match the empty remainder: stars, or a final ".*".
            while (pattern != patternEnd && *pattern == u'*') ++pattern;
            if (pattern == patternEnd) return true;
            if (patternEnd - pattern == 2 && pattern[0] == u'.' && pattern[1] == u'*') return true;
        } else if (pattern != patternEnd &&
                   (*pattern == u'?' || AsciiLower(*pattern) == AsciiLower(*name))) {
            ++pattern;
            ++name;
            continue;
        }
        if (starPattern == nullptr || starName == nameEnd) return false;
        pattern = starPattern;
        name = ++starName;
    }
}

const WCHAR* EndOf(const WCHAR* text) {
    while (*text != 0) ++text;
    return text;
}

}  // namespace

BOOL PathMatchSpecW(LPCWSTR name, LPCWSTR pattern) {
    if (name == nullptr || pattern == nullptr) return FALSE;
    const WCHAR* nameEnd = EndOf(name);
    const WCHAR* patternEnd = EndOf(pattern);
    const WCHAR* begin = pattern;
    while (true) {
        while (begin != patternEnd && *begin == u' ') ++begin;
        const WCHAR* end = begin;
        while (end != patternEnd && *end != u';') ++end;
        if (end != begin && Match(name, nameEnd, begin, end)) return TRUE;
        if (end == patternEnd) return FALSE;
        begin = end + 1;
    }
}
