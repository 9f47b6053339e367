/*
 * Reads open files in three ways: from a position the reader keeps, from the file's current
 * position, or in chunks through a caller's buffer. The chunk loop runs on a FileReader and counts
 * down the bytes present at setup, so growth of the file during the loop is not delivered.
 */
#include "streams/file_reader.h"

#include <algorithm>

#include "fs/file_errors.h"

FileReader::FileReader(WindowsPlatform::FileReadingPath& file, uint64_t position)
    : file(&file), position(position), size(file.Size()) {}

uint32_t FileReader::ReadAt(uint8_t* begin, uint32_t count) {
    // Seeking before each read makes the result independent of where other users left the file
    // pointer.
    if (!file->SeekTo(position)) throw FileSeekError(file->Location(), 0);
    DWORD read = 0;
    if (!ReadFile(file->Handle(), begin, count, &read, nullptr)) {
        RaiseReadError(file->Location(), GetLastError());
    }
    position += read;
    return read;
}

void FileReader::ReadExactly(uint8_t* begin, uint8_t* end) {
    while (begin < end) {
        // ReadFile takes a 32-bit count, so larger ranges go in steps of 1 GiB: 3 GiB takes three
        // calls.
        const uint32_t want = static_cast<uint32_t>(std::min<size_t>(end - begin, 0x40000000));
        const uint32_t got = ReadAt(begin, want);
        if (got != want) throw NoMoreData();
        begin += got;
    }
}

void FileReader::ReadSome(ByteRange& range) {
    if (range.IsEmpty()) return;
    const uint32_t want = static_cast<uint32_t>(std::min<size_t>(range.Length(), 0x40000000));
    range.begin += ReadAt(range.begin, want);
}

size_t ReadNext(WindowsPlatform::FileReadingPath& file, uint8_t* begin, uint8_t* end) {
    size_t total = 0;
    while (begin + total != end) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(end - begin - total, 0x40000000));
        DWORD read = 0;
        if (!ReadFile(file.Handle(), begin + total, want, &read, nullptr)) {
            RaiseReadError(file.Location(), GetLastError());
        }
        total += read;
        if (read != want) break;  // the end of the file
    }
    return total;
}

FileReadingLoop::FileReadingLoop(uint8_t* bufferBegin, uint8_t* bufferEnd,
                                 WindowsPlatform::FileReadingPath& file, uint64_t startPosition)
    : bufferBegin(bufferBegin), bufferEnd(bufferEnd), reader(file, startPosition) {
    // A start past the end gives 0 rather than a wrapped unsigned difference, and the loop then
    // has no chunk.
    remaining = reader.Size() > startPosition ? reader.Size() - startPosition : 0;
    if (remaining != 0) Fill();
}

void FileReadingLoop::Fill() {
    if (reader.AtEnd()) throw FileReadingLoopEndOfFileError();
    // With 10000 bytes and a 4096-byte buffer, full reads give chunks of 4096, 4096 and 1808.
    const size_t room = std::min<uint64_t>(remaining, bufferEnd - bufferBegin);
    ByteRange target(bufferBegin, bufferBegin + room);
    reader.ReadSome(target);
    if (target.begin == bufferBegin) {
        // The file is shorter than it was when the loop began.
        throw EndOfFileError(reader.File().Location(), ERROR_HANDLE_EOF);
    }
    chunk = ConstByteRange(bufferBegin, target.begin);
}

void FileReadingLoop::Next() {
    remaining -= chunk.Length();
    // Cleared before Fill, so neither the end nor an exception leaves the old chunk on show.
    chunk = {};
    if (remaining != 0) Fill();
}
