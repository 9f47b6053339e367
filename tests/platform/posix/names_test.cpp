// Names on disk that are not UTF-8: read as Windows-1252, as Windows shows them, and reached again
// by the same text.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/file_api_support.h"
#include "support/temp_dir.h"

namespace {

std::string Content(const std::string& path) {
    ScopedHandle file(OpenFile(path, GENERIC_READ, OPEN_EXISTING));
    if (!file.IsValid()) return "cannot open";
    char buffer[64];
    DWORD read = 0;
    if (!ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr)) return "cannot read";
    return std::string(buffer, read);
}

TEST(PosixNames, NamesNotInUtf8AreReadAsWindows1252AndLeadBack) {
    TempDir dir;
    struct Case {
        std::string onDisk, shown;
    } cases[] = {
        {"na\xEFve", "na\xC3\xAFve"},
        {"\x80uro",
         "\xE2\x82\xAC"
         "uro"},
        // A name that is not UTF-8 as a whole is read whole as Windows-1252.
        {"\xC3\xA9t\xE9", "\xC3\x83\xC2\xA9t\xC3\xA9"},
        {"\xC3\xA9.utf8", "\xC3\xA9.utf8"},
    };
    std::set<std::string> expected;
    for (const Case& c : cases) {
        WriteFileBytes(dir.Path() / c.onDisk, c.onDisk);
        expected.insert(c.shown);
    }
    std::set<std::string> found;
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(WidePath(dir.Join("*")).Begin(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        if (FoundName(data) != "." && FoundName(data) != "..") found.insert(FoundName(data));
    } while (FindNextFileW(search, &data));
    FindClose(search);
    EXPECT_EQ(found, expected);
    for (const Case& c : cases) {
        EXPECT_EQ(Content(dir.Join(c.shown)), c.onDisk) << c.shown;
    }
    // Text whose Windows-1252 bytes are UTF-8 never names those bytes: they read otherwise.
    EXPECT_EQ(Attributes(dir.Join("\xC3\x83\xC2\xA9.utf8")), INVALID_FILE_ATTRIBUTES);
}

TEST(PosixNames, Utf8ComesFirstAndNewNamesAreUtf8) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "caf\xE9");
    WriteFileBytes(dir.Path() / "caf\xE9" / "legacy", "folder not in UTF-8");
    WriteFileBytes(dir.Path() / "both\xE9", "Windows-1252");
    WriteFileBytes(dir.Path() / "both\xC3\xA9", "UTF-8");
    EXPECT_EQ(Content(dir.Join("caf\xC3\xA9/legacy")), "folder not in UTF-8");
    EXPECT_EQ(Content(dir.Join("both\xC3\xA9")), "UTF-8");

    ScopedHandle created(OpenFile(dir.Join("caf\xC3\xA9/new\xC3\xA9"), GENERIC_WRITE, CREATE_NEW));
    ASSERT_TRUE(created.IsValid());
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "caf\xE9" / "new\xC3\xA9"));
    ASSERT_TRUE(CreateDirectoryW(WidePath(dir.Join("d\xC3\xA9")).Begin(), nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "d\xC3\xA9"));
}

}  // namespace
