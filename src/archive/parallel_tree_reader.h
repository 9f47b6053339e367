// ParallelTreeReader: lists a directory tree depth first and opens, measures, reads and checks
// its files, for a writer that takes what it finds as steps in the walk's order. With one thread
// every step is handed over as soon as it is read, on the calling thread. With more, the listing
// runs on a thread of its own, the folders it enters next are listed ahead of it on threads of
// their own (Listers), a bounded number of folders and entries at a time, and the files are
// opened and read on threads of their own (Readers), several files at once, ahead of the
// writing, within a memory bound that grows with the threads and never with a file's or the
// tree's size (AheadBytes); a big file is read in pieces, in order. The steps, and every failure
// with the step that carries it, are the same for every thread count: a failure met ahead is
// raised or reported where the writing reaches its entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>

#include "archive/archive_options.h"
#include "fs/file_item.h"
#include "fs/file_location.h"
#include "text/byte_string.h"
#include "time/calendar.h"

// One step of a tree as read.
struct TreeStep {
    // A directory record; a file's header with its first piece of data; a further piece; the
    // failure that ended the reading, to be raised where the writing reaches it. With keepGoing:
    // an entry left out for its failure; the rest of a file's length, as zeros, after its failure
    // or after it shrank. With treeWarnings: a file that changed while it was read; an entry gone
    // when its turn came.
    enum class Kind : uint8_t {
        Directory,
        File,
        Data,
        Failure,
        Skipped,
        Padded,
        Changed,
        Vanished
    };
    Kind kind = Kind::Data;
    ByteString name;
    Time time = 0;
    uint64_t length = 0;      // File: the whole file's; Padded: the zeros'
    uint8_t* data = nullptr;  // the reader's memory, valid while the step is being written
    size_t size = 0;          // bytes read into data
    std::exception_ptr failure;
};

class ParallelTreeReader {
public:
    // Writes one step; what it raises ends the reading and passes through.
    using StepWriter = std::function<void(TreeStep&)>;
    // Whether a file listed in the tree is never stored (asked on the listing thread).
    using LeftOut = std::function<bool(const FileItem&)>;

    // options (kept by reference): the filter, keepGoing, treeWarnings, and the streams'
    // threads and memory budget, which bound the reading ahead. leftOut may be empty.
    ParallelTreeReader(const ArchiveOptions& options, LeftOut leftOut);

    // Hands write every entry below the directory, depth first, each directory's step directly
    // before its contents, in the order the enumeration gives, names starting with prefix.
    // Entries the filter excludes are left out, a folder with all below it. With keepGoing, an
    // entry that cannot be read is a Skipped step, and a file whose reading fails once its first
    // piece is read is followed by a Padded step for the rest of its length; without it, the
    // first such failure is raised. A folder whose identity is that of a folder on the path above
    // it (reached through a link) is never entered: FileIOError 1921 naming it, or with keepGoing
    // a Skipped step. A file that changed while it was read raises FileChangedError, or with
    // treeWarnings is a Changed step after what was read; an entry gone when its turn comes is
    // left out, with treeWarnings as a Vanished step. Returns once every step is written.
    void ReadTree(const FileLocation& directory, ConstByteRange prefix, const StepWriter& write);
    // The same for the single file at location, on the calling thread: measured once, through
    // the handle it is read with, so that exactly that many bytes follow its header. What stands
    // there at the open decides: a directory is a Directory step; nothing at all raises
    // FileItemError, or with treeWarnings is a Vanished step.
    void ReadFile(const FileLocation& location, ConstByteRange name, Time time,
                  const StepWriter& write);

    // The threads that open and read files beside the listing, of a run with `threads` threads
    // (above 1): a quarter of them, 1 to 4. The others deflate; more readers only wait on each
    // other.
    static unsigned Readers(unsigned threads);
    // The threads that list, ahead of the walk, the folders it enters next, of a run with
    // `threads` threads: none below 8 (their listings would crowd the smaller budgets), else a
    // fifth of them, 1 to 4.
    static unsigned Listers(unsigned threads);
    // The bytes of file data the reading holds ahead of the writing at most with these
    // settings: an eighth of what their budget leaves the streams, at least 2 MiB.
    static size_t AheadBytes(const StreamSettings& settings);

private:
    const ArchiveOptions& options;
    LeftOut leftOut;
};
