/*
 * Decides which stored names a run takes, from exclude patterns and given names that may hold
 * wildcards. Compile turns each text once into a flat token list cut into path components; Takes
 * and Excluded then split a stored name at its slashes and match it component by component. A
 * pattern that matches the leading components covers all that lies below them. Takes also marks
 * the names it has met, so NamesNotFound is meaningful only after the last entry. Case folding and
 * the meaning of a backslash come from matching, which must not change between compiling and
 * matching.
 */
#include "archive/name_filter.h"

#include <utility>

#include "platform/ascii_case.h"
#include "platform/utf8.h"
#include "text/list_items.h"

namespace {

// A byte that starts no valid UTF-8 sequence stands for itself above every code point.
constexpr uint32_t kLoneByte = 0x110000;

// The character at `at` (before end) and its length in bytes: a valid UTF-8 sequence, else the
// single byte as kLoneByte + byte.
uint32_t Decode(const uint8_t* at, const uint8_t* end, int& length) {
    const Utf8Sequence sequence = DecodeUtf8(at, end);
    // An invalid byte counts as one character, so a scan still moves on past it. Byte 0xFF becomes
    // 0x1100FF and so never equals U+00FF.
    length = sequence.valid ? static_cast<int>(sequence.length) : 1;
    return sequence.valid ? sequence.codePoint : kLoneByte + at[0];
}

bool Between(uint32_t c, uint32_t first, uint32_t last) {
    return c >= first && c <= last;
}

// The lower case of the letters the header lists; every other character is its own.
uint32_t LowerCase(uint32_t c) {
    if (c < 0x80) return AsciiLower(c);
    if (Between(c, 0xC0, 0xDE)) return c == 0xD7 ? c : c + 0x20;
    if (Between(c, 0x100, 0x17E)) {
        // Pairs in turn, capital first; the capital's parity changes after U+0138 and U+0149.
        const bool evenCapital = c < 0x139 || Between(c, 0x14A, 0x177);
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149) return c;
        if (c == 0x178) return 0xFF;
        // U+0141 is odd in a stretch of odd capitals and gives U+0142; U+0142 is even there and
        // stays.
        return (c % 2 == 0) == evenCapital ? c + 1 : c;
    }
    if (c == 0x386) return 0x3AC;
    if (Between(c, 0x388, 0x38A)) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (Between(c, 0x38E, 0x38F)) return c + 0x3F;
    // U+03A2 is unassigned; adding 0x20 would turn it into U+03C2, the final sigma.
    if (Between(c, 0x391, 0x3AB)) return c == 0x3A2 ? c : c + 0x20;
    if (Between(c, 0x400, 0x40F)) return c + 0x50;
    if (Between(c, 0x410, 0x42F)) return c + 0x20;
    return c;
}

// The inverse of LowerCase on the small letters it gives.
uint32_t UpperCase(uint32_t c) {
    if (c < 0x80) return AsciiUpper(c);
    if (Between(c, 0xE0, 0xFE)) return c == 0xF7 ? c : c - 0x20;
    if (c == 0xFF) return 0x178;
    if (Between(c, 0x101, 0x17E)) {
        const bool evenCapital = c < 0x139 || Between(c, 0x14A, 0x178);
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149) return c;
        return (c % 2 == 0) != evenCapital ? c - 1 : c;
    }
    if (c == 0x3AC) return 0x386;
    if (Between(c, 0x3AD, 0x3AF)) return c - 0x25;
    if (c == 0x3CC) return 0x38C;
    if (Between(c, 0x3CD, 0x3CE)) return c - 0x3F;
    if (Between(c, 0x3B1, 0x3CB)) return c == 0x3C2 ? c : c - 0x20;
    if (Between(c, 0x450, 0x45F)) return c - 0x50;
    if (Between(c, 0x430, 0x44F)) return c - 0x20;
    return c;
}

// The next component of a stored name at or after `at`, skipping empty ones; false at the end.
bool NextComponent(const uint8_t*& at, const uint8_t* end, ConstByteRange& component) {
    while (at < end && *at == '/') ++at;
    // Slashes in a row or at the end yield no component, so "docs/" and "docs" are alike to a
    // pattern.
    if (at >= end) return false;
    const uint8_t* begin = at;
    while (at < end && *at != '/') ++at;
    component = {begin, at};
    return true;
}

}  // namespace

void NameFilter::AddExclude(ConstByteRange pattern) {
    Pattern compiled = Compile(pattern);
    // Texts such as "/" or "./" compile to no component and could match nothing, so they are
    // dropped.
    if (!compiled.componentEnds.empty()) excludes.push_back(std::move(compiled));
}

void NameFilter::AddExcludeLines(ConstByteRange text) {
    for (const ConstByteRange line : ListItems(text, ListSeparator::LineFeed)) {
        // A name that does begin with # can be excluded as "[#]name".
        if (*line.begin != '#') AddExclude(line);
    }
}

