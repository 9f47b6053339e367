#include "streams/crc32.h"

#include <array>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QZ_CRC32_CLMUL 1
#include <cpuid.h>
#include <immintrin.h>
#endif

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

// Built at compile time: shared by every thread, never written at run time.
constexpr Tables kTables = MakeTables();

#if defined(QZ_CRC32_CLMUL)

// x^n modulo the polynomial (with its x^32 term), as the low 32 coefficients.
constexpr uint32_t PowerOfX(unsigned n) {
    uint32_t value = 1;
    for (unsigned i = 0; i < n; ++i) {
        value = (value & 0x80000000u) != 0 ? (value << 1) ^ kPolynomial : value << 1;
    }
    return value;
}

// The 16 bytes in the opposite order: between the order in memory and a polynomial, whose bit i
// holds the coefficient of x^i.
__attribute__((target("ssse3"))) inline __m128i Reversed(__m128i bytes) {
    return _mm_shuffle_epi8(bytes,
                            _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
}

// A 128-bit block as a polynomial: the first byte of the block (the highest powers) goes to the
// top.
__attribute__((target("ssse3"))) inline __m128i Load(const uint8_t* p) {
    return Reversed(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// x * x^d + next, kept within 128 bits and congruent modulo the polynomial: the halves of x
// (x = high * x^64 + low) are multiplied by distance = {x^(d+64), x^d} reduced, each product
// below x^95.
__attribute__((target("pclmul"))) inline __m128i Fold(__m128i x, __m128i distance, __m128i next) {
    const __m128i high = _mm_clmulepi64_si128(x, distance, 0x11);
    const __m128i low = _mm_clmulepi64_si128(x, distance, 0x00);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// length >= 64. The register is added to the first 32 bits of the message, which turns the CRC
// into (message * x^32) mod P; four lanes fold the message, 64 bytes apart, into 128 bits
// congruent to it; the CRC of those 16 bytes from a zero register is then the register after the
// whole blocks, and the tables take the bytes after them.
__attribute__((target("pclmul,ssse3"))) uint32_t Crc32Clmul(uint32_t crc, const uint8_t* p,
                                                            size_t length) {
    const __m128i by64 = _mm_set_epi64x(PowerOfX(512 + 64), PowerOfX(512));
    const __m128i by16 = _mm_set_epi64x(PowerOfX(128 + 64), PowerOfX(128));
    __m128i x0 = _mm_xor_si128(Load(p), _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
    __m128i x1 = Load(p + 16);
    __m128i x2 = Load(p + 32);
    __m128i x3 = Load(p + 48);
    p += 64;
    length -= 64;
    for (; length >= 64; p += 64, length -= 64) {
        x0 = Fold(x0, by64, Load(p));
        x1 = Fold(x1, by64, Load(p + 16));
        x2 = Fold(x2, by64, Load(p + 32));
        x3 = Fold(x3, by64, Load(p + 48));
    }
    __m128i x = Fold(Fold(Fold(x0, by16, x1), by16, x2), by16, x3);
    for (; length >= 16; p += 16, length -= 16) x = Fold(x, by16, Load(p));

    alignas(16) uint8_t folded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(folded), Reversed(x));
    return Crc32ByTables(Crc32ByTables(0, folded, sizeof folded), p, length);
}

bool HasClmul() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSSE3) != 0;
}

#endif

// a * b modulo the polynomial, both as the low 32 coefficients (bit i: x^i).
uint32_t MultiplyModulo(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (int bit = 31; bit >= 0; --bit) {
        product = (product & 0x80000000u) != 0 ? (product << 1) ^ kPolynomial : product << 1;
        if ((b >> bit & 1) != 0) product ^= a;
    }
    return product;
}

}  // namespace

uint32_t Crc32Combine(uint32_t crc, uint32_t crcOfNext, uint64_t length) {
    // The register is linear in its start and the data: running A's register through B's length
    // of zero bytes multiplies it by x^(8 * length); B's own bytes add B's register from 0.
    uint32_t power = 1u << 8;  // x^8: one byte, then squared for each bit of length
    for (; length != 0; length >>= 1) {
        if ((length & 1) != 0) crc = MultiplyModulo(crc, power);
        power = MultiplyModulo(power, power);
    }
    return crc ^ crcOfNext;
}

uint32_t Crc32ByTables(uint32_t crc, const uint8_t* p, size_t length) {
    const uint8_t* const end = p + length;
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
    while (p < end) crc = (crc << 8) ^ kTables[0][(crc >> 24) ^ *p++];
    return crc;
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length) {
#if defined(QZ_CRC32_CLMUL)
    static const bool clmul = HasClmul();
    if (clmul && length >= 64) return Crc32Clmul(crc, data, length);
#endif
    return Crc32ByTables(crc, data, length);
}
