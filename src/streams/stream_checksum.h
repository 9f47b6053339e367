// StreamChecksum: the CRC register (CRC-32/BZIP2, as ChecksumReceiver keeps it) of a stream's
// bytes received in order, where stretches whose register was taken elsewhere (where they were
// made, on another thread) are joined by that register instead of being read again. A stretch is
// announced before its first byte is received; its bytes are still passed in, and skipped.
#pragma once

#include <cstdint>
#include <deque>

#include "streams/checksum_receiver.h"

// A stretch of the stream and the register of its bytes alone, from 0.
struct KnownChecksum {
    uint64_t begin = 0;  // stream position of its first byte
    uint64_t length = 0;
    uint32_t crc = 0;
};

class StreamChecksum {
public:
    // A stretch at or after every byte received so far, after every stretch announced before it.
    void Announce(const KnownChecksum& known);
    // The next bytes of the stream.
    void Receive(const uint8_t* begin, const uint8_t* end);
    // The register of the bytes received, before the final complement; a stretch counts once its
    // last byte has been received.
    uint32_t Checksum() const { return crc; }

private:
    uint32_t crc = ChecksumReceiver::kInitial;
    uint64_t position = 0;
    std::deque<KnownChecksum> ahead;
};
