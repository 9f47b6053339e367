#include "streams/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "streams/adler32.h"
#include "streams/zlib_filter.h"

struct ParallelDeflate::Block {
    // The previous block's last kWindow bytes (dictionaryLength of them), then the block's own.
    std::vector<uint8_t> input;
    size_t dictionaryLength = 0;
    size_t length = 0;
    bool last = false;
    bool restart = false;  // begins with the empty stored block of the restart marker
    int level = Z_DEFAULT_COMPRESSION;
    std::vector<uint8_t> output;  // kept at its largest size: outputLength bytes are the block's
    size_t outputLength = 0;
    uint32_t adler = 1;

    uint8_t* Data() { return input.data() + kWindow; }
    void Deflate();
};

namespace {

// A raw deflate stream, ended on every path.
class RawDeflater {
public:
    explicit RawDeflater(int level) : level(level) {
        if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw ZlibInitError();
        }
    }
    RawDeflater(const RawDeflater&) = delete;
    RawDeflater& operator=(const RawDeflater&) = delete;
    ~RawDeflater() { deflateEnd(&stream); }

    z_stream stream{};
    int level;
};

void WriteBigEndian(DataReceiver& to, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    to.Receive(bytes, bytes + sizeof bytes);
}

}  // namespace

void ParallelDeflate::Block::Deflate() {
    // One deflater per worker thread, reset for each block: the same output as a fresh one,
    // without allocating and clearing its quarter of a megabyte every time.
    thread_local std::optional<RawDeflater> deflater;
    if (!deflater || deflater->level != level) {
        deflater.reset();
        deflater.emplace(level);
    }
    z_stream& stream = deflater->stream;
    if (deflateReset(&stream) != Z_OK) throw ZlibError();
    if (dictionaryLength != 0 &&
        deflateSetDictionary(&stream, Data() - dictionaryLength,
                             static_cast<uInt>(dictionaryLength)) != Z_OK) {
        throw ZlibError();
    }
    // The bound covers a whole stream; a sync flush adds at most its 5-byte empty stored block
    // and a few bits beyond what a finish would.
    const size_t marker = restart ? 5 : 0;
    const size_t bound = deflateBound(&stream, static_cast<uLong>(length)) + 16 + marker;
    if (output.size() < bound) output.resize(bound);
    // After the previous block's sync flush, on a byte boundary: an empty stored block, not last.
    std::memcpy(output.data(), kRestartMarker + 4, marker);
    stream.next_in = Data();
    stream.avail_in = static_cast<uInt>(length);
    stream.next_out = output.data() + marker;
    stream.avail_out = static_cast<uInt>(output.size() - marker);
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (result != (last ? Z_STREAM_END : Z_OK) || stream.avail_in != 0 || stream.avail_out == 0) {
        throw ZlibError();
    }
    outputLength = output.size() - stream.avail_out;
    adler = Adler32(1, Data(), length);
}

namespace {

// A block's buffers: its dictionary and input, and output about as large as the input at most
// (deflate's bound adds a few bytes per 16 KiB).
size_t BlockFootprint(size_t blockSize) {
    return ParallelDeflate::kWindow + 2 * blockSize;
}

}  // namespace

ParallelDeflate::ParallelDeflate(DataReceiver& output, unsigned threads, int level,
                                 size_t blockSize, size_t maxBytesInFlight, size_t restartEvery)
    : output(&output),
      level(level),
      blockSize(std::max(blockSize, kWindow)),
      // Memory grows with the blocks in flight, not with the threads: many threads share them.
      maxInFlight(std::clamp(maxBytesInFlight / BlockFootprint(this->blockSize), size_t{1},
                             2 * static_cast<size_t>(std::max(threads, 1u)))),
      restartEvery(restartEvery),
      onCallingThread(threads <= 1),
      // More threads than blocks in flight would only hold memory of their own.
      pool(static_cast<unsigned>(std::min<size_t>(threads, maxInFlight))) {}

ParallelDeflate::~ParallelDeflate() {
    for (auto& [block, done] : inFlight) done.wait();
}

void ParallelDeflate::Start() {
    // CMF: deflate with a 32 KiB window; FLG: the level's class, no dictionary, check bits.
    uint8_t flags = 0x9C;  // the default level
    if (level == 0 || level == 1) flags = 0x01;
    if (level >= 2 && level <= 5) flags = 0x5E;
    if (level >= 7) flags = 0xDA;
    const uint8_t header[2] = {0x78, flags};
    output->Receive(header, header + sizeof header);
    adler = 1;
    submitted = 0;
    filling.reset();
}

void ParallelDeflate::Receive(const uint8_t* begin, const uint8_t* end) {
    while (begin != end) {
        if (!filling) {
            filling = NewBlock();
        } else if (filling->length == blockSize) {
            Submit(false);  // only now: a block that ends the input must be the finishing one
            continue;
        }
        const size_t take = std::min(blockSize - filling->length, static_cast<size_t>(end - begin));
        std::memcpy(filling->Data() + filling->length, begin, take);
        filling->length += take;
        begin += take;
    }
}

void ParallelDeflate::Finish() {
    if (!filling) filling = NewBlock();
    Submit(true);
    while (!inFlight.empty()) WriteOldest();
    WriteBigEndian(*output, adler);
}

void ParallelDeflate::Submit(bool last) {
    std::unique_ptr<Block> block = std::move(filling);
    block->last = last;
    ++submitted;
    if (!last) {
        filling = NewBlock();
        if (restartEvery != 0 && submitted % restartEvery == 0) {
            filling->restart = true;  // no dictionary
        } else {
            filling->dictionaryLength = std::min(block->length, kWindow);
            std::memcpy(filling->Data() - filling->dictionaryLength,
                        block->Data() + block->length - filling->dictionaryLength,
                        filling->dictionaryLength);
        }
    }
    while (inFlight.size() >= maxInFlight) WriteOldest();
    Block* job = block.get();
    std::future<void> done;
    if (onCallingThread) {
        std::promise<void> ran;
        done = ran.get_future();
        try {
            job->Deflate();
            ran.set_value();
        } catch (...) {
            ran.set_exception(std::current_exception());  // raised in order, as from a worker
        }
    } else {
        done = pool.Submit([job] { job->Deflate(); });
    }
    inFlight.emplace_back(std::move(block), std::move(done));
}

void ParallelDeflate::WriteOldest() {
    std::unique_ptr<Block> block = std::move(inFlight.front().first);
    std::future<void> done = std::move(inFlight.front().second);
    inFlight.pop_front();
    done.get();
    output->Receive(block->output.data(), block->output.data() + block->outputLength);
    adler = static_cast<uint32_t>(
        adler32_combine(adler, block->adler, static_cast<z_off_t>(block->length)));
    spare.push_back(std::move(block));
}

std::unique_ptr<ParallelDeflate::Block> ParallelDeflate::NewBlock() {
    if (spare.empty()) {
        auto block = std::make_unique<Block>();
        block->input.resize(kWindow + blockSize);
        block->level = level;
        return block;
    }
    std::unique_ptr<Block> block = std::move(spare.back());
    spare.pop_back();
    *block = Block{std::move(block->input), 0, 0, false, false, level, std::move(block->output)};
    return block;
}
