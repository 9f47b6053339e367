// FileWritingPool: makes the files of an extraction. Each file handed over (Write) is created,
// written, given its last-write time, put on the disk and closed, in that order, so the time
// reaches the disk too. Writer threads create and write several files at once from the data the
// reading thread hands over in bounded buffers (a large file in pieces, in order); the rest is
// done in windows, in the order handed over. Where the platform flushes a whole volume
// (FlushesByVolume), a window holds many files, kept open until one flush of their volume, made
// through the window's first file: it was opened before any file of the window was written, so
// that flush reports a failed write-back of any of them. Only when it fails is each file flushed
// on its own, to name the one that failed; a file on another volume (a file system mounted below
// the target) is flushed on its own too. Elsewhere a window is one file, flushed on its own
// (FlushFileBuffers), on worker threads so that the waits for the disk overlap; the closes too.
// The pool holds the failure rules of extraction, so that it fails the same with any number of
// threads: a failure is raised once it is known, always the earliest in the order the files were
// handed over, and what was made for files and folders handed over after a file that failed to be
// created or written is removed again, as if a single thread had stopped there.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "concurrency/spread_queue.h"
#include "concurrency/worker_pool.h"
#include "fs/made_entries.h"
#include "fs/open_file.h"
#include "fs/pending_replacements.h"
#include "time/calendar.h"

class FileWritingPool {
    struct WriteJob;

public:
    // Puts a file's data, or its whole volume's, on the disk; raises what should fail the
    // extraction. FlushFile and FlushVolume but for tests that inject failures.
    using FlushStep = void (*)(WindowsPlatform::FileWritingPath& file);

    // How the files handed to Write are made.
    struct Writing {
        // Threads that create and write files; 0: each is made on the calling thread as its
        // data comes.
        unsigned writers = 0;
        // The most bytes of data held for files not yet written (at least one piece).
        size_t bufferBytes = size_t{8} << 20;
        // An existing file gets a new version beside it from here (Create); null: the existing
        // file is written over in place, never before every file handed over before it is written.
        PendingReplacements* replacements = nullptr;
        // Where not null, an existing read-only file is made too instead of refused: it gets a
        // new version as replacements says, or from here when it has other names (which share
        // its mark, so that they keep it and their bytes); written over in place, it is made
        // writable for the open and read-only again at once (its handle keeps writing).
        PendingReplacements* readOnly = nullptr;
        // Where not null, every file made new is recorded in it as it is created.
        MadeEntries* made = nullptr;
    };

    // The most files being made at once, beside those in the windows: enough that the writers
    // find files of other folders ahead (a folder's creates queue for its lock), few enough that
    // their bookkeeping stays small (about 0.75 KiB each).
    static constexpr size_t kMostJobs = 1024;

    // The pieces in which a file's data is written, on every thread count the same: each write
    // but the last of a file is one piece, so that a file system that refuses one (full, or the
    // size limit reached) fails the same write with the same error.
    static constexpr size_t kPieceSize = size_t{1} << 20;

    // threads 0: each window is finished on the calling thread once it is full. window: the most
    // files open in flight, cut to what the process may open (at least 1); half as many again
    // (kMostJobs at most) may be open with the writers. flushVolume null: each file is flushed on
    // its own (the default where the platform does not flush by volume).
    FileWritingPool(unsigned threads, size_t window, FlushStep flushFile = &FlushFile,
                    FlushStep flushVolume = DefaultVolumeFlush());
    FileWritingPool(unsigned threads, size_t window, FlushStep flushFile, FlushStep flushVolume,
                    const Writing& writing);
    FileWritingPool(const FileWritingPool&) = delete;
    FileWritingPool& operator=(const FileWritingPool&) = delete;
    // Finishes every file handed over; their failures are dropped (call WaitAll to see them).
    ~FileWritingPool();

    // One file handed over to be made, on the calling thread while its data is handed on, one
    // start-receive-finish cycle of exactly `length` bytes. Destroyed without Finish (its data
    // failed), the file keeps the bytes received and the time of its writing, and is not flushed.
    class FileData {
    public:
        // Raises the earliest failure known, then hands the file over: folder, when not null, is
        // the held folder to create it inside (FolderChain::HeldFolderOf). A file that exists
        // is treated as Writing::replacements says; refusals are those of
        // OpenNewOrExistingInside (then of OpenForWritingInside, or Create). time: set on the
        // file once written whole; none leaves it with the time of its writing. written, when
        // set, is told on the calling thread once the file is written whole, in the order handed
        // over, whether it is a new version beside an existing file.
        FileData(FileWritingPool& pool, const FileLocation& location, std::shared_ptr<void> folder,
                 std::optional<Time> time, uint64_t length,
                 std::function<void(bool replaced)> written = {});
        FileData(const FileData&) = delete;
        FileData& operator=(const FileData&) = delete;
        ~FileData();

        // Hands the bytes on. Raises the earliest failure known (of this file or any other)
        // instead of waiting for room once one is.
        void Receive(const uint8_t* begin, const uint8_t* end);
        // After the last byte: the file is finished as Finish does.
        void Finish();