void NameFilter::AddVersionControlExcludes() {
    static constexpr const char* kNames[] = {
        ".git",       ".gitignore", ".gitattributes", ".gitmodules", ".svn",      ".hg",
        ".hgignore",  ".hgtags",    ".bzr",           ".bzrignore",  ".bzrtags",  "CVS",
        ".cvsignore", "RCS",        "SCCS",           "_darcs",      ".arch-ids", "{arch}"};
    // None of these holds a separator, so each hits a component at any depth, with everything
    // below it. Braces mean nothing special to Compile, so "{arch}" is literal.
    for (const char* name : kNames) AddExclude(CStringRange(name));
}

void NameFilter::AddName(ConstByteRange name) {
    for (const Name& known : names) {
        if (EqualBytes(known.given.Range(), name)) return;
    }
    // Unlike an exclude, a name without components stays: it matches nothing and is returned as
    // not found.
    names.push_back(Name{ByteString(name), Compile(name), false});
}

bool NameFilter::Takes(ConstByteRange stored) {
    bool selected = names.empty() && !selectsByNames;
    for (Name& name : names) {
        // The loop goes on after a hit so that every name that fits is marked found, also when an
        // exclude then turns the entry away.
        if (MatchesFromStart(name.pattern, stored)) {
            name.found = true;
            selected = true;
        }
    }
    return selected && !Excluded(stored);
}

bool NameFilter::Excluded(ConstByteRange stored) const {
    for (const Pattern& pattern : excludes) {
        if (pattern.anchored) {
            if (MatchesFromStart(pattern, stored)) return true;
            continue;
        }
        const uint8_t* at = stored.begin;
        ConstByteRange component;
        while (NextComponent(at, stored.end, component)) {
            if (MatchesComponent(pattern, 0, component)) return true;
        }
    }
    return false;
}

std::vector<ByteString> NameFilter::NamesNotFound() const {
    std::vector<ByteString> missing;
    for (const Name& name : names) {
        if (!name.found) missing.push_back(name.given);
    }
    return missing;
}

NameFilter::Pattern NameFilter::Compile(ConstByteRange text) const {
    Pattern pattern;
    std::vector<Token>& tokens = pattern.tokens;
    const auto isSeparator = [this](uint8_t byte) {
        return byte == '/' || (byte == '\\' && matching.backslashSeparates);
    };
    const auto addChar = [&](uint32_t c) {
        tokens.push_back({Token::Kind::Char, false, matching.ignoreCase ? LowerCase(c) : c, 0});
    };
    const uint8_t* at = text.begin;
    const uint8_t* const end = text.end;
    while (at < end) {
        const uint8_t byte = *at;
        int length = 1;
        if (isSeparator(byte)) {
            tokens.push_back({Token::Kind::Separator, false, 0, 0});
            ++at;
        } else if (byte == '\\' && at + 1 < end && at[1] == '/') {
            // A component holds no '/', so an escaped one still separates.
            tokens.push_back({Token::Kind::Separator, false, 0, 0});
            at += 2;
        } else if (byte == '\\' && at + 1 < end) {
            addChar(Decode(at + 1, end, length));
            at += 1 + length;
        } else if (byte == '*') {
            // A run of stars matches what one does.
            if (tokens.empty() || tokens.back().kind != Token::Kind::Star) {
                tokens.push_back({Token::Kind::Star, false, 0, 0});
            }
            ++at;
        } else if (byte == '?') {
            tokens.push_back({Token::Kind::Any, false, 0, 0});
            ++at;
        } else if (byte == '[') {
            Token token{Token::Kind::Class, false, 0, 0};
            const uint8_t* after = ReadClass(at + 1, end, pattern, token);
            if (after != nullptr) {
                tokens.push_back(token);
                at = after;
            } else {
                // Without a closing bracket the [ is a plain character and the text behind it is
                // read anew: "[ab" matches the name [ab.
                addChar('[');
                ++at;
            }
        } else {
            addChar(Decode(at, end, length));
            at += length;
        }
    }

    // Drop "./" in front and separators behind; a separator left anchors the pattern.
    size_t first = 0;
    size_t last = tokens.size();
    while (last - first >= 2 && tokens[first].kind == Token::Kind::Char &&
           tokens[first].value == '.' && tokens[first + 1].kind == Token::Kind::Separator) {
        first += 2;
    }
    while (last > first && tokens[last - 1].kind == Token::Kind::Separator) --last;
    std::vector<Token> kept;
    kept.reserve(last - first);
    for (size_t i = first; i < last; ++i) {
        if (tokens[i].kind != Token::Kind::Separator) {
            kept.push_back(tokens[i]);
            continue;
        }
        // A separator in front is enough: "/build" fits only at the top, while "build/" lost its
        // separator above and fits at any depth.
        pattern.anchored = true;
        const uint32_t componentEnd = static_cast<uint32_t>(kept.size());
        const bool empty = pattern.componentEnds.empty()
                               ? componentEnd == 0
                               : pattern.componentEnds.back() == componentEnd;
        if (!empty) pattern.componentEnds.push_back(componentEnd);
    }
    if (!kept.empty()) pattern.componentEnds.push_back(static_cast<uint32_t>(kept.size()));
    tokens.swap(kept);
    return pattern;
}

