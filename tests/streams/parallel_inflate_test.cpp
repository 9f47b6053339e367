#include "streams/parallel_inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <deque>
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

// What a reader of ParallelInflate does with the outputs of the segments it takes.
enum class Hold {
    kNone,        // gives each back once its bytes are copied
    kUntilAsked,  // keeps them, and gives the oldest back when the inflater waits for one
    kForever,     // keeps them, and has the bytes inflated in order when the inflater waits
};

// Fills targets of changing sizes until the stream ends or fails, and takes the segments.
template <class Inflater>
Outcome ReadAll(Inflater& inflater, Hold hold = Hold::kNone) {
    static uint8_t buffer[1 << 20];
    const size_t pieces[] = {700, 1, 65536, 5000, sizeof buffer};
    Outcome outcome;
    StreamChecksum checksum;
    std::deque<LargeBuffer> held;
    const auto received = [&](const uint8_t* begin, const uint8_t* end) {
        if constexpr (std::is_same_v<Inflater, ParallelInflate>) {
            std::vector<KnownChecksum> known;
            inflater.TakeKnownChecksums(known);
            for (const KnownChecksum& k : known) checksum.Announce(k);
        }
        checksum.Receive(begin, end);
        outcome.checksum = checksum.Checksum();
        outcome.bytes.append(reinterpret_cast<const char*>(begin), end - begin);
    };
    try {
        for (size_t i = 0; !inflater.Finished(); ++i) {
            if constexpr (std::is_same_v<Inflater, ParallelInflate>) {
                if (inflater.SegmentReady()) {
                    InflatedSegment segment = inflater.TakeSegment();
                    received(segment.output.Data(), segment.output.Data() + segment.length);
                    if (hold == Hold::kNone) {
                        inflater.GiveBack(std::move(segment.output));
                    } else {
                        held.push_back(std::move(segment.output));
                    }
                    continue;
                }
                if (inflater.WaitsForOutput()) {
                    EXPECT_FALSE(held.empty());
                    if (hold == Hold::kForever) {
                        inflater.InflateInOrderHere();
                    } else {
                        inflater.GiveBack(std::move(held.front()));
                        held.pop_front();
                    }
                }
            }
            ByteRange target(buffer, buffer + pieces[i % std::size(pieces)]);
            try {
                inflater.Fill(target);
            } catch (...) {
                received(buffer, target.begin);
                throw;
            }
            received(buffer, target.begin);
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
// inflated ahead, and whether the reader gives the segments' outputs back at once, when asked, or
// never. A stream without restart points is inflated in order.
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
            for (const Hold hold : {Hold::kNone, Hold::kUntilAsked, Hold::kForever}) {
                const std::string label = std::string(c.name) + ", threads " +
                                          std::to_string(threads) + ", hold " +
                                          std::to_string(static_cast<int>(hold));
                FailingReader source(c.bytes, c.failAt);
                ParallelInflate inflater(source, threads, memory);
                const Outcome got = ReadAll(inflater, hold);
                EXPECT_EQ(got.failure, expected.failure) << label;
                EXPECT_EQ(got.bytes.size(), expected.bytes.size()) << label;
                EXPECT_TRUE(got.bytes == expected.bytes) << label;
                EXPECT_EQ(got.checksum, expected.checksum) << label;
                if (c.segmented && hold != Hold::kForever) {
                    EXPECT_EQ(inflater.SegmentBytes(), content.size()) << label;
                } else if (c.segmented) {
                    // The outputs kept, then the rest in order.
                    EXPECT_GT(inflater.SegmentBytes(), 0u) << label;
                    EXPECT_LT(inflater.SegmentBytes(), content.size()) << label;
                } else if (*c.failure == 0) {
                    EXPECT_EQ(inflater.SegmentBytes(), 0u) << label;
                }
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

// A reader slower than the inflating, holding the output it reads: the segments after it wait
// for an output; an inflater dropped while segments inflate or wait, and outputs are still held,
// so lets them go.
TEST(ParallelInflate, ASlowReaderIsWaitedForAndMayStopMidway) {
    const std::string content = Text(1500000);
    const std::string stream = WithRestarts(content);
    const auto slowly = [](ParallelInflate& inflater, std::string& bytes, size_t upTo,
                           std::deque<LargeBuffer>& held) {
        uint8_t buffer[4096];
        while (!inflater.Finished() && bytes.size() < upTo) {
            if (inflater.SegmentReady()) {
                InflatedSegment segment = inflater.TakeSegment();
                const char* data = reinterpret_cast<const char*>(segment.output.Data());
                for (size_t at = 0; at < segment.length && bytes.size() < upTo; at += 4096) {
                    bytes.append(data + at, std::min<size_t>(4096, segment.length - at));
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
                held.push_back(std::move(segment.output));
                if (held.size() > 1) {
                    inflater.GiveBack(std::move(held.front()));
                    held.pop_front();
                }
                continue;
            }
            if (inflater.WaitsForOutput()) {
                ADD_FAILURE() << "every output but the one read was given back";
                return;
            }
            ByteRange target(buffer, buffer + sizeof buffer);
            inflater.Fill(target);
            bytes.append(reinterpret_cast<char*>(buffer), target.begin - buffer);
        }
    };
    {
        MemoryReader source(stream, 3000);
        ParallelInflate inflater(source, 2);
        std::string bytes;
        std::deque<LargeBuffer> held;
        slowly(inflater, bytes, SIZE_MAX, held);
        EXPECT_TRUE(bytes == content);
        EXPECT_EQ(inflater.SegmentBytes(), content.size());
    }
    for (const size_t stopAt : {5 * kRestartEvery * kBlock + 1000, content.size() / 2}) {
        std::deque<LargeBuffer> held;  // outlives the inflater
        MemoryReader source(stream, 3000);
        ParallelInflate inflater(source, 2);
        std::string bytes;
        slowly(inflater, bytes, stopAt, held);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(bytes == content.substr(0, bytes.size())) << stopAt;
    }
}

}  // namespace
