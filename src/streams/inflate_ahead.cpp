/*
 * Inflates a stream on one thread while another consumes it. Run collects spans in an Unshown and
 * publishes them through Show under the mutex; Wait moves them into the reader's own deque, so
 * that PieceAt, Take and Write work on them without the lock. Advance returns ring buffers and
 * segment outputs once read, which lets a waiting worker go on. Take and Write may pass only bytes
 * that an earlier Wait reported.
 */
#include "streams/inflate_ahead.h"

#include <algorithm>
#include <cstring>

#include "concurrency/thread_start.h"
#include "streams/parallel_inflate.h"

namespace {

// Pieces up to this size that wrap around the ring's end are copied, to be written in one call.
constexpr size_t kCopyBelow = 64 * 1024;

}  // namespace

InflateAhead::InflateAhead(DataReader& source, uint32_t storedChecksum,
                           const StreamSettings& settings)
    : source(&source), storedChecksum(storedChecksum), settings(settings), ring(kRingSize) {
    worker = TryStartThread([this] { Run(); });
}

std::unique_ptr<InflateAhead> InflateAhead::Start(DataReader& source, uint32_t storedChecksum,
                                                  const StreamSettings& settings) {
    std::unique_ptr<InflateAhead> ahead(new InflateAhead(source, storedChecksum, settings));
    if (!ahead->worker.joinable()) ahead.reset();
    return ahead;
}

InflateAhead::~InflateAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex so that a worker between testing its condition and going to sleep
        // cannot miss it; the join then keeps the members alive until Run has ended.
        stopping = true;
    }
    workerWakes.notify_all();
    if (worker.joinable()) worker.join();
}

size_t InflateAhead::Wait(size_t want, size_t least) {
    // Only the reader touches seenInflated, so bytes already seen need no lock: position 100,
    // seenInflated 900 and want 1000 give 800.
    if (seenInflated - position >= least) {
        return static_cast<size_t>(std::min<uint64_t>(want, seenInflated - position));
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (inflated - position < least && !done) {
            readerWaiting = true;
            readerWantsUpTo = position + least;
            // A worker waiting for an output goes on without one.
            if (workerWaiting) workerWakes.notify_one();
            readerWakes.wait(lock);
        }
        readerWaiting = false;
        seenInflated = inflated;
        for (Span& span : shown) Append(spans, std::move(span));
        shown.clear();
        for (const KnownChecksum& known : announced) checksum.Announce(known);
        announced.clear();
        // Runs once, at the first Wait that sees done. The copy takes in the remaining bytes while
        // checksum itself stays at position, so Take and Write do not count them twice.
        if (done && !seenDone) {
            seenDone = true;
            seenFailure = failure;
            seenInputPastEnd = inputPastEnd;
            if (!seenFailure) {
                // The bytes not yet taken stay where they are now that the worker has ended.
                StreamChecksum whole = checksum;
                for (uint64_t at = position; at < seenInflated;) {
                    const ConstByteRange piece = PieceAt(at, seenInflated);
                    whole.Receive(piece.begin, piece.end);
                    at += piece.Length();
                }
                seenMismatch = ~whole.Checksum() != storedChecksum;
            }
        }
    }
    return static_cast<size_t>(std::min<uint64_t>(want, seenInflated - position));
}

// Requires at to be below seenInflated, or the search runs off the deque. For a span at 1000 of
// 500 bytes, at 1200 and until 2000 give offset 200 and min(300, 800) = 300 bytes; a ring span is
// also cut where the ring wraps.
ConstByteRange InflateAhead::PieceAt(uint64_t at, uint64_t until) const {
    // Few spans lie ahead of the reader: a segment is megabytes long.
    auto span = spans.begin();
    while (span->begin + span->length <= at) ++span;
    const size_t offset = static_cast<size_t>(at - span->begin);
    size_t length = static_cast<size_t>(std::min<uint64_t>(span->length - offset, until - at));
    const uint8_t* begin;
    if (span->segment) {
        begin = span->segment.Data() + offset;
    } else if (!span->tail.empty()) {
        begin = span->tail.data() + offset;
    } else {
        begin = At(span->ringAt + offset);
        length = std::min(length, ToRingEnd(span->ringAt + offset));
    }
    return ConstByteRange(begin, begin + length);
}

