#include "streams/stream_checksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "streams/crc32.h"

namespace {

KnownChecksum Known(const std::vector<uint8_t>& data, uint64_t begin, uint64_t length) {
    return {begin, length, Crc32(0, data.data() + begin, static_cast<size_t>(length))};
}

// Stretches at the start, in the middle, back to back, empty and at the end, received in pieces
// that begin and end inside them and across them: always the register of the whole. Bytes of a
// stretch that differ from those it was taken of do not count, so a stretch skipped wrongly or
// read as well shows.
TEST(StreamChecksum, JoinsKnownStretchesWithTheBytesBetween) {
    std::mt19937 random(5);
    std::vector<uint8_t> data(10000);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    const uint32_t whole = Crc32(ChecksumReceiver::kInitial, data.data(), data.size());
    struct Case {
        const char* name;
        std::vector<std::pair<uint64_t, uint64_t>> stretches;  // begin, length
    };
    const Case cases[] = {
        {"none", {}},
        {"one inside", {{100, 4000}}},
        {"at both ends", {{0, 3000}, {7000, 3000}}},
        {"back to back", {{10, 500}, {510, 1}, {511, 8000}}},
        {"empty ones", {{0, 0}, {200, 0}, {200, 300}, {10000, 0}}},
        {"the whole", {{0, 10000}}},
    };
    for (const Case& c : cases) {
        for (size_t piece : {1, 7, 512, 10000}) {
            std::vector<uint8_t> passed = data;
            StreamChecksum checksum;
            for (const auto& [begin, length] : c.stretches) {
                checksum.Announce(Known(data, begin, length));
                for (uint64_t i = begin; i < begin + length; ++i) passed[i] ^= 0x5A;
            }
            for (size_t at = 0; at < passed.size(); at += piece) {
                const size_t count = std::min(piece, passed.size() - at);
                checksum.Receive(passed.data() + at, passed.data() + at + count);
            }
            EXPECT_EQ(checksum.Checksum(), whole) << c.name << ", pieces of " << piece;
        }
    }
}

// A stretch counts once all of it has passed: before, the register is that of the bytes before it.
TEST(StreamChecksum, AStretchCountsOnceWhole) {
    std::vector<uint8_t> data(100, 7);
    StreamChecksum checksum;
    checksum.Announce(Known(data, 40, 50));
    checksum.Receive(data.data(), data.data() + 60);
    EXPECT_EQ(checksum.Checksum(), Crc32(ChecksumReceiver::kInitial, data.data(), 40));
    checksum.Receive(data.data() + 60, data.data() + 100);
    EXPECT_EQ(checksum.Checksum(), Crc32(ChecksumReceiver::kInitial, data.data(), 100));
}

}  // namespace
