#include "archive/name_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/bytes.h"

namespace {

// Both flags are off here and both on in kWindows; no test turns on just one. Together they change
// two things: a backslash in a pattern separates components, and letter case is ignored.
constexpr NameMatching kExact{false, false};
constexpr NameMatching kWindows{true, true};

// One row for Excludes or Selects; with Selects, pattern holds the NAME. A stored name that ends
// in '/' is a folder.
struct Case {
    std::string pattern;
    std::string stored;
    bool expected;
};

// Asks Excluded rather than Takes, so the answer rests on the exclude alone.
bool Excludes(NameMatching matching, const std::string& pattern, const std::string& stored) {
    NameFilter filter(matching);
    filter.AddExclude(Bytes(pattern));
    return filter.Excluded(Bytes(stored));
}

// With no exclude added, Takes can refuse only because the name did not match. A filter without
// names takes everything, so even an empty name has to count as one: the row {"", "a", false}
// would otherwise give true.
bool Selects(NameMatching matching, const std::string& name, const std::string& stored) {
    NameFilter filter(matching);
    filter.AddName(Bytes(name));
    return filter.Takes(Bytes(stored));
}

// A leading "./" and a trailing '/' do not count when deciding whether a pattern contains '/'. So
// "build/" is still tried on every component and matches "proj/build/", while the leading '/' of
// "/a" ties it to the top and "b/a" stays in. For "*.o" on "a.o/readme" the first component
// matches, which takes the file below it along.
TEST(NameFilter, ExcludePatterns) {
    const Case cases[] = {
        // Without '/': any one component, and so all below it.
        {"build", "build", true},
        {"build", "build/", true},
        {"build", "proj/build/x/y.o", true},
        {"build", "proj/builds/x", false},
        {"build", "rebuild", false},
        {"build/", "proj/build/", true},
        {"*.o", "a/b/c.o", true},
        {"*.o", "a.o/readme", true},
        {"*.o", "a/b/c.oo", false},
        {"a*c", "ab/c", false},  // '*' stays in one component
        {"*", "anything/at/all", true},
        {"", "a", false},
        {"/", "a", false},
        {"./", "a", false},
        // With '/': the first components, and all below.
        {"src/build", "src/build/", true},
        {"src/build", "src/build/x/y.o", true},
        {"src/build", "a/src/build", false},
        {"src/build", "src/builds", false},
        {"src/*", "src/a/b", true},
        {"src/*", "src/", false},
        {"./a/b", "a/b/c", true},
        {"././a/b/", "a/b", true},
        {".//a", "a", true},
        {"/a", "a/x", true},
        {"/a", "b/a", false},
        {"a//b", "a/b", true},
        {"./a", "a", true},  // "./" dropped: unanchored "a"
        {"./a", "x/a", true},
        // Wildcards within a component.
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"*a*b*", "xxaxxbxx", true},
        {"*a*b", "ab_a", false},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[!a-c]x", "dx", true},
        {"[^a-c]x", "ax", false},
        {"[]]", "]", true},
        {"[!]]", "]", false},
        {"[!]]", "x", true},
        {"[a-]", "-", true},
        {"[-a]", "-", true},
        {"[c-a]", "b", false},
        {"[ab", "[ab", true},  // no ']': a literal '['
        {"[ab", "a", false},
        {"[a/b]", "[a/b]", true},  // a class ends before a separator
        {"[a/b]", "a", false},
        {"a[", "a[", true},
        // Backslash makes the next character literal.
        {"\\*", "*", true},
        {"\\*", "x", false},
        {"\\?", "x", false},
        {"[\\]]", "]", true},
        {"a\\", "a\\", true},
        {"a\\/b", "a/b", true},
        {"a\\b", "ab", true},
        // No case folding here.
        {"Build", "build", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Excludes(kExact, c.pattern, c.stored), c.expected)
            << c.pattern << " on " << c.stored;
    }
}