    private:
        void HandPiece();

        FileWritingPool& pool;
        std::shared_ptr<WriteJob> job;
        std::unique_ptr<uint8_t[]> piece;
        size_t pieceSize = 0;
        size_t filled = 0;
        uint64_t remaining;
    };

    // Whether location, or a folder above it, is the name of a file still in flight (ASCII
    // letters of either case taken as one): then waits for every file in flight (as WaitAll),
    // so that the later record finds the earlier one's file made and closed.
    void SettleName(const FileLocation& location);
    // Runs done on the calling thread once every file handed over before has been written whole
    // (at once when none is in flight); never when one of them fails.
    void After(std::function<void()> done, size_t memory = 0);
    // A folder made for the entry handed over next: removed again (when empty) if a file handed
    // over before fails to be made.
    void MadeFolder(const FileLocation& folder);
    // How many new versions Writing::replacements made for files after a failure: they were
    // removed from the targets' view as the files were.
    uint64_t AbandonedReplacements() const { return abandonedReplacements; }

    // Flushes the file (FlushFileBuffers).
    static void FlushFile(WindowsPlatform::FileWritingPath& file);
    // Flushes the file's volume, failing when any write-back there failed since the file was
    // opened (FlushVolumeOf).
    static void FlushVolume(WindowsPlatform::FileWritingPath& file);
    // FlushVolume where the platform flushes by volume, else null.
    static FlushStep DefaultVolumeFlush();

    // Raises the earliest failure of a file handed over when any is known, then opens the
    // location for writing (OpenForWritingNotFollowing). A sharing violation (a file in flight
    // by this name or another spelling of it, open without write sharing) or too many open files
    // waits for every file in flight and tries once more. folder, when not null, is the folder
    // handle to open it inside (OpenForWritingInside). existing, when not null, keeps an existing
    // file as it is: only a new file is created, else the existing one is opened unchanged to learn
    // that it may be written (OpenNewOrExistingInside), and *existing tells which.
    std::unique_ptr<WindowsPlatform::FileWritingPath> Open(const FileLocation& location,
                                                           HANDLE folder = nullptr,
                                                           bool* existing = nullptr);
    // Takes over a fully written file of `bytes` bytes and finishes it, also when an earlier
    // file has failed: sets the time (a time that cannot be set is dropped), flushes and closes.
    // A file whose flush failed is given the current time instead, so that it never looks
    // complete. Then raises the earliest failure known, this file's included when finished here.
    void Finish(std::unique_ptr<WindowsPlatform::FileWritingPath> file, std::optional<Time> time,
                uint64_t bytes);
    // Finishes every file; raises the earliest failure in the order handed over (the same one on
    // every call once a failure is known). After a failure to make a file, what was made for the
    // files and folders handed over after it is removed first.
    void WaitAll();

    // The most files to keep open in flight: the wanted number, cut to a quarter of what the
    // process may open, at least 1.
    static size_t WindowFor(size_t wanted);

private:
    // A file of Write on its way: guarded by `mutex` but where said.
    struct WriteJob {
        uint64_t sequence = 0;
        FileLocation location;
        std::shared_ptr<void> folder;
        std::optional<Time> time;
        uint64_t length = 0;
        std::string key;  // NameKey of location
        // A list: most files have a piece or none, and a deque takes 512 bytes for any.
        std::list<std::pair<std::unique_ptr<uint8_t[]>, size_t>> pieces;
        bool ended = false;      // no more pieces come
        bool cut = false;        // ended before its last byte
        bool submitted = false;  // to a writer
        bool finished = false;   // the writer is done: what follows belongs to the reading thread
        // The writer's until finished.
        std::unique_ptr<WindowsPlatform::FileWritingPath> file;
        bool created = false;      // a new file, made by this job
        bool replaced = false;     // a new version beside an existing file
        bool skipped = false;      // not made: a file before it failed
        bool holdsFolder = false;  // taken from `queued`: its folder is held there until opened
        std::exception_ptr failure;
    };

    // Stage one, in the order handed over: files being made, and what follows each.
    struct Entry {
        std::shared_ptr<WriteJob> job;               // null for the others
        std::function<void(bool replaced)> written;  // of the job
        std::function<void()> done;
        FileLocation folder;  // a folder made, when not empty
        size_t memory = 0;
    };

