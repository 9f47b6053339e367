#include "archive/archive_extractor.h"

#include <memory>
#include <optional>

#include "archive/folder_times.h"
#include "archive/record_walk.h"
#include "concurrency/interrupt_cleanup.h"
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

class Extraction : public EntryVisitor {
public:
    Extraction(const FileLocation& target, const ArchiveOptions& options)
        : target(target),
          options(options),
          replacements(target),
          // One thread in all: each file is flushed in turn, as it is written.
          flushes(options.streams.threads > 1 ? kFlushThreads : 0, kFilesInFlight),
          folders(target),
          makeParents(options.filter != nullptr && options.filter->HasNames()) {
        if (options.folderTimes) times.emplace(target);
    }

    void Folder(const RecordHeader& header) override {
        // A lone "/" names the target itself.
        if (header.nameSize != 1) {
            folders.MakeDirectories(Path(header));
            if (times) times->Opened(header.name.Range(), header.EvenSecondTime());
        }
        Done(header);
    }

    void File(const RecordHeader& header, RecordSource& source) override {
        if (times) times->Reached(header.name.Range());
        const FileLocation path = Path(header);
        // A selected file's folders may not have been selected.
        if (makeParents) MakeParent(path);
        HANDLE folder = folders.FolderOf(path);
        if (Keeps(header, path)) {
            source.SkipData(header);
            if (options.report != nullptr) options.report->Kept(header.name.Range());
            return;
        }
        if (options.existing == ExistingFiles::Overwrite) {
            Write(header, source, flushes.Open(path, folder));
            return;
        }
        // Never through a link at its place, and once no file in flight holds the name. An
        // existing file is only checked here: it may be written, and its new version goes beside
        // it until the whole archive has passed its checks.
        bool existing = false;
        std::unique_ptr<WindowsPlatform::FileWritingPath> file =
            flushes.Open(path, folder, &existing);
        if (existing) {
            file->Close();
            file = replacements.Create(path, folder);
            if (times) times->Replacing(header.name.Range());
        }
        Write(header, source, std::move(file));
    }

    // After the last record: every new version is on the disk before any takes its file's place.
    void Commit() {
        flushes.WaitAll();
        // The last file and folder time in place and the interrupt's notice as one step.
        InterruptHold hold;
        replacements.Commit(folders);
        if (times) times->Finish();
        SetInterruptNotice("interrupted after the work was done: every file is in place");
    }
    // After a failure: a file handed over before it that could not be flushed failed first.
    void WaitAll() { flushes.WaitAll(); }
    uint64_t Waiting() const { return replacements.Waiting(); }

private:
    FileLocation Path(const RecordHeader& header) const {
        return JoinRelative(target, header.name.Range());
    }

    // Whether an existing file at path stays as it is, as options.existing asks. Looked at only,
    // never opened: a file this run could not write is kept as well. A folder or a link there
    // is no file to keep and fails as it would otherwise.
    bool Keeps(const RecordHeader& header, const FileLocation& path) const {
        if (options.existing != ExistingFiles::Skip &&
            options.existing != ExistingFiles::KeepNewer) {
            return false;
        }
        FileItem item;
        if (!item.Query(path) || item.IsDirectory() ||
            (item.Attributes() & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return false;
        }
        if (options.existing == ExistingFiles::Skip) return true;
        const std::optional<Time> stored = header.EvenSecondTime();
        return stored && item.LastWriteTime() > *stored;
    }

    void MakeParent(const FileLocation& path) {
        const ByteString text = path.Text();
        const uint8_t* end = text.End();
        while (end != text.Begin() && end[-1] != '\\') --end;
        if (end == text.Begin()) return;
        // JoinRelative puts a backslash before every component it adds to the target.
        if (static_cast<size_t>(end - 1 - text.Begin()) <= target.Text().Length()) return;
        folders.MakeDirectories(FileLocation(ConstByteRange(text.Begin(), end - 1)));
    }

    void Write(const RecordHeader& header, RecordSource& source,
               std::unique_ptr<WindowsPlatform::FileWritingPath> file) {
        FileDataSink sink;
        sink.SetSkipFlush(true);  // the pool flushes once the time is set: the time is durable too
        source.CopyData(header, sink.SetFile(*file, 0));
        // Set through the handle that wrote the file, after its last write, so that nothing
        // moves the time again and the file need not be found and opened a second time.
        flushes.Finish(std::move(file), header.EvenSecondTime(), header.length);
        Done(header);
    }

    void Done(const RecordHeader& header) {
        if (options.report != nullptr) options.report->Done(header.name.Range());
    }

    const FileLocation& target;
    const ArchiveOptions& options;
    // Before the pool, so that its files are closed before the abandoned ones are removed.
    PendingReplacements replacements;
    FlushPool flushes;
    // An entry is never written through a link below the target (the target may be one).
    FolderChain folders;
    bool makeParents;
    std::optional<FolderTimes> times;
};

// Hands every file's data on to one writer.
class DataOutput : public EntryVisitor, private DataReceiver {
public:
    DataOutput(DataWriter& out, const ArchiveOptions& options) : out(out), options(options) {}

    void Folder(const RecordHeader& header) override { Done(header); }
    void File(const RecordHeader& header, RecordSource& source) override {
        source.CopyData(header, *this);
        Done(header);
    }

private:
    void Start() override {}
    void Receive(const uint8_t* begin, const uint8_t* end) override { out.Write(begin, end); }
    void Finish() override {}

    void Done(const RecordHeader& header) {
        if (options.report != nullptr) options.report->Done(header.name.Range());
    }

    DataWriter& out;
    const ArchiveOptions& options;
};

}  // namespace

void ExtractArchive(const FileLocation& archive, const FileLocation& targetDirectory,
                    uint64_t byteLimit, const ArchiveOptions& options) {
    WindowsPlatform::FileReadingPath file(archive);
    FileReader reader(file, 0);
    ExtractRecords(reader, targetDirectory, byteLimit, options);
    file.Close();
}

void ExtractRecords(DataReader& reader, const FileLocation& targetDirectory, uint64_t byteLimit,
                    const ArchiveOptions& options) {
    RecordSource source(reader, byteLimit, options.streams, options.progress);
    Extraction extraction(targetDirectory, options);
    try {
        try {
            // Ends once the archive has been read whole and its checks have passed.
            WalkRecords(source, options, extraction);
        } catch (...) {
            extraction.WaitAll();
            throw;
        }
        extraction.Commit();
    } catch (...) {
        if (options.progress != nullptr) options.progress->ExtractionFailed(extraction.Waiting());
        throw;
    }
}

void ExtractRecordsTo(DataReader& reader, DataWriter& out, const ArchiveOptions& options) {
    RecordSource source(reader, 0, options.streams, options.progress);
    DataOutput output(out, options);
    WalkRecords(source, options, output);
}