const uint8_t* NameFilter::ReadClass(const uint8_t* at, const uint8_t* end, Pattern& pattern,
                                     Token& token) const {
    // The ranges of all classes share one vector; the token holds an index and a count, since
    // growth can move the elements.
    const size_t firstRange = pattern.ranges.size();
    // Reads one member into c; false at a separator or the end of the pattern.
    const auto readMember = [&](uint32_t& c) {
        // A class cannot reach across a separator: "[a/b]" fails here and is read as the two
        // components "[a" and "b]".
        if (at >= end || *at == '/' || (*at == '\\' && matching.backslashSeparates)) return false;
        if (*at == '\\' && at + 1 < end) {
            ++at;
            if (*at == '/') return false;
        }
        int length = 1;
        c = Decode(at, end, length);
        at += length;
        return true;
    };
    if (at < end && (*at == '!' || *at == '^')) {
        token.negated = true;
        ++at;
    }
    for (bool firstMember = true;; firstMember = false) {
        // A ] in first place is a member, so "[]a]" takes ] or a.
        if (at < end && *at == ']' && !firstMember) {
            token.value = static_cast<uint32_t>(firstRange);
            token.count = static_cast<uint32_t>(pattern.ranges.size() - firstRange);
            return at + 1;
        }
        uint32_t low = 0;
        if (!readMember(low)) break;
        uint32_t high = low;
        // A hyphen just before the closing bracket is a member: "[a-]" takes a or a hyphen. A
        // reversed range such as "[z-a]" takes nothing.
        if (at + 1 < end && at[0] == '-' && at[1] != ']') {
            ++at;
            if (!readMember(high)) break;
        }
        pattern.ranges.push_back({low, high});
    }
    pattern.ranges.resize(firstRange);
    return nullptr;
}

bool NameFilter::TokenMatches(const Pattern& pattern, const Token& token,
                              uint32_t character) const {
    switch (token.kind) {
        case Token::Kind::Char:
            return token.value == (matching.ignoreCase ? LowerCase(character) : character);
        case Token::Kind::Class: {
            // The range ends are stored as given, so both cases of the character are tried:
            // "[A-Z]" takes q through its upper case. Folding the ends instead would turn "[Z-a]"
            // into the empty range z to a.
            const uint32_t lower = matching.ignoreCase ? LowerCase(character) : character;
            const uint32_t upper = matching.ignoreCase ? UpperCase(lower) : character;
            const CharRange* range = pattern.ranges.data() + token.value;
            for (const CharRange* last = range + token.count; range < last; ++range) {
                if (Between(lower, range->first, range->last) ||
                    Between(upper, range->first, range->last)) {
                    return !token.negated;
                }
            }
            return token.negated;
        }
        default:
            return true;
    }
}

bool NameFilter::MatchesComponent(const Pattern& pattern, uint32_t component,
                                  ConstByteRange text) const {
    const Token* token =
        pattern.tokens.data() + (component == 0 ? 0 : pattern.componentEnds[component - 1]);
    const Token* const tokensEnd = pattern.tokens.data() + pattern.componentEnds[component];
    const uint8_t* at = text.begin;
    const uint8_t* const end = text.end;
    // After a star: the token behind it and where in text it was last tried. A failure tries
    // there again one character further, so the star takes one more.
    const Token* starNext = nullptr;
    const uint8_t* starAt = nullptr;
    for (;;) {
        if (token < tokensEnd && token->kind == Token::Kind::Star) {
            // A new star replaces the earlier one: what stands before it has matched already, and
            // this star can take whatever an earlier one could have taken.
            starNext = ++token;
            starAt = at;
            continue;
        }
        if (at == end && token == tokensEnd) return true;
        if (at < end && token < tokensEnd) {
            int length = 1;
            const uint32_t character = Decode(at, end, length);
            if (TokenMatches(pattern, *token, character)) {
                ++token;
                at += length;
                continue;
            }
        }
        if (starNext == nullptr || starAt >= end) return false;
        int length = 1;
        // Moves by a whole character, so a star never ends inside a UTF-8 sequence. With "*.c" and
        // a.b.c, the dot fails at a, the c fails at b, the dot fails at b, then .c fits the end.
        Decode(starAt, end, length);
        starAt += length;
        at = starAt;
        token = starNext;
    }
}

bool NameFilter::MatchesFromStart(const Pattern& pattern, ConstByteRange stored) const {
    const uint8_t* at = stored.begin;
    const uint32_t count = static_cast<uint32_t>(pattern.componentEnds.size());
    // Without this the loop would run zero times and the pattern would match every name.
    if (count == 0) return false;
    for (uint32_t i = 0; i < count; ++i) {
        ConstByteRange component;
        if (!NextComponent(at, stored.end, component)) return false;
        if (!MatchesComponent(pattern, i, component)) return false;
    }
    // Components left over in the name are not looked at, so "src" covers src/a/b.c.
    return true;
}
