#include "archive/archive_extractor.h"

#include <memory>
#include <optional>

#include "archive/record_source.h"
#include "concurrency/thread_count.h"
#include "fs/file_errors.h"
#include "fs/file_item.h"
#include "fs/flush_pool.h"
#include "fs/folder_chain.h"
#include "fs/open_file.h"
#include "fs/pending_replacements.h"
#include "streams/file_reader.h"
#include "streams/file_writer.h"
#include "time/time_conversion.h"
#include "time/time_parser.h"

namespace {

// Flushes file by file overlap best with many in flight: a journal commit serves every flush
// waiting for it. Flushes by volume serve best with many files each.
constexpr unsigned kFlushThreads = 8;
constexpr size_t kFilesInFlight = 4096;

void ExtractFile(RecordSource& records, const RecordHeader& header, const FileLocation& path,
                 HANDLE folder, FlushPool& flushes, PendingReplacements& replacements) {
    // Never through a link at its place, and once no file in flight holds the name. An existing
    // file is only checked here: it may be written, and its new version goes beside it until the
    // whole archive has passed its checks.
    bool existing = false;
    std::unique_ptr<WindowsPlatform::FileWritingPath> file = flushes.Open(path, folder, &existing);
    if (existing) {
        file->Close();
        file = replacements.Create(path, folder);
    }
    FileDataSink sink;
    sink.SetSkipFlush(true);  // the pool flushes once the time is set, so the time is durable too
    records.CopyData(header, sink.SetFile(*file, 0));
    // Set through the handle that wrote the file, after its last write, so that nothing moves
    // the time again and the file need not be found and opened a second time.
    std::optional<Time> time;
    try {
        const CalendarTime stored = ParseTimeText(header.TimeText());
        time = TruncateToEvenSecond(TimeFromCalendarTime(stored));
    } catch (...) {
        // A time that cannot be read leaves the file with the time of its writing.
    }
    flushes.Finish(std::move(file), time, header.length);
}

}  // namespace

void ExtractArchive(const FileLocation& archive, const FileLocation& targetDirectory,
                    uint64_t byteLimit, Progress* progress) {
    WindowsPlatform::FileReadingPath file(archive);
    FileReader reader(file, 0);
    ExtractRecords(reader, targetDirectory, byteLimit, progress);
    file.Close();
}

void ExtractRecords(DataReader& reader, const FileLocation& targetDirectory, uint64_t byteLimit,
                    Progress* progress) {
    RecordSource source(reader, byteLimit, progress);
    // Before the pool, so that its files are closed before the abandoned ones are removed.
    PendingReplacements replacements(targetDirectory);
    // One thread in all: each file is flushed in turn, as it is written.
    FlushPool flushes(ConfiguredThreadCount() > 1 ? kFlushThreads : 0, kFilesInFlight);
    // An entry is never written through a link below the target (the target may be one).
    FolderChain folders(targetDirectory);
    try {
        try {
            RecordHeader header;
            // Ends once the archive has been read whole and its checks have passed.
            while (source.Next(header)) {
                const FileLocation path = JoinRelative(targetDirectory, header.name.Range());
                if (header.IsDirectory()) {
                    // A lone "/" names the target itself.
                    if (header.nameSize != 1) folders.MakeDirectories(path);
                } else {
                    ExtractFile(source, header, path, folders.FolderOf(path), flushes,
                                replacements);
                }
            }
        } catch (...) {
            // A file handed over before the failure that could not be flushed failed first.
            flushes.WaitAll();
            throw;
        }
        // Every new version is on the disk before any takes its file's place.
        flushes.WaitAll();
        replacements.Commit(folders);
    } catch (...) {
        if (progress != nullptr) progress->ExtractionFailed(replacements.Waiting());
        throw;
    }
}
