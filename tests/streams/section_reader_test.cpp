/*
 * Each test wraps a MemoryReader in a SectionReader and checks both sides: the bytes the section
 * hands out and how far the source has moved. Reading ends at whichever comes first, the section's
 * length or the source's last byte. CopyAll and ReadSome take that end quietly, while ReadExactly
 * raises NoMoreData.
 */
#include "streams/section_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "streams/copy_all.h"
#include "support/memory_reader.h"
#include "support/memory_sink.h"

namespace {

TEST(SectionReader, CopiesAtMostItsLength) {
    const struct Case {
        uint64_t length;
        std::string source;
        size_t maxPerRead;
        std::string copied;
    } cases[] = {
        {10, "abcd", 0, "abcd"},  // the source ends first: no error
        {0, "abc", 0, ""},           {3, "abcdef", 0, "abc"},
        {5, "abcdefgh", 2, "abcde"}, {6000, std::string(7000, 'z'), 0, std::string(6000, 'z')},
    };
    for (const auto& c : cases) {
        MemoryReader source(c.source, c.maxPerRead);
        SectionReader section(source, c.length);
        EXPECT_EQ(section.AtEnd(), c.copied.empty()) << c.length << " over " << c.source.size();
        MemorySink sink;
        CopyAll(section, sink);
        EXPECT_EQ(sink.data, c.copied) << c.length << " over " << c.source.size();
        // With length 5 and 2 bytes a read, the third read may take only 1 byte, leaving the
        // source at 5 and not 6.
        EXPECT_EQ(source.Position(), c.copied.size()) << "read beyond the section";
        EXPECT_TRUE(section.AtEnd());
    }
}

TEST(SectionReader, ReadExactlyPastTheSourceRaises) {
    MemoryReader source("abcd");
    SectionReader section(source, 10);
    uint8_t buffer[10] = {};
    EXPECT_THROW(section.ReadExactly(buffer, buffer + 10), NoMoreData);
    EXPECT_EQ(std::string(buffer, buffer + 4), "abcd");
    section.ReadExactly(buffer, buffer);  // an empty range is always satisfied
}

TEST(SectionReader, ReadSomeKeepsTheCallersRoom) {
    MemoryReader source("abcdef");
    SectionReader section(source, 3);
    std::vector<uint8_t> buffer(10);
    ByteRange range(buffer.data(), buffer.data() + buffer.size());
    section.ReadSome(range);
    EXPECT_EQ(range.begin, buffer.data() + 3);
    // The section's limit must not shrink the caller's range: 7 of the 10 bytes are still free.
    EXPECT_EQ(range.end, buffer.data() + buffer.size());
    EXPECT_EQ(section.Remaining(), 0u);

    section.Rewind();
    EXPECT_EQ(section.Remaining(), 3u);
    EXPECT_EQ(source.Position(), 0u);
}

}  // namespace
