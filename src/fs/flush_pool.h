// FlushPool: finishes written files on worker threads, so that the waits for the disk overlap:
// each file handed over gets its last-write time, is flushed (FlushFileBuffers) and closed,
// in that order, so the time reaches the disk too. A bounded window of files is in flight; a
// failure is raised to the caller in the order the files were handed over.
#pragma once

#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <optional>

#include "fs/open_file.h"
#include "concurrency/worker_pool.h"
#include "time/calendar.h"

class FlushPool {
public:
    // threads 0: each file is finished at once on the calling thread. window: the most files
    // open in flight (at least 1).
    FlushPool(unsigned threads, size_t window);
    FlushPool(const FlushPool&) = delete;
    FlushPool& operator=(const FlushPool&) = delete;
    // Waits until every file handed over is finished; their failures are dropped (call WaitAll
    // to see them).
    ~FlushPool();

    // Takes over the open file; a time that cannot be set is dropped, leaving the file's own.
    // Raises the error of the oldest failed file, this one's included when it is finished here.
    void Finish(std::unique_ptr<WindowsPlatform::FileWritingPath> file, std::optional<Time> time);
    // Waits for the files handed over up to the last one at the location (ASCII letters
    // compared without case, as Windows does), so that it may be opened again; raises as Finish.
    void WaitFor(const FileLocation& location);
    // Waits for every file; raises the error of the first failed one in the order handed over.
    void WaitAll();

private:
    struct Pending {
        std::unique_ptr<WindowsPlatform::FileWritingPath> file;
        FileLocation location;  // the caller's copy, read while the worker has the file
        std::future<void> done;
    };

    static void Complete(WindowsPlatform::FileWritingPath& file, std::optional<Time> time);
    void WaitOldest();

    size_t window;
    std::deque<Pending> inFlight;
    std::unique_ptr<WorkerPool> pool;  // last: its threads stop before the files are freed
};
