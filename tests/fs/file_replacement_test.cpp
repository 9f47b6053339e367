#include "fs/file_replacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/file_errors.h"
#include "support/temp_dir.h"

namespace {

// "a.qz.<16 lowercase hex digits>.partial"
bool IsTemporaryNameOfArchive(const std::string& name) {
    const std::string prefix = "a.qz.", suffix = ".partial";
    if (name.size() != prefix.size() + 16 + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    return std::all_of(name.begin() + prefix.size(), name.end() - suffix.size(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void Write(FileReplacement& replacement, const std::string& bytes) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(replacement.File().Handle(), bytes.data(),
                          static_cast<DWORD>(bytes.size()), &written, nullptr));
}

// Until Commit the file of the name is as it was and the new one has a name of its own beside
// it; Commit puts the new one in its place, an abandoned one leaves nothing behind.
TEST(FileReplacement, CommitReplacesAndAbandonRemoves) {
    for (const bool existed : {false, true}) {
        for (const bool commit : {false, true}) {
            SCOPED_TRACE(testing::Message() << "existed " << existed << ", commit " << commit);
            TempDir dir;
            if (existed) WriteFileBytes(dir.Path() / "a.qz", "old");
            {
                FileReplacement replacement(dir.Location("a.qz"));
                Write(replacement, "new");
                const std::vector<std::string> during = EntryNames(dir);
                ASSERT_EQ(during.size(), existed ? 2u : 1u);
                EXPECT_TRUE(IsTemporaryNameOfArchive(during.back())) << during.back();
                EXPECT_EQ(replacement.Temporary().Text(),
                          ByteString(dir.Join(during.back()).c_str()));
                if (existed) {
                    EXPECT_EQ(ReadFileBytes(dir.Path() / "a.qz"), "old");
                }
                if (commit) replacement.Commit();
            }
            const std::vector<std::string> after = EntryNames(dir);
            if (commit || existed) {
                EXPECT_EQ(after, std::vector<std::string>{"a.qz"});
                EXPECT_EQ(ReadFileBytes(dir.Path() / "a.qz"), commit ? "new" : "old");
            } else {
                EXPECT_TRUE(after.empty());
            }
        }
    }
}

// A failed rename names the target, leaves it as it was, and the temporary file goes.
TEST(FileReplacement, FailedCommitLeavesTheTargetAndRemovesTheNewFile) {
    TempDir dir;
    {
        FileReplacement replacement(dir.Location("a.qz"));
        Write(replacement, "new");
        std::filesystem::create_directory(dir.Path() / "a.qz");  // appeared meanwhile
        try {
            replacement.Commit();
            FAIL() << "no failure";
        } catch (const FilePermissionError& e) {
            EXPECT_EQ(ByteString(e.LocationText()), dir.Location("a.qz").Text());
            EXPECT_EQ(e.Code(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
        }
    }
    EXPECT_EQ(EntryNames(dir), std::vector<std::string>{"a.qz"});
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "a.qz"));
}

// Where the file cannot be made, the failure names the target, as opening it would.
TEST(FileReplacement, CreationFailureNamesTheTarget) {
    TempDir dir;
    try {
        FileReplacement replacement(dir.Location("missing/a.qz"));
        FAIL() << "no failure";
    } catch (const FileIOError& e) {
        EXPECT_EQ(ByteString(e.LocationText()), dir.Location("missing/a.qz").Text());
        EXPECT_EQ(e.Code(), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
    }
    EXPECT_TRUE(EntryNames(dir).empty());
}

}  // namespace
