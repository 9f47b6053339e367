#include <gtest/gtest.h>

#include <string>

#include "archive/record_reader.h"
#include "archive/record_source.h"
#include "archive/record_walk.h"
#include "archive/record_writer.h"
#include "errors/format_error.h"
#include "support/bytes.h"
#include "support/memory_reader.h"
#include "support/memory_sink.h"

namespace {

const Time kStamp = 981173106000000;  // Sat, 03 Feb 2001 04:05:06 +0000
// Must describe the same moment as kStamp, which counts microseconds since 1970. Its 31 characters
// are the "\x1f" size byte in the expected headers.
const std::string kStampText = "Sat, 03 Feb 2001 04:05:06 +0000";

// Returns the header alone. The length is only announced, so a test can claim 4 GiB without
// supplying any data.
std::string Header(const std::string& name, uint64_t length, Time time = kStamp) {
    MemorySink sink;
    WriteRecordHeader(sink, Bytes(name), time, length);
    return sink.data;
}

// Lowest byte first: Le(100, 4) gives 64 00 00 00. At most 8 bytes may be asked for, as a shift by
// 64 is undefined.
std::string Le(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

// The name size counts the closing zero, so "a.txt" gives 6. 0xFFFFFFFF is the last length that
// fits 4 bytes; one more changes the mark to '1' and the field to 8 bytes. A name outside ASCII
// puts a '2' in front. Literals are split after "\x04" because the 'b' of "big" would be read as
// another hex digit.
TEST(RecordWriter, HeaderBytes) {
    struct Case {
        std::string name;
        uint64_t length;
        std::string expected;
    } cases[] = {
        {"a.txt", 100,
         "_\x06"
         "a.txt" +
             std::string(1, '\0') + "\x1f" + kStampText + Le(100, 4)},
        {"sub/", 0, "_\x05sub/" + std::string(1, '\0') + "\x1f" + kStampText + Le(0, 4)},
        {"big", 0xFFFFFFFF,
         "_\x04"
         "big" +
             std::string(1, '\0') + "\x1f" + kStampText + Le(0xFFFFFFFF, 4)},
        {"big", 0x100000000,
         "1\x04"
         "big" +
             std::string(1, '\0') + "\x1f" + kStampText + Le(0x100000000, 8)},
        {"\xC3\xA9", 1, "2_\x03\xC3\xA9" + std::string(1, '\0') + "\x1f" + kStampText + Le(1, 4)},
    };
    for (const auto& c : cases) EXPECT_EQ(Header(c.name, c.length), c.expected) << c.name;
}

// With its closing zero a name of 254 bytes fills the one-byte size exactly, so 255 must be
// refused. The cast is needed because char may be signed and 0xFF would then compare as -1.
TEST(RecordWriter, NameLimits) {
    const std::string longest(254, 'n');
    EXPECT_EQ(static_cast<uint8_t>(Header(longest, 0)[1]), 255);
    MemorySink sink;
    EXPECT_THROW(WriteRecordHeader(sink, Bytes(std::string(255, 'n')), kStamp, 0),
                 ArchiveWriterError);
    EXPECT_THROW(WriteRecordHeader(sink, Bytes(""), kStamp, 0), ArchiveWriterError);
    EXPECT_EQ(sink.data, "");  // nothing of a refused record is written
}

TEST(RecordWriter, EndMarker) {
    MemorySink sink;
    WriteEndMarker(sink);
    // The length 2 is given because a string built from the bare literal would stop before the
    // zero byte.
    EXPECT_EQ(sink.data, std::string("_\0", 2));
}

TEST(RecordReader, ReadsWhatTheWriterWrote) {
    // The last record announces 4 GiB but the end marker follows at once, so reading a header must
    // not touch or skip the data.
    const std::string stream = Header("dir/", 0) + Header("dir/f.bin", 3) + "xyz" +
                               Header("\xC3\xA9t\xC3\xA9", 0x100000000) + std::string("_\0", 2);
    MemoryReader reader(stream, 3);  // short reads everywhere
    // One header object serves every call, so each read has to replace what the record before left
    // in it.
    RecordHeader header;
    ASSERT_TRUE(ReadRecordHeader(reader, header));
    EXPECT_EQ(Str(header.name), "dir/");
    EXPECT_TRUE(header.IsDirectory());
    EXPECT_EQ(Str(header.TimeText()), kStampText);
    ASSERT_TRUE(ReadRecordHeader(reader, header));
    EXPECT_EQ(Str(header.name), "dir/f.bin");
    EXPECT_EQ(header.length, 3u);
    uint8_t data[3];
    // Without this the next header would be looked for at "xyz".
    reader.ReadExactly(data, data + 3);
    ASSERT_TRUE(ReadRecordHeader(reader, header));
    EXPECT_EQ(Str(header.name), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(header.length, 0x100000000u);
    EXPECT_FALSE(ReadRecordHeader(reader, header));
}

// The explicit string sizes keep the zero bytes inside the literals. The first row reads as mark,
// name size 2, "a" with its zero, time size 1, "T" and a length of 0. A name size of 0 ends the
// archive after any of the marks, and nothing needs to follow it.
TEST(RecordReader, AcceptedForms) {
    struct Case {
        std::string stream, name;
        bool isRecord;
    } cases[] = {
        {std::string("_\x02"
                     "a\0\x01T",
                     6) +
             Le(0, 4),
         "a", true},
        {std::string("_\x01"
                     "a"
                     "\x01T",
                     5) +
             Le(0, 4),
         "a", true},  // no terminator
        {std::string("_\x03"
                     "a\\b"
                     "\x01T",
                     7) +
             Le(0, 4),
         "a/b", true},  // backslash
        {std::string("_\x02"
                     "/"
                     "\0\x01T",
                     6) +
             Le(0, 4),
         "/", true},
        {std::string("_\0", 2), "", false},
        {std::string("2_\0", 3), "", false},
        {std::string("1\0", 2), "", false},
        {std::string("21\0", 3), "", false},
    };
    for (const auto& c : cases) {
        MemoryReader reader(c.stream);
        RecordHeader header;
        EXPECT_EQ(ReadRecordHeader(reader, header), c.isRecord) << c.stream;
        if (c.isRecord) {
            EXPECT_EQ(Str(header.name), c.name);
        }
    }
    // A 255-byte name without terminator is readable.
    MemoryReader longName("_\xff" + std::string(255, 'L') + "\x01T" + Le(0, 4));
    RecordHeader header;
    ASSERT_TRUE(ReadRecordHeader(longName, header));
    // The reader goes one byte beyond the writer's limit, since without a closing zero the whole
    // size byte can count name bytes.
    EXPECT_EQ(header.name.Length(), 255u);
}

TEST(RecordReader, MalformedRecords) {
    // A valid rest of a record: time size 1, "T", length 0. Rows that use it can fail only through
    // their mark or name.
    const std::string tail = "\x01T" + Le(0, 4);
    struct Case {
        const char* label;
        std::string stream;
    } formatErrors[] = {
        {"bad mark",
         "X\x02"
         "a" +
             std::string(1, '\0') + tail},
        {"second name mark",
         "22\x02"
         "a" +
             std::string(1, '\0') + tail},
        {"time size 0", std::string("_\x02"
                                    "a\0\0",
                                    5) +
                            Le(0, 4)},
        {"directory with a length", std::string("_\x03"
                                                "d/\0\x01T",
                                                7) +
                                        Le(1, 4)},
        {"empty name", std::string("_\x01\0", 3) + tail},
    };
    // "empty name" differs from an end marker in its size byte: 1 covers just the closing zero and
    // is an error, while 0 is the end.
    for (const auto& c : formatErrors) {
        MemoryReader reader(c.stream);
        RecordHeader header;
        EXPECT_THROW(ReadRecordHeader(reader, header), FormatError) << c.label;
    }
    const std::string whole = Header("f", 5);
    // The header is 40 bytes, so the cuts from 0 to 39 fall in every field. Cut 0 matters too: an
    // empty stream is missing data, not a finished archive, because the end has to be marked.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        MemoryReader reader(whole.substr(0, cut));
        RecordHeader header;
        EXPECT_THROW(ReadRecordHeader(reader, header), NoMoreData) << cut;
    }
}

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// What --create may replace: the reader's own test of a container, and a bare stream's first
// record read as the reader reads it.
TEST(RecordSource, StartsAsArchive) {
    const std::string file = Header("a.txt", 3) + "abc" + "_" + std::string(1, '\0');
    const std::string container = std::string("##SC001\0", 8);
    struct Case {
        const char* label;
        std::string bytes;
        bool archive;
    } cases[] = {
        {"container, whatever follows", container + "garbage", true},
        {"container signature alone", container, true},
        {"bare stream", file, true},
        {"end marker first", std::string("_\0", 2) + "......", true},
        {"text", "just some notes\n", false},
        {"a text whose first lines read as a record", Repeated("_notes about things\n", 20), false},
        {"shorter than a signature", "_\0", false},
        {"first record cut", file.substr(0, 9), false},
        {"bad mark after the UTF-8 mark", "2Xsomething else", false},
    };
    for (const auto& c : cases) {
        MemoryReader reader(c.bytes);
        EXPECT_EQ(StartsAsArchive(reader), c.archive) << c.label;
    }
}

}  // namespace

namespace {

TEST(RecordWalk, DropsLeadingComponents) {
    const struct {
        const char* name;
        unsigned count;
        const char* expected;  // "" for an entry left out
    } cases[] = {
        {"a/b/c.txt", 0, "a/b/c.txt"},
        {"a/b/c.txt", 1, "b/c.txt"},
        {"a/b/c.txt", 2, "c.txt"},
        {"a/b/c.txt", 3, ""},
        {"a/b/", 1, "b/"},
        {"a/b/", 2, ""},
        {"a/", 1, ""},
        {"/", 1, ""},
        {"a//b/c", 1, "b/c"},
        {"/a/b", 1, "b"},
        {"a", 100, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(WithoutComponents(Bytes(c.name), c.count)), c.expected)
            << c.name << " " << c.count;
    }
}

}  // namespace
