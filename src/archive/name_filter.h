// NameFilter: which entries a command takes, by their stored names ("proj/", "proj/src/a.c"),
// from the --exclude patterns and the NAMEs that select entries.
//
// Patterns and NAMEs are split into components at '/' (and at '\' when backslashSeparates).
// First a leading "./" is dropped, repeatedly, and trailing separators too; what is left empty
// matches nothing. An exclude pattern without a separator then matches any single component of a
// stored name, and the entry is excluded when one of its components matches ("build" leaves out
// every file or folder called build and all below it). A pattern with a separator, and every
// NAME, matches the stored name's first components, one for one, and so also everything below
// ("src/build" excludes "src/build/" and "src/build/x.o", not "a/src/build"; a leading '/' only
// anchors). Empty components, as in "a//b" or a folder's trailing '/', are skipped on both sides.
//
// Within a component: '*' matches any run of characters, '?' one character, "[...]" one character
// of a class: members and ranges ("a-z"), negated by a leading '!' or '^'; a ']' first (after the
// negation mark) is a member, a '-' first or last is a member. A '[' without a closing ']' before
// the next separator is a literal '['. Without backslashSeparates '\' makes the next character
// literal, in a class too ("\*" matches '*'; an escaped '/' still separates), and a trailing lone
// '\' is literal. A character is one valid UTF-8 sequence; a byte that starts none (in hostile
// names, or in patterns) is a character of its own, equal only to that byte.
//
// With ignoreCase, letters compare by their lower case: ASCII, Latin-1 Supplement (U+00C0 to
// U+00DE but U+00D7), Latin Extended-A pairs (U+0100 to U+017E but U+0130, U+0131, U+0138, U+0149;
// U+0178 with U+00FF), Greek (U+0386 to U+03AB with their small letters; not final sigma) and
// Cyrillic (U+0400 to U+042F). Nothing else is folded (no 'ß', no dotless i, no locale). A class
// member or range then matches a character when the character's lower or upper case lies in it,
// so "[A-Z]" matches 'q' too.
//
// Costs: patterns are split and compiled when added; a match allocates nothing, and nothing is
// kept per entry.
#pragma once

#include <cstdint>
#include <vector>

#include "base/byte_range.h"
#include "platform/win32.h"
#include "text/byte_string.h"

// How names compare: by Windows' rules, or exactly.
struct NameMatching {
    bool ignoreCase = kFileNamesIgnoreCase;
    bool backslashSeparates = kPatternBackslashSeparates;
};

class NameFilter {
public:
    explicit NameFilter(NameMatching matching = {}) : matching(matching) {}

    void AddExclude(ConstByteRange pattern);
    // One exclude pattern per line of an exclude file's content: lines end at LF, a CR before it
    // is dropped; empty lines and lines starting with '#' are skipped, as is a UTF-8 byte order
    // mark at the start. Spaces are part of a pattern.
    void AddExcludeLines(ConstByteRange text);
    // Excludes the folders and files that version control systems keep beside the files they
    // track (.git, .gitignore, .svn, CVS, ...), wherever they stand.
    void AddVersionControlExcludes();
    // A selecting NAME. One given again, byte for byte, is kept once.
    void AddName(ConstByteRange name);
    bool HasNames() const { return !names.empty(); }
    // Entries are taken only when a NAME selects them, also when no NAME is added (a list of
    // names that turned out empty selects nothing, not everything).
    void SelectByNamesOnly() { selectsByNames = true; }

    // Whether the entry stored under this name is taken: selected by a NAME (or there are none)
    // and not excluded. Marks every NAME that selects it as found, even when an exclude then
    // leaves it out: the entry is there, so the NAME is not reported as missing.
    bool Takes(ConstByteRange stored);
    bool Excluded(ConstByteRange stored) const;
    // The NAMEs that selected no entry so far, in the order given, as given.
    std::vector<ByteString> NamesNotFound() const;

private:
    // A pattern's compiled form: one token per wildcard, class or character.
    struct Token {
        enum class Kind : uint8_t { Char, Any, Star, Class, Separator };
        Kind kind;
        bool negated;  // of a Class
        // Char: the character (its lower case with ignoreCase); Class: its first range.
        uint32_t value;
        uint32_t count;  // of a Class: its ranges
    };
    struct CharRange {
        uint32_t first, last;
    };
    struct Pattern {
        std::vector<Token> tokens;
        // The end, in tokens, of each component; none for a pattern that matches nothing.
        std::vector<uint32_t> componentEnds;
        std::vector<CharRange> ranges;
        bool anchored = false;
    };
    struct Name {
        ByteString given;
        Pattern pattern;
        bool found = false;
    };

    Pattern Compile(ConstByteRange text) const;
    // Reads the class whose members start at at (after its '['), appending its ranges. The end of
    // the class (after its ']'), or null when it has none before a separator.
    const uint8_t* ReadClass(const uint8_t* at, const uint8_t* end, Pattern& pattern,
                             Token& token) const;
    bool TokenMatches(const Pattern& pattern, const Token& token, uint32_t character) const;
    // Whether the pattern's components match the stored name's first ones.
    bool MatchesFromStart(const Pattern& pattern, ConstByteRange stored) const;
    bool MatchesComponent(const Pattern& pattern, uint32_t component, ConstByteRange text) const;

    NameMatching matching;
    std::vector<Pattern> excludes;
    std::vector<Name> names;
    bool selectsByNames = false;
};
