// Reading an open file through the DataReader interface, and a chunked loop over a file.
#pragma once

#include <cstdint>

#include "base/data_reader.h"
#include "base/debuggable_exception.h"
#include "fs/open_file.h"

// Reads from its own position of an open file (not owned). The size is taken once, at setup.
class FileReader : public DataReader {
public:
    FileReader(WindowsPlatform::FileReadingPath& file, uint64_t position);

    void Rewind() override { position = 0; }
    bool AtEnd() override { return position >= size; }
    // One seek and one ReadFile of the whole range; fewer bytes than asked raise NoMoreData
    // after the position has moved past those that came.
    void ReadExactly(uint8_t* begin, uint8_t* end) override;
    // One seek and one ReadFile of as much as the range holds; may deliver fewer bytes.
    void ReadSome(ByteRange& range) override;

    uint64_t Position() const { return position; }
    uint64_t Size() const { return size; }
    WindowsPlatform::FileReadingPath& File() const { return *file; }

private:
    // Seeks and reads once; returns the bytes read. Raises FileSeekError or the read table's
    // class.
    uint32_t ReadAt(uint8_t* begin, uint32_t count);

    WindowsPlatform::FileReadingPath* file;
    uint64_t position;
    uint64_t size;
};

// Reads the next bytes of an open file from its current position into [begin, end) with one
// ReadFile call per GiB, which fills the range unless the file ends first; returns how many
// came. Raises the read table's class, naming the file.
size_t ReadNext(WindowsPlatform::FileReadingPath& file, uint8_t* begin, uint8_t* end);

// A chunk was asked for while the reader was already at the size it recorded.
QZ_DECLARE_EXCEPTION(FileReadingLoopEndOfFileError, DebuggableException);

// Delivers a file in chunks through the caller's buffer, exactly as many bytes as the file held
// (from the start position) when the loop was set up. Use:
//   for (FileReadingLoop loop(...); loop.Remaining() != 0; loop.Next()) use(loop.Chunk());
class FileReadingLoop {
public:
    FileReadingLoop(uint8_t* bufferBegin, uint8_t* bufferEnd,
                    WindowsPlatform::FileReadingPath& file, uint64_t startPosition);

    uint64_t Remaining() const { return remaining; }
    ConstByteRange Chunk() const { return chunk; }
    // Moves past the current chunk. A file that ended early (it shrank while being read) raises
    // EndOfFileError for the file instead of reading again for ever.
    void Next();

private:
    void Fill();

    uint8_t* bufferBegin;
    uint8_t* bufferEnd;
    FileReader reader;
    ConstByteRange chunk;
    uint64_t remaining;
};
