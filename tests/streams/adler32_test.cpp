/*
 * Checks Adler32 against zlib's adler32 as the reference. One test compares single calls over
 * chosen lengths, starts and data; the other passes each result on as the next call's start value
 * and expects the checksum of the whole. Fixed seeds make a failure repeatable.
 */
#include "streams/adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

uint32_t ZlibAdler(uint32_t adler, const uint8_t* data, size_t length) {
    return static_cast<uint32_t>(adler32(adler, data, static_cast<uInt>(length)));
}

// Lengths around the 16-byte steps and the 5552-byte runs between reductions, from unaligned
// starts, continued from a value whose sums are near the modulus; all bytes 0xFF is the worst
// case for the sums.
TEST(Adler32, MatchesZlibAtEveryLengthAndStart) {
    std::mt19937 random(5);
    // The 16 spare bytes keep the longest length, 200000, inside the buffer at offset 7.
    std::vector<uint8_t> noise(200000 + 16);
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
    const std::vector<uint8_t> ones(noise.size(), 0xFF);
    const size_t lengths[] = {0,    1,    15,   16,   17,    31,    5535,
                              5536, 5551, 5552, 5553, 11104, 65536, 200000};
    // 1 is Adler-32's initial value; 0xFFF0FFF0 sets both sums to 65520, one below the modulus
    // 65521.
    const uint32_t starts[] = {1, 0xFFF0FFF0};
    const std::vector<uint8_t>* const inputs[] = {&noise, &ones};
    for (const std::vector<uint8_t>* data : inputs) {
        for (size_t offset : {0, 1, 7}) {
            for (size_t length : lengths) {
                for (uint32_t start : starts) {
                    EXPECT_EQ(Adler32(start, data->data() + offset, length),
                              ZlibAdler(start, data->data() + offset, length))
                        << (data == &ones ? "0xFF" : "noise") << " offset " << offset << " length "
                        << length;
                }
            }
        }
    }
}

TEST(Adler32, ContinuesAcrossPieces) {
    std::vector<uint8_t> data(100000);
    std::mt19937 random(6);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    for (size_t piece : {1, 13, 16, 4096, 7000}) {
        uint32_t adler = 1;
        for (size_t at = 0; at < data.size(); at += piece) {
            // The last piece may be short: with 7000, fourteen pieces cover 98000 bytes and 2000
            // remain.
            adler = Adler32(adler, data.data() + at, std::min(piece, data.size() - at));
        }
        EXPECT_EQ(adler, ZlibAdler(1, data.data(), data.size())) << piece;
    }
}

}  // namespace
