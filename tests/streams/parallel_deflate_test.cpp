#include "streams/parallel_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "streams/zlib_filter.h"
#include "support/bytes.h"
#include "support/memory_sink.h"

namespace {

constexpr size_t kBlock = ParallelDeflate::kWindow;  // the smallest block: many blocks per case

// Text with repeats both inside a block and across the block boundaries.
std::string Content(size_t n) {
    std::mt19937 random(7);
    std::string text;
    while (text.size() < n) {
        text += "line " + std::to_string(random() % 5000) + (random() % 3 == 0 ? " x\n" : " yy\n");
    }
    text.resize(n);
    return text;
}

std::string Deflate(const std::string& content, unsigned threads, size_t piece,
                    size_t restartEvery = 0, int level = ParallelDeflate::kDefaultLevel) {
    MemorySink sink;
    ParallelDeflate deflater(sink, threads, level, kBlock, ParallelDeflate::kMaxBytesInFlight,
                             restartEvery);
    deflater.Start();
    for (size_t at = 0; at < content.size(); at += piece) {
        const std::string part = content.substr(at, piece);
        deflater.Receive(Bytes(part).begin, Bytes(part).end);
    }
    deflater.Finish();
    return sink.data;
}

// zlib's own inflate, which checks the Adler-32 at the end.
std::string Inflate(const std::string& stream, size_t expected) {
    std::string out(expected + 1, '\0');
    uLongf length = static_cast<uLongf>(out.size());
    const int result = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                                  reinterpret_cast<const Bytef*>(stream.data()),
                                  static_cast<uLong>(stream.size()));
    EXPECT_EQ(result, Z_OK);
    out.resize(length);
    return out;
}

// Every level makes a stream zlib reads back, with restart points, whose header names the
// level's class as zlib's own would; the same bytes on one thread and on several.
TEST(ParallelDeflate, Levels) {
    const std::string content = Content(40 * kBlock + 5);
    const struct {
        int level;
        const char* header;
    } cases[] = {{0, "\x78\x01"}, {1, "\x78\x01"}, {4, "\x78\x5E"},
                 {6, "\x78\x9C"}, {9, "\x78\xDA"}, {-1, "\x78\x9C"}};
    size_t fastest = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        const std::string stream = Deflate(content, 3, 50000, 4, c.level);
        EXPECT_EQ(stream.substr(0, 2), c.header);
        EXPECT_EQ(Inflate(stream, content.size()), content);
        EXPECT_EQ(Deflate(content, 1, 50000, 4, c.level), stream);
        if (c.level == 0) {
            EXPECT_GT(stream.size(), content.size());
        }
        if (c.level == 1) fastest = stream.size();
        if (c.level == 9) {
            EXPECT_LT(stream.size(), fastest);
        }
    }
}

TEST(ParallelDeflate, OneZlibStreamAtAndAroundBlockBoundaries) {
    const size_t sizes[] = {0,
                            1,
                            kBlock - 1,
                            kBlock,
                            kBlock + 1,
                            3 * kBlock - 1,
                            3 * kBlock,
                            3 * kBlock + 1,
                            10 * kBlock + 77};
    for (size_t size : sizes) {
        const std::string content = Content(size);
        for (size_t piece : {size_t{1000}, 4 * kBlock}) {
            const std::string stream = Deflate(content, 2, piece);
            ASSERT_GE(stream.size(), 6u) << size;
            EXPECT_EQ(stream.substr(0, 2), "\x78\x9C") << size;
            EXPECT_EQ(Inflate(stream, size), content) << size << " in pieces of " << piece;
        }
    }
}

TEST(ParallelDeflate, CostsLittleAgainstOneStream) {
    const std::string content = Content(40 * kBlock);
    uLongf length = compressBound(static_cast<uLong>(content.size()));
    std::string single(length, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(single.data()), &length,
                       reinterpret_cast<const Bytef*>(content.data()),
                       static_cast<uLong>(content.size())),
              Z_OK);
    // The dictionaries keep the ratio; what each block costs is its sync flush.
    const double parallel = static_cast<double>(Deflate(content, 3, 4096).size());
    EXPECT_LE(parallel, static_cast<double>(length) * 1.005 + 40 * 6);
}

