// PathMatchSpecW: '*' any run of units, '?' exactly one, ASCII letters without case; a spec may
// list several patterns separated by ';'. A trailing ".*" also matches a name without a dot, so
// "*.*" matches every name.
#include "platform/win32.h"

namespace {

WCHAR Fold(WCHAR c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c;
}

// Matches name[0, nameEnd) against spec[0, specEnd).
bool Match(const WCHAR* name, const WCHAR* nameEnd, const WCHAR* spec, const WCHAR* specEnd) {
    // Iterative wildcard match with backtracking to the last '*'.
    const WCHAR* starSpec = nullptr;
    const WCHAR* starName = nullptr;
    while (true) {
        if (spec != specEnd && *spec == u'*') {
            starSpec = ++spec;
            starName = name;
            continue;
        }
        if (name == nameEnd) {
            // The rest of the pattern may still match the empty remainder: stars, or a final ".*".
            while (spec != specEnd && *spec == u'*') ++spec;
            if (spec == specEnd) return true;
            if (specEnd - spec == 2 && spec[0] == u'.' && spec[1] == u'*') return true;
        } else if (spec != specEnd && (*spec == u'?' || Fold(*spec) == Fold(*name))) {
            ++spec;
            ++name;
            continue;
        }
        if (starSpec == nullptr || starName == nameEnd) return false;
        spec = starSpec;
        name = ++starName;
    }
}

const WCHAR* EndOf(const WCHAR* text) {
    while (*text != 0) ++text;
    return text;
}

}  // namespace

BOOL PathMatchSpecW(LPCWSTR name, LPCWSTR spec) {
    if (name == nullptr || spec == nullptr) return FALSE;
    const WCHAR* nameEnd = EndOf(name);
    const WCHAR* specEnd = EndOf(spec);
    const WCHAR* begin = spec;
    while (true) {
        while (begin != specEnd && *begin == u' ') ++begin;
        const WCHAR* end = begin;
        while (end != specEnd && *end != u';') ++end;
        if (end != begin && Match(name, nameEnd, begin, end)) return TRUE;
        if (end == specEnd) return FALSE;
        begin = end + 1;
    }
}
