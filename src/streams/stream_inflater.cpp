/*
 * Alternates between refilling a fixed input buffer and inflating from it until the target is full
 * or the stream ends. Input left over when the target fills stays in pending for the next Fill.
 */
#include "streams/stream_inflater.h"

StreamInflater::StreamInflater(DataReader& source, bool checksummed)
    : source(&source), checksummed(checksummed) {
    checksum.Start();
}

void StreamInflater::Fill(ByteRange& target) {
    while (!target.IsEmpty() && !decompressor.IsFinished()) {
        // Process and Flush advance target.begin, so start to target.begin is what this round
        // produced, also after an exception.
        uint8_t* const start = target.begin;
        try {
            // Refilled only when used up, because the read overwrites the buffer that pending
            // points into.
            if (pending.IsEmpty() && !source->AtEnd()) {
                ByteRange into(input.get(), input.get() + kInputSize);
                source->ReadSome(into);
                pending = ConstByteRange(input.get(), into.begin);
            }
            decompressor.Process(pending, target);
            if (source->AtEnd() && pending.IsEmpty() && !decompressor.IsFinished() &&
                !target.IsEmpty()) {
                // No more input will come: let the decompressor finish or report the cut.
                decompressor.Flush(target);
            }
        } catch (...) {
            // What zlib produced before the failure counts.
            if (checksummed) checksum.Receive(start, target.begin);
            throw;
        }
        if (checksummed) checksum.Receive(start, target.begin);
    }
}
