#include "streams/zlib_filter.h"

#include <algorithm>
#include <climits>

#include "streams/adler32.h"

namespace {

// What the initialisation macros pass; zlib compares only the first character with its own.
constexpr char kZlibVersion[] = "1.2.11";

// zlib counts in uInt: a larger range is handed over in pieces across steps.
uInt Room(size_t length) {
    return static_cast<uInt>(std::min<size_t>(length, UINT_MAX));
}

}  // namespace

ZlibFilter::ZlibFilter(int kind) : kind_(kind) {
    const int result = kind == kCompress ? deflateInit_(&stream_, Z_DEFAULT_COMPRESSION,
                                                        kZlibVersion, sizeof(z_stream))
                                         : inflateInit_(&stream_, kZlibVersion, sizeof(z_stream));
    if (result != Z_OK) throw ZlibInitError();
    // The check value is computed and compared here (Check).
    if (kind == kDecompress) inflateValidate(&stream_, 0);
}

ZlibFilter::~ZlibFilter() {
    // The result only says whether the stream was complete; nothing can be done with it here.
    if (kind_ == kCompress) {
        deflateEnd(&stream_);
    } else {
        inflateEnd(&stream_);
    }
}

int ZlibFilter::Step(int flush) {
    result_ = kind_ == kCompress ? deflate(&stream_, flush) : inflate(&stream_, flush);
    return result_;
}

ZlibError::Cause ZlibError::CauseOf(int zlibResult) {
    return zlibResult == Z_BUF_ERROR ? Cause::InputEnded : Cause::BadData;
}

void ZlibFilter::Process(ConstByteRange& input, ByteRange& output) {
    const uInt given = Room(input.Length());
    const uInt room = Room(output.Length());
    stream_.next_in = const_cast<Bytef*>(input.begin);  // zlib never writes through next_in
    stream_.avail_in = given;
    stream_.next_out = output.begin;
    stream_.avail_out = room;
    const int result = Step(Z_NO_FLUSH);
    const ConstByteRange consumed(input.begin, input.begin + (given - stream_.avail_in));
    const ConstByteRange produced(output.begin, output.begin + (room - stream_.avail_out));
    input.begin = consumed.end;
    output.begin += produced.Length();
    if (result != Z_OK && result != Z_STREAM_END) Fail(result);
    if (kind_ == kDecompress) Check(consumed, produced);
}

void ZlibFilter::Check(ConstByteRange consumed, ConstByteRange produced) {
    adler_ = Adler32(adler_, produced.begin, produced.Length());
    for (const uint8_t* at = consumed.Length() > 4 ? consumed.end - 4 : consumed.begin;
         at != consumed.end; ++at) {
        lastFour_ = (lastFour_ << 8) | *at;
    }
    // zlib reads the check value last, just before it reports the end of the stream.
    if (result_ == Z_STREAM_END && lastFour_ != adler_) {
        result_ = Z_DATA_ERROR;
        Fail(Z_DATA_ERROR, ZlibError::Cause::Checksum);
    }
}

void ZlibFilter::Flush(ByteRange& output) {
    const uInt room = Room(output.Length());
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    stream_.next_out = output.begin;
    stream_.avail_out = room;
    const int result = Step(Z_FINISH);
    const ConstByteRange produced(output.begin, output.begin + (room - stream_.avail_out));
    output.begin += produced.Length();
    if (result != Z_OK && result != Z_STREAM_END) Fail(result);
    if (kind_ == kDecompress) Check(ConstByteRange(produced.end, produced.end), produced);
}

void ZlibFilter::Fail(int result, ZlibError::Cause cause) const {
    if (kind_ != kDecompress) throw ZlibError();
    throw ZlibError(cause != ZlibError::Cause::Unknown ? cause : ZlibError::CauseOf(result),
                    stream_.total_in);
}

void ZlibFilter::Reset() {
    const int result = kind_ == kCompress ? deflateReset(&stream_) : inflateReset(&stream_);
    if (result != Z_OK) throw ZlibError();
    result_ = Z_OK;
    adler_ = 1;
    lastFour_ = 0;
    if (kind_ == kDecompress) inflateValidate(&stream_, 0);
}
