/*
 * Checks path handling on UTF-8 text: splitting and joining locations, the rules for a single file
 * name, conversion to the UTF-16 form given to Windows, and joining an untrusted relative path
 * below a base folder. Most tests are tables run through ResultOrThrown, which turns an exception
 * into "throws class X", so results and failures stand in the same column. The join test ends with
 * a sweep over generated paths that checks properties of the result instead of listed answers.
 */
#include "fs/file_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/thrown.h"
#include "text/character_set_result.h"

namespace {

FileLocation Location(const std::string& text) {
    return FileLocation(Bytes(text));
}

std::u16string Units(const WideString& text) {
    return U16(text.Begin(), text.Begin() + text.Length());
}

// Widens byte by byte, which is right for ASCII alone; accented text needs its UTF-16 units
// written out.
std::u16string Ascii16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

TEST(FileLocation, Operations) {
    enum Op { Text, Root, Parent, Name, Join };
    struct Case {
        Op op;
        std::string text;
        std::string argument;
        std::string expected;
    };
    // One byte over the longest name accepted, 256.
    const std::string longName(257, 'n');
    // A location loses one trailing separator when it is made, unless that is its whole text. So
    // "C:\" becomes "C:", which is a root, but "C:\\" becomes "C:\", which is not. Join adds no
    // second separator after such a text: "C:\" and "b" give "C:\b".
    const Case cases[] = {
        {Text, "C:\\", "", "C:"},
        {Text, "C:\\\\", "", "C:\\"},
        {Text, "\\", "", "\\"},
        {Text, "/", "", "/"},
        {Text, "dir//", "", "dir/"},
        {Text, "", "", ""},
        {Root, "C:\\", "", "root"},
        {Root, "C:\\\\", "", "no root"},
        {Root, "/", "", "root"},
        {Root, "C:foo", "", "no root"},
        {Root, "\\\\server", "", "root"},
        {Root, "\\\\server\\share", "", "no root"},
        {Root, "\\\\server/share", "", "no root"},
        {Root, "//server", "", "no root"},
        {Root, "a", "", "no root"},
        {Root, "", "", "throws class EmptyFileLocationError"},
        {Parent, "C:\\a", "", "C:"},
        {Parent, "C:\\dir\\file", "", "C:\\dir"},
        {Parent, "a/b\\c", "", "a/b"},
        {Parent, "\\\\server\\share", "", "\\\\server"},
        {Parent, "\\foo", "", "\\"},
        {Parent, "/foo", "", "\\"},
        {Parent, "//server", "", "/"},
        {Parent, "a", "", "throws class InvalidFileLocation"},
        {Parent, "C:foo", "", "throws class InvalidFileLocation"},
        {Parent, "C:\\", "", "throws class RootHasNoParent"},
        {Parent, "\\\\server", "", "throws class RootHasNoParent"},
        {Parent, "", "", "throws class EmptyFileLocationError"},
        {Name, "C:\\dir\\file.txt", "", "file.txt"},
        {Name, "a/b", "", "b"},
        {Name, "C:", "", "throws class IllegalFileName"},
        {Name, "C:\\..", "", "throws class IllegalFileNameReserved"},
        {Name, "\\", "", ""},
        {Name, "", "", ""},
        {Name, "d/" + longName, "", ""},
        {Join, "C:", "a", "C:\\a"},
        {Join, "\\", "a", "\\a"},
        {Join, "C:\\x", "/b/", "C:\\x\\b"},
        {Join, "C:\\\\", "b", "C:\\b"},
        {Join, "a", "b/c", "a\\b/c"},
        {Join, "C:\\x", "//", "C:\\x"},
        {Join, "", "a", "throws class EmptyFileLocationError"},
    };
    for (const Case& c : cases) {
        // The return type is spelled out because the Root case returns literals and the others
        // strings, from which a lambda cannot deduce one type.
        const std::string result = ResultOrThrown([&]() -> std::string {
            const FileLocation location = Location(c.text);
            switch (c.op) {
                case Text:
                    return Str(location.Text());
                case Root:
                    return location.IsRoot() ? "root" : "no root";
                case Parent:
                    return Str(location.Parent().Text());
                case Name:
                    return Str(location.Name().Text());
                case Join:
                    return Str(location.Join(Bytes(c.argument)).Text());
            }
            return "?";
        });
        EXPECT_EQ(result, c.expected) << "op " << c.op << " on \"" << c.text << "\"";
    }
    try {
        Location("C:").Parent();
    } catch (const RootHasNoParent& e) {
        EXPECT_EQ(Str(e.LocationText()), "C:");
        EXPECT_EQ(e.Code(), 0u);
    }
}

TEST(FileLocation, FileNames) {
    const std::string longest(256, 'x');
    struct Case {
        std::string name;
        std::string expected;
    };
    // A name that is too long gives an empty name, while a forbidden byte throws. Of the names
    // made of dots, "." and ".." are refused and "..." is not; a device name such as "CON" is
    // accepted.
    std::vector<Case> cases = {
        {longest, longest},
        {longest + "x", ""},
        {"", ""},
        {"...", "..."},
        {"d\xC3\xA9j\xC3\xA0", "d\xC3\xA9j\xC3\xA0"},
        {"CON", "CON"},
        {".", "throws class IllegalFileNameReserved"},
        {"..", "throws class IllegalFileNameReserved"},
        {"a\tb", "throws class IllegalFileName"},
        {"a\x1F", "throws class IllegalFileName"},
        {std::string("a\0b", 3), "throws class IllegalFileName"},
    };
    for (const char c : std::string("\"*/:<>?\\|")) {
        cases.push_back({std::string("a") + c + "b", "throws class IllegalFileName"});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(ResultOrThrown([&] { return Str(FileName(Bytes(c.name)).Text()); }), c.expected)
            << c.name;
    }
}

TEST(FileLocation, ToWide) {
    const std::string drive258 = "C:\\" + std::string(255, 'a');
    const std::string drive259 = "C:/" + std::string(128, 'a') + "/" + std::string(127, 'b');
    const std::string unc259 = "\\\\server\\share/" + std::string(244, 'c');
    const std::string relative300 = "a/" + std::string(298, 'r');
    // Windows takes a prefixed path literally and would not resolve "." or "..", so paths with
    // such components stay without the prefix however long they are; their slashes are still
    // turned.
    const std::string dottedRelative300 = "./" + std::string(298, 'r');
    const std::string dotted300 = "C:/x/../" + std::string(292, 'd');
    const std::string endsInDot = "C:/" + std::string(296, 'e') + "/.";
    // The limit counts UTF-16 units: at 259 bytes an ASCII path is prefixed, but this one has 131
    // units and is not.
    std::string accented = "C:\\";
    for (int i = 0; i < 128; ++i) accented += "\xC3\xA9";  // 259 bytes, 131 units
    struct Case {
        std::string text;
        uint32_t limit;
        std::u16string expected;
    };
    std::u16string accentedUnits = u"C:\\" + std::u16string(128, u'\u00E9');
    auto backslashed = [](std::string s) {
        for (char& c : s) c = c == '/' ? '\\' : c;
        return Ascii16(s);
    };
    // A relative path is made full before it gets the prefix (the test runs in an ASCII folder).
    const std::string current = std::filesystem::current_path().string();
    const Case cases[] = {
        {"", 259, u""},
        {drive258, 259, Ascii16(drive258)},
        {drive259, 259, u"\\\\?\\" + backslashed(drive259)},
        {drive258, 248, u"\\\\?\\" + Ascii16(drive258)},
        {unc259, 259, u"\\\\?\\UNC" + backslashed(unc259.substr(1))},
        {relative300, 259, u"\\\\?\\" + backslashed(current + "/" + relative300)},
        {dottedRelative300, 259, backslashed(dottedRelative300)},
        {dotted300, 259, backslashed(dotted300)},
        {endsInDot, 259, backslashed(endsInDot)},
        {accented, 259, accentedUnits},
    };
    for (const Case& c : cases) {
        // Guards the test data: apart from the empty text and drive258, each text must have at
        // least 259 bytes, or its case would no longer test what happens at the limit.
        ASSERT_EQ(c.text.size() >= 259, c.text != drive258 && !c.text.empty()) << c.text;
        SCOPED_TRACE(c.text);
        const WideString wide = Location(c.text).ToWide(c.limit);
        EXPECT_EQ(Units(wide), c.expected) << c.text;
        // Windows calls read up to a zero, so one must follow the last unit, also for an empty
        // path.
        EXPECT_EQ(wide.Begin()[wide.Length()], 0) << c.text;
    }
    try {
        Location("C:\\\xFF").ToWide(259);
        ADD_FAILURE() << "invalid UTF-8 accepted";
    } catch (const WindowsCharacterSetResult& e) {
        EXPECT_EQ(e.Operation(), "TranscodeU8ToU16");
        EXPECT_EQ(e.ErrorCode(), 1113u);
    }
}

TEST(FileLocation, JoinRelativeStaysInsideBase) {
    const std::string base = "C:\\out";
    const std::string long256(256, 'L');
    struct Case {
        std::string relative;
        std::string expected;
    };
    // ".." removes the last component kept so far and does nothing at the base: in "a/../../../x"
    // the first removes a, the other two find nothing, and x lands in C:\out. Names are checked
    // once this is done, so 257 letters followed by "/../ok" pass, but at the end of a path they
    // throw, where FileName alone would give an empty name.
    const Case cases[] = {
        {"a/./b/../c", "C:\\out\\a\\c"},
        {"../../x", "C:\\out\\x"},
        {"a/../../../x", "C:\\out\\x"},
        {"a\\..\\..\\b", "C:\\out\\b"},
        {"a//b/", "C:\\out\\a\\b"},
        {"", "C:\\out"},
        {"..", "C:\\out"},
        {"./.", "C:\\out"},
        {"dir/", "C:\\out\\dir"},
        {"/etc/passwd", "C:\\out\\etc\\passwd"},
        {"\\\\server\\share\\x", "C:\\out\\server\\share\\x"},
        {"a.b/.x/y.", "C:\\out\\a.b\\.x\\y."},
        {".../x", "C:\\out\\...\\x"},
        {"... ", "throws class IllegalFileName"},
        {"a/.. ", "throws class IllegalFileName"},
        // A zero byte is refused as other control bytes are, not taken as the end of the name.
        {std::string("a/b\0/../../../x", 15), "C:\\out\\x"},
        {std::string("a/b\0/x", 7), "throws class IllegalFileName"},
        {long256, "C:\\out\\" + long256},
        {long256 + "L/../ok", "C:\\out\\ok"},
        {"a/" + long256 + "L", "throws class IllegalFileName"},
        {"C:", "throws class IllegalFileName"},
        {"C:/windows", "throws class IllegalFileName"},
        {"a/file:stream", "throws class IllegalFileName"},
        {"a/\x01"
         "b",
         "throws class IllegalFileName"},
        {"a/b?", "throws class IllegalFileName"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResultOrThrown(
                      [&] { return Str(JoinRelative(Location(base), Bytes(c.relative)).Text()); }),
                  c.expected)
            << c.relative;
    }
    // An empty base is an error as soon as there is a component to add; "../." below leaves none,
    // so the empty base comes back.
    EXPECT_EQ(ResultOrThrown([] { return Str(JoinRelative(FileLocation(), Bytes("x")).Text()); }),
              "throws class EmptyFileLocationError");
    EXPECT_TRUE(JoinRelative(FileLocation(), Bytes("../.")).IsEmpty());

    // Every mix of climbing, current, empty and plain components, with either separator.
    const std::string parts[] = {"..", ".", "", "a", "bb"};
    const char separators[] = {'/', '\\'};
    // mask is read as four base-5 digits, lowest first, each choosing a component, and the three
    // bits of sepMask choose the separators between them: 625 times 8 paths. Mask 8 with sepMask 0
    // gives digits 3, 1, 0, 0 and so "a/./../..", which ends at the base.
    for (int mask = 0; mask < 5 * 5 * 5 * 5; ++mask) {
        for (int sepMask = 0; sepMask < 8; ++sepMask) {
            std::string relative;
            int rest = mask;
            for (int k = 0; k < 4; ++k, rest /= 5) {
                if (k > 0) relative += separators[(sepMask >> (k - 1)) & 1];
                relative += parts[rest % 5];
            }
            const std::string joined = Str(JoinRelative(Location(base), Bytes(relative)).Text());
            // An assertion, since the checks below cut the base off by its length and mean nothing
            // if it is not there.
            ASSERT_EQ(joined.rfind(base, 0), 0u) << relative;
            const std::string tail = joined.substr(base.size());
            EXPECT_EQ((tail + "\\").find("\\.."), std::string::npos) << relative;
            // The backslash added at the end lets a final "." be found as well as one in the
            // middle.
            EXPECT_EQ((tail + "\\").find("\\.\\"), std::string::npos) << relative;
            EXPECT_EQ(tail.find("\\\\"), std::string::npos) << relative;
            // Without this, "C:\outa", a neighbour of the base, would pass the prefix test above.
            EXPECT_TRUE(tail.empty() || tail[0] == '\\') << relative;
        }
    }
}

}  // namespace
