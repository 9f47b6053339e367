#include "streams/parallel_inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "streams/parallel_deflate.h"
#include "streams/stream_checksum.h"
#include "streams/stream_inflater.h"
#include "streams/zlib_filter.h"
#include "support/bytes.h"
#include "support/memory_reader.h"
#include "support/memory_sink.h"

namespace {

constexpr size_t kBlock = ParallelDeflate::kWindow;
constexpr size_t kRestartEvery = 2;  // a segment per 64 KiB

std::string Text(size_t n) {
    std::mt19937 random(3);
    std::string text;
    while (text.size() < n)
        text += "entry " + std::to_string(random() % 9000) + (random() % 4 ? " a\n" : " bb\n");
    text.resize(n);
    return text;
}

// A zlib stream with a restart point every kRestartEvery blocks of kBlock bytes.
std::string WithRestarts(const std::string& content) {
    MemorySink sink;
    ParallelDeflate deflater(sink, 2, ParallelDeflate::kDefaultLevel, kBlock,
                             ParallelDeflate::kMaxBytesInFlight, kRestartEvery);
    deflater.Start();
    deflater.Receive(Bytes(content).begin, Bytes(content).end);
    deflater.Finish();
    return sink.data;
}

struct Outcome {
    std::string bytes;
    std::string failure;  // empty after the whole stream
    // Of the bytes, taking the segments' checksums where the inflater announced them.
    uint32_t checksum = ChecksumReceiver::kInitial;
};

// Fills targets of changing sizes until the stream ends or fails.
template <class Inflater>
Outcome ReadAll(Inflater& inflater) {
    static uint8_t buffer[1 << 20];
    const size_t pieces[] = {700, 1, 65536, 5000, sizeof buffer};
    Outcome outcome;
    StreamChecksum checksum;
    const auto taken = [&](const ByteRange& target) {
        if constexpr (std::is_same_v<Inflater, ParallelInflate>) {
            std::vector<KnownChecksum> known;
            inflater.TakeKnownChecksums(known);
            for (const KnownChecksum& k : known) checksum.Announce(k);
        }
        checksum.Receive(buffer, target.begin);
        outcome.checksum = checksum.Checksum();
        outcome.bytes.append(reinterpret_cast<char*>(buffer), target.begin - buffer);
    };
    try {
        for (size_t i = 0; !inflater.Finished(); ++i) {
            ByteRange target(buffer, buffer + pieces[i % std::size(pieces)]);
            try {
                inflater.Fill(target);
            } catch (...) {
                taken(target);
                throw;
            }
            taken(target);
        }
    } catch (const ZlibError&) {
        outcome.failure = "ZlibError";
    } catch (const NoMoreData&) {
        outcome.failure = "NoMoreData";
    }
    return outcome;
}

// Segments inflated ahead give what inflating in order gives: the content, and on a cut, damaged
// or failing stream the same failure after the same bytes, also when the damage lies in a segment
// inflated ahead. A stream without restart points is inflated in order.
TEST(ParallelInflate, MatchesInflatingInOrder) {
    const std::string content = Text(1500000);
    const std::string stream = WithRestarts(content);
    uLongf plainLength = compressBound(static_cast<uLong>(content.size()));
    std::string plain(plainLength, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(plain.data()), &plainLength,
                       reinterpret_cast<const Bytef*>(content.data()),
                       static_cast<uLong>(content.size())),
              Z_OK);
    plain.resize(plainLength);
    const auto damaged = [&](size_t at) {
        std::string bytes = stream;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        size_t failAt;  // the source fails from here on
        const char* failure;
        bool segmented;  // all bytes come from segments
    } cases[] = {
        {"whole", stream, stream.size(), "", true},
        {"trailing bytes", stream + "trailing bytes", stream.size() + 14, "", true},
        {"no restart points", plain, plain.size(), "", false},
        {"cut in a segment ahead", stream.substr(0, stream.size() * 3 / 4), stream.size(),
         "ZlibError", false},
        {"cut in the check value", stream.substr(0, stream.size() - 2), stream.size(), "ZlibError",
         true},
        {"damaged ahead", damaged(stream.size() * 3 / 4), stream.size(), "ZlibError", false},
        {"damaged check value", damaged(stream.size() - 1), stream.size(), "ZlibError", true},
        {"damaged in the last segment", damaged(stream.size() - 30), stream.size(), "ZlibError",
         false},
        {"damaged header", damaged(1), stream.size(), "ZlibError", false},
        {"damaged in the first segment", damaged(100), stream.size(), "ZlibError", false},
        {"source fails in the first segment", stream, 3000, "NoMoreData", false},
        {"source fails", stream, stream.size() * 2 / 3, "NoMoreData", false},
    };
    for (const auto& c : cases) {
        FailingReader inOrderSource(c.bytes, c.failAt);
        StreamInflater inOrder(inOrderSource, false);
        const Outcome expected = ReadAll(inOrder);
        EXPECT_EQ(expected.failure, c.failure) << c.name;
        // Many threads with the memory for many segments in flight, too.
        const std::pair<unsigned, size_t> runs[] = {{1, ParallelInflate::kMinMemory},
                                                    {2, ParallelInflate::kMinMemory},
                                                    {4, ParallelInflate::kMinMemory},
                                                    {16, 16 * ParallelInflate::kMaxSegmentOutput}};
        for (const auto& [threads, memory] : runs) {
            FailingReader source(c.bytes, c.failAt);
            ParallelInflate inflater(source, threads, memory);
            const Outcome got = ReadAll(inflater);
            EXPECT_EQ(got.failure, expected.failure) << c.name << ", threads " << threads;
            EXPECT_EQ(got.bytes.size(), expected.bytes.size()) << c.name << ", threads " << threads;
            EXPECT_TRUE(got.bytes == expected.bytes) << c.name << ", threads " << threads;
            EXPECT_EQ(got.checksum, expected.checksum) << c.name << ", threads " << threads;
            if (c.segmented) {
                EXPECT_EQ(inflater.SegmentBytes(), content.size())
                    << c.name << ", threads " << threads;
            } else if (*c.failure == 0) {
                EXPECT_EQ(inflater.SegmentBytes(), 0u) << c.name;
            }
        }
    }
}

