/*
 * Runs the file item and the create and remove functions against a real temporary directory.
 * Results are checked through std::filesystem or a freshly queried item, not through the object
 * that made the change. Failures are told apart by exception type and code, where 0 means that the
 * function itself refused and no system error was involved.
 */
#include "fs/file_operations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fs/file_errors.h"
#include "fs/file_item.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Takes away the write bits and leaves the others, so the file can still be read.
void MakeReadOnly(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

TEST(FileItem, MissingEntry) {
    TempDir dir;
    EXPECT_THROW(FileItem(dir.Location("missing")), FileItemError);
    FileItem item;
    // Query() reports a missing entry by its result, where the constructor throws. The item then
    // stays invalid, and reading a time from it throws.
    EXPECT_FALSE(item.Query(dir.Location("missing")));
    EXPECT_THROW(item.EnsureValid(), FileItemError);
    EXPECT_THROW(item.LastWriteTime(), FileItemError);
}

TEST(FileItem, SetLastWriteTimeOnAReadOnlyFile) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "f", "x");
    MakeReadOnly(dir.Path() / "f");
    FileItem item(dir.Location("f"));
    ASSERT_NE(item.Attributes() & FILE_ATTRIBUTE_READONLY, 0u);
    const Time stamp = 981173106000000;
    item.SetLastWriteTime(stamp);
    // A second item reads the entry from disk again, so the time is not just a value kept in the
    // first. The file must still be read-only afterwards.
    FileItem again(dir.Location("f"));
    EXPECT_EQ(again.LastWriteTime(), stamp);
    EXPECT_NE(again.Attributes() & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST(FileItem, SetLastWriteTimeOnADirectoryFails) {
    TempDir dir;
    fs::create_directory(dir.Path() / "d");
    FileItem item(dir.Location("d"));
    EXPECT_TRUE(item.IsDirectory());
    EXPECT_THROW(item.SetLastWriteTime(0), FileItemError);
}

TEST(FileOperations, MakeDirectory) {
    TempDir dir;
    MakeDirectory(dir.Location("d"));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "d"));
    EXPECT_NO_THROW(MakeDirectory(dir.Location("d")));
    WriteFileBytes(dir.Path() / "f", "");
    try {
        // A file in the way gives code 0, while a missing parent, as in "a/b" below, gives the
        // system's code 3.
        MakeDirectory(dir.Location("f"));
        FAIL() << "no exception";
    } catch (const DirectoryNotFoundError& e) {
        EXPECT_EQ(e.Code(), 0u);
    }
    try {
        MakeDirectory(dir.Location("a/b"));
        FAIL() << "no exception";
    } catch (const DirectoryNotFoundError& e) {
        EXPECT_EQ(e.Code(), 3u);
    }
    EXPECT_THROW(MakeDirectory(FileLocation()), EmptyFileLocationError);
}

TEST(FileOperations, MakeDirectories) {
    TempDir dir;
    MakeDirectories(dir.Location("a/b/c"));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "a" / "b" / "c"));
    WriteFileBytes(dir.Path() / "a" / "file", "");
    try {
        MakeDirectories(dir.Location("a/file/x"));
        FAIL() << "no exception";
    } catch (const FileFoundError& e) {
        // The error names the component that is in the way, not the whole path that was asked for.
        EXPECT_EQ(Str(e.LocationText()), dir.Join("a/file"));
    }
    // A relative path whose first component is missing has no parent to start from, so nothing is
    // created.
    EXPECT_THROW(MakeDirectories(FileLocation(ByteString("qz-missing-first\\y"))),
                 InvalidFileLocation);
}

TEST(FileOperations, Remove) {
    TempDir dir;
    EXPECT_NO_THROW(Remove(dir.Location("missing")));
    WriteFileBytes(dir.Path() / "ro", "x");
    MakeReadOnly(dir.Path() / "ro");
    // A read-only file is removed too, although Windows refuses to delete one while the attribute
    // is set.
    Remove(dir.Location("ro"));
    EXPECT_FALSE(fs::exists(dir.Path() / "ro"));
    fs::create_directories(dir.Path() / "full" / "inner");
    try {
        Remove(dir.Location("full"));
        FAIL() << "no exception";
    } catch (const FileIOError& e) {
        // The handler also takes derived types, so the exact type is compared. 145 is the Windows
        // code for a directory that is not empty.
        EXPECT_EQ(typeid(e), typeid(FileIOError));
        EXPECT_EQ(e.Code(), 145u);
    }
    Remove(dir.Location("full/inner"));
    EXPECT_FALSE(fs::exists(dir.Path() / "full" / "inner"));
    try {
        // RemoveFile() takes a directory for a missing file, even though the entry exists.
        RemoveFile(dir.Location("full"));
        FAIL() << "no exception";
    } catch (const FileNotFoundError& e) {
        EXPECT_EQ(e.Code(), 0u);
    }
    // Remove() accepts a missing entry, but this function does not.
    EXPECT_THROW(RemoveEmptyDirectory(dir.Location("missing")), DirectoryNotFoundError);
}

}  // namespace
