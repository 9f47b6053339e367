#include "streams/adler32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t kBase = 65521;
// The most bytes before the sums must be reduced: zlib's bound, which keeps the byte loop's
// second sum below 2^32 (and is a multiple of 16).
constexpr size_t kMaxRun = 5552;

#if defined(__SSE2__)
// Adds 16 * chunks bytes to the sums; chunks <= kMaxRun / 16, and a, b below kBase. The sums
// are kept per lane: byte sums (psadbw), their running total before each chunk, and the bytes
// weighted 16 down to 1 within their chunk (pmaddwd), then combined:
// b += n * a + 16 * (running totals) + (weighted sums), a += (byte sums).
void AddChunks(uint32_t& a, uint32_t& b, const uint8_t* data, size_t chunks) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    __m128i sums = zero;    // byte sums, in the low half of each 64-bit lane
    __m128i totals = zero;  // sums before each chunk, added up
    __m128i weighted = zero;
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * chunk));
        totals = _mm_add_epi32(totals, sums);
        sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
        weighted =
            _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), weightsLow));
        weighted =
            _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), weightsHigh));
    }
    alignas(16) uint32_t lanes[3][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), sums);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), totals);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), weighted);
    uint64_t byteSum = 0, totalSum = 0, weightedSum = 0;
    for (int lane = 0; lane < 4; ++lane) {
        byteSum += lanes[0][lane];
        totalSum += lanes[1][lane];
        weightedSum += lanes[2][lane];
    }
    const uint64_t newB = b + uint64_t{16} * chunks * a + 16 * totalSum + weightedSum;
    a = static_cast<uint32_t>((a + byteSum) % kBase);
    b = static_cast<uint32_t>(newB % kBase);
}
#endif

}  // namespace

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t length) {
    uint32_t a = adler & 0xFFFF;
    uint32_t b = adler >> 16;
    while (length != 0) {
        size_t run = length < kMaxRun ? length : kMaxRun;
        length -= run;
#if defined(__SSE2__)
        const size_t chunks = run / 16;
        AddChunks(a, b, data, chunks);
        data += 16 * chunks;
        run -= 16 * chunks;
#endif
        for (; run != 0; --run) {
            a += *data++;
            b += a;
        }
        a %= kBase;
        b %= kBase;
    }
    return (b << 16) | a;
}
