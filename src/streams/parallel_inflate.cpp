#include "streams/parallel_inflate.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "streams/adler32.h"
#include "streams/crc32.h"
#include "streams/parallel_deflate.h"
#include "streams/stream_inflater.h"
#include "streams/zlib_filter.h"

namespace {

constexpr size_t kMarker = sizeof ParallelDeflate::kRestartMarker;
// Reads of StreamInflater's size, so that the source sees the same calls and fails alike.
constexpr size_t kPiece = StreamInflater::kInputSize;
constexpr size_t kChunkSize = 8 * kPiece;
constexpr size_t kHistory = 32768;
constexpr uint64_t kMinSegment = 1024;
// A segment's output is checksummed after each inflate call of at most this much, while it is in
// the core's cache.
constexpr size_t kCheckStep = 256 * 1024;
// zlib's data_type after a call that ended between two blocks, not in the last one, with no bits
// of the next byte taken.
constexpr int kBetweenBlocks = 128;

uInt Room(size_t length) {
    return static_cast<uInt>(std::min<size_t>(length, UINT_MAX));
}

// A raw inflater, ended on every path.
class RawInflater {
public:
    RawInflater() {
        if (inflateInit2(&stream, -15) != Z_OK) throw ZlibInitError();
    }
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;
    ~RawInflater() { inflateEnd(&stream); }

    z_stream stream{};
};

}  // namespace

struct ParallelInflate::Segment {
    uint64_t begin = 0;
    uint64_t end = 0;   // of a last segment: where its input ends, then where the stream ended
    bool last = false;  // runs to the stream's end: usable when it ends there
    std::vector<ConstByteRange> input;  // the window's bytes from begin to end
    LargeBuffer output;                 // kMaxSegmentOutput bytes
    size_t length = 0;
    uint32_t adler = 1;  // of the output inflated so far
    uint32_t crc = 0;    // the same, as a CRC register from 0, for the reader's check
    bool usable = false;
    bool finished = false;  // under returnsMutex

    void Inflate();
};

void ParallelInflate::Segment::Inflate() {
    // One inflater per worker thread, reset for each segment.
    thread_local RawInflater inflater;
    z_stream& stream = inflater.stream;
    if (inflateReset(&stream) != Z_OK) return;
    stream.next_out = output.Data();
    const auto written = [&] { return static_cast<size_t>(stream.next_out - output.Data()); };
    // Checked in steps, while the bytes just inflated are still in the cache.
    size_t checked = 0;
    const auto check = [&] {
        const size_t upTo = written();
        adler = Adler32(adler, output.Data() + checked, upTo - checked);
        crc = Crc32(crc, output.Data() + checked, upTo - checked);
        checked = upTo;
    };
    const auto use = [&] {
        length = written();
        usable = true;
    };
    uint64_t consumed = 0;
    for (const ConstByteRange& piece : input) {
        stream.next_in = const_cast<Bytef*>(piece.begin);  // zlib never writes through next_in
        stream.avail_in = static_cast<uInt>(piece.Length());
        while (stream.avail_in != 0) {
            // Larger than a segment may be, or an error (a distance before the start among
            // them): not usable; nor is the stream's end, but in a last segment.
            const size_t at = written();
            if (at == kMaxSegmentOutput) return;
            stream.avail_out = static_cast<uInt>(std::min(kMaxSegmentOutput - at, kCheckStep));
            const int result = inflate(&stream, Z_NO_FLUSH);
            check();
            if (result == Z_STREAM_END && last) {
                end = begin + consumed + (piece.Length() - stream.avail_in);
                use();
                return;
            }
            if (result != Z_OK) return;
        }
        consumed += piece.Length();
    }
    // The marker's empty stored block ends exactly here.
    if (!last && stream.data_type == kBetweenBlocks) use();
}

