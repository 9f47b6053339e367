/*
 * Checks the 64-bit little-endian put and get against hand-written byte arrays, each direction on
 * its own, so that matching mistakes in both cannot cancel out. Both return the range left after
 * the 8 bytes. A range that is too small must throw before anything is changed.
 */
#include "streams/little_endian.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(LittleEndian, PutAndGetRoundTrip) {
    const struct Case {
        uint64_t value;
        uint8_t bytes[8];
    } cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0x0000000100000000ull, {0, 0, 0, 0, 1, 0, 0, 0}},
        {0x00000000FFFFFFFFull, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {0x0102030405060708ull, {8, 7, 6, 5, 4, 3, 2, 1}},
        {0xFFFFFFFFFFFFFFFFull, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        // Two bytes more than needed, so the returned range must begin at offset 8 and not at the
        // end.
        uint8_t buffer[10] = {};
        const ByteRange rest = PutUInt64LE(ByteRange(buffer, buffer + 10), c.value);
        EXPECT_EQ(rest.begin, buffer + 8) << std::hex << c.value;
        EXPECT_EQ(std::memcmp(buffer, c.bytes, 8), 0) << std::hex << c.value;

        uint64_t read = 0;
        const ConstByteRange left = GetUInt64LE(ConstByteRange(c.bytes, c.bytes + 8), read);
        EXPECT_EQ(read, c.value);
        EXPECT_TRUE(left.IsEmpty());
    }
}

TEST(LittleEndian, TooSmallLeavesEverythingUntouched) {
    // 7 is the largest room that is still too small.
    for (size_t room : {0, 1, 7}) {
        uint8_t buffer[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        EXPECT_THROW(PutUInt64LE(ByteRange(buffer, buffer + room), 1), DataTooSmall) << room;
        // Checks all 8 bytes, so neither a partial write within the room nor one beyond it goes
        // unnoticed.
        for (uint8_t byte : buffer) EXPECT_EQ(byte, 0xAA) << room;

        uint64_t value = 42;
        EXPECT_THROW(GetUInt64LE(ConstByteRange(buffer, buffer + room), value), ConstDataTooSmall)
            << room;
        EXPECT_EQ(value, 42u) << room;
    }
}

}  // namespace
