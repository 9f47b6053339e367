/*
 * Splits arriving bytes at the borders of the announced stretches. Bytes outside them go through
 * Crc32; bytes inside only move the position, and the stretch's own register is combined in at its
 * end. Only the front of the queue is looked at, so stretches must be announced in stream order.
 */
#include "streams/stream_checksum.h"

#include <algorithm>

#include "streams/crc32.h"

void StreamChecksum::Announce(const KnownChecksum& known) {
    // An empty stretch changes no register.
    if (known.length != 0) ahead.push_back(known);
}

void StreamChecksum::Receive(const uint8_t* begin, const uint8_t* end) {
    while (begin != end) {
        const auto count = static_cast<uint64_t>(end - begin);
        if (ahead.empty() || position + count <= ahead.front().begin) {
            crc = Crc32(crc, begin, static_cast<size_t>(count));
            position += count;
            return;
        }
        const KnownChecksum& known = ahead.front();
        if (position < known.begin) {
            const auto before = static_cast<size_t>(known.begin - position);
            crc = Crc32(crc, begin, before);
            begin += before;
            position += before;
            continue;
        }
        const uint64_t knownEnd = known.begin + known.length;
        // If a stretch of 100 bytes is met at its start with 80 bytes in hand, 80 are skipped and
        // the register waits for the other 20.
        const uint64_t skip = std::min(count, knownEnd - position);
        begin += skip;
        position += skip;
        if (position == knownEnd) {
            crc = Crc32Combine(crc, known.crc, known.length);
            // known refers to this element, so it is removed only after its last use.
            ahead.pop_front();
        }
    }
}