// Markers inside stored data, around a piece that inflates on its own to the next marker: that
// piece is a segment without errors, but the stream does not end between blocks where it begins,
// so it is never taken.
TEST(ParallelInflate, AMarkerInsideTheDataIsNotARestartPoint) {
    std::string fake(1000, '\0');
    z_stream deflater{};
    ASSERT_EQ(
        deflateInit2(&deflater, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY),
        Z_OK);
    const std::string text = "not the content, but inflates without errors";
    deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    deflater.avail_in = static_cast<uInt>(text.size());
    deflater.next_out = reinterpret_cast<Bytef*>(fake.data());
    deflater.avail_out = static_cast<uInt>(fake.size());
    ASSERT_EQ(deflate(&deflater, Z_SYNC_FLUSH), Z_OK);  // ends with 00 00 FF FF
    fake.resize(fake.size() - deflater.avail_out);
    deflateEnd(&deflater);
    const std::string marker(std::begin(ParallelDeflate::kRestartMarker),
                             std::end(ParallelDeflate::kRestartMarker));
    const std::string planted = marker + fake + marker.substr(4);

    std::mt19937 random(11);
    std::string content;
    while (content.size() < 16 * kBlock) {
        content.push_back(static_cast<char>(random()));  // incompressible: stored blocks
        if (content.size() % 150000 == 0) content += planted;
    }
    const std::string stream = WithRestarts(content);
    ASSERT_NE(stream.find(planted), std::string::npos);
    for (const unsigned threads : {2u, 4u, 16u}) {
        MemoryReader source(stream, 3000);
        ParallelInflate inflater(source, threads, threads * ParallelInflate::kMaxSegmentOutput);
        const Outcome got = ReadAll(inflater);
        EXPECT_EQ(got.failure, "") << threads;
        EXPECT_TRUE(got.bytes == content) << threads;
        EXPECT_GT(inflater.SegmentBytes(), 0u) << threads;
    }
}

// A reader slower than the inflating: the segment after the one being handed out inflates into
// the bytes already handed out and waits where it catches up; an inflater dropped while one waits
// so lets it go.
TEST(ParallelInflate, ASlowReaderIsWaitedForAndMayStopMidway) {
    const std::string content = Text(1500000);
    const std::string stream = WithRestarts(content);
    const auto slowly = [](ParallelInflate& inflater, std::string& bytes, size_t upTo) {
        uint8_t buffer[4096];
        while (!inflater.Finished() && bytes.size() < upTo) {
            ByteRange target(buffer, buffer + sizeof buffer);
            inflater.Fill(target);
            bytes.append(reinterpret_cast<char*>(buffer), target.begin - buffer);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    };
    {
        MemoryReader source(stream, 3000);
        ParallelInflate inflater(source, 2);
        std::string bytes;
        slowly(inflater, bytes, SIZE_MAX);
        EXPECT_TRUE(bytes == content);
        EXPECT_EQ(inflater.SegmentBytes(), content.size());
    }
    for (const size_t stopAt : {5 * kRestartEvery * kBlock + 1000, content.size() / 2}) {
        MemoryReader source(stream, 3000);
        ParallelInflate inflater(source, 2);
        std::string bytes;
        slowly(inflater, bytes, stopAt);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(bytes == content.substr(0, bytes.size())) << stopAt;
    }
}

}  // namespace
