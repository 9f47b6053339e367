#include "archive/archive_extractor.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "archive/folder_times.h"
#include "archive/record_walk.h"
#include "base/data_receiver.h"
#include "concurrency/interrupt_cleanup.h"
#include "fs/file_errors.h"
#include "fs/file_item.h"
#include "fs/file_operations.h"
#include "fs/file_writing_pool.h"
#include "fs/folder_chain.h"
#include "fs/made_entries.h"
#include "fs/open_file.h"
#include "fs/pending_replacements.h"
#include "streams/file_reader.h"
#include "time/time_conversion.h"
#include "time/time_parser.h"

namespace {

// Flushes file by file overlap best with many in flight: a journal commit serves every flush
// waiting for it. Flushes by volume serve best with many files each.
constexpr unsigned kFlushThreads = 8;
constexpr size_t kFilesInFlight = 4096;
// Files of one folder are created one at a time by the file system (ext4 locks the folder), so
// the writers spread over the folders ahead; past four they still queue for the locks, the pool's
// and the folders', and for the processors the inflating threads need (15 threads, a loaded
// host: include 0.19 s with four writers, 0.27 with eight, 0.29 with fifteen; tiny 0.70, 1.03,
// 1.04).
constexpr unsigned kMostWriters = 4;

// How the files are made: with one thread, each in turn as its data comes; else on up to
// kMostWriters writers, with one piece of data waiting for them: more made no measured run faster
// and cost twice their size in memory (include and mixed, QZ_THREADS=2: 21 MiB at the peak without
// the writers, 24.5 with one piece, 27 with two, 36 with six).
FileWritingPool::Writing WritingFor(const StreamSettings& streams,
                                    PendingReplacements* replacements,
                                    PendingReplacements* readOnly, MadeEntries* made) {
    FileWritingPool::Writing writing;
    writing.writers = streams.threads > 1 ? std::min(streams.threads, kMostWriters) : 0;
    writing.bufferBytes = FileWritingPool::kPieceSize;
    writing.replacements = replacements;
    writing.readOnly = readOnly;
    writing.made = made;
    return writing;
}

// Hands a record's data to the file being made.
class DataOfFile : public DataReceiver {
public:
    explicit DataOfFile(FileWritingPool::FileData& file) : file(file) {}
    void Start() override {}
    void Receive(const uint8_t* begin, const uint8_t* end) override { file.Receive(begin, end); }
    void Finish() override { file.Finish(); }

private:
    FileWritingPool::FileData& file;
};

class Extraction : public EntryVisitor {
public:
    // made, when not null, hears of every file and folder made new.
    Extraction(const FileLocation& target, const ArchiveOptions& options, MadeEntries* made)
        : target(target),
          options(options),
          madeNew(made),
          replacements(target),
          // One thread in all: each file is made and flushed in turn, as it is written.
          files(options.streams.threads > 1 ? kFlushThreads : 0, kFilesInFlight,
                &FileWritingPool::FlushFile, FileWritingPool::DefaultVolumeFlush(),
                WritingFor(options.streams,
                           options.existing == ExistingFiles::Overwrite ? nullptr : &replacements,
                           options.replaceReadOnly ? &replacements : nullptr, made)),
          folders(target),
          makeParents(options.filter != nullptr && options.filter->HasNames()) {
        if (options.folderTimes) times.emplace(target, folders);
    }

    // The stored name of the last entry reached (FailedExtraction::Salvage only); under an
    // InterruptHold, or on the thread of the run.
    ConstByteRange Last() const { return last.Range(); }

    void Folder(const RecordHeader& header) override {
        Reached(header);
        // A lone "/" names the target itself.
        if (header.nameSize != 1) {
            MakeDirectories(Path(header));
            if (times) {
                // In the order of the records, as the files before it are written.
                files.After([this, name = ByteString(header.name.Range()),
                             time = header.EvenSecondTime()] { times->Opened(name.Range(), time); },
                            header.name.Range().Length());
            }
        }
        Report(header, &EntryReport::Done);
    }