// Unlike excludes, names are matched from the top even without a '/': "*.c" selects "x.c" but not
// "d/x.c". For "src/li*" on "src/linux/x.c", "src" and "linux" match in turn and "x.c" lies below,
// so it is selected. A parent is not selected for the sake of its child: "src/linux" leaves "src/"
// out.
TEST(NameFilter, SelectingNames) {
    const Case cases[] = {
        {"a.txt", "a.txt", true},
        {"a.txt", "d/a.txt", false},
        {"src/linux", "src/linux/", true},
        {"src/linux", "src/linux/x.c", true},
        {"src/linux", "src/linuxx/x.c", false},
        {"src/linux", "src/", false},
        {"src/li*", "src/linux/x.c", true},
        {"src/li*", "src/lib", true},
        {"src/li*", "lib", false},
        {"src/linux/", "src/linux/x.c", true},
        {"./src", "src/a", true},
        {"*.c", "x.c", true},
        {"*.c", "d/x.c", false},
        {"", "a", false},
        {"./", "a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Selects(kExact, c.pattern, c.stored), c.expected)
            << c.pattern << " on " << c.stored;
    }
}

// One expected answer serves both uses, so patterns of a single component are paired with
// top-level stored names only. On "d/notes.txt" an exclude "*.TXT" would match under Windows rules
// and a NAME would not.
TEST(NameFilter, WindowsRulesAgainstExactOnes) {
    // The pattern is tried as an exclude and as a NAME, under both rules.
    struct ModeCase {
        std::string pattern;
        std::string stored;
        bool windows;
        bool exact;
    };
    // In exact mode the single backslash of "src\\build" only makes the 'b' literal, so the
    // pattern means "srcbuild" and fails. A negated class turns the effect of case around: 'B'
    // falls into a-c once case is ignored, so "[!a-c]x" matches "Bx" in exact mode only. The signs
    // × and ÷ lie as far apart as À and à but are no case pair, and Ÿ and ÿ are a pair at another
    // distance, so a fixed offset cannot pass this table.
    const ModeCase cases[] = {
        {"SRC\\Build", "src/build/x", true, false},
        {"src\\build", "src/build/x", true, false},
        {"src\\\\build", "src\\build", false, true},  // the stored '\\' is a character
        {"a\\*", "a/x", true, false},
        {".\\a\\", "a", true, false},
        {"*.TXT", "notes.txt", true, false},
        {"[A-C]x", "bx", true, false},
        {"[a-c]x", "Bx", true, false},
        {"[!a-c]x", "Bx", false, true},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true, false},                  // ÉTÉ, été
        {"\xC3\x97", "\xC3\xB7", false, false},                                   // ×, ÷: no pair
        {"\xC5\x81\xC3\x93W\xC5\xB9", "\xC5\x82\xC3\xB3w\xC5\xBA", true, false},  // ŁÓWŹ, łówź
        {"\xC5\xB8", "\xC3\xBF", true, false},                                    // Ÿ, ÿ
        {"\xC4\xB0", "i", false, false},                                          // İ
        {"\xCE\xA3\xCE\x8F", "\xCF\x83\xCF\x8E", true, false},                    // ΣΏ, σώ
        {"\xD0\x81\xD0\x96", "\xD1\x91\xD0\xB6", true, false},                    // ЁЖ, ёж
        {"[\xD0\x90-\xD0\xAF]", "\xD1\x8F", true, false},                         // [А-Я], я
        {"[\xC3\xA0-\xC3\xBE]", "\xC3\x80", true, false},                         // [à-þ], À
    };
    for (const ModeCase& c : cases) {
        for (const bool windows : {true, false}) {
            const NameMatching matching = windows ? kWindows : kExact;
            const bool expected = windows ? c.windows : c.exact;
            EXPECT_EQ(Excludes(matching, c.pattern, c.stored), expected)
                << c.pattern << " on " << c.stored << (windows ? " (Windows)" : " (exact)");
            EXPECT_EQ(Selects(matching, c.pattern, c.stored), expected)
                << c.pattern << " on " << c.stored << (windows ? " (Windows)" : " (exact)");
        }
    }
}

std::string Utf8(uint32_t c) {
    std::string text;
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | c >> 6);
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | c >> 12);
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

