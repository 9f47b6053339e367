// The system texts of the POSIX layer: our own short texts, failing as Win32 does without one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "errors/windows_error_text.h"
#include "platform/win32.h"
#include "support/bytes.h"

namespace {

// The tests ask the layer for the text of an error code and compare it with the C library's own
// wording or with a fixed sentence. TextOf folds success and failure into one string, so a table
// can expect either. The requests vary source, language and destination buffer, and memory
// allocated by the call is given back with LocalFree.
constexpr DWORD kAllocateFromSystem =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;

// The text FormatMessageA allocates for code, or "failed <last error>".
std::string TextOf(DWORD code, DWORD flags = kAllocateFromSystem, DWORD language = 0) {
    LPSTR buffer = nullptr;
    SetLastError(0);
    // With the allocate flag the call stores a pointer through this argument, hence the address of
    // buffer in the cast. The size of 0 sets no minimum for the allocation.
    const DWORD n = FormatMessageA(flags, nullptr, code, language, reinterpret_cast<LPSTR>(&buffer),
                                   0, nullptr);
    if (n == 0) {
        EXPECT_EQ(buffer, nullptr);
        return "failed " + std::to_string(GetLastError());
    }
    std::string text(buffer, n);
    // The returned length leaves out the closing zero, which must be there all the same.
    EXPECT_EQ(buffer[n], 0);
    EXPECT_EQ(LocalFree(buffer), nullptr);
    return text;
}

TEST(Messages, TextsPerCode) {
    struct Case {
        DWORD code;
        std::string expected;
    };
    // The wording differs between C libraries, so the expected text is taken from strerror at run
    // time.
    auto fromErrno = [](int value) { return std::string(std::strerror(value)) + "\r\n"; };
    const Case cases[] = {
        {2, fromErrno(ENOENT)},
        {3, fromErrno(ENOENT)},
        {5, fromErrno(EACCES)},
        {6, fromErrno(EBADF)},
        {8, fromErrno(ENOMEM)},
        {17, fromErrno(EXDEV)},
        {87, fromErrno(EINVAL)},
        {112, fromErrno(ENOSPC)},
        {145, fromErrno(ENOTEMPTY)},
        {183, fromErrno(EEXIST)},
        {206, fromErrno(ENAMETOOLONG)},
        {1113, "No mapping exists for a character in the target code page\r\n"},
        {0xBEEF, "failed 317"},
        {0xFFFFFFFF, "failed 317"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextOf(c.code), c.expected) << c.code;
        EXPECT_EQ(TextOf(c.code, kAllocateFromSystem, 1033), c.expected) << c.code;
    }
    // SystemErrorText gives the bare sentence, without the line break that FormatMessageA appends.
    EXPECT_EQ(Str(SystemErrorText(2, nullptr)), std::strerror(ENOENT));
}

TEST(Messages, SourcesLanguagesAndBuffers) {
    EXPECT_EQ(TextOf(2, kAllocateFromSystem, 0x0407), "failed 15100");
    EXPECT_EQ(TextOf(2, FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE),
              "failed 317");
    // A string source was requested but none was passed, so the call fails even though the system
    // could supply the text.
    EXPECT_EQ(TextOf(2, kAllocateFromSystem | FORMAT_MESSAGE_FROM_STRING), "failed 87");
    EXPECT_EQ(TextOf(2, kAllocateFromSystem | FORMAT_MESSAGE_FROM_HMODULE), TextOf(2));

    // The wide call gives the same text as UTF-16.
    LPWSTR wide = nullptr;
    const DWORD n = FormatMessageW(kAllocateFromSystem, nullptr, 1113, 0,
                                   reinterpret_cast<LPWSTR>(&wide), 0, nullptr);
    ASSERT_GT(n, 0u);
    const std::string narrow = TextOf(1113);
    // Widening character by character is enough because this text is plain ASCII.
    EXPECT_EQ(U16(wide, wide + n), std::u16string(narrow.begin(), narrow.end()));
    EXPECT_EQ(wide[n], 0);
    EXPECT_EQ(LocalFree(wide), nullptr);
    EXPECT_EQ(LocalFree(nullptr), nullptr);

    // Into the caller's buffer: the text and its zero must fit.
    char buffer[128];
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD copied = FormatMessageA(flags, nullptr, 1113, 0, buffer, sizeof buffer, nullptr);
    EXPECT_EQ(std::string(buffer, copied), narrow);
    SetLastError(0);
    // copied is the length without the zero, so this buffer is exactly one character too small.
    EXPECT_EQ(FormatMessageA(flags, nullptr, 1113, 0, buffer, copied, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