TEST(ParallelDeflate, TheSameBytesWithAnyNumberOfThreads) {
    const std::string content = Content(7 * kBlock + 5);
    const std::string one = Deflate(content, 1, 5000, 3);
    for (unsigned threads : {2u, 4u}) EXPECT_EQ(Deflate(content, threads, 777, 3), one) << threads;
}

// Every third block follows the marker, and from there raw inflate with no history reads the
// rest of the content.
TEST(ParallelDeflate, RestartPointsInflateWithoutHistory) {
    constexpr size_t kEvery = 3;
    const std::string content = Content(10 * kBlock + 77);
    const std::string stream = Deflate(content, 2, 5000, kEvery);
    EXPECT_EQ(Inflate(stream, content.size()), content);
    const std::string marker(std::begin(ParallelDeflate::kRestartMarker),
                             std::end(ParallelDeflate::kRestartMarker));
    std::vector<size_t> starts;
    for (size_t at = stream.find(marker); at != std::string::npos;
         at = stream.find(marker, at + 1)) {
        starts.push_back(at + marker.size());
    }
    ASSERT_EQ(starts.size(), 3u);  // before blocks 3, 6 and 9
    for (size_t i = 0; i < starts.size(); ++i) {
        z_stream raw{};
        ASSERT_EQ(inflateInit2(&raw, -15), Z_OK);
        std::string out(content.size(), '\0');
        raw.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data() + starts[i]));
        raw.avail_in = static_cast<uInt>(stream.size() - starts[i]);
        raw.next_out = reinterpret_cast<Bytef*>(out.data());
        raw.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(inflate(&raw, Z_FINISH), Z_STREAM_END) << i;
        out.resize(out.size() - raw.avail_out);
        inflateEnd(&raw);
        EXPECT_TRUE(out == content.substr((i + 1) * kEvery * kBlock)) << i;
    }
}

// A receiver whose writes fail after the first few.
class FailingSink : public MemorySink {
public:
    void Receive(const uint8_t* begin, const uint8_t* end) override {
        if (++calls > 2) throw ZlibError();
        MemorySink::Receive(begin, end);
    }
    int calls = 0;
};

TEST(ParallelDeflate, AFailedWriteReachesTheCallerAndLeavesNothingRunning) {
    const std::string content = Content(20 * kBlock);
    FailingSink sink;
    {
        ParallelDeflate deflater(sink, 2, ParallelDeflate::kDefaultLevel, kBlock);
        deflater.Start();
        EXPECT_THROW(
            {
                deflater.Receive(Bytes(content).begin, Bytes(content).end);
                deflater.Finish();
            },
            ZlibError);
    }  // the destructor waits for the blocks still in flight
    EXPECT_EQ(sink.calls, 3);
}

// Memory follows the bound on the bytes in flight, not the threads: with many more threads than
// the bound allows blocks, the first block's output is written before more than the bound (and
// the block being filled) has been received.
TEST(ParallelDeflate, BoundsTheBytesInFlightWhateverTheThreadCount) {
    class NotingSink : public MemorySink {
    public:
        explicit NotingSink(const size_t& fed) : fed(fed) {}
        void Receive(const uint8_t* begin, const uint8_t* end) override {
            if (receives == 1) fedAtFirstBlock = fed;  // the first call writes the zlib header
            MemorySink::Receive(begin, end);
        }
        const size_t& fed;
        size_t fedAtFirstBlock = 0;
    };
    const std::string content = Content(100 * kBlock);
    constexpr size_t kBound = 8 * (kBlock + 2 * kBlock);  // room for 8 of the smallest blocks
    constexpr size_t kPiece = 4096;
    size_t fed = 0;
    NotingSink sink(fed);
    ParallelDeflate deflater(sink, 64, ParallelDeflate::kDefaultLevel, kBlock,
                             kBound);  // 128 blocks without the bound
    deflater.Start();
    for (; fed < content.size(); fed += kPiece) {
        const std::string part = content.substr(fed, kPiece);
        deflater.Receive(Bytes(part).begin, Bytes(part).end);
    }
    deflater.Finish();
    EXPECT_GT(sink.fedAtFirstBlock, 0u);
    EXPECT_LE(sink.fedAtFirstBlock, kBound + kBlock);
    EXPECT_EQ(Inflate(sink.data, content.size()), content);
}

}  // namespace
