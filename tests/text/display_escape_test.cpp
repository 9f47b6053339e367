#include "text/display_escape.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes.h"

namespace {

TEST(DisplayEscape, EscapesWhatATerminalWouldActOn) {
    struct Case {
        std::string text;
        bool backslash;
        std::string expected;
    } cases[] = {
        {"plain name.txt", true, "plain name.txt"},
        {"", true, ""},
        {std::string("a\0b", 3), true, "a\\x00b"},
        {"\x01\x1f \x7f~", true, "\\x01\\x1f \\x7f~"},
        {"a\\b", true, "a\\\\b"},
        {"a\\b", false, "a\\b"},
        // UTF-8 is shown as it is, up to the last code point and across the C1 range.
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF \xC2\xA0", true,
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF \xC2\xA0"},
        // C1 controls: as characters and as lone bytes.
        {"\xC2\x80\xC2\x9B", true, "\\xc2\\x80\\xc2\\x9b"},
        {"\x9B"
         "2J",
         true, "\\x9b2J"},
        // Not UTF-8: stray, overlong, surrogate, beyond U+10FFFF, cut short.
        {"na\xEFve", true, "na\\xefve"},
        {"\xC0\xAF\xE0\x80\xAF", true, "\\xc0\\xaf\\xe0\\x80\\xaf"},
        {"\xED\xA0\x80", true, "\\xed\\xa0\\x80"},
        {"\xF4\x90\x80\x80\xF5", true, "\\xf4\\x90\\x80\\x80\\xf5"},
        {"x\xE2\x82", true, "x\\xe2\\x82"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(EscapeForDisplay(Bytes(c.text), c.backslash)), c.expected) << c.text;
    }
}

}  // namespace