    void File(const RecordHeader& header, RecordSource& source) override {
        Reached(header);
        if (times) {
            // Folders left get their times once every file before this one is written.
            files.After(
                [this, name = ByteString(header.name.Range())] { times->Reached(name.Range()); },
                header.name.Range().Length());
        }
        const FileLocation path = Path(header);
        // Once no file in flight holds the name, or the name of a folder on its way.
        files.SettleName(path);
        // A selected file's folders may not have been selected.
        if (makeParents) MakeParent(path);
        std::shared_ptr<void> folder = folders.HeldFolderOf(path);
        if (Keeps(header, path)) {
            source.SkipData(header);
            Report(header, &EntryReport::Kept);
            return;
        }
        // Never through a link at its place. An existing file is only checked: it may be
        // written, and its new version goes beside it until the whole archive has passed its
        // checks (unless it is to be overwritten). The time is set through the handle that wrote
        // the file, after its last write, so that nothing moves the time again and the file need
        // not be found and opened a second time.
        std::function<void(bool)> written;
        if (times) {
            written = [this, name = ByteString(header.name.Range())](bool replaced) {
                if (replaced) times->Replacing(name.Range());
            };
        }
        FileWritingPool::FileData file(files, path, std::move(folder), header.EvenSecondTime(),
                                       header.length, std::move(written));
        DataOfFile data(file);
        source.CopyData(header, data);
        Report(header, &EntryReport::Done);
    }

    // After the last record: every new version is on the disk before any takes its file's place.
    // done runs in the same step for an interrupt.
    void Commit(const std::function<void()>& done) {
        files.WaitAll();
        // The last file and folder time in place and the interrupt's notice as one step.
        InterruptHold hold;
        replacements.Commit(folders);
        if (times) times->Finish();
        SetInterruptNotice("interrupted after the work was done: every file is in place");
        done();
    }
    // After a failure: a file handed over before it that could not be made failed first.
    void WaitAll() { files.WaitAll(); }
    uint64_t Waiting() const { return replacements.Waiting() - files.AbandonedReplacements(); }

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

    // Once every file before the entry is written, as a single thread comes to it: a file
    // that fails is the last reached with any thread count.
    void Reached(const RecordHeader& header) {
        if (options.onFailure != FailedExtraction::Salvage) return;
        files.After(
            [this, name = ByteString(header.name.Range())] {
                // An interrupt reads it on its own thread.
                InterruptHold hold;
                last = name;
            },
            header.name.Range().Length());
    }

    void MakeParent(const FileLocation& path) {
        const ByteString text = path.Text();
        const uint8_t* end = text.End();
        while (end != text.Begin() && end[-1] != '\\') --end;
        if (end == text.Begin()) return;
        // JoinRelative puts a backslash before every component it adds to the target.
        if (static_cast<size_t>(end - 1 - text.Begin()) <= target.Text().Length()) return;
        MakeDirectories(FileLocation(ConstByteRange(text.Begin(), end - 1)));
    }

    // Folders are made in the order of the records, each once no file in flight has its name
    // or one on its way; those made after a file that then fails to be made are removed again.
    void MakeDirectories(const FileLocation& location) {
        files.SettleName(location);
        made.clear();
        // Made and recorded as one step for an interrupt, which removes what was recorded; those
        // made before a folder on the way failed too.
        InterruptHold hold;
        try {
            folders.MakeDirectories(location, &made);
        } catch (...) {
            Record(made);
            throw;
        }
        Record(made);
    }

    // Tells the pool and the made entries of folders made new.
    void Record(const std::vector<FileLocation>& newFolders) {
        for (const FileLocation& folder : newFolders) {
            files.MadeFolder(folder);
            if (madeNew != nullptr) madeNew->Folder(folder);
        }
    }

