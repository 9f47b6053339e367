/*
 * Exercises the conversions between the ANSI code page, UTF-8 and UTF-16. The short helpers are
 * checked for the text they return, while ConvertToWide, ConvertFromWide and ConvertBetween are
 * checked for the error they hand back beside the text.
 */
#include "text/edge_conversion.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/raising_conversion.h"
#include "support/bytes.h"

namespace {

TEST(EdgeConversion, EmptyInputGivesEmptyResultWithoutCall) {
    // A marker value: a conversion that set the last error to something else would show in the
    // final check.
    SetLastError(1234);
    EXPECT_TRUE(AnsiToWide({}).IsEmpty());
    EXPECT_TRUE(Utf8ToWide({}).IsEmpty());
    EXPECT_TRUE(WideToAnsi({}).IsEmpty());
    EXPECT_TRUE(WideToUtf8({}).IsEmpty());
    EXPECT_TRUE(AnsiToUtf8({}).IsEmpty());
    EXPECT_TRUE(Utf8ToAnsi({}).IsEmpty());
    EXPECT_EQ(GetLastError(), 1234u);  // no Win32 call touched the last error
}

TEST(EdgeConversion, InvalidInputIsReplaced) {
    const WideString wide = Utf8ToWide(Bytes("\xFF"));
    ASSERT_EQ(wide.Length(), 1u);
    EXPECT_EQ(wide.Begin()[0], 0xFFFD);
    // A high surrogate without its low half has no UTF-8 form, so U+FFFD comes out instead, as the
    // bytes EF BF BD.
    const WCHAR highSurrogate = 0xD800;
    EXPECT_EQ(Str(WideToUtf8(ConstWideRange(&highSurrogate, &highSurrogate + 1))), "\xEF\xBF\xBD");
}

TEST(EdgeConversion, Utf8RoundTripAndStorage) {
    const std::string text = "na\xC3\xAFve \xE2\x82\xAC \xF0\x9F\x98\x80";
    const WideString wide = Utf8ToWide(Bytes(text));
    // Five units for the first word, one for the euro sign, two for the spaces and two for the
    // emoji: 10.
    EXPECT_EQ(wide.Length(), 10u);  // the emoji takes a surrogate pair
    EXPECT_EQ(Str(WideToUtf8(wide.Range())), text);
    // 64 bytes still fit in the string's inline storage; the 65th moves it to the heap, with
    // capacity for exactly the text.
    EXPECT_TRUE(AnsiToUtf8(Bytes(std::string(64, 'a'))).IsInline());
    const ByteString heap = AnsiToUtf8(Bytes(std::string(65, 'a')));
    EXPECT_EQ(heap.Capacity(), 65u);
}

TEST(EdgeConversion, AnsiRoundTripKeepsValidBytes) {
    // Bytes valid in the ANSI code page in force come back unchanged.
    const std::string ascii = "Hello, World! 0123";
    EXPECT_EQ(Str(Utf8ToAnsi(AnsiToUtf8(Bytes(ascii)).Range())), ascii);
    // A lone E9 is not valid UTF-8 and would come back replaced, so the sample depends on the code
    // page in force.
    const std::string accented = GetACP() == CP_UTF8 ? "caf\xC3\xA9" : "caf\xE9";
    EXPECT_EQ(Str(Utf8ToAnsi(AnsiToUtf8(Bytes(accented)).Range())), accented);
}

// A failed call is reported to the caller with its error and no text, whichever step fails.
TEST(EdgeConversion, FailedCallIsReported) {
    constexpr UINT kNoCodePage = 12345;
    const Converted<WideString> wide = ConvertToWide(kNoCodePage, Bytes("a"));
    EXPECT_EQ(wide.error, static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(wide.text.IsEmpty());
    const WCHAR unit = 'a';
    // ConvertBetween runs twice, with the unknown page first as source, then as target.
    for (const Converted<ByteString>& bytes :
         {ConvertFromWide(kNoCodePage, ConstWideRange(&unit, &unit + 1)),
          ConvertBetween(kNoCodePage, CP_UTF8, Bytes("a")),
          ConvertBetween(CP_UTF8, kNoCodePage, Bytes("a"))}) {
        EXPECT_EQ(bytes.error, static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
        EXPECT_TRUE(bytes.text.IsEmpty());
    }
    const Converted<ByteString> done = ConvertBetween(CP_UTF8, CP_UTF8, Bytes("a"));
    EXPECT_EQ(done.error, 0u);
    EXPECT_EQ(Str(done.text), "a");
}

}  // namespace
