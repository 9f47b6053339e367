/*
 * Checks that a directory listing yields the right entries and tells its end states apart. A loop
 * is ready after construction and is stepped with IsDone(), Current() and Next(). An empty
 * directory gives an initialized loop that is already done, while a missing location or a file
 * gives one that is not initialized.
 */
#include "fs/file_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "fs/file_errors.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace {

// Runs the loop to its end, so the caller gets it back finished. The set drops the order, which a
// file system does not promise.
std::set<std::string> Names(FileLoop& loop) {
    std::set<std::string> names;
    for (; loop.IsInitialized() && !loop.IsDone(); loop.Next()) {
        const FileItem& item = loop.Current();
        EXPECT_TRUE(item.IsValid());
        names.insert(Str(item.FoundName()));
    }
    return names;
}

TEST(FileLoop, ListsEveryEntryButDotAndDotDot) {
    TempDir dir;
    std::set<std::string> expected = {"a.txt", "README", ".hidden", "sub"};
    for (const auto& name : expected) WriteFileBytes(dir.Path() / name, "");
    // The loop above wrote "sub" as a file like the others. It is replaced so that the listing
    // also has a directory.
    std::filesystem::remove(dir.Path() / "sub");
    std::filesystem::create_directory(dir.Path() / "sub");
    // Windows reads a name of dots alone as its directory, so only where the file system can
    // hold one is "..." listed.
    WriteFileBytes(dir.Path() / "...", "");
    if (std::filesystem::is_regular_file(dir.Path() / "...")) expected.insert("...");
    FileLoop loop(dir.Location(""));
    EXPECT_EQ(Names(loop), expected);
    // Past the end Current() gives an invalid item. It throws only when the loop was not
    // initialized.
    EXPECT_FALSE(loop.Current().IsValid());
}

TEST(FileLoop, EntryLocationsJoinTheDirectory) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "only", "");
    const FileLocation base = dir.Location("");
    FileLoop loop(base);
    ASSERT_FALSE(loop.IsDone());
    ByteString expected = base.Text();
    // The name is joined with a backslash on every platform.
    expected.Append(CStringRange("\\only"));
    EXPECT_EQ(loop.Current().Location().Text(), expected);
}

TEST(FileLoop, EmptyDirectoryIsDoneAtOnce) {
    TempDir dir;
    FileLoop loop(dir.Location(""));
    EXPECT_TRUE(loop.IsInitialized());
    EXPECT_TRUE(loop.IsDone());
    EXPECT_FALSE(loop.Current().IsValid());
}

TEST(FileLoop, MissingLocationOrFileIsUninitialized) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "f", "");
    for (const char* name : {"missing", "f"}) {
        FileLoop loop(dir.Location(name));
        EXPECT_FALSE(loop.IsInitialized()) << name;
        EXPECT_THROW(loop.Current(), FileLoopUninitialized) << name;
        EXPECT_NO_THROW(loop.Next()) << name;  // nothing to step through
    }
}

TEST(FileLoop, PatternFiltersNames) {
    TempDir dir;
    for (const char* name : {"a.txt", "b.TXT", "c.bin", "d"}) WriteFileBytes(dir.Path() / name, "");
    FileLoop loop(dir.Location(""), CStringRange("*.txt"));
    // The pattern ignores case, so "b.TXT" matches "*.txt".
    EXPECT_EQ(Names(loop), (std::set<std::string>{"a.txt", "b.TXT"}));
}

}  // namespace
