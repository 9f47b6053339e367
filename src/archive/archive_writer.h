// ArchiveWriter: turns files and directory trees into the record stream of an archive file,
// written through the compressed container or plain. It checks each file's length against the
// limit chosen on the command line and refuses names a record cannot hold.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "archive/archive_options.h"
#include "archive/progress.h"
#include "archive/record_writer.h"
#include "fs/file_identity.h"
#include "fs/file_location.h"
#include "fs/open_file.h"
#include "streams/compressed_file.h"
#include "streams/data_appender.h"
#include "streams/file_writer.h"
#include "time/calendar.h"

class FileItem;
struct TreeStep;

// A file's length is not below the writer's limit.
QZ_DECLARE_EXCEPTION(ArchiveWriterFileTooBigError, ArchiveWriterError);

class ArchiveWriter {
public:
    // file: the open archive (not owned), written from position 0. plain: the bare record
    // stream instead of the container. wideLengths: lengths below 2^64 - 1 instead of below
    // 2^32 - 1. options (kept by reference; its filter and report are used by AddTree, its
    // progress is not: see SetProgress): the level, the entries left out, keep-going. Starts the
    // sink at once, so a container header is written here.
    ArchiveWriter(WindowsPlatform::FileWritingPath& file, bool plain, bool wideLengths,
                  bool utf8Names, const ArchiveOptions& options = DefaultOptions());
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // Adds what is at the location under the name: a directory record or a file with its bytes.
    // Raises FileItemError when nothing is there, also when the file is gone by the time it is
    // opened; with treeWarnings nothing there is reported as gone (EntryReport::Vanished).
    void AddItem(const FileLocation& location, ConstByteRange name, Time time);
    // Writes a directory record named name + "/". Raises ArchiveWriterError for a name that is
    // empty or too long.
    void AddDirectory(ConstByteRange name, Time time);
    // Writes a file record's header; exactly `length` bytes must then go into the returned
    // appender. Raises ArchiveWriterFileTooBigError first, then ArchiveWriterError.
    DataAppender& AddFileHeader(ConstByteRange name, Time time, uint64_t length);
    // Writes the end marker and finishes the sink (end of compression, checksum, flush).
    void Finish();
    // progress (not owned, may be null) hears of every record and every byte of file data.
    void SetProgress(Progress* progress) { this->progress = progress; }
    // A file AddTree never stores, wherever in the tree it appears and however it is reached:
    // the archive being written, or the file it replaces. Told by its identity; only entries
    // named `name` (ASCII case ignored) or, when a size is given, of that size are asked theirs.
    void SkipFile(const FileIdentity& identity, ConstByteRange name, std::optional<uint64_t> size);
    // The UTF-8 flag of the create option; no name depends on it, every non-ASCII name is
    // written as marked UTF-8 either way.
    bool Utf8Names() const { return utf8Names; }

    // Adds every entry below the directory, depth first, each directory's record directly
    // before its contents, in the order the enumeration gives; names start with prefix. Entries
    // the options' filter excludes are left out, a folder with all below it. With keepGoing, an
    // entry that cannot be read is left out and reported (EntryReport::Skipped), and a file whose
    // reading fails once its record is begun is stored with zero bytes for the rest of its length
    // (EntryReport::Padded); without it, the first such failure raises. A folder whose identity
    // is that of a folder on the path above it (reached through a link) is never entered: it
    // raises FileIOError 1921 naming it, or with keepGoing is left out (EntryReport::Skipped).
    // A file that changed while it was read raises FileChangedError, or
    // with treeWarnings is stored as read (EntryReport::Changed). With the options' threads
    // above 1 the tree is read ahead of the writing on several threads (ParallelTreeReader),
    // with the same archive and failures.
    static void AddTree(ArchiveWriter& writer, const FileLocation& directory,
                        ConstByteRange prefix);

    // The options of a writer made without any.
    static const ArchiveOptions& DefaultOptions();

private:
    // Writes what a step of AddTree's reading brings; raises the failure a step carries.
    void Write(TreeStep& step);
    void ReceiveData(const uint8_t* begin, const uint8_t* end);
    // Reports a failure an entry met (Skipped or Padded) to the options' report.
    void Report(const TreeStep& step);

    struct Skipped {
        FileIdentity identity;
        ByteString name;
        std::optional<uint64_t> size;
    };
    bool IsSkipped(const FileItem& entry) const;

    CompressedFileWriter container;
    FileDataSink plainSink;
    uint64_t lengthLimit;
    bool utf8Names;
    DataAppender appender;
    DataReceiver* active;
    Progress* progress = nullptr;
    std::vector<Skipped> skipped;
    const ArchiveOptions& options;
    // Set when the header of a file was refused with keepGoing: its data steps are dropped.
    bool droppingFile = false;
};
