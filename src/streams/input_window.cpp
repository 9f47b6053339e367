/*
 * Reads a source piece by piece into a queue of chunks and finds their bytes again by stream
 * position. Read appends to the last chunk, At and Ranges look theirs up through Holding, and
 * ReleaseBefore moves passed chunks to the spare list, which Read draws on before NewChunk makes
 * another. A chunk's buffer never moves, so pointers into it hold while the window grows, until
 * the chunk is released and filled anew.
 */
#include "streams/input_window.h"

#include <algorithm>
#include <cstring>

InputWindow::InputWindow(DataReader& source, size_t piece, size_t chunkSize, size_t overlap,
                         size_t arenaBytes)
    : source(&source),
      piece(piece),
      chunkSize(chunkSize),
      overlap(overlap),
      arenaChunks(arenaBytes / (overlap + chunkSize)) {}

std::unique_ptr<InputWindow::Chunk> InputWindow::NewChunk() {
    // The arena holds most of the window, in whole huge pages (a page begun costs 2 MiB); the
    // few chunks beyond it come from the heap.
    auto chunk = std::make_unique<Chunk>();
    chunk->overlap = overlap;
    const size_t bufferSize = overlap + chunkSize;
    // Never counted down: released chunks keep their part of the arena. With arenaChunks 0 every
    // buffer comes from the heap.
    if (made == arenaChunks) {
        chunk->owned.reset(new uint8_t[bufferSize]);
        chunk->buffer = chunk->owned.get();
        return chunk;
    }
    if (!arena) arena = LargeBuffer(arenaChunks * bufferSize);
    chunk->buffer = arena.Data() + made++ * bufferSize;
    return chunk;
}

size_t InputWindow::Read(const Chunk*& chunkRead, size_t& from) {
    if (failure || sourceEnded) return 0;
    if (source->AtEnd()) {
        sourceEnded = true;
        return 0;
    }
    // A read needs room for a whole piece, so short reads may leave a chunk's tail unused: with
    // pieces of 4 and chunks of 16, a length of 13 opens the next one. Positions still follow on,
    // as it starts at end.
    if (chunks.empty() || chunks.back()->length + piece > chunkSize) {
        std::unique_ptr<Chunk> chunk;
        if (spare.empty()) {
            chunk = NewChunk();
        } else {
            chunk = std::move(spare.back());
            spare.pop_back();
        }
        chunk->start = end;
        chunk->length = 0;
        if (chunks.empty()) {
            std::memset(chunk->buffer, 0x55, overlap);  // before the stream: nothing to find
        } else {
            const Chunk& last = *chunks.back();
            // If last holds fewer bytes than the overlap, the copy reaches back into its own
            // overlap, which continues the stream backwards: with overlap 8 and length 3, 5 bytes
            // come from there.
            std::memcpy(chunk->buffer, last.Data() + last.length - overlap, overlap);
        }
        chunks.push_back(std::move(chunk));
    }
    Chunk& chunk = *chunks.back();
    uint8_t* const start = chunk.Data() + chunk.length;
    ByteRange into(start, start + piece);
    try {
        source->ReadSome(into);
    } catch (...) {
        // Neither length nor end has moved, so whatever the failed call stored stays outside the
        // window.
        failure = std::current_exception();
        return 0;
    }
    const size_t got = static_cast<size_t>(into.begin - start);
    chunkRead = &chunk;
    from = chunk.length;
    chunk.length += got;
    end += got;
    return got;
}

std::deque<std::unique_ptr<InputWindow::Chunk>>::const_iterator InputWindow::Holding(
    uint64_t position) const {
    // Ends ascend along the queue. With chunks ending at 16 and 29, position 16 finds the second,
    // and 29 finds none.
    return std::upper_bound(
        chunks.begin(), chunks.end(), position,
        [](uint64_t at, const std::unique_ptr<Chunk>& chunk) { return at < chunk->End(); });
}

ConstByteRange InputWindow::At(uint64_t position, uint64_t until) const {
    const auto chunk = Holding(position);
    if (chunk == chunks.end()) return ConstByteRange();
    const uint64_t stop = std::min(until, (*chunk)->End());
    return ConstByteRange((*chunk)->Data() + (position - (*chunk)->start),
                          (*chunk)->Data() + (stop - (*chunk)->start));
}

void InputWindow::Ranges(uint64_t begin, uint64_t stop, std::vector<ConstByteRange>& out) const {
    for (auto chunk = Holding(begin); chunk != chunks.end() && (*chunk)->start < stop; ++chunk) {
        const uint64_t from = std::max(begin, (*chunk)->start);
        const uint64_t to = std::min(stop, (*chunk)->End());
        if (from < to) {
            out.emplace_back((*chunk)->Data() + (from - (*chunk)->start),
                             (*chunk)->Data() + (to - (*chunk)->start));
        }
    }
}

void InputWindow::ReleaseBefore(uint64_t position) {
    // The last chunk stays: the next one begins with its end.
    while (chunks.size() > 1 && chunks.front()->End() <= position) {
        // Its start and length stay as they are until Read takes it again.
        spare.push_back(std::move(chunks.front()));
        chunks.pop_front();
    }
}