ParallelInflate::ParallelInflate(DataReader& source, unsigned threads, size_t memory)
    : maxInputAhead(std::max(memory / 4, kMinInputAhead)),
      maxSegments(
          std::max((memory - std::min(memory, maxInputAhead)) / kMaxSegmentOutput, kMinSegments)),
      // A thread per segment in flight at most.
      window(source, kPiece, kChunkSize, kMarker - 1, maxInputAhead),
      pool(static_cast<unsigned>(std::min<size_t>(threads, maxSegments))) {
    if (inflateInit2(&stream, -15) != Z_OK) throw ZlibInitError();
}

ParallelInflate::~ParallelInflate() {
    for (auto& [segment, done] : segments) done.wait();
    inflateEnd(&stream);
}

size_t ParallelInflate::ReadAhead() {
    if (window.Failure() || window.SourceEnded()) return 0;
    const InputWindow::Chunk* chunk = nullptr;
    size_t from = 0;
    const size_t got = window.Read(chunk, from);
    if (got != 0) Search(*chunk, from);
    if (got != 0 || window.SourceEnded()) SubmitSegments();
    return got;
}

void ParallelInflate::Search(const InputWindow::Chunk& chunk, size_t from) {
    const uint8_t* const marker = ParallelDeflate::kRestartMarker;
    // From where a marker ending in the new bytes may begin.
    const uint8_t* at = chunk.Data() + from - (kMarker - 1);
    const uint8_t* const end = chunk.Data() + chunk.length;
    // Rare in compressed bytes, the marker's last byte is looked for with memchr (several times
    // faster than a general search), and the marker where it would end there.
    while (end - at >= static_cast<std::ptrdiff_t>(kMarker)) {
        const void* last = std::memchr(at + kMarker - 1, marker[kMarker - 1],
                                       static_cast<size_t>(end - (at + kMarker - 1)));
        if (last == nullptr) return;
        const uint8_t* const start = static_cast<const uint8_t*>(last) - (kMarker - 1);
        if (std::memcmp(start, marker, kMarker) == 0) {
            const uint64_t candidate =
                chunk.start + static_cast<uint64_t>(start + kMarker - chunk.Data());
            // Markers closer than kMinSegment to the one before are passed over: a true segment
            // is longer (4 MiB deflate to 4 KiB at least), and data crowded with markers would
            // otherwise make a job of every few bytes.
            if (candidate > inPos && candidate >= lastCandidate + kMinSegment) {
                candidates.push_back(candidate);
                lastCandidate = candidate;
            }
        }
        at = start + 1;
    }
}

void ParallelInflate::SubmitSegments() {
    if (!segmented || stage != Stage::kBody) return;
    for (;;) {
        if (!OutputFree()) return;
        const auto first = std::lower_bound(candidates.begin(), candidates.end(), submittedUpTo);
        if (first == candidates.end()) return;
        // The last candidate's segment runs to the stream's end, once the source has ended.
        const bool last = first + 1 == candidates.end();
        if (last && !window.SourceEnded()) return;
        auto segment = std::make_unique<Segment>();
        segment->begin = *first;
        segment->end = last ? window.End() : *(first + 1);
        segment->last = last;
        window.Ranges(segment->begin, segment->end, segment->input);
        if (spareOutputs.empty()) {
            segment->output = LargeBuffer(kMaxSegmentOutput);
            ++outputsMade;
        } else {
            segment->output = std::move(spareOutputs.back());
            spareOutputs.pop_back();
        }
        submittedUpTo = segment->end;
        Segment* job = segment.get();
        std::future<void> done = pool.Submit([this, job] {
            try {
                job->Inflate();
            } catch (...) {
                MarkFinished(*job);
                throw;
            }
            MarkFinished(*job);
        });
        segments.emplace_back(std::move(segment), std::move(done));
    }
}