    static std::string NameKey(ConstByteRange location);
    // Deletes the file a job created, inside its folder when it has one; never raises.
    static void DeleteCreated(const WriteJob& job) noexcept;
    // The writer's part of a job, on a writer thread or, without writers, the calling thread.
    void OpenJob(WriteJob& job);
    void WritePiece(WriteJob& job, const uint8_t* begin, size_t size);
    void EndJob(WriteJob& job);
    void RunJob(WriteJob& job);
    // A writer thread: runs the jobs queued until the pool ends.
    void RunWriter();
    // Starts one more writer thread; false when the system refuses it.
    bool StartWriter();
    // Waits until every job before sequence has been opened (opened) or written; false when one
    // of them failed.
    bool WaitForEarlier(uint64_t sequence, bool opened);
    void Submit(const std::shared_ptr<WriteJob>& job);
    // The same with the lock held, which it releases.
    void Submit(const std::shared_ptr<WriteJob>& job, std::unique_lock<std::mutex>& lock);
    // Takes room for a piece, waiting while the buffers are full.
    void Reserve(size_t bytes);
    void PushEntry(Entry entry);
    // Hands the front entry on once its job is written; false when it is still being made
    // (wait: waits for it instead). Raises as WaitAll once a job failed.
    bool CollectEntry(bool wait);
    // Ends the job still being fed, as cut, so that its writer stops.
    void EndFeeding() noexcept;
    // After a failure at the front entry's job (or before every entry, none): waits for every
    // job and removes what the entries after it made.
    void AbandonEntries(bool keepFront) noexcept;
    // Hands a written file to the windows (as Finish), its name kept in flight until closed.
    void FinishWritten(std::unique_ptr<WindowsPlatform::FileWritingPath> file,
                       std::optional<Time> time, uint64_t bytes, std::string key);
    void ForgetName(const std::string& key);
    // Finishes every window and collects its files' failures.
    void CollectWindows();
    // Finishes every window; raises the earliest failure of the windows, else the one of a job.
    void WaitWindows();

    // Files finished together, in the order handed over.
    struct Window {
        struct Job {
            WindowsPlatform::FileWritingPath* file;  // owned by its Pending
            std::optional<Time> time;
        };
        std::vector<Job> jobs;
        uint64_t bytes = 0;
        size_t memory = 0;  // held by its files' locations
        // Set when finished: each file's failure, and a volume flush failure no file claimed by
        // failing its own flush (it may be a later window's, which that window's flush reports
        // too).
        std::vector<std::exception_ptr> failures;
        std::exception_ptr unclaimed;
        bool failed = false;  // any of the above
        bool ended = false;
        std::future<void> done;  // of the worker that finishes it; none when finished here
    };

    struct Pending {
        std::unique_ptr<WindowsPlatform::FileWritingPath> file;
        std::string key;  // NameKey of a file of Write, kept in flight until it is closed
        size_t memory;    // MemoryOf its location
        std::shared_ptr<Window> window;
        size_t index;  // in the window's jobs
    };

    // Hands the filling window to a worker, or finishes it here without one.
    void EndWindow();
    static void FinishWindow(Window& window, FlushStep flushFile, FlushStep flushVolume) noexcept;
    // Collects the oldest file, keeping its failure when it is the first.
    void CollectOldest();
    // Collects the files that have finished at the front.
    void CollectFinished();
    // Raises the earliest failure once every file before it is collected, when one is known.
    void RaiseKnownFailure();

    size_t window;
    size_t windowFiles;  // the most files of one window
    FlushStep flushFile;
    FlushStep flushVolume;
    std::deque<Pending> inFlight;
    size_t memoryInFlight = 0;           // held by the locations of the files in flight
    std::shared_ptr<Window> filling;     // not yet ended; its files are the last in flight
    std::exception_ptr firstFailure;     // of the earliest failed file collected
    std::exception_ptr unclaimed;        // the first unclaimed volume flush failure collected
    std::atomic<bool> anyFailed{false};  // set by a worker whose window failed

    // Stage one. Guarded by `mutex`: the jobs' shared fields and what follows.
    Writing writing;
    size_t mostEntries;  // jobs in flight at once: half the window, kMostJobs at most
    std::deque<Entry> entries;
    size_t entriesMemory = 0;
    size_t jobsInEntries = 0;
    std::unordered_map<std::string, size_t> namesInFlight;  // NameKey: files not yet closed
    uint64_t nextSequence = 0;
    std::shared_ptr<WriteJob> feeding;  // the job whose data is being handed over
    uint64_t abandonedReplacements = 0;
    std::mutex mutex;
    std::condition_variable dataReady;     // a piece, or the end, for the job being fed
    std::condition_variable readerWakeup;  // room in the buffers, or a job written
    std::condition_variable orderChanged;  // a job opened or written, for jobs waiting on earlier
    std::condition_variable jobReady;      // a job queued, or the end, for idle writers
    bool readerWaits = false;
    size_t orderWaiters = 0;
    size_t idleWriters = 0;
    bool stopping = false;
    // For the writers, by folder: files of one folder are created one at a time by file systems
    // that lock the folder to add a name, so writers go to different folders where they can.
    SpreadQueue<std::shared_ptr<WriteJob>> queued;
    size_t bufferUsed = 0;
    std::set<uint64_t> unopened;        // sequences of the jobs not yet opened
    std::set<uint64_t> unwritten;       // ... not yet written
    uint64_t firstFailed = UINT64_MAX;  // the earliest job that failed
    std::atomic<bool> writeFailed{false};
    std::exception_ptr writeFailure;   // of the earliest job that failed, once collected
    std::vector<std::thread> writers;  // none: jobs run on the calling thread

    std::unique_ptr<WorkerPool> pool;  // last: its threads stop before the files are freed
};
