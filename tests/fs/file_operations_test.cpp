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

FileLocation At(const TempDir& dir, const std::string& relative) {
    return FileLocation(ByteString(dir.Join(relative).c_str()));
}

void MakeReadOnly(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

TEST(FileItem, MissingEntry) {
    TempDir dir;
    EXPECT_THROW(FileItem(At(dir, "missing")), FileItemError);
    FileItem item;
    EXPECT_FALSE(item.Query(At(dir, "missing")));
    EXPECT_THROW(item.EnsureValid(), FileItemError);
    EXPECT_THROW(item.LastWriteTime(), FileItemError);
}

TEST(FileItem, SetLastWriteTimeOnAReadOnlyFile) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "f", "x");
    MakeReadOnly(dir.Path() / "f");
    FileItem item(At(dir, "f"));
    ASSERT_NE(item.Attributes() & FILE_ATTRIBUTE_READONLY, 0u);
    const Time stamp = 981173106000000;
    item.SetLastWriteTime(stamp);
    FileItem again(At(dir, "f"));
    EXPECT_EQ(again.LastWriteTime(), stamp);
    EXPECT_NE(again.Attributes() & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST(FileItem, SetLastWriteTimeOnADirectoryFails) {
    TempDir dir;
    fs::create_directory(dir.Path() / "d");
    FileItem item(At(dir, "d"));
    EXPECT_TRUE(item.IsDirectory());
    EXPECT_THROW(item.SetLastWriteTime(0), FileItemError);
}

TEST(FileOperations, MakeDirectory) {
    TempDir dir;
    MakeDirectory(At(dir, "d"));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "d"));
    EXPECT_NO_THROW(MakeDirectory(At(dir, "d")));
    WriteFileBytes(dir.Path() / "f", "");
    try {
        MakeDirectory(At(dir, "f"));
        FAIL() << "no exception";
    } catch (const DirectoryNotFoundError& e) {
        EXPECT_EQ(e.Code(), 0u);
    }
    try {
        MakeDirectory(At(dir, "a/b"));
        FAIL() << "no exception";
    } catch (const DirectoryNotFoundError& e) {
        EXPECT_EQ(e.Code(), 3u);
    }
    EXPECT_THROW(MakeDirectory(FileLocation()), EmptyFileLocationError);
}

TEST(FileOperations, MakeDirectories) {
    TempDir dir;
    MakeDirectories(At(dir, "a/b/c"));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "a" / "b" / "c"));
    WriteFileBytes(dir.Path() / "a" / "file", "");
    try {
        MakeDirectories(At(dir, "a/file/x"));
        FAIL() << "no exception";
    } catch (const FileFoundError& e) {
        EXPECT_EQ(Str(e.LocationText()), dir.Join("a/file"));
    }
    EXPECT_THROW(MakeDirectories(FileLocation(ByteString("qz-missing-first\\y"))), InvalidFileLocation);
}

TEST(FileOperations, Remove) {
    TempDir dir;
    EXPECT_NO_THROW(Remove(At(dir, "missing")));
    WriteFileBytes(dir.Path() / "ro", "x");
    MakeReadOnly(dir.Path() / "ro");
    Remove(At(dir, "ro"));
    EXPECT_FALSE(fs::exists(dir.Path() / "ro"));
    fs::create_directories(dir.Path() / "full" / "inner");
    try {
        Remove(At(dir, "full"));
        FAIL() << "no exception";
    } catch (const FileIOError& e) {
        EXPECT_EQ(typeid(e), typeid(FileIOError));
        EXPECT_EQ(e.Code(), 145u);
    }
    Remove(At(dir, "full/inner"));
    EXPECT_FALSE(fs::exists(dir.Path() / "full" / "inner"));
    try {
        RemoveFile(At(dir, "full"));
        FAIL() << "no exception";
    } catch (const FileNotFoundError& e) {
        EXPECT_EQ(e.Code(), 0u);
    }
    EXPECT_THROW(RemoveEmptyDirectory(At(dir, "missing")), DirectoryNotFoundError);
}

}  // namespace
