/*
 * Checks the texts made for Windows error codes: the trimmed system text, the description built
 * around it, and the message of Windows::Error. Expected strings take the system's wording from
 * SystemErrorText itself, so the tests do not depend on the language Windows answers in.
 */
#include "errors/windows_error_text.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/raising_conversion.h"
#include "errors/windows_error.h"
#include "support/bytes.h"

namespace {

constexpr uint32_t kCodeWithoutText = 0xBEEF;

TEST(WindowsErrorText, SystemTextsAreTrimmed) {
    for (const uint32_t code : {2u, 3u, 5u, 1113u}) {
        const std::string text = Str(SystemErrorText(code, nullptr));
        ASSERT_FALSE(text.empty()) << code;
        // rfind from position 0 can match at the start alone, so this is a prefix test.
        EXPECT_EQ(text.rfind("unknown error", 0), std::string::npos) << code;
        EXPECT_EQ(std::string("\t\r\n ").find(text.front()), std::string::npos) << code;
        EXPECT_EQ(std::string("\t\r\n ").find(text.back()), std::string::npos) << code;
    }
    EXPECT_EQ(Str(SystemErrorText(kCodeWithoutText, nullptr)), "unknown error 0xbeef");
}

TEST(WindowsErrorText, Descriptions) {
    // The description has a percent sign after the code, the message of Windows::Error has none:
    // "0x2%:" here, "0x5:" there.
    EXPECT_EQ(Str(WindowsErrorDescription(2)),
              "Windows Error 0x2%: " + Str(SystemErrorText(2, nullptr)));
    EXPECT_EQ(Str(WindowsErrorDescription(997)),
              "Windows Error 0x3e5%: " + Str(SystemErrorText(997, nullptr)));
}

TEST(WindowsErrorText, WindowsErrorTexts) {
    const Windows::Error unknown(kCodeWithoutText, nullptr);
    EXPECT_STREQ(unknown.what(), "Windows Error 0xbeef: unknown error 0xbeef");
    EXPECT_EQ(Str(unknown.Message()), "Windows Error 0xbeef: unknown error 0xbeef");

    const Windows::Error denied(5, nullptr);
    const std::string expected = "Windows Error 0x5: " + Str(SystemErrorText(5, nullptr));
    EXPECT_EQ(Str(denied.Message()), expected);
    EXPECT_EQ(std::string(denied.what()), Utf8ToAnsiStd(Bytes(expected)));

    const Windows::Error copy(denied);  // copied after what(): rebuilds its own caches
    EXPECT_EQ(std::string(copy.what()), std::string(denied.what()));
    // Compares the pointers, not the characters: the copy needs a buffer of its own, or its text
    // would go when the original does.
    EXPECT_NE(copy.what(), denied.what());
    EXPECT_EQ(copy.Code(), 5u);
}

}  // namespace
