#include "streams/input_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_reader.h"

namespace {

std::string Text(const ConstByteRange& range) {
    return std::string(reinterpret_cast<const char*>(range.begin), range.Length());
}

std::string Numbers(size_t n) {
    std::string text;
    for (size_t i = 0; text.size() < n; ++i) text += std::to_string(i) + ",";
    text.resize(n);
    return text;
}

// Chunks of three pieces, some from the arena and some from the heap: every byte is found at its
// position, a span across chunks comes as their ranges, each chunk begins with the bytes before
// it, and released chunks serve again.
TEST(InputWindow, FindsEveryPositionAcrossChunks) {
    const std::string data = Numbers(1000);
    MemoryReader source(data, 5);  // fewer bytes than a piece per read
    InputWindow window(source, 8, 24, 3, 2 * (3 + 24));
    std::string read;
    for (;;) {
        const InputWindow::Chunk* chunk = nullptr;
        size_t from = 0;
        const size_t got = window.Read(chunk, from);
        if (got == 0) break;
        EXPECT_EQ(chunk->start + from, read.size());
        read.append(reinterpret_cast<const char*>(chunk->Data()) + from, got);
        if (chunk->start >= 3 && from == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk->buffer), 3),
                      data.substr(chunk->start - 3, 3));
        }
        if (read.size() == 500) window.ReleaseBefore(400);
    }
    EXPECT_TRUE(window.SourceEnded());
    EXPECT_FALSE(window.Failure());
    EXPECT_EQ(read, data);
    EXPECT_EQ(window.End(), data.size());
    for (uint64_t at = 400; at < data.size(); ++at) {
        const ConstByteRange piece = window.At(at, at + 5);
        ASSERT_FALSE(piece.IsEmpty()) << at;
        EXPECT_EQ(Text(piece), data.substr(at, piece.Length())) << at;
    }
    EXPECT_TRUE(window.At(data.size(), UINT64_MAX).IsEmpty());
    for (const auto& [begin, end] :
         {std::pair<uint64_t, uint64_t>{400, 1000}, {417, 418}, {423, 520}, {999, 1000}}) {
        std::vector<ConstByteRange> ranges;
        window.Ranges(begin, end, ranges);
        std::string joined;
        for (const ConstByteRange& range : ranges) joined += Text(range);
        EXPECT_EQ(joined, data.substr(begin, end - begin)) << begin << "-" << end;
    }
}

// A failed read is kept, not raised, and ends the reading.
TEST(InputWindow, KeepsAFailedRead) {
    FailingReader source(Numbers(100), 40);
    InputWindow window(source, 8, 24, 3, 0);
    const InputWindow::Chunk* chunk = nullptr;
    size_t from = 0;
    while (window.Read(chunk, from) != 0) {
    }
    EXPECT_TRUE(window.Failure());
    EXPECT_FALSE(window.SourceEnded());
    EXPECT_EQ(window.End(), 40u);
    EXPECT_EQ(window.Read(chunk, from), 0u);
}

}  // namespace
