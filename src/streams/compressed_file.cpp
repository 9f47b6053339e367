#include "streams/compressed_file.h"

#include <algorithm>
#include <cstring>

#include "streams/container_signature.h"

namespace {
constexpr uint64_t kHeaderSize = 12;

// The deflating threads' buffers: half of what the rest of the run leaves of the budget, so that
// every thread has blocks to deflate; ParallelDeflate's own bound when the budget is smaller.
size_t DeflateBytesInFlight(const StreamSettings& settings) {
    return std::max(settings.StreamsBudget() / 2, ParallelDeflate::kMaxBytesInFlight);
}

}  // namespace

CompressedFileWriter& CompressedFileWriter::SetFile(WindowsPlatform::FileWritingPath& file,
                                                    uint64_t startPosition) {
    patchFile = &file;
    output = &fileSink.SetFile(file, startPosition);
    return *this;
}

void CompressedFileWriter::Start() {
    checksum.Start();
    // A thread of its own waits for the disk while the others compress.
    fileSink.SetFlushBehind(
        settings.threads > 1 && FlushRunsBesideWrites() ? &FlushBehind::FlushHandle : nullptr);
    output->Start();
    const uint8_t zeros[4] = {};
    output->Receive(kContainerSignature, kContainerSignature + sizeof kContainerSignature);
    output->Receive(zeros, zeros + sizeof zeros);
    parallel = std::make_unique<ParallelDeflate>(*output, settings.threads, level,
                                                 ParallelDeflate::kDefaultBlock,
                                                 DeflateBytesInFlight(settings));
    parallel->Start();
}

void CompressedFileWriter::Receive(const uint8_t* begin, const uint8_t* end) {
    checksum.Receive(begin, end);
    parallel->Receive(begin, end);
}

