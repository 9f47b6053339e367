// Reads each input as a compressed container with one thread, with two and with sixteen
// (inflating ahead on a worker, segments on the others), in the same pieces, and requires the
// same bytes, then the same failure at the same point: read into the caller's buffer, and
// written out from the reader's buffers. An input that does not start as a container does is
// content instead: repeated to a few blocks, deflated with a restart point at every block (so
// that further threads inflate segments), then cut and damaged where its last bytes say.
#include <cstddef>
#include <cstdint>
#include <string>
#include <typeinfo>

#include "base/debuggable_exception.h"
#include "fuzz_support.h"
#include "streams/checksum_receiver.h"
#include "streams/compressed_file.h"
#include "streams/parallel_deflate.h"
#include "streams/zlib_filter.h"
#include "support/memory_reader.h"
#include "support/memory_sink.h"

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

Outcome ReadWith(unsigned threads, bool written, const std::string& file, size_t perRead) {
    MemoryReader source(file, perRead);
    static uint8_t buffer[70000];
    Outcome outcome;
    size_t piece = 0;
    try {
        CompressedFileReader reader;
        reader.SetSettings({.threads = threads});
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

// The container of the input repeated to about kContent bytes, with a restart point at every
// block of the smallest size, cut and with one byte changed where the input's last bytes say.
constexpr size_t kContent = 150000;

std::string WithRestarts(const uint8_t* data, size_t size) {
    std::string content;
    while (content.size() < kContent) content.append(reinterpret_cast<const char*>(data), size);
    MemorySink sink;
    ParallelDeflate deflater(sink, 1, ParallelDeflate::kDefaultLevel, ParallelDeflate::kWindow,
                             ParallelDeflate::kMaxBytesInFlight, 1);
    deflater.Start();
    const auto* begin = reinterpret_cast<const uint8_t*>(content.data());
    deflater.Receive(begin, begin + content.size());
    deflater.Finish();
    ChecksumReceiver checksum;
    checksum.Start();
    checksum.Receive(begin, begin + content.size());
    const uint32_t crc = ~checksum.Checksum();
    std::string file("##SC001", 8);
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<char>(crc >> shift));
    file += sink.data;
    // The last three bytes: where to change one (and how), and how much to cut off the end.
    const size_t at = (size_t{data[size - 1]} << 8 | data[size - 2]) * file.size() >> 16;
    file[at] = static_cast<char>(file[at] ^ data[size - 3]);
    file.resize(file.size() - (data[size - 3] & 0x0F) * (data[size - 2] & 0x0F) * 97 % file.size());
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool container = size < 3 || data[0] == '#';
    const std::string file = container ? std::string(reinterpret_cast<const char*>(data), size)
                                       : WithRestarts(data, size);
    const size_t perRead = size == 0 ? 0 : data[size - 1] % 64;
    for (const bool written : {false, true}) {
        const Outcome one = ReadWith(1, written, file, perRead);
        for (const unsigned threads : {2u, 16u}) {
            const Outcome many = ReadWith(threads, written, file, perRead);
            if (one.bytes.size() != many.bytes.size())
                Fault("another number of bytes with threads");
            if (one.bytes != many.bytes) Fault("other bytes with threads");
            if (one.failure != many.failure) Fault("another failure with threads");
        }
    }
    return 0;
}
