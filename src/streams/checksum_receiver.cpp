#include "streams/checksum_receiver.h"

#include <array>

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7u;
constexpr int kSlices = 16;

using Tables = std::array<std::array<uint32_t, 256>, kSlices>;

// Table 0 is the classic byte table: entry i is the CRC register after shifting i (placed in the
// top byte) through eight steps. Table k gives the effect of a byte followed by k zero bytes, so
// sixteen bytes are folded in with sixteen independent lookups (16 KiB of tables, within L1).
constexpr Tables MakeTables() {
    Tables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 0x80000000u) != 0 ? (value << 1) ^ kPolynomial : value << 1;
        }
        tables[0][i] = value;
    }
    for (int k = 1; k < kSlices; ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t previous = tables[k - 1][i];
            tables[k][i] = (previous << 8) ^ tables[0][previous >> 24];
        }
    }
    return tables;
}

// Built at compile time: shared by every receiver, never written at run time.
constexpr Tables kTables = MakeTables();

inline uint32_t Step(uint32_t crc, uint8_t byte) {
    return (crc << 8) ^ kTables[0][(crc >> 24) ^ byte];
}

}  // namespace

void ChecksumReceiver::Receive(const uint8_t* begin, const uint8_t* end) {
    uint32_t crc = crc_;
    const uint8_t* p = begin;
    while (end - p >= kSlices) {
        crc ^= static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | p[3];
        crc = kTables[15][crc >> 24] ^ kTables[14][(crc >> 16) & 0xFF] ^
              kTables[13][(crc >> 8) & 0xFF] ^ kTables[12][crc & 0xFF] ^ kTables[11][p[4]] ^
              kTables[10][p[5]] ^ kTables[9][p[6]] ^ kTables[8][p[7]] ^ kTables[7][p[8]] ^
              kTables[6][p[9]] ^ kTables[5][p[10]] ^ kTables[4][p[11]] ^ kTables[3][p[12]] ^
              kTables[2][p[13]] ^ kTables[1][p[14]] ^ kTables[0][p[15]];
        p += kSlices;
    }
    while (p < end) crc = Step(crc, *p++);
    crc_ = crc;
}
