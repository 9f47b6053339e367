/*
 * Exercises opening, sizing and closing files through the reading and writing path classes,
 * against real files in a temporary directory. A file is opened either by the constructor or by a
 * separate call on an empty object, and failures surface as exception classes carrying the system
 * code and the location. Closing explicitly before a check releases the handle, so what is then
 * read from disk is the final state.
 */
#include "fs/open_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fs/file_errors.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace {

using WindowsPlatform::FileReadingPath;
using WindowsPlatform::FileWritingPath;

TEST(OpenFile, WritingTruncatesInPlace) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "f", std::string(1000, 'x'));
    const auto before = std::filesystem::status(dir.Path() / "f").permissions();
    // Opening alone empties the 1000 bytes; nothing is written. The permissions compared before
    // and after guard against a file that comes back with different ones.
    FileWritingPath file(dir.Location("f"));
    EXPECT_EQ(file.Size(), 0u);
    file.Close();
    EXPECT_EQ(ReadFileBytes(dir.Path() / "f"), "");
    EXPECT_EQ(std::filesystem::status(dir.Path() / "f").permissions(), before);
}

TEST(OpenFile, WritingCreatesAMissingFile) {
    TempDir dir;
    FileWritingPath file;
    file.OpenForWriting(dir.Location("new"));
    EXPECT_NE(file.Handle(), nullptr);
    file.Close();
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "new"));
}

TEST(OpenFile, OpenFailuresCarryClassCodeAndLocation) {
    TempDir dir;
    try {
        FileReadingPath file(dir.Location("missing"));
        FAIL() << "no exception";
    } catch (const FileNotFoundError& e) {
        EXPECT_EQ(e.Code(), 2u);
        EXPECT_EQ(Str(e.LocationText()), dir.Join("missing"));
    }
    try {
        FileWritingPath file(dir.Location("no/such/f"));
        FAIL() << "no exception";
    } catch (const DirectoryNotFoundError& e) {
        EXPECT_EQ(e.Code(), 3u);
    }
    std::filesystem::create_directory(dir.Path() / "d");
    // A folder in the file's place is a permission failure, not a missing file.
    EXPECT_THROW(FileWritingPath(dir.Location("d")), FilePermissionError);
}

TEST(OpenFile, SizeBeyondFourGibibytes) {
    TempDir dir;
    // The first size has a low half of all ones, which a 32-bit size call also uses to signal
    // failure; the second needs the high half (1 and 0x40000000).
    for (uint64_t size : {uint64_t{0xFFFFFFFF}, uint64_t{5} << 30}) {
        WriteFileBytes(dir.Path() / "sparse", "");
        std::filesystem::resize_file(dir.Path() / "sparse", size);
        FileReadingPath file(dir.Location("sparse"));
        EXPECT_EQ(file.Size(), size);
    }
}

TEST(OpenFile, CloseTwiceIsHarmless) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "f", "abc");
    FileReadingPath file(dir.Location("f"));
    file.Close();
    EXPECT_NO_THROW(file.Close());
    // The handle reads as null once closed.
    EXPECT_EQ(file.Handle(), nullptr);
}

}  // namespace
