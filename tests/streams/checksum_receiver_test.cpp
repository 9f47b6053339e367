/*
 * Checks ChecksumReceiver, a CRC-32 that takes the highest bit first and starts from all ones,
 * against known values and a slow bitwise reference. Bytes go in through Receive in pieces of any
 * size, and the split must not change the result. Checksum gives the register as it stands, so the
 * tests invert it themselves for the usual final form.
 */
#include "streams/checksum_receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace {

// Bit-at-a-time CRC straight from the polynomial, independent of any table.
uint32_t BitwiseCrc(uint32_t crc, const uint8_t* begin, const uint8_t* end) {
    for (const uint8_t* p = begin; p < end; ++p) {
        // The byte enters at the top, and the bit shifted out there decides whether the polynomial
        // is applied.
        crc ^= static_cast<uint32_t>(*p) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

TEST(ChecksumReceiver, CheckValueWholeOrBytewise) {
    const std::string digits = "123456789";
    // Nine digits go in whole, singly, or as 4, 4 and 1.
    for (size_t step : {digits.size(), size_t{1}, size_t{4}}) {
        ChecksumReceiver crc;
        crc.Start();
        const ConstByteRange all = Bytes(digits);
        for (const uint8_t* p = all.begin; p < all.end; p += step) {
            crc.Receive(p, std::min(p + step, all.end));
        }
        crc.Finish();
        EXPECT_EQ(crc.Checksum(), 0x0376E6E7u) << "step " << step;
        EXPECT_EQ(~crc.Checksum(), 0xFC891918u) << "step " << step;
    }
}

TEST(ChecksumReceiver, EmptyFeedAndRestart) {
    ChecksumReceiver crc;
    // A new receiver holds the starting value even before Start.
    EXPECT_EQ(crc.Checksum(), 0xFFFFFFFFu);
    const std::string text = "123456789";
    const ConstByteRange digits = Bytes(text);
    crc.Receive(digits.begin, digits.end);
    crc.Start();  // a new cycle forgets the old bytes
    crc.Receive(digits.begin, digits.begin);
    crc.Finish();
    EXPECT_EQ(crc.Checksum(), 0xFFFFFFFFu);
    EXPECT_EQ(~crc.Checksum(), 0u);
}

// The multi-byte path must agree with the plain definition at every length, alignment and split.
TEST(ChecksumReceiver, MatchesBitwiseOnRandomData) {
    std::mt19937 random(12345);
    std::vector<uint8_t> data(70000);
    for (auto& byte : data) byte = static_cast<uint8_t>(random());
    const uint8_t* base = data.data();
    for (int trial = 0; trial < 300; ++trial) {
        const size_t offset = random() % 16;
        // The first 40 trials cover the lengths 0 to 39 one by one, where short inputs and
        // leftovers matter most; later ones are random.
        const size_t length = trial < 40 ? static_cast<size_t>(trial) : random() % 5000;
        // The split may be 0 or the full length, so one of the two pieces can be empty.
        const size_t split = length == 0 ? 0 : random() % (length + 1);
        ChecksumReceiver crc;
        crc.Start();
        crc.Receive(base + offset, base + offset + split);
        crc.Receive(base + offset + split, base + offset + length);
        EXPECT_EQ(crc.Checksum(), BitwiseCrc(0xFFFFFFFFu, base + offset, base + offset + length))
            << "offset " << offset << " length " << length << " split " << split;
    }
    ChecksumReceiver whole;
    whole.Receive(base, base + data.size());
    EXPECT_EQ(whole.Checksum(), BitwiseCrc(0xFFFFFFFFu, base, base + data.size()));
}

}  // namespace
