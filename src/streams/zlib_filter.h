// ZlibFilter: a data filter that compresses into, or decompresses from, one zlib stream
// (RFC 1950: deflate, 32 KiB window, default level). The caller owns both buffers and chooses the
// step sizes. A decompressor checks the stream's Adler-32 itself (Adler32, faster than zlib's),
// failing where zlib would.
#pragma once

#include <zlib.h>

#include <cstdint>

#include "base/data_filter.h"
#include "base/debuggable_exception.h"

// A zlib call in Process or Flush failed (corrupt or truncated data, no progress possible). The
// filter is then left as zlib left it and must not be used again. A decompressor's failure also
// tells whether the compressed bytes ended before the stream did (a cut stream) or held what no
// stream holds, and how many of them came before it was found; its text is the class's name
// either way.
class ZlibError : public DebuggableException {
public:
    // BadData: found where it lies, or soon after; Checksum: the stream's check value does not
    // match what it produced, which says nothing of where the damage lies.
    enum class Cause : uint8_t { Unknown, InputEnded, BadData, Checksum };

    ZlibError() = default;
    // at: the bytes of the compressed stream taken in before the failure was found.
    ZlibError(Cause cause, uint64_t at) : cause(cause), at(at) {}

    Cause WhatFailed() const { return cause; }
    // The count of compressed bytes taken in before it was found; 0 when the cause is Unknown.
    uint64_t FoundAt() const { return at; }
    // The cause that zlib's result code gives: Z_BUF_ERROR is a stream that could go no further
    // with the input it had.
    static Cause CauseOf(int zlibResult);

private:
    Cause cause = Cause::Unknown;
    uint64_t at = 0;
};
// The zlib stream could not be initialised; the filter is not constructed.
QZ_DECLARE_EXCEPTION(ZlibInitError, DebuggableException);

class ZlibFilter : public DataFilter {
public:
    static constexpr int kCompress = 0;
    static constexpr int kDecompress = 1;

    // Raises ZlibInitError when zlib refuses to set the stream up.
    explicit ZlibFilter(int kind);
    ZlibFilter(const ZlibFilter&) = delete;  // zlib's state points back at the stream
    ZlibFilter& operator=(const ZlibFilter&) = delete;
    ~ZlibFilter() override;

    // One deflate or inflate step without flushing. Raises ZlibError on any result but OK and
    // stream end; zlib reports a step that can make no progress (no input left and nothing
    // pending, or no output room) as such a failure. The ranges are advanced past what the step
    // consumed and produced, also when it raises.
    void Process(ConstByteRange& input, ByteRange& output) override;
    // True once zlib has reported the end of the stream: all of it written, or all of it read.
    bool IsFinished() override { return result_ == Z_STREAM_END; }
    // Finishes the stream with no further input, producing what fits into output; raises
    // ZlibError as Process does. A compressor is called again with fresh room until IsFinished().
    // A decompressor ends its stream during Process once the trailing check value is in, so its
    // Flush either finds the end already reached or raises ZlibError for a stream cut short.
    // output is advanced past what was produced, also when it raises.
    void Flush(ByteRange& output) override;
    // Starts a new stream with the same settings, dropping all state of the current one. Raises
    // ZlibError when zlib refuses.
    void Reset();

private:
    int Step(int flush);
    // Raises the ZlibError of a step's result, or of cause when it is given.
    [[noreturn]] void Fail(int result, ZlibError::Cause cause = ZlibError::Cause::Unknown) const;
    // Decompressor: takes in what a step consumed and produced; at the end of the stream,
    // raises ZlibError when the check value read does not match.
    void Check(ConstByteRange consumed, ConstByteRange produced);

    int result_ = Z_OK;
    uint32_t adler_ = 1;     // of what was inflated
    uint32_t lastFour_ = 0;  // the last four bytes consumed, big-endian: the check value at the end
    z_stream stream_{};
    int kind_;
};

class ZlibCompressor : public ZlibFilter {
public:
    ZlibCompressor() : ZlibFilter(kCompress) {}
};

class ZlibDecompressor : public ZlibFilter {
public:
    ZlibDecompressor() : ZlibFilter(kDecompress) {}
};