void CompressedFileWriter::Finish() {
    checksum.Finish();
    // The deflater must hand over its last output before the sink is finished, and the patch also
    // comes before that so the sink's closing flush follows it.
    parallel->Finish();
    if (patchFile != nullptr) {
        const uint32_t crc = ~checksum.Checksum();
        const uint8_t bytes[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                                  static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
        FileWriter(*patchFile, 8).Write(bytes, bytes + sizeof bytes);
    }
    output->Finish();
}

CompressedFileReader& CompressedFileReader::Open(DataReader& from) {
    source = &from;
    ReadHeader();
    return *this;
}

void CompressedFileReader::ReadHeader() {
    uint8_t header[kHeaderSize];
    source->ReadExactly(header, header + 8);
    if (std::memcmp(header, kContainerSignature, sizeof kContainerSignature) != 0) {
        throw FileStartingBytesNotRecognized();
    }
    source->ReadExactly(header + 8, header + kHeaderSize);
    storedChecksum = static_cast<uint32_t>(header[8]) << 24 |
                     static_cast<uint32_t>(header[9]) << 16 |
                     static_cast<uint32_t>(header[10]) << 8 | header[11];
    mismatch = false;
    produced += kHeaderSize;
    ahead.reset();
    inflater.reset();
    // Without a worker thread to be had, the stream is inflated here, with the same results.
    if (settings.threads > 1) ahead = InflateAhead::Start(*source, storedChecksum, settings);
    if (!ahead) inflater = std::make_unique<StreamInflater>(*source);
    waiting = 0;
    failure = nullptr;
    Refill();
    RaiseAtEnd();
}

void CompressedFileReader::Rewind() {
    if (source == nullptr) return;
    // The worker reads from source, so it is dropped before source is rewound.
    ahead.reset();
    inflater.reset();
    source->Rewind();
    waiting = 0;
    produced = 0;
    ReadHeader();
}

void CompressedFileReader::CheckAtEnd() const {
    if (mismatch && waiting == 0) throw ContainerChecksumMismatch();
}

void CompressedFileReader::RaiseAtEnd() const {
    // As for a mismatch: the read that hands out the last byte before the failure raises it.
    if (waiting == 0 && failure) std::rethrow_exception(failure);
    CheckAtEnd();
}

void CompressedFileReader::Refill() {
    if (ahead) {
        Available(0);
        return;
    }
    // Only the part behind the waiting bytes is free: with 300 waiting, 724 bytes are inflated.
    ByteRange free(lookAhead + waiting, lookAhead + kLookAheadSize);
    Fill(free);
    waiting = static_cast<size_t>(free.begin - lookAhead);
}

size_t CompressedFileReader::Available(size_t want, size_t writeScratch) {
    // Waits for one byte and the look-ahead after it, not for the whole want: what the worker has
    // shown is taken at once, so that a segment's output goes back as soon as it is read.
    const size_t there =
        ahead->Wait(want + kLookAheadSize, std::min<size_t>(want, 1) + kLookAheadSize);
    const bool ended = ahead->Ended();
    size_t count = std::min(want, ended ? there : there - std::min(there, kLookAheadSize));
    if (writeScratch != kTaken) count = ahead->WritableAtOnce(count, writeScratch);
    const size_t after = std::min(kLookAheadSize, there - count);
    // Counted as the calling thread counts what it inflates into the range and the look-ahead.
    produced += count + after - waiting;
    waiting = after;
    if (ended && there < want + kLookAheadSize) {
        failure = ahead->Failure();
        mismatch = !failure && ahead->Mismatch();
    }
    return count;
}

void CompressedFileReader::Fill(ByteRange& target) {
    // After a failure nothing more comes; it is raised once the bytes before it are handed out.
    if (failure || inflater->Finished()) return;
    uint8_t* const start = target.begin;
    try {
        inflater->Fill(target);
    } catch (...) {
        failure = std::current_exception();
    }
    produced += static_cast<uint64_t>(target.begin - start);
    if (!failure && inflater->Finished()) mismatch = ~inflater->Checksum() != storedChecksum;
}

void CompressedFileReader::HandOut(ByteRange& range) {
    if (byteLimit != 0 && produced > byteLimit) throw UntrustedByteLimitExceeded();
    if (ahead) {
        // In pieces the buffers can hold; the look-ahead is waited for after each.
        for (;;) {
            const size_t want = std::min(range.Length(), kAheadPiece);
            const size_t count = Available(want);
            ahead->Take(range.begin, count);
            range.begin += count;
            if (count == 0 || range.IsEmpty()) return;
        }
    }
    const size_t copied = std::min(range.Length(), waiting);
    std::memcpy(range.begin, lookAhead, copied);
    range.begin += copied;
    if (!range.IsEmpty()) Fill(range);
    std::memmove(lookAhead, lookAhead + copied, waiting - copied);
    waiting -= copied;
    Refill();
}

void CompressedFileReader::ReadSome(ByteRange& range) {
    HandOut(range);
    RaiseAtEnd();
}

uint64_t CompressedFileReader::CountBytesAfterStream() {
    // The worker has ended with the stream: the source is this thread's again.
    uint64_t count = ahead ? ahead->InputPastEnd() : inflater->InputPastEnd();
    uint8_t piece[16 * 1024];
    while (!source->AtEnd()) {
        ByteRange range(piece, piece + sizeof piece);
        source->ReadSome(range);
        if (range.begin == piece) break;
        count += static_cast<uint64_t>(range.begin - piece);
    }
    return count;
}

size_t CompressedFileReader::ReadSomeTo(DataWriter& out, ByteRange room) {
    size_t count;
    if (ahead && room.Length() <= kAheadPiece) {
        if (byteLimit != 0 && produced > byteLimit) throw UntrustedByteLimitExceeded();
        count = Available(room.Length(), room.Length());
        ahead->Write(out, count, room);
    } else {
        uint8_t* const start = room.begin;
        HandOut(room);
        count = static_cast<size_t>(room.begin - start);
        if (count != 0) out.Write(start, room.begin);
    }
    RaiseAtEnd();
    return count;
}
