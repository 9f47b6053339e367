// InflateAhead: inflates one zlib stream on a worker thread ahead of its reader, into a ring of
// buffers that bounds how far it runs ahead. The worker inflates with ParallelInflate, which
// hands the segments between restart points to further threads; their outputs reach the reader
// whole, between the ring's bytes, with no copy, and go back to the worker once read. The worker
// reads the compressed input from the source itself (so the source, and whatever it reports to,
// is used on the worker's thread until this object is gone). The reader takes the bytes by
// copying them or writes them straight from where they were inflated, and checksums them as they
// pass, which takes that work off the inflating thread; of the bytes of segments inflated ahead
// it takes the registers their threads took. A failure, of zlib or of the source, reaches the
// reader at its place in the stream: after every byte inflated before it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/data_reader.h"
#include "base/data_receiver.h"
#include "streams/large_buffer.h"
#include "streams/parallel_inflate.h"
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
    // The last bytes of each segment are copied apart: a reader that keeps this many bytes ahead
    // of those it hands out reads the rest and gives the output back before the next segment has
    // come.
    static constexpr size_t kSegmentTail = 4096;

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

    // Waits until `least` (at most want) inflated bytes lie past the reader's position, or the
    // stream has ended or failed before that many; returns how many lie there, at most want
    // (at most kMaxWait).
    size_t Wait(size_t want, size_t least);
    // Whether the last Wait saw the stream's end or failure: no more bytes will come.
    bool Ended() const { return seenDone; }
    // Copies the next `count` bytes (no more than Wait returned) to target and moves past them.
    void Take(uint8_t* target, size_t count);
    // Of the next `count` bytes (no more than Wait returned), how many Write writes at once with
    // scratch: those in the place the next byte lies in (the ring up to its end, or a segment's
    // output), or all when they fit in scratch (and are few).
    size_t WritableAtOnce(size_t count, size_t scratch) const;
    // Writes the next `count` bytes (no more than WritableAtOnce) to out in one Write, straight
    // from where they were inflated or copied to scratch first, then moves past them.
    void Write(DataWriter& out, size_t count, ByteRange scratch);
    // Once Ended: the stream's failure, null when it ended.
    std::exception_ptr Failure() const { return seenFailure; }
    // Once Ended and Failure() is null: the content does not match the stored checksum.
    bool Mismatch() const { return seenMismatch; }
    // Once Ended and Failure() is null: how many of the bytes the worker read from the source lie
    // past the stream's end. The worker reads no more.
    uint64_t InputPastEnd() const { return seenInputPastEnd; }

private:
    InflateAhead(DataReader& source, uint32_t storedChecksum, const StreamSettings& settings);

    // A stretch of the stream: bytes in the ring, a segment's output, or a segment's last bytes.
    struct Span {
        uint64_t begin = 0;  // stream position of its first byte
        size_t length = 0;
        uint64_t ringAt = 0;        // in the ring: the position among the bytes written there
        LargeBuffer segment;        // a segment's: given back once read
        std::vector<uint8_t> tail;  // a segment's last bytes, copied

        bool InRing() const { return !segment && tail.empty(); }
    };
    // The worker's: what the reader has not been shown yet.
    struct Unshown {
        uint64_t at = 0;  // stream bytes inflated
        std::vector<Span> spans;
        std::vector<KnownChecksum> known;  // of the bytes before at
    };

    // Appends span after the last one of spans.
    template <class Spans>
    static void Append(Spans& spans, Span span);
    void Run();
    // Worker: appends ring bytes, or a segment's output, at the stream's end.
    static void AddRingBytes(Unshown& unshown, uint64_t ringAt, size_t length);
    static void AddSegment(Unshown& unshown, InflatedSegment segment);
    // Worker: hands inflater's segment to the reader, its last kSegmentTail bytes copied apart
    // (the output goes back to inflater at once when it holds no more).
    static void HandOver(Unshown& unshown, ParallelInflate& inflater);
    // Worker, under the mutex: shows the reader what is unshown.
    void Show(Unshown& unshown);
    // Worker: shows, then waits until the ring has room at ringAt; false when told to stop.
    bool WaitForRoom(Unshown& unshown, uint64_t ringAt, uint64_t& limit);
    // Worker: shows, then waits until inflater no longer waits for an output or the reader waits
    // for bytes past those shown; false when told to stop.
    bool WaitForOutput(Unshown& unshown, const ParallelInflate& inflater);
    static constexpr size_t kRingSize = kBuffers * kBufferSize;
    uint8_t* At(uint64_t ringAt) const { return ring.Data() + ringAt % kRingSize; }
    // The bytes from ring position `ringAt` to the ring's end.
    static size_t ToRingEnd(uint64_t ringAt) { return kRingSize - ringAt % kRingSize; }
    // Reader: the bytes of one place from `at` (before seenInflated) on, at most up to `until`.
    ConstByteRange PieceAt(uint64_t at, uint64_t until) const;
    // Reader: moves past count bytes (within the first span), handing whole ring buffers and
    // segments back to the worker.
    void Advance(size_t count);

    DataReader* source;
    uint32_t storedChecksum;
    StreamSettings settings;
    LargeBuffer ring;  // the kBuffers buffers, one after the other

    // Reader's own: its position in the stream, and what it last saw of the worker's state.
    uint64_t position = 0;
    uint64_t seenInflated = 0;
    std::deque<Span> spans;  // from position to seenInflated
    uint64_t ringRead = 0;   // ring bytes passed
    std::exception_ptr seenFailure;
    bool seenMismatch = false;
    uint64_t seenInputPastEnd = 0;
    bool seenDone = false;
    StreamChecksum checksum;  // of the bytes before position

    std::mutex mutex;
    std::condition_variable readerWakes;
    std::condition_variable workerWakes;
    uint64_t inflated = 0;                 // bytes of the stream shown so far
    std::vector<Span> shown;               // the spans of those bytes, not yet taken
    std::vector<KnownChecksum> announced;  // for the reader's checksum, not yet taken
    ParallelInflate* inflater = nullptr;   // the worker's, while it exists: takes outputs read
    uint64_t released = 0;  // the reader is done with every ring buffer before this ring position
                            // (a multiple of kBufferSize)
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