    // Told once every file before it is written, as a single thread tells it.
    void Report(const RecordHeader& header, void (EntryReport::*what)(ConstByteRange)) {
        if (options.report == nullptr) return;
        EntryReport* report = options.report;
        files.After([report, what,
                     name = ByteString(header.name.Range())] { (report->*what)(name.Range()); },
                    header.name.Range().Length());
    }

    const FileLocation& target;
    const ArchiveOptions& options;
    MadeEntries* madeNew;
    ByteString last;  // the stored name of the last entry reached, kept for a salvage
    // Before the pool, so that its files are closed before the abandoned ones are removed.
    PendingReplacements replacements;
    FileWritingPool files;
    // An entry is never written through a link below the target (the target may be one).
    FolderChain folders;
    bool makeParents;
    std::optional<FolderTimes> times;
    std::vector<FileLocation> made;  // by the last MakeDirectories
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
    std::optional<MadeEntries> made;
    if (options.onFailure == FailedExtraction::Remove) made.emplace(targetDirectory);
    std::optional<RecordSource> source;
    std::optional<Extraction> extraction;
    // A commit cut short has put some new versions in place; --overwrite has written.
    const auto asItWas = [&](bool committing) {
        return !committing && options.existing != ExistingFiles::Overwrite;
    };
    // Where a salvage stopped, for an interrupt: the extraction's, then its copy once it ends.
    // Both under an InterruptHold.
    const Extraction* reached = nullptr;
    ByteString stoppedAt;
    // An interrupt before the commit removes what was made, or keeps it, and says so.
    std::optional<InterruptCleanup> undo;
    {
        // The target made and recorded as one step for an interrupt.
        InterruptHold hold;
        if (options.onFailure != FailedExtraction::Keep) {
            undo.emplace([&] {
                if (made) {
                    const uint64_t left = made->Remove();
                    if (options.report != nullptr)
                        options.report->UndoneByInterrupt(left, asItWas(false));
                } else if (options.report != nullptr) {
                    options.report->StoppedByInterrupt(reached != nullptr ? reached->Last()
                                                                          : stoppedAt.Range());
                }
            });
        }
        if (options.makeTarget) {
            const bool missing = QueryAttributes(targetDirectory) == INVALID_FILE_ATTRIBUTES;
            MakeDirectory(targetDirectory);
            if (missing && made) made->Target();
        }
    }
    bool committing = false;
    try {
        source.emplace(reader, byteLimit, options.streams, options.progress);
        extraction.emplace(targetDirectory, options, made ? &*made : nullptr);
        {
            InterruptHold hold;
            reached = &*extraction;
        }
        try {
            // Ends once the archive has been read whole and its checks have passed.
            WalkRecords(*source, options, *extraction);
        } catch (...) {
            extraction->WaitAll();
            throw;
        }
        committing = true;
        extraction->Commit([&] { undo.reset(); });
    } catch (...) {
        // Told only once an extraction has begun: a stream that is no archive leaves nothing.
        const bool begun = extraction.has_value();
        if (begun && options.progress != nullptr)
            options.progress->ExtractionFailed(extraction->Waiting(), !made);
        if (begun) {
            InterruptHold hold;
            stoppedAt = ByteString(extraction->Last());
            reached = nullptr;
        }
        // Every file and folder of the run closed, and the new versions removed, first.
        extraction.reset();
        uint64_t left = 0;
        {
            InterruptHold hold;
            if (made) left = made->Remove();
            undo.reset();
        }
        if (!begun || options.report == nullptr) throw;
        if (made) {
            options.report->Undone(left, asItWas(committing));
        } else if (options.onFailure == FailedExtraction::Salvage) {
            options.report->Stopped(stoppedAt.Range());
        }
        throw;
    }
}

void ExtractRecordsTo(DataReader& reader, DataWriter& out, const ArchiveOptions& options) {
    RecordSource source(reader, 0, options.streams, options.progress);
    DataOutput output(out, options);
    WalkRecords(source, options, output);
}