// Windows' case folding at both ends of every range of letters it pairs, and the characters just
// beside them, at the same distance, that it leaves alone: as a character and in a class, each
// way round.
TEST(NameFilter, CaseFoldingAtTheEndsOfEveryRange) {
    const std::pair<uint32_t, uint32_t> pairs[] = {
        {'A', 'a'},     {'Z', 'z'},     {0xC0, 0xE0},   {0xD6, 0xF6},   {0xD8, 0xF8},
        {0xDE, 0xFE},   {0x178, 0xFF},  {0x100, 0x101}, {0x136, 0x137}, {0x139, 0x13A},
        {0x147, 0x148}, {0x14A, 0x14B}, {0x176, 0x177}, {0x179, 0x17A}, {0x17D, 0x17E},
        {0x386, 0x3AC}, {0x388, 0x3AD}, {0x38A, 0x3AF}, {0x38C, 0x3CC}, {0x38E, 0x3CD},
        {0x38F, 0x3CE}, {0x391, 0x3B1}, {0x3A1, 0x3C1}, {0x3A3, 0x3C3}, {0x3AB, 0x3CB},
        {0x400, 0x450}, {0x40F, 0x45F}, {0x410, 0x430}, {0x42F, 0x44F},
    };
    const std::pair<uint32_t, uint32_t> apart[] = {
        {'@', '`'},     {'[', '{'},     {0xBF, 0xDF},   {0xD7, 0xF7},   {0xDF, 0xFF},
        {0x130, 'i'},   {0x131, 'I'},   {0x138, 0x139}, {0x149, 0x14A}, {0x17E, 0x17F},
        {0x387, 0x3AC}, {0x38B, 0x3B0}, {0x38D, 0x3CC}, {0x390, 0x3CF}, {0x3A2, 0x3C2},
        {0x3FF, 0x44F}, {0x430, 0x450}, {0x460, 0x461},
    };
    for (const bool folded : {true, false}) {
        for (const auto& [capital, small] :
             folded ? std::span<const std::pair<uint32_t, uint32_t>>(pairs)
                    : std::span<const std::pair<uint32_t, uint32_t>>(apart)) {
            const std::string a = Utf8(capital);
            const std::string b = Utf8(small);
            for (const auto& [pattern, stored] :
                 {std::pair(a, b), std::pair(b, a), std::pair("[" + a + "]", b),
                  std::pair("[" + b + "]", a)}) {
                EXPECT_EQ(Excludes(kWindows, pattern, stored), folded)
                    << std::hex << capital << ", " << small << ": " << pattern << " on " << stored;
            }
        }
    }
}

// The first two checks must come before AddName, since the first name ends the state in which
// everything is taken. After that a path needs a matching name and no matching exclude: "src/a.o"
// is selected by "src" but lost to "*.o", and "doc/a.c" matches no name.
TEST(NameFilter, TakesWhatNamesSelectAndNoExcludeLeavesOut) {
    NameFilter filter(kExact);
    EXPECT_FALSE(filter.HasNames());
    EXPECT_TRUE(filter.Takes(Bytes("any/thing")));
    filter.AddName(Bytes("src"));
    filter.AddExclude(Bytes("*.o"));
    EXPECT_TRUE(filter.HasNames());
    EXPECT_TRUE(filter.Takes(Bytes("src/a.c")));
    EXPECT_FALSE(filter.Takes(Bytes("src/a.o")));
    EXPECT_FALSE(filter.Takes(Bytes("doc/a.c")));
}

TEST(NameFilter, ReportsNamesNotFoundInOrderOnceAsGiven) {
    NameFilter filter(kExact);
    for (const char* name : {"./zz/", "src", "b*", "missing", "./zz/", "gen", "a.o"}) {
        filter.AddName(CStringRange(name));
    }
    filter.AddExclude(Bytes("*.o"));
    // Takes is called for its side effect of marking names as found; its answer is ignored. "bin/"
    // settles "b*", and "src/", "gen/" and "a.o" settle their own names, which leaves two of the
    // six different names.
    for (const char* stored : {"src/", "src/x.c", "bin/", "gen/", "a.o"}) {
        filter.Takes(CStringRange(stored));
    }
    // A folder alone is found; "a.o" is found, though excluded.
    std::vector<std::string> missing;
    for (const ByteString& name : filter.NamesNotFound()) missing.push_back(Str(name));
    // "./zz/" was given twice but is listed once, in its first place and with the "./" and '/' it
    // was given with, not in the form used for matching.
    EXPECT_EQ(missing, (std::vector<std::string>{"./zz/", "missing"}));
}

