// FlushPool: opens the files an extraction writes and finishes them: each file handed over gets
// its last-write time, is put on the disk and closed, in that order, so the time reaches the disk
// too. Files are finished in windows. Where the platform flushes a whole volume (FlushesByVolume),
// a window holds many files, kept open until one flush of their volume, made through the window's
// first file: it was opened before any file of the window was written, so that flush reports a
// failed write-back of any of them. Only when it fails is each file flushed on its own, to name
// the one that failed; a file on another volume (a file system mounted below the target) is
// flushed on its own too. Elsewhere a window is one file, flushed on its own (FlushFileBuffers), on
// worker threads so that the waits for the disk overlap.
// The pool holds the failure rules of extraction, so that it fails the same with any number of
// threads: a failure is raised before the next file is opened once it is known, always the
// earliest in the order the files were handed over, and every file handed over is finished.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "concurrency/worker_pool.h"
#include "fs/open_file.h"
#include "time/calendar.h"

class FlushPool {
public:
    // Puts a file's data, or its whole volume's, on the disk; raises what should fail the
    // extraction. FlushFile and FlushVolume but for tests that inject failures.
    using FlushStep = void (*)(WindowsPlatform::FileWritingPath& file);

    // threads 0: each window is finished on the calling thread once it is full. window: the most
    // files open in flight, cut to what the process may open (at least 1). flushVolume null: each
    // file is flushed on its own (the default where the platform does not flush by volume).
    FlushPool(unsigned threads, size_t window, FlushStep flushFile = &FlushFile,
              FlushStep flushVolume = DefaultVolumeFlush());
    FlushPool(const FlushPool&) = delete;
    FlushPool& operator=(const FlushPool&) = delete;
    // Finishes every file handed over; their failures are dropped (call WaitAll to see them).
    ~FlushPool();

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
    // every call once a failure is known).
    void WaitAll();

    // The most files to keep open in flight: the wanted number, cut to a quarter of what the
    // process may open, at least 1.
    static size_t WindowFor(size_t wanted);

private:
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
        size_t memory;  // MemoryOf its location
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
    std::unique_ptr<WorkerPool> pool;    // last: its threads stop before the files are freed
};
