// InflateAhead: inflates one zlib stream on a worker thread ahead of its reader, into a ring of
// buffers that bounds how far it runs ahead. The worker inflates with ParallelInflate, which
// hands the segments between restart points to further threads. The worker reads the compressed
// input from the source itself (so the source, and whatever it reports to, is used on the
// worker's thread until this object is gone). The reader takes the bytes by copying them or
// writes them straight from the ring, and checksums them as they pass, which takes that work off
// the inflating thread; of the bytes of segments inflated ahead it takes the registers their
// threads took. A failure, of zlib or of the source, reaches the reader at its place in
// the stream: after every byte inflated before it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "streams/data_reader.h"
#include "streams/data_receiver.h"
#include "streams/large_buffer.h"
#include "streams/stream_checksum.h"
#include "streams/stream_settings.h"

class InflateAhead {
public:
    static constexpr size_t kBufferSize = size_t{1} << 20;
    static constexpr size_t kBuffers = 4;
    // The most the worker inflates before the reader hears of it.
    static constexpr size_t kStep = 64 * 1024;
    // The most one Wait may ask for: the ring less the buffer being read.
    static constexpr size_t kMaxWait = (kBuffers - 1) * kBufferSize;

    // Starts the worker on the stream that source (not owned) holds from its current position.
    // storedChecksum is the container's field: the complement of the content's CRC. settings:
    // how many threads inflate segments at most, besides the worker, and the memory of which the
    // segments and the input read ahead take what the ring leaves. Returns null, having read
    // nothing, when the system refuses a thread: the caller inflates on its own.
    static std::unique_ptr<InflateAhead> Start(DataReader& source, uint32_t storedChecksum,
                                               const StreamSettings& settings);
    InflateAhead(const InflateAhead&) = delete;
    InflateAhead& operator=(const InflateAhead&) = delete;
    // Stops the worker and joins it; what it inflated ahead is dropped.
    ~InflateAhead();

    // Waits until `want` (at most kMaxWait) inflated bytes lie past the reader's position, or
    // the stream has ended or failed before that many; returns how many lie there, at most want.
    size_t Wait(size_t want);
    // Copies the next `count` bytes (no more than Wait returned) to target and moves past them.
    void Take(uint8_t* target, size_t count);
    // Writes the next `count` bytes (no more than Wait returned) to out straight from the ring,
    // then moves past them: one Write unless they wrap around the ring's end and do not fit in
    // scratch (else they are copied there first).
    void Write(DataWriter& out, size_t count, ByteRange scratch);
    // Once Wait returned less than it was asked for: the stream's failure, null when it ended.
    std::exception_ptr Failure() const { return seenFailure; }
    // Once Wait returned less than it was asked for and Failure() is null: the content does not
    // match the stored checksum.
    bool Mismatch() const { return seenMismatch; }
    // Once Wait returned less than it was asked for and Failure() is null: how many of the bytes
    // the worker read from the source lie past the stream's end. The worker reads no more.
    uint64_t InputPastEnd() const { return seenInputPastEnd; }

private:
    InflateAhead(DataReader& source, uint32_t storedChecksum, const StreamSettings& settings);

    void Run();
    // Worker: shows the reader the bytes before `at` and the known checksums among them, then
    // waits until the ring has room at `at`; false when told to stop.
    bool WaitForRoom(uint64_t at, std::vector<KnownChecksum>& known, uint64_t& limit);
    // Worker, under the mutex: hands known to the reader.
    void Announce(std::vector<KnownChecksum>& known);
    static constexpr size_t kRingSize = kBuffers * kBufferSize;
    uint8_t* At(uint64_t at) const { return ring.Data() + at % kRingSize; }
    // The bytes from stream position `at` to the ring's end.
    static size_t ToRingEnd(uint64_t at) { return kRingSize - at % kRingSize; }
    // Reader: moves past count bytes, handing whole buffers back to the worker.
    void Advance(size_t count);

    DataReader* source;
    uint32_t storedChecksum;
    StreamSettings settings;
    LargeBuffer ring;  // the kBuffers buffers, one after the other

    // Reader's own: its position in the stream, and what it last saw of the worker's state.
    uint64_t position = 0;
    uint64_t seenInflated = 0;
    std::exception_ptr seenFailure;
    bool seenMismatch = false;
    uint64_t seenInputPastEnd = 0;
    bool seenDone = false;
    StreamChecksum checksum;  // of the bytes before position

    std::mutex mutex;
    std::condition_variable readerWakes;
    std::condition_variable workerWakes;
    uint64_t inflated = 0;                 // bytes of the stream in the ring so far
    std::vector<KnownChecksum> announced;  // for the reader's checksum, not yet taken
    uint64_t released = 0;  // the reader is done with every buffer before this (a multiple of
                            // kBufferSize)
    bool readerWaiting = false;
    uint64_t readerWantsUpTo = 0;  // while the reader waits: the stream position it waits for
    bool workerWaiting = false;
    bool done = false;           // the stream ended or failed after `inflated` bytes
    std::exception_ptr failure;  // with done: why it failed, null when it ended
    uint64_t inputPastEnd = 0;   // with done and no failure: read past the stream's end
    bool stopping = false;
    std::thread worker;  // last: started once the state above exists (not joinable when none
                         // could be started)
};
