#include "text/transcode.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes.h"
#include "text/character_set_result.h"

namespace {

std::u16string Units(const WideString& text) {
    return U16(text.Begin(), text.Begin() + text.Length());
}

TEST(Transcode, RoundTripsValidText) {
    const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const WideString wide = TranscodeU8ToU16(Bytes(utf8));
    // Ten UTF-8 bytes become five units: one for each of the first three characters, and the pair
    // D83D DE00 for the last.
    EXPECT_EQ(Units(wide), (std::u16string{u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(Str(TranscodeU16ToU8(wide.Range())), utf8);

    // Up to 64 units stay inside the object; longer results get a block of their own length.
    const std::string inlineText(64, 'x'), longText(100, 'y');
    EXPECT_TRUE(TranscodeU8ToU16(Bytes(inlineText)).IsInline());
    const WideString longWide = TranscodeU8ToU16(Bytes(longText));
    EXPECT_EQ(longWide.Length(), 100u);
    EXPECT_EQ(longWide.Capacity(), 100u);
    const ByteString longBack = TranscodeU16ToU8(longWide.Range());
    EXPECT_EQ(Str(longBack), longText);
    EXPECT_EQ(longBack.Capacity(), 100u);

    EXPECT_TRUE(TranscodeU8ToU16(ConstByteRange()).IsEmpty());
    EXPECT_TRUE(TranscodeU16ToU8(ConstWideRange()).IsEmpty());
}

TEST(Transcode, InvalidInputIsRefusedWithTheSystemText) {
    const std::string invalid = "ab\xFF";
    const WCHAR loneHigh[] = {u'a', 0xD800};
    struct Case {
        const char* operation;
        // Both lambdas take both inputs and ignore one, which gives them the same signature. As
        // they capture nothing, they convert to this plain function pointer.
        void (*convert)(const std::string&, ConstWideRange);
    };
    const Case cases[] = {
        {"TranscodeU8ToU16",
         [](const std::string& s, ConstWideRange) { TranscodeU8ToU16(Bytes(s)); }},
        {"TranscodeU16ToU8", [](const std::string&, ConstWideRange w) { TranscodeU16ToU8(w); }},
    };
    for (const Case& c : cases) {
        try {
            c.convert(invalid, ConstWideRange(loneHigh, loneHigh + 2));
            // Reached when the conversion returns normally; without it, accepted bad input would
            // pass unnoticed.
            ADD_FAILURE() << c.operation << " accepted invalid input";
        } catch (const WindowsCharacterSetResult& e) {
            EXPECT_EQ(e.ErrorCode(), 1113u);
            EXPECT_FALSE(e.IsSuccess());
            EXPECT_EQ(e.Operation(), c.operation);
            // The error name is required to be non-empty but is not compared with a fixed wording.
            // The full message below is built from the same name, so its layout is still checked
            // exactly.
            EXPECT_FALSE(e.ErrorName().empty());
            EXPECT_EQ(std::string(e.what()), "WindowsCharacterSetResult: Error 1113 (" +
                                                 e.ErrorName() + ") in " + c.operation);
        }
    }
    // The tolerant flag replaces instead.
    EXPECT_EQ(Units(TranscodeU8ToU16(Bytes(invalid), 0)), (std::u16string{u'a', u'b', 0xFFFD}));
}

}  // namespace
