// ParallelInflate: the counterpart of ParallelDeflate. Inflates one zlib stream read from a
// source, as StreamInflater does, and inflates the segments between restart points ahead on a
// worker pool, as many at once as its memory holds. The compressed input is read ahead (a
// bounded number of bytes, in an InputWindow) and searched for ParallelDeflate::kRestartMarker;
// the position after each marker is a candidate, and so is the deflate data's start once the
// window holds a marker. A worker inflates the bytes from one candidate to
// the next, and once the source has ended from the last candidate to the stream's end, as raw
// deflate with no history and no output beyond a bound. Its output is used only when the stream
// read so far ends exactly at the segment's start, between two deflate blocks, and the segment
// inflated without an error to exactly its end, between two blocks (the last one: to the end of
// the deflate data): zlib refuses a distance that reaches before the start, so a segment that
// needs the bytes before it is never used, nor one that starts at a marker found inside other
// data. Every other byte is inflated in order on the calling thread, with the last 32 KiB
// inflated as its history. The bytes are those of an inflater with the whole history; a stream
// without restart points is inflated in order. A segment's output is handed over whole, where
// its thread inflated it, and comes back once its bytes are used.
//
// Failures are StreamInflater's, at its place: a corrupt or cut stream raises ZlibError once
// target holds every byte inflated before it; a source failure is raised where the inflating in
// order first needs the bytes that the failed read would have brought (the source is read in
// StreamInflater's pieces), also when it lies behind segments already inflated. Reading ahead
// past the stream's end raises nothing.
#pragma once

#include <zlib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "base/data_reader.h"
#include "concurrency/worker_pool.h"
#include "streams/input_window.h"
#include "streams/large_buffer.h"
#include "streams/parallel_deflate.h"
#include "streams/stream_checksum.h"

// The bytes of a segment inflated ahead, in the output its thread inflated them into.
struct InflatedSegment {
    LargeBuffer output;  // the bytes from its start; given back once they are used
    size_t length = 0;
};

class ParallelInflate {
public:
    // The most a segment may inflate to: the writer's restart interval and some room.
    static constexpr size_t kMaxSegmentOutput = ParallelDeflate::kRestartInterval + 64 * 1024;
    // Compressed bytes read ahead of the inflating in order: at least this much.
    static constexpr size_t kMinInputAhead = 4 * 1024 * 1024;
    // Segment outputs at once, those handed over and not yet given back among them: at least this
    // many, so that two inflate while the reader holds one.
    static constexpr size_t kMinSegments = 3;
    // The memory of the least input ahead and the fewest outputs.
    static constexpr size_t kMinMemory = kMinInputAhead + kMinSegments * kMaxSegmentOutput;

    // Inflates the stream that source (not owned) holds from its current position, with up to
    // `threads` workers inflating segments ahead. memory: the bytes its input ahead and segment
    // outputs may take; a quarter goes to the input (kMinInputAhead at least), the rest to as
    // many outputs as it holds (kMinSegments at least), whatever the stream's size. Raises
    // ZlibInitError when zlib refuses.
    ParallelInflate(DataReader& source, unsigned threads, size_t memory = kMinMemory);
    ParallelInflate(const ParallelInflate&) = delete;
    ParallelInflate& operator=(const ParallelInflate&) = delete;
    // Waits for the segments still being inflated; their output is dropped.
    ~ParallelInflate();

    // Inflates in order into target until it is full or the stream has finished, advancing
    // target.begin past what came; stops before, where a segment inflated ahead comes next
    // (SegmentReady) or where the next segment waits for an output (WaitsForOutput). Raises as
    // described above, target advanced past every byte before the failure. Not to be called
    // again after a failure, nor while SegmentReady.
    void Fill(ByteRange& target);
    bool Finished() const { return stage == Stage::kFinished; }
    bool SegmentReady() const { return current != nullptr; }
    // Once SegmentReady: the segment, whose bytes follow every byte handed out so far. Its output
    // counts among the segments' until it is given back.
    InflatedSegment TakeSegment();
    // An output taken with a segment, its bytes no longer needed: it takes segments to come. May
    // be called on any thread, also while the others run.
    void GiveBack(LargeBuffer output);
    // Fill stopped at a restart point whose segment has no output, every output being taken with
    // a segment, none given back: give one back, or call InflateInOrderHere when none may come
    // before the bytes after this point are needed.
    bool WaitsForOutput() const;
    // The bytes from here to the next restart point are inflated in order by the next Fill.
    void InflateInOrderHere() { inOrderFrom = inPos; }
    // Once Finished: how many of the bytes read from the source (ahead) lie past the stream's end.
    uint64_t InputPastEnd() const { return window.End() - inPos; }
    // How many of the bytes handed out came from segments inflated ahead.
    uint64_t SegmentBytes() const { return segmentBytes; }
    // Moves to `into` the CRC registers of the segments accepted since the last call, taken on
    // the threads that inflated them: each stretch is announced by the Fill that accepts it,
    // before any of its bytes is handed out.
    void TakeKnownChecksums(std::vector<KnownChecksum>& into);