bool ParallelInflate::TakeInput(uint8_t* out, size_t length) {
    while (length != 0) {
        const ConstByteRange in = InputAt(UINT64_MAX);
        if (in.IsEmpty()) {
            if (window.Failure()) std::rethrow_exception(window.Failure());
            if (ReadAhead() == 0) {
                if (window.Failure()) std::rethrow_exception(window.Failure());
                return false;
            }
            continue;
        }
        const size_t take = std::min(length, in.Length());
        std::memcpy(out, in.begin, take);
        out += take;
        length -= take;
        inPos += take;
    }
    return true;
}

ConstByteRange ParallelInflate::InputAt(uint64_t until) {
    return window.At(inPos, until);
}

void ParallelInflate::ReadHeader() {
    uint8_t header[2];
    if (!TakeInput(header, 2)) throw ZlibError(ZlibError::Cause::InputEnded, inPos);
    // As zlib checks it: the check bits, deflate, a window of at most 32 KiB, no dictionary.
    const unsigned windowBits = (header[0] >> 4) + 8u;
    if (((header[0] << 8) | header[1]) % 31 != 0 || (header[0] & 0x0F) != Z_DEFLATED ||
        windowBits > 15 || (header[1] & 0x20) != 0) {
        throw ZlibError(ZlibError::Cause::BadData, inPos);
    }
    if (inflateReset2(&stream, -static_cast<int>(windowBits)) != Z_OK) throw ZlibError();
    // Segments start with no history; the bytes after them need up to 32 KiB of it.
    segmented = windowBits == 15;
    if (segmented) {
        // The deflate data's start needs no history either: once the window read ahead holds a
        // restart point, the bytes before it are a segment too. Without one the stream is
        // inflated in order, as before.
        while (candidates.empty() && window.End() - inPos < maxInputAhead && ReadAhead() != 0) {
        }
        if (!candidates.empty()) candidates.push_front(inPos);
    }
    stage = Stage::kBody;
    atBoundary = true;
    SubmitSegments();
}

void ParallelInflate::ReadTrailer() {
    uint8_t trailer[4];
    if (!TakeInput(trailer, 4)) throw ZlibError(ZlibError::Cause::InputEnded, inPos);
    const uint32_t stored = static_cast<uint32_t>(trailer[0]) << 24 |
                            static_cast<uint32_t>(trailer[1]) << 16 |
                            static_cast<uint32_t>(trailer[2]) << 8 | trailer[3];
    if (stored != adler) throw ZlibError(ZlibError::Cause::Checksum, inPos);
    stage = Stage::kFinished;
}

void ParallelInflate::Remember(const uint8_t* begin, size_t length) {
    if (length >= kHistory) {
        history.assign(begin + length - kHistory, begin + length);
        return;
    }
    history.insert(history.end(), begin, begin + length);
    if (history.size() > kHistory) history.erase(history.begin(), history.end() - kHistory);
}

void ParallelInflate::MarkFinished(Segment& segment) {
    std::lock_guard<std::mutex> lock(returnsMutex);
    segment.finished = true;
    returnsChanged.notify_all();
}

void ParallelInflate::TakeGivenBack() {
    std::vector<LargeBuffer> taken;
    {
        std::lock_guard<std::mutex> lock(returnsMutex);
        taken.swap(givenBack);
    }
    if (taken.empty()) return;
    outputsTaken -= taken.size();
    for (LargeBuffer& output : taken) spareOutputs.push_back(std::move(output));
    SubmitSegments();
    ReadAheadWhileRoom();
}

void ParallelInflate::WaitForFirstSegment() {
    const Segment& first = *segments.front().first;  // stays in place while segments are added
    for (;;) {
        TakeGivenBack();
        std::unique_lock<std::mutex> lock(returnsMutex);
        returnsChanged.wait(lock, [&] { return first.finished || !givenBack.empty(); });
        if (first.finished) return;
    }
}

