/*
 * Fills PathKinds with large numbers of numbered paths to check that each keeps its own kind while
 * the table grows, that paths never set give None, and that memory stays within a fixed bound per
 * path.
 */
#include "archive/path_kinds.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes.h"

namespace {

using Kind = PathKinds::Kind;

TEST(PathKinds, RemembersEveryPathThroughGrowth) {
    // Enough paths to grow the table several times; similar names must not meet.
    PathKinds kinds;
    const int count = 20000;
    for (int i = 0; i < count; ++i) {
        kinds.Set(Bytes(".\\d\\" + std::to_string(i)), i % 3 == 0 ? Kind::Folder : Kind::File);
    }
    for (int i = 0; i < count; ++i) {
        const std::string path = ".\\d\\" + std::to_string(i);
        ASSERT_EQ(kinds.Get(Bytes(path)), i % 3 == 0 ? Kind::Folder : Kind::File) << path;
        ASSERT_EQ(kinds.Get(Bytes(path + "x")), Kind::None) << path;
    }
    EXPECT_EQ(kinds.Get(Bytes("")), Kind::None);
    // A path's kind can change.
    kinds.Set(Bytes(".\\d\\0"), Kind::File);
    EXPECT_EQ(kinds.Get(Bytes(".\\d\\0")), Kind::File);
}

TEST(PathKinds, AMillionPathsCostFewBytesEach) {
    PathKinds kinds;
    const size_t count = 1000000;
    for (size_t i = 0; i < count; ++i) {
        kinds.Set(Bytes("folder\\with a rather long name\\file " + std::to_string(i)), Kind::File);
    }
    // The common part of these paths is already 36 characters long, so 24 bytes for each path
    // cannot be met by a table that keeps their text.
    EXPECT_LE(kinds.MemoryBytes(), count * 24);
}

}  // namespace
