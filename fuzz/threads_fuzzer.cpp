// Reads each input as a compressed container with one thread and with two (inflating ahead on a
// worker), in the same pieces, and requires the same bytes, then the same failure at the same
// point: read into the caller's buffer, and written out from the reader's buffers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <typeinfo>

#include "errors/debuggable_exception.h"
#include "fuzz_support.h"
#include "streams/compressed_file.h"
#include "streams/zlib_filter.h"
#include "support/memory_reader.h"

namespace {

constexpr uint64_t kByteLimit = uint64_t{1} << 22;
constexpr size_t kPieces[] = {1, 7, 1024, 1025, 5000, 70000};

// Appends what it is given.
struct StringWriter : DataWriter {
    explicit StringWriter(std::string& bytes) : bytes(&bytes) {}
    DataWriter& Write(const uint8_t* begin, const uint8_t* end) override {
        bytes->append(reinterpret_cast<const char*>(begin), end - begin);
        return *this;
    }
    std::string* bytes;
};

struct Outcome {
    std::string bytes;
    std::string failure;  // the class of the failure, empty after a whole read
};

Outcome ReadWith(unsigned threads, bool written, const uint8_t* data, size_t size) {
    const size_t perRead = size == 0 ? 0 : data[size - 1] % 64;
    MemoryReader source(std::string(reinterpret_cast<const char*>(data), size), perRead);
    static uint8_t buffer[70000];
    Outcome outcome;
    size_t piece = 0;
    try {
        CompressedFileReader reader;
        reader.SetThreads(threads);
        reader.SetByteLimit(kByteLimit);
        reader.Open(source);
        while (!reader.AtEnd()) {
            ByteRange range(buffer, buffer + kPieces[piece++ % std::size(kPieces)]);
            if (written) {
                StringWriter out(outcome.bytes);
                reader.ReadSomeTo(out, range);
                continue;
            }
            reader.ReadSome(range);
            outcome.bytes.append(reinterpret_cast<const char*>(buffer), range.begin - buffer);
        }
    } catch (const FormatError& failure) {
        outcome.failure = TypeName(typeid(failure));
    } catch (const NoMoreData& failure) {
        outcome.failure = TypeName(typeid(failure));
    } catch (const ZlibError& failure) {
        outcome.failure = TypeName(typeid(failure));
    } catch (const UntrustedByteLimitExceeded& failure) {
        outcome.failure = TypeName(typeid(failure));
    } catch (const std::exception& failure) {
        Unexpected(failure);
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const bool written : {false, true}) {
        const Outcome one = ReadWith(1, written, data, size);
        const Outcome two = ReadWith(2, written, data, size);
        if (one.bytes.size() != two.bytes.size()) Fault("another number of bytes with two threads");
        if (one.bytes != two.bytes) Fault("other bytes with two threads");
        if (one.failure != two.failure) Fault("another failure with two threads");
    }
    return 0;
}
