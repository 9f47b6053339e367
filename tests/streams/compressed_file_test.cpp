#include "streams/compressed_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "support/bytes.h"
#include "support/memory_reader.h"
#include "support/temp_dir.h"

namespace {

const std::string kSignature("##SC001\0", 8);

std::string WriteContainer(const std::string& content, size_t pieces = 1) {
    TempDir dir;
    const FileLocation location = dir.Location("c");
    {
        WindowsPlatform::FileWritingPath file(location);
        CompressedFileWriter writer;
        DataReceiver& sink = writer.SetFile(file, 0);
        sink.Start();
        const size_t step = content.size() / pieces + 1;
        for (size_t at = 0; at < content.size(); at += step) {
            const std::string part = content.substr(at, step);
            sink.Receive(Bytes(part).begin, Bytes(part).end);
        }
        sink.Finish();
        file.Close();
    }
    return ReadFileBytes(dir.Path() / "c");
}

std::string ReadAll(CompressedFileReader& reader) {
    std::string out;
    uint8_t buffer[700];
    while (reader.HasMore()) {
        ByteRange range(buffer, buffer + sizeof buffer);
        reader.ReadSome(range);
        out.append(reinterpret_cast<char*>(buffer), range.begin - buffer);
    }
    return out;
}

std::string Noise(size_t n) {
    std::mt19937 random(42);
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text.push_back(static_cast<char>(random() % 7 == 0 ? random() : 'a'));
    return text;
}

TEST(CompressedFile, EmptyContent) {
    const std::string file = WriteContainer("");
    EXPECT_EQ(file.substr(0, 12), kSignature + std::string(4, '\0'));
    MemoryReader source(file);
    CompressedFileReader reader;
    reader.Open(source);
    EXPECT_TRUE(reader.AtEnd());
}

TEST(CompressedFile, ChecksumBytes) {
    EXPECT_EQ(WriteContainer("123456789").substr(8, 4), "\xFC\x89\x19\x18");
}

TEST(CompressedFile, RoundTripThroughShortReads) {
    const std::string content = Noise(200000);
    const std::string file = WriteContainer(content, 37);
    for (size_t perRead : {0u, 1u, 5000u}) {
        MemoryReader source(file, perRead);
        CompressedFileReader reader;
        reader.Open(source);
        EXPECT_EQ(ReadAll(reader), content) << perRead;
    }
}

TEST(CompressedFile, ReadExactlyAcrossTheLookAhead) {
    const std::string content = Noise(5000);
    MemoryReader source(WriteContainer(content));
    CompressedFileReader reader;
    reader.Open(source);
    std::string got(3000, '\0');
    reader.ReadExactly(reinterpret_cast<uint8_t*>(got.data()),
                       reinterpret_cast<uint8_t*>(got.data()) + 3000);
    EXPECT_EQ(got, content.substr(0, 3000));
    uint8_t rest[2001];
    EXPECT_THROW(reader.ReadExactly(rest, rest + sizeof rest), NoMoreData);
}

// Bytes after the zlib stream are no content, and are counted exactly however far the reader
// read ahead: within its first piece, past it, and past what the segments read ahead (a content
// with restart points, inflated in segments when there are threads).
TEST(CompressedFile, BytesAfterTheStreamAreIgnoredAndCounted) {
    const std::string small = "content";
    const std::string large = Noise(9 << 20);
    const std::string after = Noise(5 << 20);
    for (const std::string* content : {&small, &large}) {
        const std::string file = WriteContainer(*content, 3);
        for (const size_t count : {size_t{0}, size_t{1}, size_t{40000}, after.size()}) {
            for (const unsigned threads : {1u, 3u}) {
                MemoryReader source(file + after.substr(0, count));
                CompressedFileReader reader;
                reader.SetSettings({.threads = threads});
                reader.Open(source);
                EXPECT_TRUE(ReadAll(reader) == *content) << count << ", threads " << threads;
                EXPECT_EQ(reader.CountBytesAfterStream(), count)
                    << content->size() << ", " << count << ", threads " << threads;
                EXPECT_TRUE(source.AtEnd());
            }
        }
    }
}

// Destroying a reader stops its worker also where the worker waits for room in a full ring (one
// byte read): the destructor returns at once instead of waiting for ever.
TEST(CompressedFile, DestroyedWhileTheWorkerWaitsForRoom) {
    const std::string file = WriteContainer(Noise(12 << 20), 3);
    // On the heap: should the destructor hang, its thread keeps using them.
    auto* source = new MemoryReader(file);
    auto* reader = new CompressedFileReader;
    reader->SetSettings({.threads = 3});
    reader->Open(*source);
    uint8_t byte;
    ByteRange range(&byte, &byte + 1);
    reader->ReadSome(range);
    ASSERT_EQ(range.begin, &byte + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the worker fills the ring
    auto destroyed = std::make_shared<std::promise<void>>();
    std::future<void> done = destroyed->get_future();
    try {
        std::thread([reader, destroyed] {
            delete reader;
            destroyed->set_value();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: here, then, with the test's time limit for a hang.
        delete reader;
        destroyed->set_value();
    }
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the destructor did not return";
    delete source;
}

// A changed checksum byte fails the read that hands out the last byte of the content (and every
// read after it); all bytes before it are delivered, and the last ones reach the caller's range.
TEST(CompressedFile, ChecksumMismatchFailsAtTheEnd) {
    for (const size_t size : {1u, 1023u, 1024u, 1025u, 70000u}) {
        const std::string content = Noise(size);
        for (int at = 8; at < 12; ++at) {
            std::string file = WriteContainer(content);
            file[at] ^= 0x10;
            MemoryReader source(file, 333);
            CompressedFileReader reader;
            reader.Open(source);
            std::string got(size, '\0');
            auto* begin = reinterpret_cast<uint8_t*>(got.data());
            reader.ReadExactly(begin, begin + size - 1);
            EXPECT_TRUE(reader.HasMore()) << size << " at " << at;
            EXPECT_THROW(reader.ReadExactly(begin + size - 1, begin + size),
                         ContainerChecksumMismatch)
                << size << " at " << at;
            EXPECT_EQ(got, content) << size << " at " << at;
            uint8_t byte[1];
            ByteRange after(byte, byte + 1);
            EXPECT_THROW(reader.ReadSome(after), ContainerChecksumMismatch) << size << " at " << at;
        }
    }
    // Empty content: nothing will be read, so opening fails.
    std::string empty = WriteContainer("");
    empty[8] = 1;
    MemoryReader source(empty);
    CompressedFileReader reader;
    EXPECT_THROW(reader.Open(source), ContainerChecksumMismatch);
    // The failure is a format error, reported as a malformed archive.
    EXPECT_THROW(throw ContainerChecksumMismatch(), FormatError);
}

TEST(CompressedFile, RewindStartsAgain) {
    const std::string content = Noise(5000);
    MemoryReader source(WriteContainer(content));
    CompressedFileReader reader;
    reader.Rewind();  // never opened: nothing to do
    reader.SetByteLimit(5012);
    reader.Open(source);
    std::string part(2000, '\0');
    reader.ReadExactly(reinterpret_cast<uint8_t*>(part.data()),
                       reinterpret_cast<uint8_t*>(part.data()) + 2000);
    for (int round = 0; round < 2; ++round) {
        // Mid-stream the first time, after the end (checksum verified) the second.
        reader.Rewind();
        EXPECT_EQ(ReadAll(reader), content) << round;
        EXPECT_TRUE(reader.AtEnd()) << round;
    }
    // The produced count starts again too: a second pass stays within the limit.
    reader.Rewind();
    EXPECT_EQ(ReadAll(reader), content);
}

TEST(CompressedFile, DamagedContainers) {
    const std::string file = WriteContainer(Noise(20000));
    {
        MemoryReader source(file.substr(0, file.size() / 2));
        CompressedFileReader reader;
        EXPECT_THROW(
            {
                reader.Open(source);
                ReadAll(reader);
            },
            ZlibError);
    }
    {
        MemoryReader source("##SC002" + file.substr(7));
        CompressedFileReader reader;
        EXPECT_THROW(reader.Open(source), FileStartingBytesNotRecognized);
    }
    {
        MemoryReader source(file.substr(0, 11));
        CompressedFileReader reader;
        EXPECT_THROW(reader.Open(source), NoMoreData);
    }
}

TEST(CompressedFile, ByteLimit) {
    const std::string file = WriteContainer(std::string(5000, 'z'));
    struct Case {
        uint64_t limit;
        bool fails;
    } cases[] = {{1000, true}, {1036, false}, {0, false}};
    for (const auto& c : cases) {
        MemoryReader source(file);
        CompressedFileReader reader;
        reader.SetByteLimit(c.limit);
        reader.Open(source);
        uint8_t byte[1];
        ByteRange range(byte, byte + 1);
        if (c.fails) {
            EXPECT_THROW(reader.ReadSome(range), UntrustedByteLimitExceeded) << c.limit;
        } else {
            EXPECT_NO_THROW(reader.ReadSome(range)) << c.limit;
        }
    }
}

// Reads until the end or a failure, in pieces of changing sizes; returns the bytes delivered
// (those the read that raises placed too) and the failure's name.
std::pair<std::string, std::string> ReadUntilFailure(CompressedFileReader& reader,
                                                     DataReader& source) {
    std::string out;
    static uint8_t buffer[5000];
    const size_t pieces[] = {700, 1, 5000, 1024, 1025};
    ByteRange range(buffer, buffer);
    const auto delivered = [&] {
        out.append(reinterpret_cast<char*>(buffer), range.begin - buffer);
    };
    try {
        reader.Open(source);
        for (size_t i = 0; reader.HasMore(); ++i) {
            range = ByteRange(buffer, buffer + pieces[i % std::size(pieces)]);
            reader.ReadSome(range);
            delivered();
        }
    } catch (const ZlibError&) {
        delivered();
        return {out, "ZlibError"};
    } catch (const NoMoreData&) {
        delivered();
        return {out, "NoMoreData"};
    }
    return {out, ""};
}

// What zlib alone inflates from a container's stream, all of it at hand, before it fails or ends.
size_t InflatedByZlib(const std::string& container) {
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(container.data())) + 12;
    z.avail_in = static_cast<uInt>(container.size() - 12);
    std::string out(1 << 16, '\0');
    size_t total = 0;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        total += out.size() - z.avail_out;
        if (result != Z_OK || (z.avail_in == 0 && z.avail_out != 0)) break;
    }
    inflateEnd(&z);
    return total;
}

// Inflating on a worker ahead of the reads gives the calling thread's results: the content, and
// on a cut, damaged or failing source the same failure after the same bytes: every byte inflated
// before it.
TEST(CompressedFile, InflateAheadMatchesTheCallingThread) {
    const std::string content = Noise(700000);  // several of the worker's buffers
    const std::string file = WriteContainer(content, 3);
    std::string damaged = file;
    damaged[file.size() / 2] ^= 0x55;
    struct Case {
        const char* name;
        std::string bytes;
        size_t failAt;  // the source fails from here on
        const char* failure;
        bool wrongBytes;  // damaged data may inflate to other bytes before zlib notices
    } cases[] = {
        {"whole", file, file.size() + 1, "", false},
        {"cut early", file.substr(0, 5000), file.size(), "ZlibError", false},
        {"cut late", file.substr(0, file.size() - 3), file.size(), "ZlibError", false},
        {"damaged", damaged, file.size() + 1, "ZlibError", true},
        {"source fails", file, file.size() / 3, "NoMoreData", false},
    };
    for (const auto& c : cases) {
        std::string single;
        for (const unsigned threads : {1u, 3u}) {
            FailingReader source(c.bytes, c.failAt);
            CompressedFileReader reader;
            reader.SetSettings({.threads = threads});
            const auto [got, failure] = ReadUntilFailure(reader, source);
            EXPECT_EQ(failure, c.failure) << c.name << ", threads " << threads;
            if (threads == 1) single = got;
            EXPECT_EQ(got.size(), single.size()) << c.name << ", threads " << threads;
            EXPECT_TRUE(got == single) << c.name << ", threads " << threads;
            if (!c.wrongBytes) {
                EXPECT_EQ(got, content.substr(0, got.size())) << c.name << ", threads " << threads;
            }
            if (*c.failure == 0) {
                EXPECT_EQ(got.size(), content.size()) << c.name;
                EXPECT_TRUE(reader.AtEnd()) << c.name;
            }
            // A cut stream: exactly what zlib inflates of it comes before the failure.
            if (c.failAt == file.size()) {
                EXPECT_EQ(got.size(), InflatedByZlib(c.bytes)) << c.name << ", threads " << threads;
            }
        }
    }
}

// Over more segments than outputs held at once, read in pieces that straddle each segment's end:
// the outputs handed over whole come back to be used again, and every thread count gives the
// bytes and the failure of one thread, also when the damage lies in a segment inflated ahead.
TEST(CompressedFile, SegmentsHandedOverWholeMatchTheCallingThread) {
    const std::string content = Noise(5 * ParallelDeflate::kRestartInterval + 777);
    const std::string file = WriteContainer(content, 7);
    std::string damaged = file;
    damaged[file.size() * 4 / 5] ^= 0x55;
    const struct {
        const char* name;
        std::string bytes;
        size_t failAt;
        const char* failure;
    } cases[] = {
        {"whole", file, file.size() + 1, ""},
        {"damaged ahead", damaged, file.size() + 1, "ZlibError"},
        {"source fails", file, file.size() * 3 / 5, "NoMoreData"},
    };
    for (const auto& c : cases) {
        std::string single;
        for (const unsigned threads : {1u, 2u, 16u}) {
            const std::string label = std::string(c.name) + ", threads " + std::to_string(threads);
            FailingReader source(c.bytes, c.failAt);
            CompressedFileReader reader;
            reader.SetSettings(
                {.threads = threads, .memoryBudget = StreamSettings::BudgetFor(threads)});
            const auto [got, failure] = ReadUntilFailure(reader, source);
            EXPECT_EQ(failure, c.failure) << label;
            if (threads == 1) single = got;
            EXPECT_EQ(got.size(), single.size()) << label;
            EXPECT_TRUE(got == single) << label;
            if (*c.failure == 0) {
                EXPECT_TRUE(got == content) << label;
            }
        }
    }
}

}  // namespace

// Records the writes it is given.
struct WriteRecorder : DataWriter {
    DataWriter& Write(const uint8_t* begin, const uint8_t* end) override {
        bytes.append(reinterpret_cast<const char*>(begin), end - begin);
        ++calls;
        return *this;
    }
    std::string bytes;
    int calls = 0;
};

// Writing the content out in pieces, straight from the inflating thread's buffers or through the
// caller's room: every byte inflated before a failure is written, by the read that raises it, and
// every thread count writes the same. A piece goes out in one write (when it straddles two of the
// worker's buffers, fewer bytes come).
TEST(CompressedFile, ReadSomeToWritesEveryByteBeforeAFailure) {
    // More than the worker's ring holds, so that it waits for the reader and wraps around.
    const size_t size = InflateAhead::kBufferSize * (InflateAhead::kBuffers + 2) + 12345;
    const std::string content = Noise(size);
    const std::string file = WriteContainer(content, 5);
    std::string damaged = file;
    damaged[file.size() * 2 / 3] ^= 0x55;
    struct Case {
        const char* name;
        std::string bytes;
        size_t failAt;
        const char* failure;
        bool wrongBytes;
    } cases[] = {
        {"whole", file, file.size() + 1, "", false},
        {"cut", file.substr(0, file.size() - 1000), file.size(), "ZlibError", false},
        {"damaged", damaged, file.size() + 1, "ZlibError", true},
        {"source fails", file, file.size() / 2, "NoMoreData", false},
    };
    static uint8_t room[InflateAhead::kBufferSize];
    const size_t rooms[] = {sizeof room, 100000, 3000};
    for (const auto& c : cases) {
        std::string single;
        for (const unsigned threads : {1u, 2u}) {
            const std::string label = std::string(c.name) + ", threads " + std::to_string(threads);
            FailingReader source(c.bytes, c.failAt);
            CompressedFileReader reader;
            reader.SetSettings({.threads = threads});
            WriteRecorder out;
            std::string failure;
            size_t piece = 0;
            try {
                reader.Open(source);
                while (reader.HasMore()) {
                    const size_t length = rooms[piece++ % std::size(rooms)];
                    const int before = out.calls;
                    const size_t count = reader.ReadSomeTo(out, ByteRange(room, room + length));
                    ASSERT_NE(count, 0u) << label;
                    EXPECT_EQ(out.calls - before, 1) << label;
                }
            } catch (const ZlibError&) {
                failure = "ZlibError";
            } catch (const NoMoreData&) {
                failure = "NoMoreData";
            }
            EXPECT_EQ(failure, c.failure) << label;
            if (threads == 1) single = out.bytes;
            EXPECT_EQ(out.bytes.size(), single.size()) << label;
            EXPECT_TRUE(out.bytes == single) << label;
            if (!c.wrongBytes) {
                EXPECT_TRUE(out.bytes == content.substr(0, out.bytes.size())) << label;
            }
            if (*c.failure == 0) {
                EXPECT_EQ(out.bytes.size(), content.size()) << label;
            }
            if (c.failAt == file.size()) {
                EXPECT_EQ(out.bytes.size(), InflatedByZlib(c.bytes)) << label;
            }
            // Every byte a plain read hands out before the failure is written, and more.
            FailingReader again(c.bytes, c.failAt);
            CompressedFileReader plain;
            plain.SetSettings({.threads = threads});
            EXPECT_LE(ReadUntilFailure(plain, again).first.size(), out.bytes.size()) << label;
        }
    }
}

// Reads in the largest pieces the inflating thread serves at once, and just past them, over a
// container larger than its ring: every read comes back, and with the content.
TEST(CompressedFile, LargestReadsOverMoreThanTheRing) {
    const std::string content = Noise(InflateAhead::kBufferSize * InflateAhead::kBuffers * 2 + 777);
    const std::string file = WriteContainer(content, 3);
    static uint8_t room[InflateAhead::kMaxWait + 1];
    for (const size_t piece : {InflateAhead::kMaxWait - 1024, InflateAhead::kMaxWait - 1023,
                               InflateAhead::kMaxWait, InflateAhead::kMaxWait + 1}) {
        for (const bool straight : {false, true}) {
            MemoryReader source(file);
            CompressedFileReader reader;
            reader.SetSettings({.threads = 2});
            reader.Open(source);
            WriteRecorder out;
            while (reader.HasMore()) {
                if (straight) {
                    reader.ReadSomeTo(out, ByteRange(room, room + piece));
                } else {
                    ByteRange range(room, room + piece);
                    reader.ReadSome(range);
                    out.Write(room, range.begin);
                }
            }
            EXPECT_TRUE(out.bytes == content) << piece << (straight ? ", straight" : "");
        }
    }
}
