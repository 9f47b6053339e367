#include "streams/zlib_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace {

// Half text, half noise: both the matching and the literal paths of deflate.
std::string Content(size_t size) {
    std::mt19937 random(7);
    std::string text;
    while (text.size() < size / 2) {
        text += "the quick brown fox jumps over the lazy dog " + std::to_string(text.size() % 97);
    }
    while (text.size() < size) text += static_cast<char>(random());
    text.resize(size);
    return text;
}

std::string ZlibCompress(const std::string& data) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    EXPECT_EQ(
        compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), data.size(), Z_DEFAULT_COMPRESSION),
        Z_OK);
    out.resize(size);
    return out;
}

// Feeds the input in steps of inStep bytes into outStep bytes of room, then flushes until the
// filter reports the end of the stream.
std::string Drive(ZlibFilter& filter, const std::string& input, size_t inStep, size_t outStep) {
    std::string result;
    std::vector<uint8_t> room(outStep);
    ConstByteRange rest = Bytes(input);
    while (!rest.IsEmpty() && !filter.IsFinished()) {
        ConstByteRange in(rest.begin, rest.begin + std::min(inStep, rest.Length()));
        ByteRange out(room.data(), room.data() + outStep);
        filter.Process(in, out);
        rest.begin = in.begin;
        result.append(room.data(), out.begin);
    }
    for (int guard = 0; !filter.IsFinished(); ++guard) {
        if (guard > 1000000) {
            ADD_FAILURE() << "Flush never finished";
            break;
        }
        ByteRange out(room.data(), room.data() + outStep);
        filter.Flush(out);
        result.append(room.data(), out.begin);
    }
    return result;
}

TEST(ZlibFilter, RoundTripsInAnyStepSize) {
    const struct Case {
        size_t size, inStep, outStep;
    } cases[] = {
        {0, 1, 1},
        {1, 1, 1},
        {3000, 1, 1},
        {3000, 7, 3},
        {3000, 3, 7},
        {100000, 1000, 1024},
        {100000, 32768, 1024},
        {100000, 200000, 200000},
    };
    for (const auto& c : cases) {
        const std::string content = Content(c.size);
        const std::string reference = ZlibCompress(content);
        ZlibCompressor compressor;
        const std::string compressed = Drive(compressor, content, c.inStep, c.outStep);
        // The default level and the zlib wrapper: the same bytes as zlib's own one-shot call.
        EXPECT_EQ(compressed, reference) << c.size << " " << c.inStep << "/" << c.outStep;

        ZlibDecompressor decompressor;
        EXPECT_EQ(Drive(decompressor, reference, c.inStep, c.outStep), content)
            << c.size << " " << c.inStep << "/" << c.outStep;
    }
}

TEST(ZlibFilter, DecompressorStopsAtTheEndOfTheStream) {
    const std::string content = Content(5000);
    const std::string stream = ZlibCompress(content) + "tail";
    ZlibDecompressor decompressor;
    EXPECT_FALSE(decompressor.IsFinished());
    std::vector<uint8_t> room(8000);
    ConstByteRange in = Bytes(stream);
    ByteRange out(room.data(), room.data() + room.size());
    decompressor.Process(in, out);
    EXPECT_TRUE(decompressor.IsFinished());
    EXPECT_EQ(std::string(room.data(), out.begin), content);
    EXPECT_EQ(Str(in), "tail");  // what follows the stream is left alone
}

TEST(ZlibFilter, DamagedStreamRaises) {
    const std::string good = ZlibCompress(Content(5000));
    const struct Case {
        const char* what;
        std::string stream;
        bool flush;
    } cases[] = {
        {"header", "\x00" + good.substr(1), false},
        {"checksum", good.substr(0, good.size() - 1) + static_cast<char>(good.back() ^ 1), false},
        {"body", good.substr(0, 10) + std::string(40, '\xFF') + good.substr(50), false},
        {"cut short", good.substr(0, good.size() / 2), true},
    };
    for (const auto& c : cases) {
        ZlibDecompressor decompressor;
        std::vector<uint8_t> room(8000);
        ConstByteRange in = Bytes(c.stream);
        ByteRange out(room.data(), room.data() + room.size());
        if (c.flush) {
            decompressor.Process(in, out);
            EXPECT_THROW(decompressor.Flush(out), ZlibError) << c.what;
        } else {
            EXPECT_THROW(decompressor.Process(in, out), ZlibError) << c.what;
        }
        EXPECT_FALSE(decompressor.IsFinished()) << c.what;
    }
}

// The check value is read in any step size, also when it arrives a byte at a time or is taken
// in by a flush; any of its four bytes damaged fails the stream.
TEST(ZlibFilter, DamagedCheckValueRaisesInAnyStepSize) {
    const std::string content = Content(3000);
    const std::string good = ZlibCompress(content);
    for (size_t step : {1, 3, 4096}) {
        ZlibDecompressor intact;
        EXPECT_EQ(Drive(intact, good, step, step), content) << step;
        for (size_t fromEnd = 1; fromEnd <= 4; ++fromEnd) {
            std::string damaged = good;
            damaged[damaged.size() - fromEnd] ^= 0x10;
            ZlibDecompressor decompressor;
            EXPECT_THROW(Drive(decompressor, damaged, step, step), ZlibError)
                << step << " " << fromEnd;
            EXPECT_FALSE(decompressor.IsFinished()) << step << " " << fromEnd;
        }
    }
}

// The check value is compared here rather than by zlib: the decompressor accepts exactly the
// streams zlib accepts, with the same bytes, across damaged copies of one stream (bytes changed
// anywhere, most often near its end, and cuts).
TEST(ZlibFilter, AcceptsExactlyWhatZlibAccepts) {
    const std::string content = Content(2000);
    const std::string good = ZlibCompress(content);
    std::mt19937 random(11);
    // Room for any stream of this size: deflate expands at most about 1032 to 1.
    std::vector<uint8_t> room(2 * 1032 * good.size());
    for (int trial = 0; trial < 3000; ++trial) {
        std::string stream = good;
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int change = 0; change < changes; ++change) {
            const size_t fromEnd = random() % 2 == 0 ? random() % 8 : random() % stream.size();
            stream[stream.size() - 1 - fromEnd] = static_cast<char>(random());
        }
        if (trial % 10 == 0) stream.resize(random() % stream.size());

        uLongf length = room.size();
        const bool zlibAccepts =
            uncompress(room.data(), &length, reinterpret_cast<const Bytef*>(stream.data()),
                       stream.size()) == Z_OK;
        const std::string expected(reinterpret_cast<const char*>(room.data()), length);

        ZlibDecompressor decompressor;
        std::string got;
        bool accepted = true;
        try {
            got = Drive(decompressor, stream, 1 + random() % 700, 1 + random() % 3000);
        } catch (const ZlibError&) {
            accepted = false;
        }
        ASSERT_EQ(accepted, zlibAccepts) << "trial " << trial;
        if (accepted) {
            EXPECT_EQ(got, expected) << "trial " << trial;
        }
    }
}

}  // namespace
