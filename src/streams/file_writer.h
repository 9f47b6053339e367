// Byte streams over open files. No buffering: every read or write is one positioned Win32 call,
// preceded by a seek to the stream's own position, so several streams can share one handle.
#pragma once

#include <cstdint>
#include <optional>

#include "base/data_receiver.h"
#include "fs/flush_behind.h"
#include "fs/open_file.h"

// Writes at its own position of an open file (not owned).
class FileWriter : public DataWriter {
public:
    FileWriter() = default;
    FileWriter(WindowsPlatform::FileWritingPath& file, uint64_t position)
        : file(&file), position(position) {}

    // Writes the whole range at the position and advances it. An empty range touches nothing.
    // Raises FileSeekError (code 0) for a failed seek, the write table's class for a failed
    // write and FileIOError (code 0) for a short one, before the position moves.
    FileWriter& Write(const uint8_t* begin, const uint8_t* end) override;
    uint64_t Position() const { return position; }

private:
    WindowsPlatform::FileWritingPath* file = nullptr;
    uint64_t position = 0;
};

// A sink that writes into a file from a start position and flushes the file when finished.
class FileDataSink : public DataReceiver {
public:
    static constexpr uint64_t kWriteBehindStep = 8 * 1024 * 1024;
    static constexpr uint64_t kFlushBehindStep = 16 * 1024 * 1024;

    FileDataSink() = default;
    FileDataSink(const FileDataSink&) = delete;
    FileDataSink& operator=(const FileDataSink&) = delete;

    // Stores both and returns the sink.
    FileDataSink& SetFile(WindowsPlatform::FileWritingPath& file, uint64_t startPosition);
    void Start() override;
    // Writes the range; where the file will be flushed, starts writing back every
    // kWriteBehindStep bytes, and with a flush step set also flushes every kFlushBehindStep bytes
    // on a thread of its own (FlushBehind), so that the flush at the end finds little left to
    // do. Raises the failure of such a flush once it is known.
    void Receive(const uint8_t* begin, const uint8_t* end) override;
    // Flushes the file (FlushFileBuffers) unless told not to, after any flush behind, whose
    // failure it raises first.
    void Finish() override;
    void SetSkipFlush(bool skip) { skipFlush = skip; }
    // Set before Start: how to flush behind the writing (null: not at all, the default).
    void SetFlushBehind(FlushBehind::FlushStep step) { flushStep = step; }

private:
    WindowsPlatform::FileWritingPath* file = nullptr;
    uint64_t startPosition = 0;
    FileWriter writer;
    uint64_t behind = 0;         // where the last write-back was started
    uint64_t flushedBehind = 0;  // where the last flush behind was asked for
    bool skipFlush = false;
    FlushBehind::FlushStep flushStep = nullptr;
    std::optional<FlushBehind> flusher;  // last: waits for its flush before the rest goes
};