void InflateAhead::Advance(size_t count) {
    Span& span = spans.front();
    position += count;
    const bool spanRead = position == span.begin + span.length;
    bool bufferRead = false;
    if (span.InRing()) {
        // Detects a buffer boundary being passed: from 1,048,000 a count of 1,000 takes ringRead
        // to 1,049,000 and the quotient from 0 to 1, so released becomes 1,048,576.
        const uint64_t before = ringRead / kBufferSize;
        ringRead += count;
        bufferRead = ringRead / kBufferSize != before;
    }
    if (bufferRead || (spanRead && span.segment)) {
        bool wake;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (bufferRead) released = ringRead / kBufferSize * kBufferSize;
            // Once the worker's inflater is gone, the output is freed with the span.
            if (spanRead && span.segment && inflater) inflater->GiveBack(std::move(span.segment));
            wake = workerWaiting;
        }
        if (wake) workerWakes.notify_one();
    }
    if (spanRead) spans.pop_front();
}

void InflateAhead::Take(uint8_t* target, size_t count) {
    while (count != 0) {
        const ConstByteRange piece = PieceAt(position, position + count);
        // Checksum and copy come before Advance, which may hand the memory back for the worker to
        // overwrite.
        checksum.Receive(piece.begin, piece.end);
        std::memcpy(target, piece.begin, piece.Length());
        target += piece.Length();
        count -= piece.Length();
        Advance(piece.Length());
    }
}

size_t InflateAhead::WritableAtOnce(size_t count, size_t scratch) const {
    // Small counts are promised whole even across a wrap, as Write can gather them in scratch. Of
    // 100,000 bytes with 30,000 left before the ring's end, only 30,000 are.
    if (count == 0 || count <= std::min(scratch, kCopyBelow)) return count;
    return PieceAt(position, position + count).Length();
}

void InflateAhead::Write(DataWriter& out, size_t count, ByteRange scratch) {
    if (count == 0) return;
    const ConstByteRange piece = PieceAt(position, position + count);
    // Only the small counts that WritableAtOnce lets through arrive here in pieces, so scratch
    // must hold at least the size given to it.
    if (piece.Length() < count) {
        Take(scratch.begin, count);
        out.Write(scratch.begin, scratch.begin + count);
        return;
    }
    checksum.Receive(piece.begin, piece.end);
    out.Write(piece.begin, piece.end);
    Advance(count);
}

// Adding lengths is enough because ringAt counts the bytes ever written and does not wrap:
// neighbouring ring spans also follow each other in the ring. At and ToRingEnd do the wrapping.
template <class Spans>
void InflateAhead::Append(Spans& spans, Span span) {
    // Ring bytes that follow each other make one span, to be written at once.
    if (span.InRing() && !spans.empty() && spans.back().InRing()) {
        spans.back().length += span.length;
        return;
    }
    spans.push_back(std::move(span));
}

void InflateAhead::AddRingBytes(Unshown& unshown, uint64_t ringAt, size_t length) {
    if (length == 0) return;
    Append(unshown.spans, {unshown.at, length, ringAt, LargeBuffer(), {}});
    unshown.at += length;
}

void InflateAhead::AddSegment(Unshown& unshown, InflatedSegment segment) {
    unshown.spans.push_back({unshown.at, segment.length, 0, std::move(segment.output), {}});
    unshown.at += segment.length;
}

// A segment of 1,000,000 bytes becomes a span of 995,904 and a tail of 4,096; one of 3,000 becomes
// a tail alone.
void InflateAhead::HandOver(Unshown& unshown, ParallelInflate& inflater) {
    InflatedSegment segment = inflater.TakeSegment();
    const size_t tailLength = std::min(segment.length, kSegmentTail);
    segment.length -= tailLength;
    // Copied before the reader is shown the rest, which it may give back once read.
    const uint8_t* const tailBytes = segment.output.Data() + segment.length;
    Span tail{0, tailLength, 0, LargeBuffer(),
              std::vector<uint8_t>(tailBytes, tailBytes + tailLength)};
    if (segment.length != 0) {
        AddSegment(unshown, std::move(segment));
    } else {
        inflater.GiveBack(std::move(segment.output));
    }
    tail.begin = unshown.at;
    unshown.at += tailLength;
    unshown.spans.push_back(std::move(tail));
}

void InflateAhead::Show(Unshown& unshown) {
    inflated = unshown.at;
    for (Span& span : unshown.spans) shown.push_back(std::move(span));
    unshown.spans.clear();
    announced.insert(announced.end(), unshown.known.begin(), unshown.known.end());
    unshown.known.clear();
}

