/*
 * Writes a stream to an open file at a position the writer keeps itself. The sink passes its bytes
 * to such a writer and, as step thresholds are crossed, starts write-back and requests flushes
 * behind it. SetFile, SetSkipFlush and SetFlushBehind have to come before Start, which builds the
 * writer and flusher from what they stored.
 */
#include "streams/file_writer.h"

#include <algorithm>

#include "fs/file_errors.h"

FileWriter& FileWriter::Write(const uint8_t* begin, const uint8_t* end) {
    while (begin < end) {
        if (!file->SeekTo(position)) throw FileSeekError(file->Location(), 0);
        // One call per range; only a range beyond what one call takes is split.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(end - begin, 0x40000000));
        DWORD written = 0;
        if (!WriteFile(file->Handle(), begin, want, &written, nullptr)) {
            RaiseWriteError(file->Location(), GetLastError());
        }
        if (written != want) throw FileIOError(file->Location(), 0);
        position += want;
        begin += want;
    }
    return *this;
}

FileDataSink& FileDataSink::SetFile(WindowsPlatform::FileWritingPath& target, uint64_t start) {
    file = &target;
    startPosition = start;
    return *this;
}

void FileDataSink::Start() {
    writer = FileWriter(*file, startPosition);
    behind = flushedBehind = startPosition;
    flusher.reset();
    if (!skipFlush && flushStep != nullptr) flusher.emplace(*file, flushStep);
}

void FileDataSink::Receive(const uint8_t* begin, const uint8_t* end) {
    writer.Write(begin, end);
    if (skipFlush) return;
    if (writer.Position() - behind >= kWriteBehindStep) {
        // Only a head start: whatever fails here, the flush at the end reports.
        StartWriteBehind(file->Handle());
        // Counts from the real position, not from a multiple of the step: one 20 MiB range starts
        // a single write-back, and the next is due 8 MiB after its end.
        behind = writer.Position();
    }
    if (flusher && writer.Position() - flushedBehind >= kFlushBehindStep) {
        flusher->Request();
        flushedBehind = writer.Position();
    }
}

void FileDataSink::Finish() {
    if (skipFlush) return;
    if (flusher) flusher->Wait();
    file->Flush();
}
