// The compressed container: the 8-byte signature "##SC001" 00, the complemented CRC-32 of the
// content (most significant byte first, patched when writing ends) and one zlib stream of the
// content. The reader verifies the checksum once the zlib stream has ended and ignores whatever
// follows that end (it may have read some of it ahead) unless asked to count it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

#include "base/data_reader.h"
#include "base/data_receiver.h"
#include "errors/format_error.h"
#include "fs/open_file.h"
#include "streams/checksum_receiver.h"
#include "streams/file_writer.h"
#include "streams/inflate_ahead.h"
#include "streams/parallel_deflate.h"
#include "streams/stream_inflater.h"
#include "streams/stream_settings.h"
#include "streams/zlib_filter.h"

// The first 8 bytes are not the container signature.
QZ_DECLARE_EXCEPTION(FileStartingBytesNotRecognized, FormatError);
// The content read out of a container does not match the checksum in its header.
QZ_DECLARE_EXCEPTION(ContainerChecksumMismatch, FormatError);
// More bytes were taken from an archive than its reader was allowed.
QZ_DECLARE_EXCEPTION(UntrustedByteLimitExceeded, DebuggableException);

// A sink that compresses what it receives into a container file.
class CompressedFileWriter : public DataReceiver {
public:
    // Attaches to an open file (not owned): the content goes from startPosition on, the checksum
    // is patched at absolute position 8. Returns the writer.
    CompressedFileWriter& SetFile(WindowsPlatform::FileWritingPath& file, uint64_t startPosition);
    // Writes the signature and 4 zero bytes.
    void Start() override;
    // Checksums and compresses; output goes to the file a block at a time.
    void Receive(const uint8_t* begin, const uint8_t* end) override;
    // Ends the zlib stream, patches the checksum and flushes the file.
    void Finish() override;
    // Passed on to the file sink: leave out the flush at the end.
    void SetSkipFlush(bool skip) { fileSink.SetSkipFlush(skip); }
    // Threads and memory, set before Start (default: StreamSettings' own). One thread compresses
    // on the calling thread; more deflate the blocks in parallel, as many blocks in flight as
    // half the budget the rest of the run leaves holds (two per thread at most). The bytes
    // written are the same.
    void SetSettings(const StreamSettings& value) { settings = value; }
    // zlib's level, 0 (stored) to 9, or -1 for its default (6); set before Start.
    void SetLevel(int value) { level = value; }

private:
    DataReceiver* output = nullptr;
    int level = ParallelDeflate::kDefaultLevel;
    WindowsPlatform::FileWritingPath* patchFile = nullptr;
    FileDataSink fileSink;
    ChecksumReceiver checksum;
    StreamSettings settings;
    std::unique_ptr<ParallelDeflate> parallel;
};

// A reader of the decompressed content of a container read from another reader.
class CompressedFileReader : public DataReader {
public:
    // 0 means no limit: the reader may produce any number of bytes. Set before Open.
    void SetByteLimit(uint64_t limit) { byteLimit = limit; }
    // Threads and memory, set before Open (default: StreamSettings' own). One thread inflates on
    // the calling thread; more inflate on a worker ahead of the reads, and the segments between
    // restart points on further threads (InflateAhead, ParallelInflate), with the same results
    // and failures.
    void SetSettings(const StreamSettings& value) { settings = value; }
    // Reads and checks the 12 header bytes from source (not owned) and decompresses ahead.
    // Raises FileStartingBytesNotRecognized, NoMoreData for fewer than 12 bytes, ZlibError, and
    // ContainerChecksumMismatch when the content is empty and does not match.
    CompressedFileReader& Open(DataReader& source);

    // Starts again from the container's first byte: rewinds the source (whose beginning must be
    // where the container starts), restarts decompression and checksum and rereads the header,
    // raising as Open does. Does nothing on a reader that was never opened.
    void Rewind() override;
    bool AtEnd() override { return waiting == 0 && !failure; }
    // Raises UntrustedByteLimitExceeded when more than the limit has been produced, ZlibError
    // for corrupt or truncated compressed data (or what the source raised) from the read that
    // hands out the last byte inflated before the failure, whatever the number of threads, and
    // from every read after it. The read that hands out the last byte of the
    // content, and every read after it, raises ContainerChecksumMismatch when the content does
    // not match the stored checksum: everything before the last read was delivered unchecked.
    void ReadSome(ByteRange& range) override;
    // As ReadSome, but the bytes go to out, written straight from the inflating thread's buffers
    // when there is one (room is then only scratch space), and the read that raises writes the
    // bytes it hands out first: every byte inflated before a failure is written.
    size_t ReadSomeTo(DataWriter& out, ByteRange room) override;
    // Once the content has been read to its end and has passed its checks (AtEnd()): reads the
    // source on to its end and returns how many bytes follow the zlib stream, those read ahead
    // with it included. Raises what the source raises.
    uint64_t CountBytesAfterStream();

private:
    static constexpr size_t kLookAheadSize = 1024;
    // The most one read takes from the inflating thread at once.
    static constexpr size_t kAheadPiece = InflateAhead::kMaxWait - kLookAheadSize;
    static_assert(kLookAheadSize <= InflateAhead::kSegmentTail);

    void ReadHeader();
    // Moves up to range.Length() bytes of content into range (fewer only at the end of the content
    // or at a failure), and inflates the look-ahead after them.
    void HandOut(ByteRange& range);
    // With the inflating thread: waits for one byte and the look-ahead after it, or the stream's
    // end; returns how many of `want` (at most kAheadPiece) bytes are there with the look-ahead
    // after them (all there are, once the stream has ended); bytes to be written, not taken,
    // no more than InflateAhead::Write writes at once with writeScratch bytes of scratch space.
    static constexpr size_t kTaken = SIZE_MAX;
    size_t Available(size_t want, size_t writeScratch = kTaken);
    // Decompresses into the target until it is full or the content ends.
    void Fill(ByteRange& target);
    void Refill();
    // Raises the failure once every byte before it is handed out, and ContainerChecksumMismatch
    // once the content is used up and did not match.
    void RaiseAtEnd() const;
    void CheckAtEnd() const;

    std::unique_ptr<StreamInflater> inflater;  // without the inflating thread
    // The bytes inflated past those handed out, up to kLookAheadSize: a failure is raised by the
    // read that leaves none. With the inflating thread they stay in its buffers and only their
    // count is kept here, as large as it would be without the thread.
    uint8_t lookAhead[kLookAheadSize];
    size_t waiting = 0;
    uint64_t byteLimit = 0;
    uint64_t produced = 0;  // 12 header bytes plus every decompressed byte
    DataReader* source = nullptr;
    uint32_t storedChecksum = 0;  // the header's field: the complement of the CRC
    bool mismatch = false;        // the stream has ended and its content did not match
    std::exception_ptr failure;   // raised once the bytes before it are handed out
    StreamSettings settings;
    std::unique_ptr<InflateAhead> ahead;  // the worker, when threads > 1
};
