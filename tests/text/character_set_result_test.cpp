/*
 * Compares the exact message text of the three result types, through both what() and Message(),
 * and checks which codes count as success.
 */
#include "text/character_set_result.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes.h"

namespace {

TEST(CharacterSetResult, Descriptions) {
    const WindowsCharacterSetResult noOperation(1113, nullptr);
    const WindowsCharacterSetResult noText(0xBEEF, "Op");  // the system has no text for it
    const ICUResult icu(10, "convert");
    const ICUResult warning(-128, nullptr);
    const CharacterSetResult named(12, "op", "UTF-8", "ab");
    struct Case {
        // Held by reference so that what() runs on the derived object; a copy would be sliced to
        // ICUResult.
        const ICUResult& error;
        std::string expected;
    };
    // The code prints as unsigned 32-bit, so -128 appears as 4294967296 - 128 = 4294967168. A null
    // operation drops the " in ..." part.
    const Case cases[] = {
        {noOperation, "WindowsCharacterSetResult: Error 1113 (" + noOperation.ErrorName() + ")"},
        {noText, "WindowsCharacterSetResult: Error 48879 () in Op"},
        {icu, "UErrorCode=10 [U_INVALID_CHAR_FOUND] in convert"},
        {warning, "UErrorCode=4294967168 [U_USING_FALLBACK_WARNING]"},
        {named, "CharacterSetResult: UTF-8: UErrorCode=12 [U_ILLEGAL_CHAR_FOUND] in op [\"ab\"]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(c.error.what()), c.expected);
        EXPECT_EQ(Str(c.error.Message()), c.expected);
    }
    EXPECT_FALSE(noOperation.ErrorName().empty());
    EXPECT_EQ(noOperation.ErrorName().find('\n'), std::string::npos);
    // Negative codes are ICU warnings, which still count as success.
    EXPECT_TRUE(warning.IsSuccess());
    EXPECT_FALSE(icu.IsSuccess());
    EXPECT_TRUE(WindowsCharacterSetResult(0, nullptr).IsSuccess());
}

}  // namespace
