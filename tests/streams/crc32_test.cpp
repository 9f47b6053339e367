#include "streams/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Bit-at-a-time CRC straight from the polynomial, independent of any table or folding constant.
uint32_t BitwiseCrc(uint32_t crc, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        crc ^= static_cast<uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

// Lengths around the 16-byte table steps and the 64-byte folding steps, from unaligned starts
// and registers other than the initial one; all bytes 0xFF and all zero as well as noise.
TEST(Crc32, FoldingAndTablesMatchTheDefinition) {
    std::mt19937 random(19);
    std::vector<uint8_t> noise(70000 + 16);
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
    const std::vector<uint8_t> ones(noise.size(), 0xFF);
    const std::vector<uint8_t> zeros(noise.size(), 0);
    const size_t lengths[] = {0,  1,   15,  16,  17,  63,  64,   65,   79,
                              80, 127, 128, 129, 191, 200, 4096, 70000};
    const std::vector<uint8_t>* const inputs[] = {&noise, &ones, &zeros};
    for (const std::vector<uint8_t>* data : inputs) {
        for (size_t offset : {0, 1, 9}) {
            for (size_t length : lengths) {
                for (uint32_t start : {0xFFFFFFFFu, 0u, 0x12345678u}) {
                    const uint8_t* const p = data->data() + offset;
                    const uint32_t expected = BitwiseCrc(start, p, length);
                    EXPECT_EQ(Crc32(start, p, length), expected)
                        << "offset " << offset << " length " << length << " start " << start;
                    EXPECT_EQ(Crc32ByTables(start, p, length), expected)
                        << "tables, offset " << offset << " length " << length;
                }
            }
        }
    }
}

// Joined at every split of a piece, including empty halves and lengths past 32 bits' worth of
// doublings, as the register over the whole.
TEST(Crc32, CombineJoinsPiecesAsTheWhole) {
    std::mt19937 random(23);
    std::vector<uint8_t> data(5000);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    for (size_t split : {0, 1, 7, 64, 1000, 4999, 5000}) {
        for (uint32_t start : {0xFFFFFFFFu, 0u, 0x89ABCDEFu}) {
            const uint32_t first = Crc32(start, data.data(), split);
            const uint32_t second = Crc32(0, data.data() + split, data.size() - split);
            EXPECT_EQ(Crc32Combine(first, second, data.size() - split),
                      Crc32(start, data.data(), data.size()))
                << "split " << split << " start " << start;
        }
    }
    // 4 GiB + 1 MiB of zero bytes after a register (a length past 32 bits): their own register is
    // 0, and the join equals going through them 1 MiB at a time.
    const std::vector<uint8_t> zeros(1 << 20, 0);
    uint32_t through = 0x12345678u;
    for (int i = 0; i < 4097; ++i) through = Crc32(through, zeros.data(), zeros.size());
    EXPECT_EQ(Crc32Combine(0x12345678u, 0, uint64_t{4097} << 20), through);
}

}  // namespace