    struct Segment;

private:
    enum class Stage { kHeader, kBody, kTrailer, kFinished };

    // Reads one piece into the window, searches it and hands out the segments found; returns
    // the bytes read, 0 when the source ended or failed.
    size_t ReadAhead();
    // Whether a segment submitted now has an output: a spare one, or a new one while fewer are
    // made than the bound (one fewer once the window has grown past maxInputAhead).
    bool OutputFree() const {
        return !spareOutputs.empty() || outputsMade < maxSegments - (inputGrown ? 1 : 0);
    }
    // How far past inPos the window reads: maxInputAhead, or two segments' outputs once the next
    // segment's end has lain past that (incompressible data, whose segments' input is as long as
    // their output); the window then takes the memory of an output for the rest of the stream.
    uint64_t InputBound();
    // Reads ahead for the segments to come while an output is free for them.
    void ReadAheadWhileRoom();
    void Search(const InputWindow::Chunk& chunk, size_t from);
    void SubmitSegments();
    // The outputs given back become spare and take segments, read ahead for.
    void TakeGivenBack();
    // Waits until the first segment has been inflated, taking the outputs given back meanwhile.
    void WaitForFirstSegment();
    void MarkFinished(Segment& segment);
    // WaitsForOutput, but for outputs given back and not yet taken.
    bool AtRestartPointWithoutOutput() const;
    // Copies window bytes from inPos into out (up to its length), reading as needed; false when
    // the input ends before (a read failure is raised).
    bool TakeInput(uint8_t* out, size_t length);
    // The window bytes from inPos to the end of its chunk, at most up to `until`.
    ConstByteRange InputAt(uint64_t until);
    void ReadHeader();
    void ReadTrailer();
    // At a block boundary: takes the next segment when it begins here and is usable.
    bool AcceptSegment();
    void InflateInOrder(ByteRange& target);
    // No input past inPos: a failed read is raised; else what zlib still holds goes to target,
    // and with none the stream is cut.
    void InputEnded(ByteRange& target);
    // Bytes inflated in order into target's start: checked and handed out.
    void HandOutInflated(ByteRange& target, size_t count);
    void DropSegmentsBefore(uint64_t position);
    // Frees the chunks that neither the inflating in order nor a segment still reads.
    void ReleaseChunks();
    void Remember(const uint8_t* begin, size_t length);

    size_t maxInputAhead;
    bool inputGrown = false;
    size_t maxSegments;
    Stage stage = Stage::kHeader;
    bool segmented = false;  // the header allows segments: a 32 KiB window

    // The compressed bytes from the chunk holding inPos (or the first segment's start, when that
    // lies before) to the end of what was read.
    InputWindow window;

    // Candidates past inPos, in order; those not yet given a segment follow `submittedUpTo`.
    std::deque<uint64_t> candidates;
    uint64_t lastCandidate = 0;
    uint64_t submittedUpTo = 0;  // segments were handed out for candidates before this

    std::deque<std::pair<std::unique_ptr<Segment>, std::future<void>>> segments;
    std::vector<LargeBuffer> spareOutputs;
    size_t outputsMade = 0;
    size_t outputsTaken = 0;            // with segments, not yet given back
    std::unique_ptr<Segment> current;   // accepted, not yet taken
    uint64_t inOrderFrom = UINT64_MAX;  // no output is waited for at this restart point
    // The outputs given back, and which segments have finished inflating.
    mutable std::mutex returnsMutex;
    std::condition_variable returnsChanged;
    std::vector<LargeBuffer> givenBack;

    uint64_t inPos = 0;          // compressed bytes consumed
    bool atBoundary = false;     // inPos lies between two deflate blocks of the stream
    bool inflaterStale = false;  // segments were taken: the in-order inflater needs the history
    z_stream stream{};
    std::vector<uint8_t> history;  // the last 32 KiB inflated, when the in-order inflater is stale
    uint32_t adler = 1;
    uint64_t outPos = 0;  // bytes handed out
    uint64_t segmentBytes = 0;
    std::vector<KnownChecksum> knownChecksums;  // not yet taken

    WorkerPool pool;  // last: its threads stop before what the segments use is freed
};
