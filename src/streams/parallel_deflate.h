// ParallelDeflate: a sink that compresses what it receives into one zlib stream (RFC 1950,
// default level, 32 KiB window) on several threads. The input is cut into blocks; each block is
// deflated on a worker with the previous block's last 32 KiB as its dictionary and ended on a
// byte boundary by a sync flush (the last block finishes the stream), so the blocks, written in
// order after one zlib header and followed by the combined Adler-32, form one stream that any
// inflater reads. The output goes to another receiver on the calling thread, in order.
#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <vector>

#include "streams/data_receiver.h"
#include "concurrency/worker_pool.h"

class ParallelDeflate : public DataReceiver {
public:
    static constexpr size_t kWindow = 32768;
    static constexpr size_t kDefaultBlock = 256 * 1024;
    static constexpr size_t kMaxBytesInFlight = 4 * 1024 * 1024;

    // output (not owned) receives the stream through Receive only; its Start and Finish stay
    // with the caller. threads: workers to start; blockSize: at least kWindow. Up to two blocks
    // per thread are handed to the workers ahead of the writing, as long as their buffers (input
    // with its dictionary, and output) hold at most maxBytesInFlight; one block at least. No
    // more workers are started than blocks can be in flight.
    ParallelDeflate(DataReceiver& output, unsigned threads, size_t blockSize = kDefaultBlock,
                    size_t maxBytesInFlight = kMaxBytesInFlight);
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;
    // Waits for the blocks still being deflated; their output is dropped.
    ~ParallelDeflate() override;

    // Writes the zlib header.
    void Start() override;
    // Buffers the bytes and hands full blocks to the workers; writes the blocks that are done.
    // Raises ZlibError (or what the output raises) from the oldest failed block.
    void Receive(const uint8_t* begin, const uint8_t* end) override;
    // Deflates the last block with the finishing flush, writes every block and the Adler-32.
    void Finish() override;

    struct Block;

private:
    void Submit(bool last);
    void WriteOldest();
    // An empty block, with the buffers of one already written where there is one.
    std::unique_ptr<Block> NewBlock();

    DataReceiver* output;
    size_t blockSize;
    size_t maxInFlight;
    std::unique_ptr<Block> filling;
    std::deque<std::pair<std::unique_ptr<Block>, std::future<void>>> inFlight;
    std::vector<std::unique_ptr<Block>> spare;  // written blocks, whose buffers serve again
    uint32_t adler = 1;
    WorkerPool pool;  // last: its threads stop before the blocks they use are freed
};