bool ParallelInflate::AcceptSegment() {
    if (segments.empty() || segments.front().first->begin != inPos) return false;
    // The outputs read meanwhile go to the segments after it.
    WaitForFirstSegment();
    std::unique_ptr<Segment> segment = std::move(segments.front().first);
    std::future<void> done = std::move(segments.front().second);
    segments.pop_front();
    bool usable = false;
    try {
        done.get();
        usable = segment->usable;
    } catch (const ZlibInitError&) {
        // The worker had no inflater: the bytes are inflated in order instead.
    }
    if (!usable) {
        spareOutputs.push_back(std::move(segment->output));
        SubmitSegments();
        return false;
    }
    if (!inflaterStale) {
        history.resize(kHistory);
        uInt length = 0;
        if (inflateGetDictionary(&stream, history.data(), &length) != Z_OK) throw ZlibError();
        history.resize(length);
        inflaterStale = true;
    }
    Remember(segment->output.Data(), segment->length);
    adler = static_cast<uint32_t>(
        adler32_combine(adler, segment->adler, static_cast<z_off_t>(segment->length)));
    inPos = segment->end;
    // The candidate here stays: the next segment, when it has none yet, begins at it.
    while (!candidates.empty() && candidates.front() < inPos) candidates.pop_front();
    // The check value follows the segment's bytes.
    if (segment->last) stage = Stage::kTrailer;
    if (segment->length == 0) {
        spareOutputs.push_back(std::move(segment->output));
    } else {
        knownChecksums.push_back({outPos, segment->length, segment->crc});
        current = std::move(segment);
    }
    ReleaseChunks();
    SubmitSegments();
    ReadAheadWhileRoom();
    return true;
}

InflatedSegment ParallelInflate::TakeSegment() {
    InflatedSegment taken{std::move(current->output), current->length};
    current.reset();
    outPos += taken.length;
    segmentBytes += taken.length;
    ++outputsTaken;
    return taken;
}

void ParallelInflate::GiveBack(LargeBuffer output) {
    std::lock_guard<std::mutex> lock(returnsMutex);
    givenBack.push_back(std::move(output));
    returnsChanged.notify_all();
}

bool ParallelInflate::AtRestartPointWithoutOutput() const {
    // No segment was handed out for the bytes at inPos, which begin one.
    return stage == Stage::kBody && atBoundary && !current && outputsTaken != 0 && !OutputFree() &&
           submittedUpTo <= inPos && !candidates.empty() && candidates.front() == inPos &&
           inPos != inOrderFrom;
}

bool ParallelInflate::WaitsForOutput() const {
    if (!AtRestartPointWithoutOutput()) return false;
    std::lock_guard<std::mutex> lock(returnsMutex);
    return givenBack.empty();
}

uint64_t ParallelInflate::InputBound() {
    constexpr uint64_t kGrown = 2 * kMaxSegmentOutput;
    if (inputGrown || maxInputAhead >= kGrown) return std::max<uint64_t>(maxInputAhead, kGrown);
    // Whether the window is full and the next segment to hand out still lacks its end.
    const auto next = std::lower_bound(candidates.begin(), candidates.end(), submittedUpTo);
    if (window.End() - inPos < maxInputAhead || next == candidates.end() ||
        next + 1 != candidates.end() || window.SourceEnded()) {
        return maxInputAhead;
    }
    if (outputsMade == maxSegments) {
        if (spareOutputs.empty()) return maxInputAhead;
        spareOutputs.pop_back();
        --outputsMade;
    }
    inputGrown = true;
    return kGrown;
}

void ParallelInflate::ReadAheadWhileRoom() {
    while (segmented && OutputFree() && window.End() - inPos < InputBound() && ReadAhead() != 0) {
    }
}

void ParallelInflate::DropSegmentsBefore(uint64_t position) {
    bool dropped = false;
    while (!segments.empty() && segments.front().first->begin < position) {
        segments.front().second.wait();  // it reads the window
        spareOutputs.push_back(std::move(segments.front().first->output));
        segments.pop_front();
        dropped = true;
    }
    if (dropped) SubmitSegments();
}

