#include "streams/zlib_filter.h"

#include <algorithm>
#include <climits>

namespace {

// What the initialisation macros pass; zlib compares only the first character with its own.
constexpr char kZlibVersion[] = "1.2.11";

// zlib counts in uInt: a larger range is handed over in pieces across steps.
uInt Room(size_t length) { return static_cast<uInt>(std::min<size_t>(length, UINT_MAX)); }

}  // namespace

ZlibFilter::ZlibFilter(int kind) : kind_(kind) {
    const int result =
        kind == kCompress
            ? deflateInit_(&stream_, Z_DEFAULT_COMPRESSION, kZlibVersion, sizeof(z_stream))
            : inflateInit_(&stream_, kZlibVersion, sizeof(z_stream));
    if (result != Z_OK) throw ZlibInitError();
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

void ZlibFilter::Process(ConstByteRange& input, ByteRange& output) {
    const uInt given = Room(input.Length());
    const uInt room = Room(output.Length());
    stream_.next_in = const_cast<Bytef*>(input.begin);  // zlib never writes through next_in
    stream_.avail_in = given;
    stream_.next_out = output.begin;
    stream_.avail_out = room;
    const int result = Step(Z_NO_FLUSH);
    input.begin += given - stream_.avail_in;
    output.begin += room - stream_.avail_out;
    if (result != Z_OK && result != Z_STREAM_END) throw ZlibError();
}

void ZlibFilter::Flush(ByteRange& output) {
    const uInt room = Room(output.Length());
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    stream_.next_out = output.begin;
    stream_.avail_out = room;
    const int result = Step(Z_FINISH);
    output.begin += room - stream_.avail_out;
    if (result != Z_OK && result != Z_STREAM_END) throw ZlibError();
}

void ZlibFilter::Reset() {
    const int result = kind_ == kCompress ? deflateReset(&stream_) : inflateReset(&stream_);
    if (result != Z_OK) throw ZlibError();
    result_ = Z_OK;
}
