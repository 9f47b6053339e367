/*
 * Checks a reader that serves bytes given back to it before it goes on with its source. The
 * helpers turn exact reads, partial reads and push-backs into strings, so each test reads as a
 * sequence of calls on one reader. The order of those calls matters: what is pending at each step
 * decides the next result. The tests also cover the end of the source, the limit on pending bytes
 * and rewinding.
 */
#include "streams/push_back_data_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "streams/empty_data_reader.h"
#include "support/bytes.h"
#include "support/memory_reader.h"

namespace {

std::string ReadExactly(DataReader& reader, size_t count) {
    std::string text(count, '\0');
    auto* begin = reinterpret_cast<uint8_t*>(text.data());
    reader.ReadExactly(begin, begin + count);
    return text;
}

std::string ReadSome(DataReader& reader, size_t room) {
    std::string text(room, '\0');
    auto* begin = reinterpret_cast<uint8_t*>(text.data());
    ByteRange range(begin, begin + room);
    reader.ReadSome(range);
    // ReadSome moves range.begin past what it placed, so the text is cut to the bytes really read,
    // which may be none.
    text.resize(range.begin - begin);
    return text;
}

void PushBack(PushBackDataReader& reader, const std::string& text) {
    const ConstByteRange bytes = Bytes(text);
    reader.PushBack(bytes.begin, bytes.end);
}

TEST(PushBackDataReader, PendingBytesComeFirstInOrder) {
    MemoryReader source("0123456789");
    PushBackDataReader reader(source);
    PushBack(reader, "ABCD");
    // A second push while bytes are pending goes behind them, not in front: the reads give ABCD
    // and then EFGH.
    PushBack(reader, "EFGH");
    EXPECT_EQ(ReadExactly(reader, 3), "ABC");
    EXPECT_EQ(ReadSome(reader, 5), "DEFGH");
    EXPECT_EQ(ReadExactly(reader, 2), "01");
    // Given back after a partial read: goes before the rest of the source.
    PushBack(reader, "x");
    EXPECT_EQ(ReadSome(reader, 4), "x234");  // fewer pending than room: the source continues
    EXPECT_EQ(ReadExactly(reader, 4), "5678");
    PushBack(reader, "yz");
    EXPECT_EQ(ReadExactly(reader, 3), "yz9");
    EXPECT_TRUE(reader.AtEnd());
}

TEST(PushBackDataReader, PendingBytesOverAnExhaustedSource) {
    // With a source that has nothing, AtEnd and HasMore depend on the pending bytes alone.
    PushBackDataReader reader(EmptyDataReader::Instance());
    EXPECT_TRUE(reader.AtEnd());
    PushBack(reader, "ab");
    EXPECT_TRUE(reader.HasMore());
    EXPECT_EQ(ReadSome(reader, 1), "a");
    EXPECT_EQ(ReadSome(reader, 8), "b");
    EXPECT_FALSE(reader.HasMore());
    EXPECT_EQ(ReadSome(reader, 8), "");
}

TEST(PushBackDataReader, ReadExactlyPastTheEndKeepsWhatItPlaced) {
    MemoryReader source("12345");
    PushBackDataReader reader(source);
    PushBack(reader, "abcdefgh");
    uint8_t buffer[20] = {};
    EXPECT_THROW(reader.ReadExactly(buffer, buffer + 20), NoMoreData);
    // 8 pending bytes and 5 from the source fill 13 of the 20 places before the error, and they
    // stay in the buffer.
    EXPECT_EQ(std::string(buffer, buffer + 13), "abcdefgh12345");
    EXPECT_TRUE(reader.AtEnd());
}

TEST(PushBackDataReader, CapacityIs1024Bytes) {
    const std::string full(1024, 'p');
    {
        MemoryReader source("s");
        PushBackDataReader reader(source);
        EXPECT_THROW(PushBack(reader, full + "p"), PushBackBufferOverflow);
        EXPECT_EQ(ReadSome(reader, 8), "s");  // nothing was taken in
    }
    MemoryReader source("s");
    PushBackDataReader reader(source);
    PushBack(reader, "ab");
    // 2 pending and 1023 more make 1025, one over the limit. The push is refused as a whole, and
    // "ab" is still there to read.
    EXPECT_THROW(PushBack(reader, full.substr(0, 1023)), PushBackBufferOverflow);
    EXPECT_EQ(ReadExactly(reader, 2), "ab");
    // Reading the two bytes freed their room, so a full 1024 fits again.
    PushBack(reader, full);
    EXPECT_THROW(PushBack(reader, "q"), PushBackBufferOverflow);
    // An empty push needs no room and passes even when the buffer is full.
    PushBack(reader, "");
    EXPECT_EQ(ReadExactly(reader, 1025), full + "s");
}

TEST(PushBackDataReader, RewindDiscardsPendingBytes) {
    MemoryReader source("abc");
    PushBackDataReader reader(source);
    EXPECT_EQ(ReadExactly(reader, 2), "ab");
    PushBack(reader, "XY");
    // "XY" is dropped and the source starts over, so the next read begins at "a" again rather than
    // at "c".
    reader.Rewind();
    EXPECT_EQ(ReadExactly(reader, 3), "abc");
}

}  // namespace
