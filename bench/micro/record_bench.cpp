// Reading and writing record headers: the per-record work of extract and create besides the data.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/record_reader.h"
#include "archive/record_writer.h"
#include "base/data_reader.h"
#include "base/data_receiver.h"

namespace {

// Collects what it receives; cleared between iterations.
class VectorSink : public DataReceiver {
public:
    void Start() override {}
    void Receive(const uint8_t* begin, const uint8_t* end) override {
        // Appends, so successive headers lie back to back as one stream until the caller clears
        // the vector.
        bytes.insert(bytes.end(), begin, end);
    }
    void Finish() override {}
    std::vector<uint8_t> bytes;
};

// Reads from a fixed buffer; Rewind starts over.
class BufferReader : public DataReader {
public:
    explicit BufferReader(const std::vector<uint8_t>& bytes) : bytes(bytes) {}
    void Rewind() override { position = 0; }
    bool AtEnd() override { return position == bytes.size(); }
    void ReadSome(ByteRange& range) override {
        // Clamped to what is left: with 10 bytes remaining and room for 64, it copies 10; at the
        // end it copies none and range.begin stays put.
        const size_t count = std::min(range.Length(), bytes.size() - position);
        std::memcpy(range.begin, bytes.data() + position, count);
        position += count;
        range.begin += count;
    }

private:
    // A reference, so the vector must outlive the reader.
    const std::vector<uint8_t>& bytes;
    size_t position = 0;
};

const std::string kName = "include/linux/netfilter_ipv4/ipt_ECN.h";
// Counted in microseconds since 1970.
constexpr Time kTime = 981173106000000;  // Sat, 03 Feb 2001 04:05:06 +0000

void BM_WriteRecordHeader(benchmark::State& state) {
    VectorSink sink;
    // Room is set aside before timing, and clear() keeps the capacity, so the loop measures header
    // writing rather than vector growth.
    sink.bytes.reserve(1024);
    const ConstByteRange name(reinterpret_cast<const uint8_t*>(kName.data()),
                              reinterpret_cast<const uint8_t*>(kName.data()) + kName.size());
    for (auto _ : state) {
        sink.bytes.clear();
        WriteRecordHeader(sink, name, kTime, 12345);
        benchmark::DoNotOptimize(sink.bytes.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_WriteRecordHeader);

// A stream of 64 empty-file records and the end marker, read header by header.
void BM_ReadRecordHeaders(benchmark::State& state) {
    constexpr int kRecords = 64;
    VectorSink sink;
    const ConstByteRange name(reinterpret_cast<const uint8_t*>(kName.data()),
                              reinterpret_cast<const uint8_t*>(kName.data()) + kName.size());
    // Times step by one second, so the last record is 63 seconds after kTime. A length of 0 means
    // no data separates the headers, which lets them be read in a row.
    for (int i = 0; i < kRecords; ++i) WriteRecordHeader(sink, name, kTime + i * 1000000, 0);
    WriteEndMarker(sink);
    BufferReader reader(sink.bytes);
    RecordHeader header;
    for (auto _ : state) {
        // The previous pass consumed the stream through its end marker, so each pass must start
        // over.
        reader.Rewind();
        int count = 0;
        while (ReadRecordHeader(reader, header)) ++count;
        // The loop stops when ReadRecordHeader returns false; a count other than 64 means the
        // timing did not cover the whole stream.
        if (count != kRecords) state.SkipWithError("wrong record count");
    }
    // Counts headers rather than passes, so the rate compares with BM_WriteRecordHeader.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_ReadRecordHeaders);

}  // namespace
