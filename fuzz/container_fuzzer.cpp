// Reads each input as a compressed container to its end, in pieces of changing sizes, with a
// byte limit, and checks that the limit holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "streams/compressed_file.h"
#include "streams/zlib_filter.h"
#include "support/memory_reader.h"

namespace {

constexpr uint64_t kByteLimit = uint64_t{1} << 22;
// Sizes below, at and above the reader's look-ahead of 1024 bytes.
constexpr size_t kPieces[] = {1, 7, 1024, 1025, 5000, 70000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The source hands out at most this many bytes a call, so short reads are exercised too.
    const size_t perRead = size == 0 ? 0 : data[size - 1] % 64;
    MemoryReader source(std::string(reinterpret_cast<const char*>(data), size), perRead);
    static uint8_t buffer[70000];
    uint64_t produced = 12;
    size_t piece = 0;
    try {
        CompressedFileReader reader;
        reader.SetByteLimit(kByteLimit);
        reader.Open(source);
        while (!reader.AtEnd()) {
            const size_t want = kPieces[piece++ % std::size(kPieces)];
            ByteRange range(buffer, buffer + want);
            reader.ReadSome(range);
            const size_t got = static_cast<size_t>(range.begin - buffer);
            if (got == 0) Fault("ReadSome made no progress before the end");
            produced += got;
            // The check comes before each read, so one read past the limit may be handed out.
            if (produced > kByteLimit + sizeof buffer) Fault("byte limit not kept");
        }
    } catch (const FormatError&) {
    } catch (const NoMoreData&) {
    } catch (const ZlibError&) {
    } catch (const UntrustedByteLimitExceeded&) {
    } catch (const std::exception& failure) {
        Unexpected(failure);
    }
    return 0;
}
