// ParallelDeflate: a sink that compresses what it receives into one zlib stream (RFC 1950,
// 32 KiB window, at a chosen level) on several threads. The input is cut into blocks; each block is
// deflated on a worker with the previous block's last 32 KiB as its dictionary and ended on a
// byte boundary by a sync flush (the last block finishes the stream), so the blocks, written in
// order after one zlib header and followed by the combined Adler-32, form one stream that any
// inflater reads. The output goes to another receiver on the calling thread, in order.
//
// Restart points: every restartEvery-th block is deflated without a dictionary and starts after
// one more empty stored block, so that the bytes 00 00 FF FF 00 00 00 FF FF (kRestartMarker: the
// sync flush ending the block before, then the empty block) precede it on a byte boundary. An
// inflater may begin there with no history (ParallelInflate does, on several threads). Which
// blocks restart depends only on the input, never on the thread count: the stream's bytes do not.
#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <vector>

#include "base/data_receiver.h"
#include "concurrency/worker_pool.h"

class ParallelDeflate : public DataReceiver {
public:
    static constexpr size_t kWindow = 32768;
    static constexpr int kDefaultLevel = -1;  // zlib's default, 6
    static constexpr size_t kDefaultBlock = 256 * 1024;
    static constexpr size_t kMaxBytesInFlight = 4 * 1024 * 1024;
    // The input from one restart point to the next with the default block and restarts: the
    // most a segment inflates to, which readers size their buffers for.
    static constexpr size_t kRestartInterval = 4 * 1024 * 1024;
    // Every 16th block of the default size: a restart point per kRestartInterval of input.
    static constexpr size_t kDefaultRestartEvery = kRestartInterval / kDefaultBlock;
    static_assert(kDefaultRestartEvery * kDefaultBlock == kRestartInterval);
    static constexpr uint8_t kRestartMarker[9] = {0x00, 0x00, 0xFF, 0xFF, 0x00,
                                                  0x00, 0x00, 0xFF, 0xFF};

    // output (not owned) receives the stream through Receive only; its Start and Finish stay
    // with the caller. threads: workers to start, 1 deflating on the calling thread (the same
    // bytes); level: zlib's, 0 (stored) to 9, or Z_DEFAULT_COMPRESSION (-1); blockSize: at least
    // kWindow. Up to two blocks per thread are handed to the workers ahead of the writing, as long
    // as their buffers (input with its dictionary, and output) hold at most maxBytesInFlight; one
    // block at least. No more workers are started than blocks can be in flight. restartEvery:
    // blocks from one restart point to the next (0: none).
    ParallelDeflate(DataReceiver& output, unsigned threads, int level = kDefaultLevel,
                    size_t blockSize = kDefaultBlock, size_t maxBytesInFlight = kMaxBytesInFlight,
                    size_t restartEvery = kDefaultRestartEvery);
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
    int level;
    size_t blockSize;
    size_t maxInFlight;
    size_t restartEvery;
    bool onCallingThread;
    uint64_t submitted = 0;  // blocks handed out since Start
    std::unique_ptr<Block> filling;
    std::deque<std::pair<std::unique_ptr<Block>, std::future<void>>> inFlight;
    std::vector<std::unique_ptr<Block>> spare;  // written blocks, whose buffers serve again
    uint32_t adler = 1;
    WorkerPool pool;  // last: its threads stop before the blocks they use are freed
};