TEST(NameFilter, ReadsExcludeLines) {
    NameFilter filter(kExact);
    // The text holds a pattern after a byte order mark, a comment, an empty line, a line of CR
    // alone, an anchored pattern, a single space and a last line without a newline. Only empty
    // lines are skipped, so the space is a pattern that excludes a file named " ".
    filter.AddExcludeLines(Bytes("\xEF\xBB\xBF*.o\r\n# build\n\n\r\nsrc/gen\n \nlast"));
    const std::pair<std::string, bool> cases[] = {
        {"x.o", true},  // the mark dropped, and the CR
        {"src/gen/a", true}, {"last", true},     {" ", true},
        {"build", false},    {"# build", false}, {"other", false},
    };
    for (const auto& [stored, expected] : cases) {
        EXPECT_EQ(filter.Excluded(Bytes(stored)), expected) << stored;
    }

    // A text of nothing but the mark, and one of blank lines and a bare '#', must leave a filter
    // that excludes nothing.
    NameFilter empty(kExact);
    empty.AddExcludeLines(Bytes("\xEF\xBB\xBF"));
    empty.AddExcludeLines(Bytes("\n\r\n#\n"));
    EXPECT_FALSE(empty.Excluded(Bytes("a")));
}

TEST(NameFilter, LeavesOutWhatVersionControlKeeps) {
    NameFilter filter(kExact);
    filter.AddVersionControlExcludes();
    const std::pair<std::string, bool> cases[] = {
        {".git/", true},          {"proj/.git/HEAD", true},   {"proj/.gitignore", true},
        {"a/.svn/entries", true}, {"CVS/Root", true},         {"x/{arch}/", true},
        {"_darcs/", true},        {".hgtags", true},          {"SCCS/s.a", true},
        {"proj/git/", false},     {"proj/.github/", false},   {"cvs/Root", false},
        {"a.gitignore", false},   {"proj/src/main.c", false},
    };
    for (const auto& [stored, expected] : cases) {
        EXPECT_EQ(filter.Excluded(Bytes(stored)), expected) << stored;
    }
}

TEST(NameFilter, CountsCharactersNotBytes) {
    const Case cases[] = {
        {"?", "\xC3\xA9", true},  // é
        {"??", "\xC3\xA9", false},
        {"?", "\xE2\x82\xAC", true},      // €
        {"?", "\xF0\x9F\x98\x80", true},  // U+1F600
        {"caf?", "caf\xC3\xA9", true},
        {"[\xC3\xA9]", "\xC3\xA9", true},
        {"[!\xC3\xA9]", "\xC3\xA9", false},
        {"[!\xC3\xA9]", "e", true},
        {"[\xC3\xA0-\xC3\xA4]x", "\xC3\xA2x", true},
        {"*\xC3\xA9", "\xC3\xA9\xC3\xA9", true},
        // A byte that starts no valid sequence is one character of its own.
        {"?", "\xFF", true},
        {"a?c",
         "a\xC3"
         "c",
         true},                    // cut two-byte sequence
        {"??", "\xE2\x82", true},  // cut three-byte sequence
        {"?", "\xE2\x82", false},
        {"??", "\xC0\xAF", true},       // overlong '/'
        {"???", "\xED\xA0\x80", true},  // surrogate
        {"\xFF", "\xFF", true},
        {"\xFF", "\xFE", false},
        {"[\xFF]", "\xC3\xBF", false},  // not 'ÿ'
        {"*\xC3", "ab\xC3", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Excludes(kExact, c.pattern, c.stored), c.expected)
            << c.pattern << " on " << c.stored;
        // No pattern here has a backslash and no row turns on letter case, so the Windows rules
        // must give the same answers.
        EXPECT_EQ(Excludes(kWindows, c.pattern, c.stored), c.expected)
            << c.pattern << " on " << c.stored << " (Windows)";
    }
}

TEST(NameFilter, ReadsNoByteBeyondAName) {
    // Names that end inside a sequence, in blocks of exactly their size, for the sanitizers.
    NameFilter filter(kWindows);
    // With an exclude and a name both set, the stored bytes can be run against either kind of
    // pattern.
    filter.AddExclude(Bytes("*x"));
    filter.AddName(Bytes("?"));
    for (const std::string& text : {std::string("\xC3"), std::string("\xE2\x82"),
                                    std::string("\xF0\x9F\x98"), std::string("a\xF4")}) {
        // The bytes are copied because a std::string keeps a zero after its text, and a read one
        // byte too far would land there unnoticed.
        const auto block = std::make_unique<uint8_t[]>(text.size());
        std::copy(text.begin(), text.end(), block.get());
        const ConstByteRange stored(block.get(), block.get() + text.size());
        // "?" takes exactly one character. C3 alone is one, while the other texts count as two,
        // three and two stray or plain characters, so only the one-byte text is taken.
        EXPECT_EQ(filter.Takes(stored), text.size() == 1) << text;
    }
}

}  // namespace