void ParallelInflate::ReleaseChunks() {
    window.ReleaseBefore(segments.empty() ? inPos : std::min(inPos, segments.front().first->begin));
}

void ParallelInflate::InputEnded(ByteRange& target) {
    // StreamInflater raises a failed read as it makes it, and lets zlib finish a cut stream.
    if (window.Failure()) std::rethrow_exception(window.Failure());
    stream.next_in = nullptr;
    stream.avail_in = 0;
    stream.next_out = target.begin;
    stream.avail_out = Room(target.Length());
    const int result = inflate(&stream, Z_NO_FLUSH);
    const size_t produced = Room(target.Length()) - stream.avail_out;
    HandOutInflated(target, produced);
    if (result == Z_STREAM_END) {
        stage = Stage::kTrailer;
        return;
    }
    // No input is left: a stream that wants more was cut.
    if (result != Z_OK || produced == 0) {
        throw ZlibError(result == Z_OK ? ZlibError::Cause::InputEnded : ZlibError::CauseOf(result),
                        inPos);
    }
}

void ParallelInflate::HandOutInflated(ByteRange& target, size_t count) {
    adler = Adler32(adler, target.begin, count);
    target.begin += count;
    outPos += count;
}

void ParallelInflate::TakeKnownChecksums(std::vector<KnownChecksum>& into) {
    into.insert(into.end(), knownChecksums.begin(), knownChecksums.end());
    knownChecksums.clear();
}

void ParallelInflate::InflateInOrder(ByteRange& target) {
    if (inflaterStale) {
        if (inflateReset(&stream) != Z_OK ||
            (!history.empty() && inflateSetDictionary(&stream, history.data(),
                                                      static_cast<uInt>(history.size())) != Z_OK)) {
            throw ZlibError();
        }
        inflaterStale = false;
    }
    // Up to the next candidate at most, to see whether the stream is between blocks there.
    while (!candidates.empty() && candidates.front() <= inPos) candidates.pop_front();
    ConstByteRange in = InputAt(candidates.empty() ? UINT64_MAX : candidates.front());
    if (in.IsEmpty()) {
        if (!window.Failure() && ReadAhead() != 0) return;
        InputEnded(target);
        return;
    }
    stream.next_in = const_cast<Bytef*>(in.begin);
    stream.avail_in = Room(in.Length());
    stream.next_out = target.begin;
    stream.avail_out = Room(target.Length());
    const int result = inflate(&stream, Z_NO_FLUSH);
    const size_t consumed = Room(in.Length()) - stream.avail_in;
    const size_t produced = Room(target.Length()) - stream.avail_out;
    HandOutInflated(target, produced);
    inPos += consumed;
    if (result == Z_STREAM_END) {
        stage = Stage::kTrailer;
        return;
    }
    if (result != Z_OK) throw ZlibError(ZlibError::CauseOf(result), inPos);
    if (consumed != 0) atBoundary = false;
    while (!candidates.empty() && candidates.front() <= inPos) {
        if (candidates.front() == inPos) atBoundary = stream.data_type == kBetweenBlocks;
        candidates.pop_front();
    }
    ReleaseChunks();
}

void ParallelInflate::Fill(ByteRange& target) {
    while (!target.IsEmpty() && stage != Stage::kFinished && !current) {
        switch (stage) {
            case Stage::kHeader:
                ReadHeader();
                continue;
            case Stage::kTrailer:
                ReadTrailer();
                continue;
            default:
                break;
        }
        DropSegmentsBefore(inPos);
        TakeGivenBack();
        ReadAheadWhileRoom();
        if (atBoundary && AcceptSegment()) continue;
        if (AtRestartPointWithoutOutput()) {
            // One given back meanwhile is taken by the next round.
            if (WaitsForOutput()) return;
            continue;
        }
        InflateInOrder(target);
    }
}
