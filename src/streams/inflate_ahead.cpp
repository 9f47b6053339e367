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
        stopping = true;
    }
    workerWakes.notify_all();
    if (worker.joinable()) worker.join();
}

size_t InflateAhead::Wait(size_t want) {
    if (seenInflated - position >= want) return want;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (inflated - position < want && !done) {
            readerWaiting = true;
            readerWantsUpTo = position + want;
            readerWakes.wait(lock);
        }
        readerWaiting = false;
        seenInflated = inflated;
        for (const KnownChecksum& known : announced) checksum.Announce(known);
        announced.clear();
        if (done && !seenDone) {
            seenDone = true;
            seenFailure = failure;
            seenInputPastEnd = inputPastEnd;
            if (!seenFailure) {
                // The bytes not yet taken stay in the ring now that the worker has ended.
                StreamChecksum whole = checksum;
                for (uint64_t at = position; at < seenInflated;) {
                    const size_t piece =
                        static_cast<size_t>(std::min<uint64_t>(seenInflated - at, ToRingEnd(at)));
                    whole.Receive(At(at), At(at) + piece);
                    at += piece;
                }
                seenMismatch = ~whole.Checksum() != storedChecksum;
            }
        }
    }
    return static_cast<size_t>(std::min<uint64_t>(want, seenInflated - position));
}

void InflateAhead::Advance(size_t count) {
    const uint64_t before = position / kBufferSize;
    position += count;
    if (position / kBufferSize == before) return;
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = position / kBufferSize * kBufferSize;
        wake = workerWaiting;
    }
    if (wake) workerWakes.notify_one();
}

void InflateAhead::Take(uint8_t* target, size_t count) {
    while (count != 0) {
        const size_t piece = std::min(count, ToRingEnd(position));
        checksum.Receive(At(position), At(position) + piece);
        std::memcpy(target, At(position), piece);
        target += piece;
        count -= piece;
        Advance(piece);
    }
}

void InflateAhead::Write(DataWriter& out, size_t count, ByteRange scratch) {
    if (count > ToRingEnd(position) && count <= std::min(scratch.Length(), kCopyBelow)) {
        Take(scratch.begin, count);
        out.Write(scratch.begin, scratch.begin + count);
        return;
    }
    while (count != 0) {
        const size_t piece = std::min(count, ToRingEnd(position));
        checksum.Receive(At(position), At(position) + piece);
        out.Write(At(position), At(position) + piece);
        count -= piece;
        Advance(piece);
    }
}

bool InflateAhead::WaitForRoom(uint64_t at, std::vector<KnownChecksum>& known, uint64_t& limit) {
    bool wakeReader = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Everything inflated is shown before waiting: the reader may be waiting for it.
        inflated = at;
        Announce(known);
        // Only once the reader can go on: waking it for every step costs more than the step.
        wakeReader = readerWaiting && at >= readerWantsUpTo;
        while (!stopping && released + kRingSize <= at) {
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

void InflateAhead::Announce(std::vector<KnownChecksum>& known) {
    announced.insert(announced.end(), known.begin(), known.end());
    known.clear();
}

void InflateAhead::Run() {
    std::exception_ptr error;
    uint64_t at = 0;                   // bytes inflated
    uint64_t limit = 0;                // the ring has room below this
    std::vector<KnownChecksum> known;  // of the bytes up to at, not yet shown to the reader
    uint64_t pastEnd = 0;
    try {
        const size_t forSegments =
            settings.StreamsBudget() - std::min(settings.StreamsBudget(), kRingSize);
        ParallelInflate inflater(*source, settings.threads,
                                 std::max(forSegments, ParallelInflate::kMinMemory));
        while (!inflater.Finished()) {
            if (!WaitForRoom(at, known, limit)) return;
            uint8_t* const start = At(at);
            const size_t room =
                static_cast<size_t>(std::min<uint64_t>({kStep, limit - at, ToRingEnd(at)}));
            ByteRange out(start, start + room);
            try {
                inflater.Fill(out);
            } catch (...) {
                error = std::current_exception();
            }
            at += static_cast<uint64_t>(out.begin - start);
            inflater.TakeKnownChecksums(known);
            if (error) break;
        }
        pastEnd = inflater.InputPastEnd();
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        inflated = at;
        Announce(known);
        failure = error;
        inputPastEnd = pastEnd;
        done = true;
    }
    readerWakes.notify_one();
}
