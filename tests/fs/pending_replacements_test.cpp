#include "fs/pending_replacements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/file_errors.h"
#include "support/temp_dir.h"

namespace {

void Write(WindowsPlatform::FileWritingPath& file, const std::string& bytes) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.Handle(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                          nullptr));
    file.Close();
}

FileLocation Folder(const TempDir& dir) {
    return FileLocation(ByteString(dir.Path().string().c_str()));
}

// Until Commit every file is as it was; Commit puts the new versions in place in the order made
// (the later of two for one name wins), abandoning removes them, whether the list stayed in
// memory or went on in a file of its own.
TEST(PendingReplacements, CommitPutsInPlaceInOrderAndAbandoningRemoves) {
    const std::vector<std::string> names = {"f0", "f1", "f2", "f3"};
    for (const size_t bound : {PendingReplacements::kMemoryBound, size_t{1}, size_t{100}}) {
        for (const bool commit : {false, true}) {
            SCOPED_TRACE(testing::Message() << "bound " << bound << ", commit " << commit);
            TempDir dir;
            for (const std::string& name : names) WriteFileBytes(dir.Path() / name, "old " + name);
            {
                PendingReplacements pending(Folder(dir), bound);
                for (const std::string& name : names) {
                    const auto file = pending.Create(dir.Location(name), nullptr);
                    EXPECT_EQ(file->Location().Text(), dir.Location(name).Text());
                    Write(*file, "new " + name);
                }
                Write(*pending.Create(dir.Location("f1"), nullptr), "newer f1");
                EXPECT_EQ(pending.Waiting(), names.size() + 1);
                for (const std::string& name : names)
                    EXPECT_EQ(ReadFileBytes(dir.Path() / name), "old " + name);
                // The new versions, and a spilled list.
                EXPECT_EQ(EntryNames(dir).size(), 2 * names.size() + 1 + (bound < 1000 ? 1 : 0));
                if (commit) {
                    FolderChain folders(Folder(dir));
                    pending.Commit(folders);
                    EXPECT_EQ(pending.Waiting(), 0u);
                }
            }
            EXPECT_EQ(EntryNames(dir), names);
            for (const std::string& name : names) {
                const std::string expected = !commit        ? "old " + name
                                             : name == "f1" ? "newer f1"
                                                            : "new " + name;
                EXPECT_EQ(ReadFileBytes(dir.Path() / name), expected);
            }
        }
    }
}

// A read-only file is replaced too, and its new version is read-only.
TEST(PendingReplacements, ReadOnlyTargetIsReplacedAndStaysReadOnly) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "ro", "old");
    const WideString wide = dir.Location("ro").ToWide(259);
    ASSERT_TRUE(SetFileAttributesW(wide.Begin(), FILE_ATTRIBUTE_READONLY));
    {
        PendingReplacements pending(Folder(dir));
        Write(*pending.Create(dir.Location("ro"), nullptr), "new");
        FolderChain folders(Folder(dir));
        pending.Commit(folders);
    }
    EXPECT_EQ(EntryNames(dir), (std::vector<std::string>{"ro"}));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "ro"), "new");
    EXPECT_NE(GetFileAttributesW(wide.Begin()) & FILE_ATTRIBUTE_READONLY, 0u);
}

// A file that cannot be put in place stops the commit there, naming it: the ones before it are
// new, it and the ones after it old, and no temporary file stays.
TEST(PendingReplacements, FailedStepStopsTheCommit) {
    TempDir dir;
    for (const char* name : {"a", "b", "c"}) WriteFileBytes(dir.Path() / name, "old");
    {
        PendingReplacements pending(Folder(dir), 1);
        for (const char* name : {"a", "b", "c"})
            Write(*pending.Create(dir.Location(name), nullptr), "new");
        std::filesystem::remove(dir.Path() / "b");
        std::filesystem::create_directory(dir.Path() / "b");  // a folder took its place meanwhile
        FolderChain folders(Folder(dir));
        try {
            pending.Commit(folders);
            FAIL() << "no failure";
        } catch (const FileIOError& e) {
            EXPECT_EQ(ByteString(e.LocationText()), dir.Location("b").Text());
        }
        EXPECT_EQ(pending.Waiting(), 2u);
    }
    EXPECT_EQ(EntryNames(dir), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "a"), "new");
    EXPECT_EQ(ReadFileBytes(dir.Path() / "c"), "old");
}

// A target removed after its new version was begun is made anew by the commit.
TEST(PendingReplacements, TargetRemovedMeanwhileIsMadeAnew) {
    TempDir dir;
    for (const char* name : {"a", "b"}) WriteFileBytes(dir.Path() / name, "old");
    {
        PendingReplacements pending(Folder(dir));
        for (const char* name : {"a", "b"})
            Write(*pending.Create(dir.Location(name), nullptr), std::string("new ") + name);
        std::filesystem::remove(dir.Path() / "a");
        FolderChain folders(Folder(dir));
        pending.Commit(folders);
        EXPECT_EQ(pending.Waiting(), 0u);
    }
    EXPECT_EQ(EntryNames(dir), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "a"), "new a");
    EXPECT_EQ(ReadFileBytes(dir.Path() / "b"), "new b");
}

}  // namespace