bool InflateAhead::WaitForRoom(Unshown& unshown, uint64_t ringAt, uint64_t& limit) {
    bool wakeReader = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Everything inflated is shown before waiting: the reader may be waiting for it.
        Show(unshown);
        // Only once the reader can go on: waking it for every step costs more than the step.
        wakeReader = readerWaiting && unshown.at >= readerWantsUpTo;
        // With released at 1 MiB the worker may write below ring position 5 MiB; at 5 MiB it would
        // overwrite bytes not yet released, so it waits.
        while (!stopping && released + kRingSize <= ringAt) {
            // The reader has to be woken before the worker sleeps, or both could wait for each
            // other; without a sleep the call is left until the lock is gone.
            if (wakeReader) {
                readerWakes.notify_one();
                wakeReader = false;
            }
            workerWaiting = true;
            workerWakes.wait(lock);
        }
        workerWaiting = false;
        if (stopping) return false;
        limit = released + kRingSize;
    }
    if (wakeReader) readerWakes.notify_one();
    return true;
}

bool InflateAhead::WaitForOutput(Unshown& unshown, const ParallelInflate& waiting) {
    std::unique_lock<std::mutex> lock(mutex);
    Show(unshown);
    if (readerWaiting && unshown.at >= readerWantsUpTo) readerWakes.notify_one();
    // The reader gives outputs back under the mutex.
    while (!stopping && waiting.WaitsForOutput() &&
           !(readerWaiting && readerWantsUpTo > inflated)) {
        workerWaiting = true;
        workerWakes.wait(lock);
    }
    workerWaiting = false;
    return !stopping;
}

void InflateAhead::Run() {
    std::exception_ptr error;
    Unshown unshown;
    uint64_t ringAt = 0;  // bytes written to the ring
    uint64_t limit = 0;   // the ring has room below this
    uint64_t pastEnd = 0;
    try {
        // Subtracting the smaller value keeps the unsigned difference from wrapping: a 3 MiB
        // budget under the 4 MiB ring gives 0, which the max below lifts to kMinMemory.
        const size_t forSegments =
            settings.StreamsBudget() - std::min(settings.StreamsBudget(), kRingSize);
        ParallelInflate inflater(*source, settings.threads,
                                 std::max(forSegments, ParallelInflate::kMinMemory));
        // The reader gives the outputs it has read back to inflater while it exists.
        struct Lent {
            InflateAhead& ahead;
            Lent(InflateAhead& ahead, ParallelInflate& inflater) : ahead(ahead) {
                std::lock_guard<std::mutex> lock(ahead.mutex);
                ahead.inflater = &inflater;
            }
            // Declared after inflater, lent is destroyed before it on return or exception too, so
            // Advance finds null once the inflater is gone.
            ~Lent() {
                std::lock_guard<std::mutex> lock(ahead.mutex);
                ahead.inflater = nullptr;
            }
        } lent(*this, inflater);
        while (!inflater.Finished()) {
            if (inflater.SegmentReady()) {
                HandOver(unshown, inflater);
                continue;
            }
            if (inflater.WaitsForOutput()) {
                // Returns without setting done: this happens only once the destructor has set
                // stopping.
                if (!WaitForOutput(unshown, inflater)) return;
                // The reader waits for bytes that no output given back can bring.
                if (inflater.WaitsForOutput()) inflater.InflateInOrderHere();
                continue;
            }
            if (!WaitForRoom(unshown, ringAt, limit)) return;
            uint8_t* const start = At(ringAt);
            // The output range must be contiguous and free: 10,000 bytes before the ring's end,
            // room is at most 10,000 rather than kStep. WaitForRoom has left limit above ringAt,
            // so room is not zero.
            const size_t room =
                static_cast<size_t>(std::min<uint64_t>({kStep, limit - ringAt, ToRingEnd(ringAt)}));
            ByteRange out(start, start + room);
            try {
                inflater.Fill(out);
            } catch (...) {
                // Kept instead of passed on, so that bytes Fill delivered before failing are still
                // added below and reach the reader first.
                error = std::current_exception();
            }
            const size_t count = static_cast<size_t>(out.begin - start);
            AddRingBytes(unshown, ringAt, count);
            ringAt += count;
            inflater.TakeKnownChecksums(unshown.known);
            if (error) break;
        }
        pastEnd = inflater.InputPastEnd();
    } catch (...) {
        error = std::current_exception();
    }
    {
        // The last bytes, the failure and done appear in one locked step, so a reader that sees
        // done has also been shown the bytes before it.
        std::lock_guard<std::mutex> lock(mutex);
        Show(unshown);
        failure = error;
        inputPastEnd = pastEnd;
        done = true;
    }
    readerWakes.notify_one();
}
