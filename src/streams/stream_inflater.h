// StreamInflater: inflates one zlib stream read from a source, in input pieces of a fixed size,
// and keeps the CRC of what it inflated (unless told not to, for a user that checksums the bytes
// itself). The container reader uses it on the calling thread and
// InflateAhead on its worker, so that both see the same bytes and fail at the same point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/data_reader.h"
#include "streams/checksum_receiver.h"
#include "streams/zlib_filter.h"

class StreamInflater {
public:
    static constexpr size_t kInputSize = 32768;

    // Inflates the stream that source (not owned) holds from its current position; checksummed
    // false leaves Checksum() at its initial value.
    explicit StreamInflater(DataReader& source, bool checksummed = true);
    StreamInflater(const StreamInflater&) = delete;
    StreamInflater& operator=(const StreamInflater&) = delete;

    // Inflates into target until it is full or the stream has finished, advancing target.begin
    // past what came. Raises ZlibError for a corrupt or cut stream, or what the source raised,
    // once target has been advanced past (and the CRC has taken in) every byte inflated before
    // the failure. Not to be called again after a failure.
    void Fill(ByteRange& target);
    bool Finished() { return decompressor.IsFinished(); }
    // Once Finished: how many of the bytes read from the source lie past the stream's end.
    size_t InputPastEnd() const { return pending.Length(); }
    // The running CRC of everything inflated, before the final complement.
    uint32_t Checksum() const { return checksum.Checksum(); }

private:
    DataReader* source;
    bool checksummed;
    ZlibDecompressor decompressor;
    ChecksumReceiver checksum;
    std::unique_ptr<uint8_t[]> input{new uint8_t[kInputSize]};
    ConstByteRange pending;  // read and not yet inflated
};
