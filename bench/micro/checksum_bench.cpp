// The CRC per byte, over the piece sizes the writer hands it (4096-byte file chunks, one-byte end
// marker pieces) and a large block; and the Adler-32 of a segment's output, in a large block.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "streams/adler32.h"
#include "streams/checksum_receiver.h"

namespace {

void BM_Checksum(benchmark::State& state) {
    std::vector<uint8_t> bytes(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    ChecksumReceiver receiver;
    receiver.Start();
    for (auto _ : state) {
        receiver.Receive(bytes.data(), bytes.data() + bytes.size());
        benchmark::DoNotOptimize(receiver.Checksum());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Checksum)->Arg(1)->Arg(15)->Arg(4096)->Arg(1 << 20);

void BM_Adler32(benchmark::State& state) {
    std::vector<uint8_t> bytes(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    uint32_t adler = 1;
    for (auto _ : state) {
        adler = Adler32(adler, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(adler);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Adler32)->Arg(1 << 20);

}  // namespace
