/*
 * Drives CopyAll from a reader into a sink that keeps the bytes and counts its calls. The copied
 * bytes must match the source, and one copy makes one start and one finish, even when the source
 * is empty. A reader that claims to have more but yields nothing must end in NoMoreData, with the
 * sink left unfinished.
 */
#include "streams/copy_all.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "streams/empty_data_reader.h"
#include "support/memory_reader.h"
#include "support/memory_sink.h"

namespace {

std::string Pattern(size_t size) {
    std::string text(size, '\0');
    // i * 7 alone repeats every 256 bytes; i / 256 shifts each such run by one, so swapped or
    // repeated chunks change the text.
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 + i / 256);
    return text;
}

TEST(CopyAll, CopiesEverythingInOneCycle) {
    // A maxPerRead of 0 sets no cap, so 4096 bytes arrive in one call. Capped at 3000, 10000 bytes
    // arrive as 3000, 3000, 3000 and 1000: four calls.
    const struct Case {
        size_t size, maxPerRead;
        int receives;
    } cases[] = {{0, 0, 0}, {4096, 0, 1}, {10000, 0, 3}, {10000, 3000, 4}, {50, 1, 50}};
    for (const auto& c : cases) {
        MemoryReader reader(Pattern(c.size), c.maxPerRead);
        MemorySink sink;
        CopyAll(reader, sink);
        EXPECT_EQ(sink.data, Pattern(c.size)) << c.size << "/" << c.maxPerRead;
        EXPECT_EQ(sink.receives, c.receives) << c.size << "/" << c.maxPerRead;
        EXPECT_EQ(sink.starts, 1);
        EXPECT_EQ(sink.finishes, 1);
    }
}

TEST(EmptyDataReader, YieldsNothing) {
    DataReader& reader = EmptyDataReader::Instance();
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.HasMore());
    MemorySink sink;
    CopyAll(reader, sink);
    EXPECT_EQ(sink.data, "");
    EXPECT_EQ(sink.finishes, 1);
    uint8_t byte = 0;
    // Asking for zero bytes succeeds even at the end; asking for one throws.
    reader.ReadExactly(&byte, &byte);
    EXPECT_THROW(reader.ReadExactly(&byte, &byte + 1), NoMoreData);
}

// Claims to have more but never yields a byte, as a source that shrank under a reader might.
class StalledReader : public DataReader {
public:
    void Rewind() override {}
    bool AtEnd() override { return false; }
    void ReadSome(ByteRange& /*range*/) override {
        // Another exception type than the expected NoMoreData, so an endless loop fails the test
        // instead of hanging it.
        if (++reads > 100) throw std::runtime_error("reader polled without end");
    }
    int reads = 0;
};

TEST(CopyAll, StalledReaderRaisesInsteadOfLooping) {
    StalledReader reader;
    MemorySink sink;
    EXPECT_THROW(CopyAll(reader, sink), NoMoreData);
    EXPECT_EQ(sink.finishes, 0);
    uint8_t buffer[4];
    EXPECT_THROW(reader.ReadExactly(buffer, buffer + 4), NoMoreData);
}

}  // namespace
