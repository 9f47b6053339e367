// InputWindow: the bytes of a source read ahead of their use, kept in chunks that follow each
// other without gaps, found by position with a binary search. Each chunk's buffer begins with
// the last `overlap` bytes of the chunk before, so that a pattern across two chunks is found in
// the second. The source is read in pieces of one size, so that it sees the same calls however
// far ahead the window runs. A failed read is kept, not raised: the reading stops there, and the
// caller raises it where the bytes are first needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <vector>

#include "base/data_reader.h"
#include "streams/large_buffer.h"

class InputWindow {
public:
    struct Chunk {
        uint64_t start = 0;  // stream position of its first byte
        size_t length = 0;
        uint8_t* buffer = nullptr;  // the overlap, then the data
        std::unique_ptr<uint8_t[]> owned;
        size_t overlap = 0;

        uint8_t* Data() const { return buffer + overlap; }
        uint64_t End() const { return start + length; }
    };

    // source (not owned) is read from its current position, which becomes position 0. Chunks
    // hold chunkSize bytes (a multiple of piece); the first arenaBytes of them are taken as one
    // large buffer, the rest from the heap.
    InputWindow(DataReader& source, size_t piece, size_t chunkSize, size_t overlap,
                size_t arenaBytes);
    InputWindow(const InputWindow&) = delete;
    InputWindow& operator=(const InputWindow&) = delete;

    // Reads one piece at the end; returns the bytes read, 0 once the source has ended or a read
    // has failed. `chunk` and `from` tell where the new bytes lie.
    size_t Read(const Chunk*& chunk, size_t& from);
    bool SourceEnded() const { return sourceEnded; }
    // The failure of the read at End(); null when none failed.
    const std::exception_ptr& Failure() const { return failure; }
    // The position after the last byte read.
    uint64_t End() const { return end; }
    // The bytes from position (not before the first chunk kept) to the end of the chunk that
    // holds it, at most up to until; empty when position is End().
    ConstByteRange At(uint64_t position, uint64_t until) const;
    // Appends the ranges that hold the bytes from begin to end (within the window) to out.
    void Ranges(uint64_t begin, uint64_t end, std::vector<ConstByteRange>& out) const;
    // Gives back the chunks that end at or before position, but the last.
    void ReleaseBefore(uint64_t position);

private:
    // The first chunk that ends past position; chunks.end() when none does.
    std::deque<std::unique_ptr<Chunk>>::const_iterator Holding(uint64_t position) const;
    std::unique_ptr<Chunk> NewChunk();

    DataReader* source;
    size_t piece;
    size_t chunkSize;
    size_t overlap;
    size_t arenaChunks;
    std::deque<std::unique_ptr<Chunk>> chunks;
    std::vector<std::unique_ptr<Chunk>> spare;
    LargeBuffer arena;  // the buffers of the first chunks made, one after the other
    size_t made = 0;    // of them
    uint64_t end = 0;
    bool sourceEnded = false;
    std::exception_ptr failure;
};
