// The code-page calls as the system relies on them, on every platform.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32.h"

namespace {

TEST(CodePages, Utf8ToUtf16LengthQueryAndFill) {
    const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    ASSERT_EQ(n, 4);
    WCHAR out[4];
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out, 4),
              4);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[1], 0xE9);
    EXPECT_EQ(out[2], 0xD83D);
    EXPECT_EQ(out[3], 0xDE00);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out, 2),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// Runs of ASCII before, between and after other characters, filled to the unit and one short.
TEST(CodePages, Utf8ToUtf16RoomIsCheckedAcrossAsciiRuns) {
    struct Case {
        std::string text;
        std::u16string units;
    };
    const Case cases[] = {{"dir/file.txt", u"dir/file.txt"},
                          {"ab\xC3\xA9"
                           "cd",
                           u"ab\u00E9"
                           "cd"},
                          {"\xC3\xA9"
                           "abc",
                           u"\u00E9"
                           "abc"},
                          {"x\xF0\x9F\x98\x80yz", u"x\U0001F600yz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int length = static_cast<int>(c.text.size());
        const int needed = static_cast<int>(c.units.size());
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.text.data(), length, nullptr, 0), needed);
        WCHAR out[16] = {};
        ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.text.data(), length, out, needed), needed);
        EXPECT_EQ(std::u16string(out, out + needed), c.units);
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.text.data(), length, out, needed - 1), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    }
    // With length -1 the terminator is converted too.
    WCHAR out[4] = {1, 1, 1, 1};
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, out, 4), 4);
    EXPECT_EQ(out[3], 0);
}

TEST(CodePages, InvalidUtf8TolerantAndStrict) {
    const char* invalid[] = {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xF4\x90\x80\x80"};
    for (const char* text : invalid) {
        const int length = static_cast<int>(std::string(text).size());
        WCHAR out[8];
        const int n = MultiByteToWideChar(CP_UTF8, 0, text, length, out, 8);
        ASSERT_GT(n, 0) << text;
        for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], 0xFFFD) << text;
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, length, nullptr, 0), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
}

// A bad sequence never takes the valid text after it: the replacement comes first, then every
// following character as it stands (the POSIX layer replaces the maximal bad prefix by one U+FFFD).
TEST(CodePages, ValidTextAfterABadSequenceIsKept) {
    const struct {
        std::string text;
        std::u16string tail;  // the valid text after the bad sequence
        int replacements;     // U+FFFD before the tail on the POSIX layer
    } cases[] = {
        {"\xFF"
         "abc",
         u"abc", 1},
        {"\xC3"
         "a",
         u"a", 1},  // lead byte, then ASCII
        {"\xE2\x82"
         "z",
         u"z", 1},  // three-byte sequence cut short
        {"\xF0\x9F\x98"
         "\xC3\xA9",
         u"\u00E9", 1},                          // four-byte cut short, then two-byte
        {"\xE2\x82\xE2\x82\xAC", u"\u20AC", 1},  // cut sequence, then a whole one
        {"\xC0\xAF"
         "x",
         u"x", 2},  // overlong: two bad bytes
        {"\xED\xA0\x80"
         "\xF0\x9F\x98\x80",
         u"\U0001F600", 3},  // surrogate, then an emoji
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const int length = static_cast<int>(c.text.size());
        WCHAR out[16] = {};
        const int n = MultiByteToWideChar(CP_UTF8, 0, c.text.data(), length, out, 16);
        const int tail = static_cast<int>(c.tail.size());
        ASSERT_GT(n, tail);
        EXPECT_EQ(std::u16string(out + n - tail, out + n), c.tail);
        for (int i = 0; i < n - tail; ++i) EXPECT_EQ(out[i], 0xFFFD) << i;
        if (GetACP() == CP_UTF8) {
            EXPECT_EQ(n - tail, c.replacements);
        }
    }
}

TEST(CodePages, LoneSurrogateTolerantAndStrict) {
    const WCHAR lone[] = {u'a', 0xDC00, u'b'};
    char out[8];
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, 8, nullptr, nullptr), 5);
    EXPECT_EQ(std::string(out, 5),
              "a\xEF\xBF\xBD"
              "b");
    SetLastError(0);
    EXPECT_EQ(
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, nullptr, 0, nullptr, nullptr),
        0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePages, AnsiCodePage) {
    // Our POSIX layer reports UTF-8; Windows reports its own ANSI code page (1252 under wine).
    const UINT acp = GetACP();
    EXPECT_TRUE(acp == CP_UTF8 || acp == 1252) << acp;
    const char text[] = "plain ASCII";
    WCHAR out[32];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 11, out, 32), 11);
}

// Tolerant ANSI text that is not UTF-8 reads as Windows-1252, as a Western Windows reads it; on
// the POSIX layer valid UTF-8 stays UTF-8 and strict conversion still refuses invalid text.
TEST(CodePages, AnsiTextThatIsNotUtf8IsWindows1252) {
    const struct {
        std::string text;
        std::u16string units;
    } cases[] = {
        {"caf\xE9.txt", u"caf\u00E9.txt"},
        {"caf\xE8.txt", u"caf\u00E8.txt"},
        {"\x80\x81\x8A\x9F\xA0\xFF", u"\u20AC\u0081\u0160\u0178\u00A0\u00FF"},
        {"\xC3\xA9\xE9", u"\u00C3\u00A9\u00E9"},  // one invalid sequence turns the whole text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const int length = static_cast<int>(c.text.size());
        const int needed = static_cast<int>(c.units.size());
        EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, c.text.data(), length, nullptr, 0), needed);
        WCHAR out[16] = {};
        ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, c.text.data(), length, out, needed), needed);
        EXPECT_EQ(std::u16string(out, out + needed), c.units);
    }
    if (GetACP() != CP_UTF8) return;
    WCHAR out[8];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xC3\xA9", 2, out, 8), 1);
    EXPECT_EQ(out[0], 0xE9);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "caf\xE9", 4, out, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "caf\xE9", 4, out, 8), 4);
    EXPECT_EQ(out[3], 0xFFFD);  // UTF-8 itself stays tolerant with U+FFFD
}

TEST(CodePages, LastErrorRoundTrip) {
    SetLastError(87);
    EXPECT_EQ(GetLastError(), 87u);
    SetLastError(0);
    EXPECT_EQ(GetLastError(), 0u);
}

}  // namespace
