/*
 * Converts by shifting, so the result does not depend on the machine's byte order.
 */
#include "streams/little_endian.h"

ByteRange PutUInt64LE(ByteRange range, uint64_t value) {
    if (range.Length() < 8) throw DataTooSmall();
    for (int i = 0; i < 8; ++i) range.begin[i] = static_cast<uint8_t>(value >> (8 * i));
    range.begin += 8;
    return range;
}

ConstByteRange GetUInt64LE(ConstByteRange range, uint64_t& value) {
    if (range.Length() < 8) throw ConstDataTooSmall();
    uint64_t result = 0;
    // Widened before the shift, because a promoted int could not be shifted by 32 or more.
    for (int i = 0; i < 8; ++i) result |= static_cast<uint64_t>(range.begin[i]) << (8 * i);
    value = result;
    range.begin += 8;
    return range;
}
