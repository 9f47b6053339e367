#include "streams/compressed_file.h"

#include <algorithm>
#include <cstring>


namespace {
constexpr uint8_t kSignature[8] = {'#', '#', 'S', 'C', '0', '0', '1', 0x00};
constexpr uint64_t kHeaderSize = 12;
}  // namespace

CompressedFileWriter& CompressedFileWriter::SetFile(WindowsPlatform::FileWritingPath& file,
                                                    uint64_t startPosition) {
    patchFile = &file;
    output = &fileSink.SetFile(file, startPosition);
    return *this;
}

void CompressedFileWriter::Start() {
    checksum.Start();
    output->Start();
    const uint8_t zeros[4] = {};
    output->Receive(kSignature, kSignature + sizeof kSignature);
    output->Receive(zeros, zeros + sizeof zeros);
    parallel.reset();
    if (threads > 1) {
        parallel = std::make_unique<ParallelDeflate>(*output, threads);
        parallel->Start();
    }
}

void CompressedFileWriter::Receive(const uint8_t* begin, const uint8_t* end) {
    checksum.Receive(begin, end);
    if (parallel) {
        parallel->Receive(begin, end);
        return;
    }
    ConstByteRange in(begin, end);
    uint8_t piece[kOutputPiece];
    while (!in.IsEmpty()) {
        ByteRange out(piece, piece + sizeof piece);
        compressor.Process(in, out);
        output->Receive(piece, out.begin);
    }
}

void CompressedFileWriter::Finish() {
    checksum.Finish();
    uint8_t piece[kOutputPiece];
    if (parallel) parallel->Finish();
    while (!parallel && !compressor.IsFinished()) {
        ByteRange out(piece, piece + sizeof piece);
        compressor.Flush(out);
        output->Receive(piece, out.begin);
    }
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
    if (std::memcmp(header, kSignature, sizeof kSignature) != 0) {
        throw FileStartingBytesNotRecognized();
    }
    source->ReadExactly(header + 8, header + kHeaderSize);
    storedChecksum = static_cast<uint32_t>(header[8]) << 24 |
                     static_cast<uint32_t>(header[9]) << 16 |
                     static_cast<uint32_t>(header[10]) << 8 | header[11];
    checksum.Start();
    mismatch = false;
    produced += kHeaderSize;
    ahead.reset();
    // Without a worker thread to be had, the stream is inflated here, with the same results.
    if (threads > 1) ahead = InflateAhead::Start(*source, storedChecksum);
    waiting = 0;
    failure = nullptr;
    Refill();
    if (waiting == 0 && failure) std::rethrow_exception(failure);
    CheckAtEnd();
}

void CompressedFileReader::Rewind() {
    if (source == nullptr) return;
    ahead.reset();
    source->Rewind();
    decompressor.Reset();
    pending = ConstByteRange();
    waiting = 0;
    produced = 0;
    ReadHeader();
}

void CompressedFileReader::CheckAtEnd() const {
    if (mismatch && waiting == 0) throw ContainerChecksumMismatch();
}

void CompressedFileReader::Refill() {
    ByteRange free(lookAhead + waiting, lookAhead + kLookAheadSize);
    Fill(free);
    waiting = static_cast<size_t>(free.begin - lookAhead);
}

void CompressedFileReader::Fill(ByteRange& target) {
    // After a failure nothing more comes; it is raised once the bytes before it are handed out.
    if (failure) return;
    if (ahead) {
        uint8_t* const start = target.begin;
        try {
            if (ahead->Fill(target)) mismatch = ahead->Mismatch();
        } catch (...) {
            failure = std::current_exception();
        }
        produced += static_cast<uint64_t>(target.begin - start);
        return;
    }
    while (!target.IsEmpty() && !decompressor.IsFinished()) {
        uint8_t* const start = target.begin;
        try {
            if (pending.IsEmpty() && !source->AtEnd()) {
                ByteRange into(input, input + kInputSize);
                source->ReadSome(into);
                pending = ConstByteRange(input, into.begin);
            }
            decompressor.Process(pending, target);
            if (source->AtEnd() && pending.IsEmpty() && !decompressor.IsFinished() && !target.IsEmpty()) {
                // No more input will come: let the decompressor finish or report the cut.
                decompressor.Flush(target);
            }
        } catch (...) {
            // What zlib produced before the failure counts, as on the inflating thread.
            failure = std::current_exception();
        }
        checksum.Receive(start, target.begin);
        produced += static_cast<uint64_t>(target.begin - start);
        if (failure) return;
        if (decompressor.IsFinished()) mismatch = ~checksum.Checksum() != storedChecksum;
    }
}

void CompressedFileReader::ReadSome(ByteRange& range) {
    if (byteLimit != 0 && produced > byteLimit) throw UntrustedByteLimitExceeded();
    const size_t copied = std::min(range.Length(), waiting);
    std::memcpy(range.begin, lookAhead, copied);
    range.begin += copied;
    if (!range.IsEmpty()) Fill(range);
    std::memmove(lookAhead, lookAhead + copied, waiting - copied);
    waiting -= copied;
    Refill();
    // As for a mismatch: the read that hands out the last byte before the failure raises it.
    if (waiting == 0 && failure) std::rethrow_exception(failure);
    CheckAtEnd();
}
