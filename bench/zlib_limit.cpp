// The floor under create and extract: the time zlib alone takes to deflate (default level, zlib
// wrapper, 32 KiB window) and inflate the bytes an archive holds, all in memory, one call each.
//
//   zlib_limit ARCHIVE [RUNS]
//
// ARCHIVE is a compressed qzarchive archive: its zlib stream (after the 12 header bytes) is
// inflated once to get the exact record stream, which is then deflated and inflated RUNS times
// (default 3). Prints "bytes=N compressed=N deflate_s=MEDIAN inflate_s=MEDIAN".
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

constexpr size_t kHeaderSize = 12;

Bytes ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot open ") + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Inflates all of input into output (sized beforehand when the length is known).
void Inflate(const unsigned char* input, size_t length, Bytes& output) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) throw std::runtime_error("inflateInit");
    stream.next_in = const_cast<unsigned char*>(input);
    stream.avail_in = static_cast<uInt>(std::min<size_t>(length, 1u << 30));
    size_t inputLeft = length - stream.avail_in;
    size_t produced = 0;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        if (output.size() - produced < (1u << 20)) output.resize(output.size() + (64u << 20));
        stream.next_out = output.data() + produced;
        stream.avail_out = static_cast<uInt>(std::min<size_t>(output.size() - produced, 1u << 30));
        const uInt room = stream.avail_out;
        if (stream.avail_in == 0 && inputLeft != 0) {
            stream.avail_in = static_cast<uInt>(std::min<size_t>(inputLeft, 1u << 30));
            inputLeft -= stream.avail_in;
        }
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            inflateEnd(&stream);
            throw std::runtime_error("inflate failed");
        }
        produced += room - stream.avail_out;
    }
    inflateEnd(&stream);
    output.resize(produced);
}

// Deflates all of input at the default level into output.
void Deflate(const Bytes& input, Bytes& output) {
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw std::runtime_error("deflateInit");
    }
    output.resize(deflateBound(&stream, input.size()));
    stream.next_in = const_cast<unsigned char*>(input.data());
    size_t inputLeft = input.size();
    size_t produced = 0;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        if (stream.avail_in == 0 && inputLeft != 0) {
            stream.avail_in = static_cast<uInt>(std::min<size_t>(inputLeft, 1u << 30));
            inputLeft -= stream.avail_in;
        }
        stream.next_out = output.data() + produced;
        stream.avail_out = static_cast<uInt>(std::min<size_t>(output.size() - produced, 1u << 30));
        const uInt room = stream.avail_out;
        result = deflate(&stream, inputLeft == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            deflateEnd(&stream);
            throw std::runtime_error("deflate failed");
        }
        produced += room - stream.avail_out;
    }
    deflateEnd(&stream);
    output.resize(produced);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: zlib_limit ARCHIVE [RUNS]\n");
        return 2;
    }
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;
    try {
        const Bytes archive = ReadFile(argv[1]);
        if (archive.size() < kHeaderSize) throw std::runtime_error("not an archive");
        Bytes content;
        Inflate(archive.data() + kHeaderSize, archive.size() - kHeaderSize, content);

        std::vector<double> deflateTimes, inflateTimes;
        Bytes compressed;
        for (int run = 0; run < runs; ++run) {
            auto start = Clock::now();
            Deflate(content, compressed);
            deflateTimes.push_back(Seconds(start));
            // Zeroed before timing, so inflate finds its pages touched, as a file's would be.
            Bytes out(content.size() + (2u << 20));
            start = Clock::now();
            Inflate(compressed.data(), compressed.size(), out);
            inflateTimes.push_back(Seconds(start));
            if (out != content) throw std::runtime_error("inflate gave other bytes");
        }
        std::printf("bytes=%zu compressed=%zu deflate_s=%.3f inflate_s=%.3f\n", content.size(),
                    compressed.size(), Median(deflateTimes), Median(inflateTimes));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zlib_limit: %s\n", e.what());
        return 1;
    }
    return 0;
}
