// FlushPool: opens the files an extraction writes and finishes them on worker threads, so that
// the waits for the disk overlap: each file handed over gets its last-write time, is flushed
// (FlushFileBuffers) and closed, in that order, so the time reaches the disk too. A bounded
// window of files is in flight. The pool holds the failure rules of threaded extraction, so that
// it fails as a single thread would: a failure is raised before the next file is opened, always
// the earliest in the order the files were handed over, and every file handed over is finished.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <optional>

#include "concurrency/worker_pool.h"
#include "fs/open_file.h"
#include "time/calendar.h"

class FlushPool {
public:
    // What finishing a file means; FinishFile but for tests that inject failures. Runs on a
    // worker, raises what should fail the extraction.
    using FinishStep = void (*)(WindowsPlatform::FileWritingPath& file, std::optional<Time> time);

    // threads 0: each file is finished at once on the calling thread. window: the most files
    // open in flight, cut to what the process may open (at least 1).
    FlushPool(unsigned threads, size_t window, FinishStep step = &FinishFile);
    FlushPool(const FlushPool&) = delete;
    FlushPool& operator=(const FlushPool&) = delete;
    // Waits until every file handed over is finished; their failures are dropped (call WaitAll
    // to see them).
    ~FlushPool();

    // Sets the time (a time that cannot be set is dropped), flushes and closes. When the flush
    // fails, the file is given the current time before the failure is raised, so that it never
    // looks complete.
    static void FinishFile(WindowsPlatform::FileWritingPath& file, std::optional<Time> time);

    // Raises the earliest failure of a file handed over when any is known, then opens the
    // location for writing (OpenForWritingNotFollowing) once no file in flight holds the name
    // (ASCII letters compared without case, as Windows does). A sharing violation (another
    // spelling of a file in flight) or too many open files waits for every file in flight and
    // tries once more. folder, when not null, is the folder handle to open it inside
    // (OpenForWritingInside).
    std::unique_ptr<WindowsPlatform::FileWritingPath> Open(const FileLocation& location,
                                                           HANDLE folder = nullptr);
    // Takes over a fully written file and finishes it, also when an earlier file has failed;
    // then raises the earliest failure known, this file's included when finished here.
    void Finish(std::unique_ptr<WindowsPlatform::FileWritingPath> file, std::optional<Time> time);
    // Waits for every file; raises the earliest failure in the order handed over (the same one
    // on every call once a failure is known).
    void WaitAll();

    // The most files to keep open in flight: the wanted number, cut to a quarter of what the
    // process may open, at least 1.
    static size_t WindowFor(size_t wanted);

private:
    struct Pending {
        std::unique_ptr<WindowsPlatform::FileWritingPath> file;
        FileLocation location;  // the caller's copy, read while the worker has the file
        std::future<void> done;
    };

    // Collects the oldest file, keeping its failure when it is the first.
    void CollectOldest();
    // Collects the files that have finished at the front.
    void CollectFinished();
    // Raises the earliest failure once every file before it is collected, when one is known.
    void RaiseKnownFailure();

    size_t window;
    FinishStep step;
    std::deque<Pending> inFlight;
    std::exception_ptr firstFailure;     // of the earliest failed file collected
    std::atomic<bool> anyFailed{false};  // set by a worker whose file failed
    std::unique_ptr<WorkerPool> pool;    // last: its threads stop before the files are freed
};
